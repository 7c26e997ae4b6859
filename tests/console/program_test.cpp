#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

// kite2 quits cleanly on SIGTERM. The signal is blocked before the program starts, so it waits
// as pending until the program's own quit thread takes it, however early it comes.
TEST(Kite2Program, QuitsCleanlyOnSigterm) {
  sigset_t term, previous;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &previous), 0);
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(KITE2_LAUNCHER), nullptr};
  ASSERT_EQ(posix_spawn(&pid, KITE2_LAUNCHER, nullptr, nullptr, argv, environ), 0);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
