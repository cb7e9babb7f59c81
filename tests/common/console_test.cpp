// The console: free-layout lines, held in a buffer that goes out when a line is written a
// second or more after the last flush, on ConsoleFlush() and when the program is
// interrupted. Each case runs in a child process whose standard output is a file.
#include "common/console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::ReadFile;
using testing::TempWorkDir;

struct ChildResult {
  int status = 0;
  std::string out;
};

// Runs `body` in a child whose standard output goes to out.txt; the child ends with
// _exit(0) (which flushes nothing) unless the body ends it otherwise.
ChildResult InChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    ConsoleFlush();  // the second counts from here
    body();
    _exit(0);
  }
  ChildResult r;
  waitpid(pid, &r.status, 0);
  r.out = ReadFile("out.txt");
  return r;
}

TEST(Console, FreeLayoutLines) {
  ConsoleCaptureBegin();
  Say("N. ciclo = ", 2);
  Say(" Elapsed Time:", 0.5);
  Say("IFAIL", 0);
  EXPECT_EQ(ConsoleCaptureEnd(), " N. ciclo = 2\n Elapsed Time: 0.5\n IFAIL 0\n");
}

TEST(Console, LinesWaitInTheBufferForLessThanASecond) {
  TempWorkDir dir;
  const ChildResult r = InChild([] {
    Say("first");
    Say("second");
  });
  EXPECT_EQ(r.out, "");
}

TEST(Console, ALineWrittenASecondAfterTheLastFlushFlushes) {
  TempWorkDir dir;
  const ChildResult r = InChild([] {
    Say("first");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Say("second");
  });
  EXPECT_EQ(r.out, " first\n second\n");
}

TEST(Console, FlushWritesEverything) {
  TempWorkDir dir;
  const ChildResult r = InChild([] {
    ConsoleWrite(std::string(100000, 'x') + "\n");  // more than the buffer holds
    Say("last");
    ConsoleFlush();
  });
  EXPECT_EQ(r.out, std::string(100000, 'x') + "\n last\n");
}

TEST(Console, InterruptionWritesTheBufferedLinesAndEndsTheProgram) {
  TempWorkDir dir;
  for (int sig : {SIGINT, SIGTERM}) {
    const ChildResult r = InChild([sig] {
      // As from a terminal, whatever the test runner ignores.
      std::signal(sig, SIG_DFL);
      FlushConsoleOnInterruption();
      Say("N. ciclo = ", 1);
      Say("Costruisco il sistema finale");
      std::raise(sig);
      Say("after the signal");
    });
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == sig) << sig << " " << r.status;
    EXPECT_EQ(r.out, " N. ciclo = 1\n Costruisco il sistema finale\n") << sig;
  }
}

}  // namespace
}  // namespace bemhom
