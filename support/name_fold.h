// Names as Windows compares them: two names that differ only in case name one file there.
#pragma once

#include <string>
#include <string_view>

// The name (UTF-8) with each character in its upper case, as the system's own case table maps it, so that
// names Windows takes for one (readme.txt and README.TXT, łódź.txt and ŁÓDŹ.TXT) fold alike. A name that
// is not UTF-8 stays byte for byte as it is.
std::u32string FoldName(std::string_view utf8);

// One character in its upper case: glibc's C.UTF-8 table, or Windows's own (which maps UTF-16 units one
// by one, as its file systems compare names, and so leaves a character above U+FFFF as it is).
char32_t UpperCase(char32_t c);
