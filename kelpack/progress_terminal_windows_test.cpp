#include <windows.h>

#include <gtest/gtest.h>

#include "kelpack/progress.h"

namespace {

// Makes another handle the process's standard error for the scope.
class StderrHandle {
 public:
  explicit StderrHandle(HANDLE handle) : saved_(GetStdHandle(STD_ERROR_HANDLE)) {
    SetStdHandle(STD_ERROR_HANDLE, handle);
  }
  StderrHandle(const StderrHandle&) = delete;
  StderrHandle& operator=(const StderrHandle&) = delete;
  ~StderrHandle() { SetStdHandle(STD_ERROR_HANDLE, saved_); }

 private:
  HANDLE saved_;
};

// Whether a console counts cannot be tested where the tests run without one; what must never count is
// what CI logs are made of.
TEST(StderrIsTerminal, AFileOrAPipeIsNot) {
  wchar_t folder[MAX_PATH];
  wchar_t path[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  ASSERT_NE(GetTempFileNameW(folder, L"kel", 0, path), 0u);
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    const StderrHandle redirect(file);
    EXPECT_FALSE(StderrIsTerminal()) << "a file";
  }
  CloseHandle(file);

  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  {
    const StderrHandle redirect(write);
    EXPECT_FALSE(StderrIsTerminal()) << "a pipe";
  }
  CloseHandle(read);
  CloseHandle(write);
}

}  // namespace
