// The tool's resident helper: runs handed to it behave as runs in-process, each in a child of its
// own, and whatever is wrong with the helper's place makes the tool run in-process.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "tool_fixture.h"

extern char** environ;

namespace lensbrook::sips::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(20);

// Waits for `condition` (checked every few milliseconds) up to the test's patience.
template <typename Condition>
bool eventually(Condition condition) {
  for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

bool waitGone(pid_t pid) {
  int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd watched{fd, POLLIN, 0};
  bool gone = ::poll(&watched, 1, int(std::chrono::milliseconds(kPatience).count())) == 1;
  ::close(fd);
  return gone;
}

// The helper's children that have taken on a run: they bear the tool's name from then on.
std::vector<pid_t> runningChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])) || !std::getline(stat, line)) continue;
    // pid (name) state ppid ...: the name may hold blanks, so read after its closing parenthesis.
    std::size_t close = line.rfind(')');
    char state = 0;
    int ppid = 0;
    if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
        ppid == parent && state != 'Z' && line.find("(sips)") != std::string::npos)
      children.push_back(std::stoi(entry->d_name));
  }
  if (proc) ::closedir(proc);
  return children;
}

class WarmHelper : public SipsTool {
 protected:
  void SetUp() override {
    SipsTool::SetUp();
    ::unsetenv("XDG_RUNTIME_DIR");
    // Short, as socket paths must be.
    char folder[] = "/tmp/sips-run-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    runtime_ = folder;
  }
  void TearDown() override {
    for (pid_t helper : helpers()) {
      ::kill(helper, SIGTERM);
      waitGone(helper);
    }
    fs::remove_all(runtime_);
    SipsTool::TearDown();
  }

  std::string sockets() const { return runtime_ + "/lensbrook-sips"; }

  // Every helper listening in the runtime folder, by asking each socket who answers it.
  std::vector<pid_t> helpers() const {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sockets(), ec)) {
      if (entry.path().extension() != ".sock") continue;
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, entry.path().c_str(), sizeof address.sun_path - 1);
      ucred peer{};
      socklen_t size = sizeof peer;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
        found.push_back(peer.pid);
      ::close(fd);
    }
    return found;
  }
  pid_t onlyHelper() const {
    auto found = helpers();
    return found.size() == 1 ? found[0] : 0;
  }
  std::string socketPath() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sockets(), ec))
      if (entry.path().extension() == ".sock") return entry.path();
    return "";
  }

  // Starts the tool with the test's environment, the runtime folder given when `warm`, its output
  // in files of its own; returns its pid.
  pid_t start(const Args& args, bool warm = true, const std::string& cwd = "") {
    std::string out = path("out-" + std::to_string(++runs_)), err = out + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::string tool = SIPS_TOOL_PATH, place = "XDG_RUNTIME_DIR=" + runtime_;
    std::vector<char*> argv{tool.data()};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
    if (warm) envp.push_back(place.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    outputs_[pid] = out;
    return pid;
  }
  // Waits for a started tool: its output, and its raw wait status in `status`.
  ToolRun finish(pid_t pid, int* rawStatus = nullptr) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (rawStatus) *rawStatus = status;
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readBytes(outputs_[pid]);
    run.err = readBytes(outputs_[pid] + ".err");
    fs::remove(outputs_[pid]);
    fs::remove(outputs_[pid] + ".err");
    return run;
  }
  ToolRun tool(const Args& args, bool warm = true, const std::string& cwd = "") {
    return finish(start(args, warm, cwd));
  }

  // A run long enough to be caught in the act: a 3000 x 3000 noise picture turned by an odd angle.
  std::string makeLargeNoise(const std::string& name) const {
    VipsImage* noise = nullptr;
    EXPECT_EQ(vips_gaussnoise(&noise, 3000, 3000, nullptr), 0);
    std::string file = path(name);
    EXPECT_EQ(vips_image_write_to_file(noise, file.c_str(), nullptr), 0);
    g_object_unref(noise);
    return file;
  }

  std::string runtime_;
  int runs_ = 0;
  std::map<pid_t, std::string> outputs_;
};

