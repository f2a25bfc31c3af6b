#include "kelpack/stub_location.h"

#include <system_error>

#include "support/file_io.h"

namespace fs = std::filesystem;

fs::path DefaultStub(const fs::path& ownFolder, const std::string& arch) {
  const std::string name = "kelexe-" + arch + ".exe";
  const fs::path places[] = {ownFolder, (ownFolder / ".." / "lib" / "kelexe").lexically_normal()};
  for (const fs::path& place : places) {
    std::error_code error;
    if (fs::is_regular_file(place / name, error)) return place / name;
  }
  throw KelpackError("found no launcher stub " + name + " beside kelpack (in " + PathText(places[0]) +
                     ") nor in " + PathText(places[1]) + "; name one with --stub");
}
