/*
 * Turns the version options given to kelpack pack into a version resource. kFields pairs each
 * option with its resource key. IsVersionOption recognises the options. VersionResourceFor copies
 * the texts, takes the file version from the product version when none is given, parses both
 * numbers, converts every text to code page 1252 and then UTF-16, and hands the result to
 * VersionResource.
 */
#include "kelpack/version_options.h"

#include <optional>

#include "image/version_resource.h"
#include "support/code_page_1252.h"
#include "support/file_io.h"

namespace {

// An option and the key its text takes in the resource's strings.
struct Field {
  const char* option;
  const char* key;
};

constexpr Field kFields[] = {
    {"--company", "CompanyName"},       {"--description", "FileDescription"},
    {"--file-version", "FileVersion"},  {"--copyright", "LegalCopyright"},
    {"--product-name", "ProductName"},  {"--product-version", "ProductVersion"},
};

// Parses a version text or throws a KelpackError that names the option.
VersionNumber Number(const std::string& option, const std::string& text) {
  const std::optional<VersionNumber> number = ParseVersionNumber(text);
  if (!number)
    throw KelpackError(option + " takes up to four numbers from 0 to 65535 separated by dots (such as 1.2.3), not '" +
                       text + "'");
  return *number;
}

}  // namespace

bool IsVersionOption(std::string_view option) {
  for (const Field& field : kFields)
    if (option == field.option) return true;
  return false;
}

std::vector<uint8_t> VersionResourceFor(const VersionTexts& given) {
  // A copy, because the default file version is written into it.
  VersionTexts texts = given;
  // A launcher's file version is its product's unless told otherwise.
  if (texts.count("--product-version") && !texts.count("--file-version"))
    texts["--file-version"] = texts["--product-version"];
  VersionInfo info;
  if (texts.count("--product-version")) info.productVersion = Number("--product-version", texts["--product-version"]);
  if (texts.count("--file-version")) info.fileVersion = Number("--file-version", texts["--file-version"]);
  // The strings follow kFields' order, whatever order the options were given in.
  for (const Field& field : kFields) {
    const auto text = texts.find(field.option);
    if (text == texts.end()) continue;
    // A text that does not fit code page 1252 throws, naming its option.
    const std::optional<std::string> ansi = Utf8ToAnsi(text->second);
    if (!ansi)
      throw KelpackError(std::string(field.option) + " has characters outside Windows code page 1252, in which " +
                         "launchers keep their version texts: '" + text->second + "'");
    info.strings.push_back({field.key, AnsiToUtf16(*ansi)});
  }
  return VersionResource(info);
}
