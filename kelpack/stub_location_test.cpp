#include "kelpack/stub_location.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/file_io.h"

namespace fs = std::filesystem;

namespace {

TEST(DefaultStub, BesideKelpackFirstThenLibKelexe) {
  const fs::path root = fs::temp_directory_path() / "kelpack-stub-location-test";
  struct Case {
    const char* what;
    bool beside;
    bool inLib;
    const char* found;  // relative to root; none: refused
  } const cases[] = {
      {"beside kelpack only", true, false, "bin/kelexe-x64.exe"},
      {"in lib/kelexe only, as the package installs it", false, true, "lib/kelexe/kelexe-x64.exe"},
      {"in both: the one beside kelpack", true, true, "bin/kelexe-x64.exe"},
      {"in neither", false, false, nullptr},
  };
  for (const Case& c : cases) {
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "lib" / "kelexe");
    if (c.beside) std::ofstream(root / "bin" / "kelexe-x64.exe") << "MZ";
    if (c.inLib) std::ofstream(root / "lib" / "kelexe" / "kelexe-x64.exe") << "MZ";
    // The x86 stub beside kelpack never stands in for the x64 one.
    std::ofstream(root / "bin" / "kelexe-x86.exe") << "MZ";
    if (c.found) {
      EXPECT_EQ(DefaultStub(root / "bin", "x64"), root / c.found) << c.what;
    } else {
      try {
        DefaultStub(root / "bin", "x64");
        ADD_FAILURE() << c.what << ": no error";
      } catch (const KelpackError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("kelexe-x64.exe"), std::string::npos) << message;
        EXPECT_NE(message.find(PathText(root / "bin")), std::string::npos) << message;
        EXPECT_NE(message.find(PathText(root / "lib" / "kelexe")), std::string::npos) << message;
        EXPECT_NE(message.find("--stub"), std::string::npos) << message;
      }
    }
  }
  fs::remove_all(root);
}

}  // namespace
