// Whatever is wrong with the resident helper's place makes the tool run in-process.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <functional>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sips/engine_entry.h"
#include "warm_fixture.h"

namespace lensbrook::sips::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

enum class Expect { InProcess, NewHelper };

struct BadPlace {
  const char* what;
  // Spoils the place, given the runtime folder, the helper's folder in it and its socket.
  std::function<void(const std::string&, const std::string&, const std::string&)> spoil;
  Expect expect;
};

// Whatever is wrong with the helper's place, the run still happens: in-process where the place
// cannot be trusted, through a new helper where an old one merely died.
TEST_F(WarmHelper, ABadPlaceFallsBackToRunningInProcess) {
  std::string photo = makeNoise("photo.jpg");
  ASSERT_EQ(tool({"-f", "vertical", photo}).status, 0);
  const std::string socket = socketPath();
  ASSERT_FALSE(socket.empty());
  const BadPlace cases[] = {
      {"no runtime folder", [](auto& runtime, auto&, auto&) { fs::remove_all(runtime); }, Expect::InProcess},
      {"runtime folder others may write",
       [](auto& runtime, auto&, auto&) { fs::permissions(runtime, fs::perms::group_write, fs::perm_options::add); },
       Expect::InProcess},
      {"socket folder others may enter",
       [](auto&, auto& folder, auto&) { fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add); },
       Expect::InProcess},
      {"a file in the socket's place", [](auto&, auto&, auto& s) { std::ofstream(s) << "x"; },
       Expect::InProcess},
      {"a stale socket",
       [](auto&, auto&, auto& s) {
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address = addressOf(s);
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       Expect::NewHelper},
  };
  for (const auto& c : cases) {
    for (pid_t helper : helpers()) {
      ::kill(helper, SIGKILL);
      waitGone(helper);
    }
    fs::remove_all(runtime_);
    fs::create_directories(sockets());
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(sockets(), fs::perms::owner_all, fs::perm_options::replace);
    c.spoil(runtime_, sockets(), socket);
    ToolRun run = tool({"--resampleWidth", "40", photo});
    EXPECT_EQ(run.status, 0) << c.what << run.err;
    EXPECT_EQ(sizeOf(photo).first, 40) << c.what;
    EXPECT_EQ(helpers().size(), c.expect == Expect::NewHelper ? 1u : 0u) << c.what;
  }
}

