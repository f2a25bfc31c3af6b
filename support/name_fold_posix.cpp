#include "support/name_fold.h"

#include <locale.h>
#include <wctype.h>

namespace {

// Unicode's case mappings, which glibc's C.UTF-8 locale carries whatever the process's own locale is; the
// C locale, should that one be missing, maps ASCII letters only.
locale_t CaseLocale() {
  static const locale_t locale = [] {
    locale_t found = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return found ? found : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

}  // namespace

char32_t UpperCase(char32_t c) { return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), CaseLocale())); }
