/*
 * Checks that flat names pass, dot-led names and high bytes included, while empty, dot, parent,
 * separator, drive, UNC, stream, absolute and null names fail.
 */
#include "support/file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(IsPlainFileName, AcceptsFlatNamesOnly) {
  for (const char* name : {"install.exe", "AutoInst_Go.exe", "a", "...", ".hidden", "setup.ist.", "\xE9t\xE9.txt"})
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  for (const char* name : {"", ".", "..", "..\\evil.exe", "sub/file", "C:evil.exe", "C:\\Windows\\x.exe",
                           "\\\\server\\share\\x.exe", "file.txt:stream", "/etc/passwd"})
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  EXPECT_FALSE(IsPlainFileName(nullptr));
}

}  // namespace