struct SameAsInProcess {
  Args args;  // "{a}" and "{t}" stand for a JPEG and a TIFF in the working folder
  const char* output;  // the file the run writes, compared byte for byte, if any
};

// Through the helper the tool says and writes exactly what it does in-process: output, errors,
// status, result bytes, relative paths from its own folder and the umask on new files. One helper
// serves every run.
TEST_F(WarmHelper, RunsMatchInProcessRunsByteForByte) {
  makeNoise("a.jpg");
  makeNoise("t.tif");
  const SameAsInProcess cases[] = {
      {{"--resampleHeightWidthMax", "100", "a.jpg", "--out", "small.jpg"}, "small.jpg"},
      {{"-r", "90", "-s", "format", "png", "t.tif", "--out", "turned.png"}, "turned.png"},
      {{"-g", "pixelHeight", "-g", "pixelWidth", "t.tif"}, nullptr},
      {{"-f", "vertical", "missing.jpg"}, nullptr},
      {{"-z", "abc", "10", "a.jpg"}, nullptr},
      {{}, nullptr},
  };
  ::umask(027);
  pid_t firstHelper = 0;
  for (const auto& c : cases) {
    std::string label = ::testing::PrintToString(c.args);
    ToolRun cold = tool(c.args, false, dir_.string());
    std::string coldBytes = c.output ? readBytes(path(c.output)) : "";
    auto coldMode = c.output ? fs::status(path(c.output)).permissions() : fs::perms::none;
    if (c.output) fs::remove(path(c.output));
    ToolRun warm = tool(c.args, true, dir_.string());
    EXPECT_EQ(warm.status, cold.status) << label;
    EXPECT_EQ(warm.out, cold.out) << label;
    EXPECT_EQ(warm.err, cold.err) << label;
    if (c.output) {
      EXPECT_FALSE(coldBytes.empty()) << label;
      EXPECT_TRUE(readBytes(path(c.output)) == coldBytes) << label;
      EXPECT_EQ(fs::status(path(c.output)).permissions(), coldMode) << label;
    }
    if (c.args.size() > 1 && !firstHelper) firstHelper = onlyHelper();
  }
  ::umask(022);
  EXPECT_NE(firstHelper, 0);
  EXPECT_EQ(onlyHelper(), firstHelper);
}

// Two droplets at once: their runs go to the one helper side by side and every result is whole.
TEST_F(WarmHelper, TwoBatchesAtOnce) {
  constexpr int kItems = 4;
  for (int batch = 0; batch < 2; ++batch)
    for (int item = 0; item < kItems; ++item) makeNoise("b" + std::to_string(batch) + "-" + std::to_string(item) + ".jpg");
  std::atomic<int> failures{0};
  std::vector<pid_t> pids[2];
  auto batch = [&](int which) {
    for (int item = 0; item < kItems; ++item) {
      std::string name = path("b" + std::to_string(which) + "-" + std::to_string(item) + ".jpg");
      int status = 0;
      pid_t pid = 0;
      std::string tool = SIPS_TOOL_PATH, place = "XDG_RUNTIME_DIR=" + runtime_;
      std::vector<char*> argv{tool.data(), const_cast<char*>("--resampleHeightWidthMax"), const_cast<char*>("64"),
                              name.data(), nullptr};
      char* envp[] = {place.data(), nullptr};
      if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), envp) != 0 || ::waitpid(pid, &status, 0) != pid ||
          status != 0)
        ++failures;
    }
  };
  std::thread first(batch, 0), second(batch, 1);
  first.join();
  second.join();
  EXPECT_EQ(failures, 0);
  for (int b = 0; b < 2; ++b)
    for (int item = 0; item < kItems; ++item)
      EXPECT_EQ(sizeOf(path("b" + std::to_string(b) + "-" + std::to_string(item) + ".jpg")), std::make_pair(64, 48));
  EXPECT_NE(onlyHelper(), 0);
}

