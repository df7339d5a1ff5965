/*
 * Runs PosixProcessRunner against real system programs. It checks exit statuses (and -1 when
 * nothing ran), how much standard error is kept while all of it is passed on, a process group per
 * child, arguments passed byte for byte, standard input kept from children, output read while the
 * child runs, the waiting hook's pace, and waits interrupted by signals. Tests that redirect
 * descriptor 0 or 2, or install a SIGALRM handler and timer, put the previous one back before they
 * end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>

#include "platform/posix/posix_process_runner.h"
#include "tests/posix/temp_folder.h"

namespace lensbrook {
namespace {

using testing::TempFolder;
using testing::writeText;

TEST(ProcessRunnerTest, ExitStatusOrMinusOneWhenNothingCouldRun) {
  TempFolder temp;
  // A shebang file with mode 0644 exists but cannot be executed, and is expected to give -1 just
  // like a missing file.
  writeText(temp / "not-executable", "#!/bin/true\n");
  ::chmod((temp / "not-executable").c_str(), 0644);
  struct Case {
    std::string executable;
    std::vector<std::string> arguments;
    int status;
  };
  PosixProcessRunner runner;
  // A bare "true" with no folder is expected to give -1, so the executable is not looked up on
  // PATH; a folder or an empty name gives -1 too.
  for (const Case& c : std::vector<Case>{
           {"/bin/true", {}, 0},
           {"/bin/false", {}, 1},
           // timeout ends itself with the signal that ended its command
           {"/usr/bin/timeout", {"--preserve-status", "-s", "KILL", "0.05", "/bin/sleep", "5"}, -1},
           {temp / "missing", {}, -1},
           {temp / "not-executable", {}, -1},
           {temp.path(), {}, -1},
           {"true", {}, -1},
           {"", {}, -1}}) {
    EXPECT_EQ(runner.run(c.executable, c.arguments).status, c.status) << c.executable;
    // Whenever nothing could run, runCapturingOutput must also return an empty string rather than
    // partial output.
    if (c.status < 0) {
      EXPECT_EQ(runner.runCapturingOutput(c.executable, c.arguments), "") << c.executable;
    }
  }
}

// The run's standard error reaches ours as before, and its start comes back for the report.
TEST(ProcessRunnerTest, RunKeepsTheStartOfStandardErrorAndPassesItOn) {
  // The third case writes 100000 'e' bytes to standard error; only the first kKeptErrorBytes come
  // back in errors, while the whole stream still reaches descriptor 2.
  TempFolder temp;
  const struct {
    std::string script;
    int status;
    std::string kept;
  } cases[] = {
      {"echo 'Error: /a b.jpg: no such rotation' >&2; exit 3", 3, "Error: /a b.jpg: no such rotation\n"},
      {"echo quiet", 0, ""},
      {"head -c 100000 /dev/zero | tr '\\0' e >&2", 0, std::string(ProcessRunner::kKeptErrorBytes, 'e')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string passedOn = temp / "stderr";
    // Descriptor 2 points at a file only for the run and is restored right after, so the child's
    // standard error can be read back while the test's own still works.
    int savedError = ::dup(2);
    int file = ::open(passedOn.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    const ProcessResult result = PosixProcessRunner().run("/bin/sh", {"-c", c.script});
    ::dup2(savedError, 2);
    ::close(savedError);
    ::close(file);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.errors, c.kept);
    const std::string all = testing::readText(passedOn);
    EXPECT_EQ(all.substr(0, c.kept.size()), c.kept);
    EXPECT_GE(all.size(), c.kept.size());
  }
}

// Ctrl+C on the terminal reaches the droplet's group only, never a run under way.
TEST(ProcessRunnerTest, ChildrenRunInAProcessGroupOfTheirOwn) {
  // Field 5 of /proc/self/stat, read by cut about itself, is the child's process group; splitting
  // on single spaces works because the command name has none.
  const std::string stat = PosixProcessRunner().runCapturingOutput("/usr/bin/cut", {"-d", " ", "-f5", "/proc/self/stat"});
  ASSERT_FALSE(stat.empty());
  EXPECT_NE(std::stol(stat), static_cast<long>(::getpgrp()));
}

TEST(ProcessRunnerTest, EachArgumentArrivesAsExactlyOneUnchanged) {
  const std::vector<std::string> awkward = {"",       "two words", "new\nline", "-n",
                                            "\xff\xfe", "*",         "$HOME",     "a'b\"c"};
  // printf reuses the format "%s\0" for each remaining argument, so the output is every argument
  // followed by a NUL byte; any split, merge or expansion would change it.
  std::vector<std::string> arguments = {"%s\\0"};
  arguments.insert(arguments.end(), awkward.begin(), awkward.end());
  std::string expected;
  for (const std::string& argument : awkward) expected += argument + '\0';
  EXPECT_EQ(PosixProcessRunner().runCapturingOutput("/usr/bin/printf", arguments), expected);
  EXPECT_EQ(PosixProcessRunner().runCapturingOutput("/bin/echo", {"pixelHeight: 800"}),
            "pixelHeight: 800\n");
}

TEST(ProcessRunnerTest, ChildrenDoNotTakeTheUsersInput) {
  int typed[2];
  ASSERT_EQ(::pipe(typed), 0);
  // Six bytes wait in the pipe used as standard input; if cat had read them, output would be
  // "typed\n" and the later read would get fewer than 6.
  ASSERT_EQ(::write(typed[1], "typed\n", 6), 6);
  ::close(typed[1]);
  int savedInput = ::dup(0);
  ::dup2(typed[0], 0);
  std::string output = PosixProcessRunner().runCapturingOutput("/bin/cat", {});
  ::dup2(savedInput, 0);
  ::close(savedInput);
  char left[16] = {};
  EXPECT_EQ(output, "");
  EXPECT_EQ(::read(typed[0], left, sizeof left), 6);
  ::close(typed[0]);
}

TEST(ProcessRunnerTest, LargeOutputIsReadToItsEnd) {
  // Far beyond a pipe's buffer: a runner that reads only after the child ends would hang here.
  std::string output =
      PosixProcessRunner().runCapturingOutput("/usr/bin/head", {"-c", "5000000", "/dev/zero"});
  EXPECT_EQ(output, std::string(5000000, '\0'));
}

TEST(ProcessRunnerTest, WaitingHookRunsWhileTheChildRuns) {
  int calls = 0;
  PosixProcessRunner runner([&calls] { ++calls; });
  EXPECT_EQ(runner.run("/bin/sleep", {"0.3"}).status, 0);
  EXPECT_GE(calls, 5);   // about every 20 ms
  EXPECT_LE(calls, 30);  // not a busy loop
  calls = 0;
  EXPECT_EQ(runner.runCapturingOutput("/bin/sleep", {"0.2"}), "");
  EXPECT_GE(calls, 3);
  EXPECT_EQ(runner.runCapturingOutput("/usr/bin/head", {"-c", "3000000", "/dev/zero"}).size(),
            3000000u);
}

// Does nothing; it exists only so SIGALRM interrupts blocking calls instead of ending the process.
extern "C" void countAlarm(int) {}

TEST(ProcessRunnerTest, InterruptedWaitsAreResumed) {
  struct sigaction action = {};
  action.sa_handler = countAlarm;  // no SA_RESTART: every alarm interrupts the system call
  struct sigaction previous;
  ::sigaction(SIGALRM, &action, &previous);
  // Fires every millisecond starting after 1 ms, so each wait below is interrupted many times.
  struct itimerval every = {{0, 1000}, {0, 1000}};
  ::setitimer(ITIMER_REAL, &every, nullptr);

  // Runs each check once without a hook and once with an empty hook, so both ways of waiting face
  // the interruptions.
  for (bool withHook : {false, true}) {
    PosixProcessRunner runner(withHook ? std::function<void()>([] {}) : std::function<void()>());
    EXPECT_EQ(runner.run("/bin/sleep", {"0.1"}).status, 0) << withHook;
    EXPECT_EQ(runner.run("/bin/false", {}).status, 1) << withHook;
    EXPECT_EQ(runner.runCapturingOutput("/usr/bin/head", {"-c", "2000000", "/dev/zero"}).size(),
              2000000u)
        << withHook;
  }

  // The timer stops before the old handler returns, so no stray alarm meets the default action,
  // which would end the test process.
  struct itimerval off = {};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);
}

}  // namespace
}  // namespace lensbrook
