// The tool with a runtime folder of its own, so that its runs go to a resident helper that the
// tests can find (by asking its socket who answers it) and watch (its children in /proc).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "tool_fixture.h"

extern char** environ;

namespace lensbrook::sips::testing {

using Clock = std::chrono::steady_clock;

inline constexpr auto kPatience = std::chrono::seconds(20);

// Waits for `condition` (checked every few milliseconds) up to the test's patience.
template <typename Condition>
bool eventually(Condition condition) {
  for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

inline sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

inline bool waitGone(pid_t pid) {
  int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd watched{fd, POLLIN, 0};
  bool gone = ::poll(&watched, 1, int(std::chrono::milliseconds(kPatience).count())) == 1;
  ::close(fd);
  return gone;
}

// The helper's children that have taken on a run: they bear the tool's name from then on.
inline std::vector<pid_t> runningChildrenOf(pid_t parent) {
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
    std::filesystem::remove_all(runtime_);
    SipsTool::TearDown();
  }

  std::string sockets() const { return runtime_ + "/lensbrook-sips"; }

  // Every helper listening in the runtime folder, by asking each socket who answers it.
  std::vector<pid_t> helpers() const {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sockets(), ec)) {
      if (entry.path().extension() != ".sock") continue;
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address = addressOf(entry.path());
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
    for (const auto& entry : std::filesystem::directory_iterator(sockets(), ec))
      if (entry.path().extension() == ".sock") return entry.path();
    return "";
  }

  // The test's own environment behind `first`, whose entries therefore count over any of the same
  // name; a test's settings for its checkers (sanitizer options) thus reach every tool it starts.
  static std::vector<char*> environmentWith(std::vector<std::string>& first) {
    std::vector<char*> envp;
    for (std::string& entry : first) envp.push_back(entry.data());
    for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
    envp.push_back(nullptr);
    return envp;
  }

  // Starts the tool with the test's environment, the runtime folder given when `warm`, its output
  // in files of its own; returns its pid.
  pid_t start(const std::vector<std::string>& args, bool warm = true, const std::string& cwd = "") {
    std::string out = path("out-" + std::to_string(++runs_)), err = out + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::string tool = toolPath_, place = "XDG_RUNTIME_DIR=" + runtime_;
    std::vector<char*> argv{tool.data()};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> first;
    if (warm) first.push_back(place);
    std::vector<char*> envp = environmentWith(first);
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
    std::filesystem::remove(outputs_[pid]);
    std::filesystem::remove(outputs_[pid] + ".err");
    return run;
  }
  ToolRun tool(const std::vector<std::string>& args, bool warm = true, const std::string& cwd = "") {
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
  std::string toolPath_ = SIPS_TOOL_PATH;  // a copy beside other engine libraries, for some tests
  int runs_ = 0;
  std::map<pid_t, std::string> outputs_;
};

}  // namespace lensbrook::sips::testing