// A run that crashes takes its own tool down with the same signal, and nothing else: a run that
// starts while it hangs and one after it go through the same helper and succeed.
TEST_F(WarmHelper, ACrashedRunHurtsNoOtherRun) {
  rlimit noCore{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
  std::string large = makeLargeNoise("large.png");
  std::string photo = makeNoise("photo.jpg");
  ASSERT_EQ(tool({"-f", "vertical", photo}).status, 0);
  pid_t helper = onlyHelper();
  ASSERT_NE(helper, 0);

  pid_t doomed = start({"-r", "33", "-s", "format", "tiff", large, "--out", path("doomed.tif")});
  std::vector<pid_t> child;
  ASSERT_TRUE(eventually([&] { return !(child = runningChildrenOf(helper)).empty(); }));
  ::kill(child[0], SIGSTOP);
  ToolRun meanwhile = tool({"-f", "horizontal", photo});
  EXPECT_EQ(meanwhile.status, 0) << meanwhile.err;
  ::kill(child[0], SIGSEGV);
  ::kill(child[0], SIGCONT);
  int status = 0;
  finish(doomed, &status);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;

  ToolRun after = tool({"--resampleWidth", "50", photo});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(sizeOf(photo).first, 50);
  EXPECT_EQ(onlyHelper(), helper);
}

// A tool killed outright does not leave its run going: the child is told to stop, removes what it
// was writing, and is gone; the source is untouched. The child is held still meanwhile, so that it
// cannot finish on its own.
TEST_F(WarmHelper, AKilledToolLeavesNoRunBehind) {
  std::string large = makeLargeNoise("large.png");
  std::string original = readBytes(large);
  ASSERT_EQ(tool({"-f", "vertical", makeNoise("warmup.jpg")}).status, 0);
  pid_t helper = onlyHelper();
  ASSERT_NE(helper, 0);
  fs::create_directory(path("out"));
  pid_t victim = start({"-r", "33", "-s", "format", "tiff", large, "--out", path("out/turned.tif")});
  std::vector<pid_t> child;
  ASSERT_TRUE(eventually([&] { return !(child = runningChildrenOf(helper)).empty(); }));
  ::kill(child[0], SIGSTOP);
  ::kill(victim, SIGKILL);
  finish(victim);
  ::kill(child[0], SIGCONT);
  EXPECT_TRUE(waitGone(child[0]));
  EXPECT_TRUE(readBytes(large) == original);
  EXPECT_EQ(listFolder(path("out")), std::vector<std::string>{});
  EXPECT_EQ(onlyHelper(), helper);
}

// SIGTERM and SIGINT to the tool end the child's run as they end a run in-process, and the tool
// ends only after its child: status 128 + the signal, nothing half written left behind.
TEST_F(WarmHelper, SignalsToTheToolReachTheRun) {
  std::string large = makeLargeNoise("large.png");
  ASSERT_EQ(tool({"-f", "vertical", makeNoise("warmup.jpg")}).status, 0);
  pid_t helper = onlyHelper();
  for (int signal : {SIGTERM, SIGINT}) {
    fs::create_directory(path("out"));
    pid_t run = start({"-r", "33", "-s", "format", "tiff", large, "--out", path("out/turned.tif")});
    std::vector<pid_t> child;
    ASSERT_TRUE(eventually([&] { return !(child = runningChildrenOf(helper)).empty(); }));
    ::kill(child[0], SIGSTOP);
    ::kill(run, signal);
    ::kill(child[0], SIGCONT);
    ToolRun ended = finish(run);
    EXPECT_EQ(ended.status, 128 + signal) << ended.err;
    EXPECT_TRUE(::kill(child[0], 0) != 0 && errno == ESRCH) << "the tool ended before its run";
    EXPECT_EQ(listFolder(path("out")), std::vector<std::string>{});
    fs::remove_all(path("out"));
  }
}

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
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, s.c_str(), sizeof address.sun_path - 1);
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
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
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

}  // namespace
}  // namespace lensbrook::sips::testing
