// Names as Windows compares them: two names that differ only in case name one file there.
#pragma once

#include <string>
#include <string_view>

// The name (UTF-8) with each character in its upper case, as the system's own case table maps it, so that
// names Windows takes for one (readme.txt and README.TXT, łódź.txt and ŁÓDŹ.TXT) fold alike. A byte that
// starts no character stays as it is.
std::u32string FoldName(std::string_view utf8);