// A child forked from a helper keeps the helper's libraries, its malloc and sanitizer settings and
// the libvips the helper readied, so a tool started with any of them set otherwise gets a helper of
// its own; any other variable only travels with the run.
TEST_F(WarmHelper, AnotherStartingEnvironmentGetsItsOwnHelper) {
  std::string photo = makeNoise("photo.jpg");
  ASSERT_EQ(tool({"-f", "vertical", photo}).status, 0);
  ASSERT_EQ(helpers().size(), 1u);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const struct {
    const char* name;
    std::string value;
    bool ownHelper;
  } cases[] = {
      {"LD_LIBRARY_PATH", dir_.string(), true},
      {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verbosity=0", true},
      {"MALLOC_ARENA_MAX", "2", true},
      {"VIPS_CONCURRENCY", "1", true},
      {"LENSBROOK_UNRELATED", "1", false},
  };
  std::size_t expected = 1;
  for (const auto& c : cases) {
    std::optional<std::string> before;
    if (const char* value = std::getenv(c.name)) before = value;
    ::setenv(c.name, c.value.c_str(), 1);
    ToolRun other = tool({"-f", "vertical", photo});
    if (before) ::setenv(c.name, before->c_str(), 1);
    else ::unsetenv(c.name);
    EXPECT_EQ(other.status, 0) << c.name << other.err;
    expected += c.ownHelper;
    EXPECT_EQ(helpers().size(), expected) << c.name;
  }
}

// A child takes its CPU set, I/O class, cgroup, namespaces and filters from the helper, so a tool
// placed or confined otherwise (taskset, ionice, unshare, a seccomp filter) gets a helper of its own,
// placed as it is.
TEST_F(WarmHelper, AToolPlacedOtherwiseGetsItsOwnHelper) {
  std::string photo = makeNoise("photo.jpg");
  ASSERT_EQ(tool({"-f", "vertical", photo}).status, 0);
  ASSERT_EQ(helpers().size(), 1u);
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  const long ioClass = ::syscall(SYS_ioprio_get, 1, 0);
  const struct {
    const char* what;
    std::function<bool()> place;  // false when this machine cannot do it
    std::function<void()> undo;
    std::string helperStatus;  // a line the new helper's /proc status must hold
  } cases[] = {
      {"one CPU",
       [&] {
         cpu_set_t one;
         CPU_ZERO(&one);
         CPU_SET(0, &one);
         return CPU_COUNT(&all) > 1 && ::sched_setaffinity(0, sizeof one, &one) == 0;
       },
       [&] { ::sched_setaffinity(0, sizeof all, &all); }, "Cpus_allowed_list:\t0\n"},
      {"idle I/O class", [] { return ::syscall(SYS_ioprio_set, 1, 0, 3 << 13) == 0; },
       [&] { ::syscall(SYS_ioprio_set, 1, 0, ioClass); }, ""},
      // Last: a namespace or a filter cannot be left again.
      {"another mount namespace", [] { return ::unshare(CLONE_NEWNS) == 0; }, [] {}, ""},
      {"a seccomp filter",
       [] {
         sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
         sock_fprog program{1, &allow};
         return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
       },
       [] {}, "Seccomp:\t2\n"},
  };
  std::size_t expected = 1;
  for (const auto& c : cases) {
    auto before = helpers();
    if (!c.place()) continue;
    ToolRun run = tool({"-f", "vertical", photo});
    c.undo();
    EXPECT_EQ(run.status, 0) << c.what << run.err;
    EXPECT_EQ(helpers().size(), ++expected) << c.what;
    for (pid_t helper : helpers()) {
      if (std::find(before.begin(), before.end(), helper) != before.end()) continue;
      EXPECT_NE(readBytes("/proc/" + std::to_string(helper) + "/status").find(c.helperStatus), std::string::npos)
          << c.what;
    }
  }
}

// A socket in the helper's place that another user answers never gets a run.
TEST_F(WarmHelper, ASocketOfAnotherUserIsNeverUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::string photo = makeNoise("photo.jpg");
  ASSERT_EQ(tool({"-f", "vertical", photo}).status, 0);
  const std::string socket = socketPath();
  pid_t helper = onlyHelper();
  ::kill(helper, SIGKILL);
  waitGone(helper);
  fs::remove(socket);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t stranger = ::fork();
  if (stranger == 0) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = addressOf(socket);
    bool up = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::chown(socket.c_str(), 65534, 65534) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
              ::listen(fd, 8) == 0;
    char byte = up ? 1 : 0;
    if (::write(ready[1], &byte, 1) != 1 || !up) ::_exit(1);
    for (;;) {
      int conn = ::accept(fd, nullptr, nullptr);
      if (conn >= 0 && ::write(ready[1], "c", 1) == 1) ::close(conn);
    }
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  ToolRun run = tool({"--resampleWidth", "40", photo});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(sizeOf(photo).first, 40);
  struct stat info;
  ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  ::kill(stranger, SIGKILL);
  ::waitpid(stranger, nullptr, 0);
  int flags = ::fcntl(ready[0], F_GETFL);
  ::fcntl(ready[0], F_SETFL, flags | O_NONBLOCK);
  EXPECT_NE(::read(ready[0], &byte, 1), 1) << "the tool connected to another user's socket";
  ::close(ready[0]);
  fs::remove(socket);
}

// A child forked beside a second thread could find a lock that thread held taken for good, so a
// helper whose engine left a thread running while it readied never serves: the run happens in the
// tool's own process and no helper stays. The same engine without the thread gets a helper.
TEST_F(WarmHelper, AHelperLeftWithASecondThreadNeverServes) {
  for (bool thread : {true, false}) {
    fs::path bundle = dir_ / (thread ? "threaded" : "single");
    fs::create_directories(bundle);
    fs::copy_file(SIPS_TOOL_PATH, bundle / "sips");
    fs::copy_file(STAND_IN_ENGINE_PATH, bundle / kEngineLibrary);
    toolPath_ = (bundle / "sips").string();
    if (thread) ::setenv("STAND_IN_ENGINE_THREAD", "1", 1);
    pid_t pid = start({"-r", "90", "photo.jpg"}, true, dir_.string());
    ToolRun run = finish(pid);
    ::unsetenv("STAND_IN_ENGINE_THREAD");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out == "ran in " + std::to_string(pid) + "\n", thread) << run.out;
    EXPECT_EQ(helpers().size(), thread ? 0u : 1u);
  }
}

}  // namespace
}  // namespace lensbrook::sips::testing
