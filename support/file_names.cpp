/*
 * Refuses names that could reach outside the folder they are joined to.
 */
#include "support/file_names.h"

#include "support/text_utilities.h"

bool IsPlainFileName(const char* name) {
  if (!name || name[0] == 0) return false;
  // The counts take in the terminator, so only exact "." and ".." are refused.
  if (TextEqualN(2, name, ".") || TextEqualN(3, name, "..")) return false;
  for (const char* p = name; *p != 0; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') return false;
  return true;
}
