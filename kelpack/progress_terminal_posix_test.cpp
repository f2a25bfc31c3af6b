/*
 * Checks that StderrIsTerminal says no when fd 2 is a temporary file or the write end of a pipe,
 * and yes when it is a pseudo-terminal. For each check StderrRedirect swaps fd 2 for the test's
 * descriptor within a scope. Each scope ends before its descriptor is closed, so fd 2 is restored
 * before what it pointed at goes away.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "kelpack/progress.h"

namespace {

// Points fd 2 at another file for the scope; GoogleTest reports on stdout meanwhile.
class StderrRedirect {
 public:
  // The dup keeps the process's real stderr open under another number, so that the destructor can
  // put it back.
  explicit StderrRedirect(int fd) : saved_(dup(STDERR_FILENO)) { dup2(fd, STDERR_FILENO); }
  StderrRedirect(const StderrRedirect&) = delete;
  StderrRedirect& operator=(const StderrRedirect&) = delete;
  ~StderrRedirect() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(StderrIsTerminal, APseudoTerminalIsAFileOrAPipeIsNot) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    const StderrRedirect redirect(fileno(file));
    EXPECT_FALSE(StderrIsTerminal()) << "a file";
  }
  std::fclose(file);

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    const StderrRedirect redirect(pipeEnds[1]);
    EXPECT_FALSE(StderrIsTerminal()) << "a pipe";
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);

  // O_NOCTTY keeps the new terminal from becoming the process's controlling terminal; grantpt and
  // unlockpt must succeed before its other end can be opened by name.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  {
    const StderrRedirect redirect(terminal);
    EXPECT_TRUE(StderrIsTerminal()) << "a pseudo-terminal";
  }
  close(terminal);
  close(master);
}

}  // namespace
