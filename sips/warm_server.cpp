#include "sips/warm_server.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "sips/engine_entry.h"
#include "sips/warm_channel.h"

extern char** environ;

namespace lensbrook::sips::warm {
namespace {

using Clock = std::chrono::steady_clock;
using EngineMain = decltype(&lensbrook_sips_engine_main);
using EnginePrepare = decltype(&lensbrook_sips_engine_prepare);

constexpr int kIdleMs = 20000;  // a droplet asks again within milliseconds; a pause ends the helper
constexpr auto kStartTimeout = std::chrono::seconds(5);
// How long a child whose tool is gone may take to tidy up after SIGTERM before it is killed.
constexpr auto kGrace = std::chrono::seconds(2);
constexpr timeval kRequestTimeout{2, 0};
constexpr const char* kTitle = "sips helper";

struct Run {
  int conn;
  int pidfd;
  pid_t pid;
  bool toolGone = false;
  Clock::time_point killAt{};
  bool done = false;
};

void resetSignals(std::uint64_t ignored, std::uint64_t blocked) {
  sigset_t mask;
  ::sigemptyset(&mask);
  for (int signal = 1; signal <= 64 && signal <= SIGRTMAX; ++signal) {
    bool ignore = ignored & (1ull << (signal - 1));
    if (signal != SIGKILL && signal != SIGSTOP) std::signal(signal, ignore ? SIG_IGN : SIG_DFL);
    if (blocked & (1ull << (signal - 1))) ::sigaddset(&mask, signal);
  }
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// Gives this child everything of the tool's process that can change a run's result.
bool becomeTheTool(Request& request) {
  const RequestHeader& header = request.header;
  if (::fchdir(request.fds[kCwd]) != 0) return false;
  for (int fd : {kStdin, kStdout, kStderr})
    if (::dup2(request.fds[fd], fd) != fd) return false;
  ::umask(mode_t(header.umask));
  if (::getpriority(PRIO_PROCESS, 0) != header.nice && ::setpriority(PRIO_PROCESS, 0, header.nice) != 0) return false;
  for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
    auto which = static_cast<__rlimit_resource_t>(resource);
    struct rlimit now;
    const auto& wanted = header.limits[resource];
    if (::getrlimit(which, &now) != 0) return false;
    if (now.rlim_cur == wanted.soft && now.rlim_max == wanted.hard) continue;
    struct rlimit limit{wanted.soft, wanted.hard};
    if (::setrlimit(which, &limit) != 0) return false;
  }
  // The tool's environment as it stands, order and repeated names included (getenv takes the
  // first). The strings live as long as the request, that is until the child ends; the array is
  // never freed, as exit handlers may still read the environment after static destructors ran.
  static std::vector<char*>* environment = new std::vector<char*>;
  for (std::string& entry : request.env) environment->push_back(entry.data());
  environment->push_back(nullptr);
  environ = environment->data();
  resetSignals(header.ignoredSignals, header.blockedSignals);
  return true;
}

[[noreturn]] void runChild(EngineMain engine, Request& request, int conn, pid_t helper) {
  // The child must not outlive the helper that answers for it to the tool.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != helper) ::_exit(1);
  if (!becomeTheTool(request)) {
    sendReply(conn, ReplyKind::Declined, 0);
    ::_exit(0);
  }
  if (!sendReply(conn, ReplyKind::Started, 0)) ::_exit(1);
  ::prctl(PR_SET_NAME, "sips");
  ::close_range(3, ~0U, 0);
  std::vector<char*> argv;
  for (std::string& arg : request.args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int status = engine(int(request.args.size()), argv.data());
#ifdef __SANITIZE_ADDRESS__
  std::exit(status);  // the leak checker runs at exit
#else
  // The run is done and its files are whole: the exit handlers and destructors of a hundred
  // libraries would only touch, and so copy, pages the child shares with the helper.
  std::fflush(nullptr);
  ::_exit(status);
#endif
}

// Takes one connection: a request from this same user becomes a child; anything else is dropped,
// which the tool takes as "run it yourself".
void startRun(int conn, EngineMain engine, std::vector<Run>& runs) {
  ucred peer{};
  socklen_t size = sizeof peer;
  auto request = ::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid() &&
                         peer.gid == ::getgid() &&
                         ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &kRequestTimeout, sizeof kRequestTimeout) == 0 &&
                         ::setsockopt(conn, SOL_SOCKET, SO_SNDTIMEO, &kRequestTimeout, sizeof kRequestTimeout) == 0
                     ? receiveRequest(conn)
                     : std::nullopt;
  if (!request) {
    ::close(conn);
    return;
  }
  pid_t helper = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) runChild(engine, *request, conn, helper);
  closeHanded(*request);
  int pidfd = pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
  if (pidfd < 0) {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(conn);
    return;
  }
  runs.push_back({conn, pidfd, pid});
}

// Signals the tool forwards, and the tool going away: a tool killed outright must not leave its
// run behind, so the child gets SIGTERM (its handler removes a half-written file) and then SIGKILL.
void readTool(Run& run, short events) {
  unsigned char bytes[16];
  ssize_t got = (events & POLLIN) ? ::recv(run.conn, bytes, sizeof bytes, MSG_DONTWAIT) : 0;
  // The child is in the helper's session, where nothing answers for a stopped job, so the kernel
  // drops a SIGTSTP sent to it; SIGSTOP stops it all the same.
  for (ssize_t i = 0; i < got; ++i)
    if (isForwarded(bytes[i])) ::kill(run.pid, bytes[i] == SIGTSTP ? SIGSTOP : bytes[i]);
  bool gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
  if (!gone || run.toolGone) return;
  run.toolGone = true;
  run.killAt = Clock::now() + kGrace;
  ::kill(run.pid, SIGTERM);
  ::kill(run.pid, SIGCONT);  // a stopped child would hold the SIGTERM until its grace is over
}

void finishRun(Run& run) {
  int status = 0;
  if (::waitpid(run.pid, &status, WNOHANG) != run.pid) return;
  if (!run.toolGone) sendReply(run.conn, ReplyKind::Exited, status);
  ::close(run.conn);
  ::close(run.pidfd);
  run.done = true;
}

int pollTimeout(const std::vector<Run>& runs) {
  if (runs.empty()) return kIdleMs;
  int timeout = -1;
  for (const Run& run : runs) {
    if (!run.toolGone) continue;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(run.killAt - Clock::now()).count();
    int ms = left < 0 ? 0 : int(left);
    if (timeout < 0 || ms < timeout) timeout = ms;
  }
  return timeout;
}

// A child forked while another thread holds a lock would find it held forever: the helper serves
// only while it runs one thread.
bool singleThreaded() {
  std::error_code ec;
  std::filesystem::directory_iterator threads("/proc/self/task", ec), end;
  return !ec && std::distance(threads, end) == 1;
}

// The helper shows as "sips helper" in ps and top, not under the arguments of the run that
// started it, which may name a private file.
void retitle(int argc, char** argv) {
  ::prctl(PR_SET_NAME, kTitle);
  if (argc < 1) return;
  char* end = argv[0] + std::strlen(argv[0]) + 1;
  for (int i = 1; i < argc && argv[i] == end; ++i) end += std::strlen(argv[i]) + 1;
  std::size_t room = std::size_t(end - argv[0]);
  std::memset(argv[0], 0, room);
  std::memcpy(argv[0], kTitle, std::min(room - 1, std::strlen(kTitle)));
}

[[noreturn]] void serve(const std::string& library, const std::string& socketPath, int readyFd, int argc,
                        char** argv) {
  std::string argv0 = argc > 0 ? argv[0] : "sips";
  retitle(argc, argv);
  // Loaded and relocated now, so that no child pays for the dynamic loader.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto engine = handle ? reinterpret_cast<EngineMain>(::dlsym(handle, kEngineEntry)) : nullptr;
  auto prepare = handle ? reinterpret_cast<EnginePrepare>(::dlsym(handle, kEnginePrepare)) : nullptr;
  if (!engine || !prepare || !prepare(argv0.c_str()) || !singleThreaded()) ::_exit(1);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = addressOf(socketPath);
  struct stat bound;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0 || ::stat(socketPath.c_str(), &bound) != 0)
    ::_exit(1);
  char up = 1;
  if (::write(readyFd, &up, 1) != 1) ::_exit(1);
  ::close(readyFd);

  std::vector<Run> runs;
  for (;;) {
    std::vector<pollfd> watched{{listener, POLLIN, 0}};
    for (const Run& run : runs) {
      watched.push_back({run.toolGone ? -1 : run.conn, POLLIN | POLLRDHUP, 0});
      watched.push_back({run.pidfd, POLLIN, 0});
    }
    int ready = ::poll(watched.data(), watched.size(), pollTimeout(runs));
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0 && runs.empty()) break;
    for (std::size_t i = 0; ready > 0 && i < runs.size(); ++i) {
      if (watched[1 + 2 * i].revents) readTool(runs[i], watched[1 + 2 * i].revents);
      if (watched[2 + 2 * i].revents) finishRun(runs[i]);
    }
    for (Run& run : runs)
      if (!run.done && run.toolGone && Clock::now() >= run.killAt) ::kill(run.pid, SIGKILL);
    std::erase_if(runs, [](const Run& run) { return run.done; });
    if (ready > 0 && (watched[0].revents & POLLIN)) {
      int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn >= 0) startRun(conn, engine, runs);
    }
  }
  // Idle: the name goes first, so that a tool arriving now starts a new helper rather than
  // reaching one that is closing; it is removed only while it is still this helper's.
  struct stat now;
  if (::stat(socketPath.c_str(), &now) == 0 && now.st_ino == bound.st_ino && now.st_dev == bound.st_dev)
    ::unlink(socketPath.c_str());
  ::_exit(0);
}

// The helper keeps nothing of the tool that started it: no descriptor (a droplet reading a
// probe's output to its end would wait for the helper), no terminal, no signal state.
void detach(int readyFd) {
  if (readyFd != 3) ::dup2(readyFd, 3);
  int null = ::open("/dev/null", O_RDWR);
  for (int fd : {0, 1, 2}) ::dup2(null, fd);
  ::close_range(4, ~0U, 0);
  if (::chdir("/") != 0) ::_exit(1);
  ::umask(077);
  resetSignals(1ull << (SIGPIPE - 1), 0);
}

bool waitReadable(int fd, Clock::duration limit) {
  pollfd watched{fd, POLLIN, 0};
  auto end = Clock::now() + limit;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    int ready = ::poll(&watched, 1, int(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

bool startHelper(const std::string& library, const std::string& socketPath, int argc, char** argv) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return false;
  pid_t first = ::fork();
  if (first == 0) {
    ::setsid();
    if (::fork() == 0) {
      detach(ready[1]);
      serve(library, socketPath, 3, argc, argv);
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  if (first > 0) ::waitpid(first, nullptr, 0);
  char up = 0;
  bool started = first > 0 && waitReadable(ready[0], kStartTimeout) && ::read(ready[0], &up, 1) == 1;
  ::close(ready[0]);
  return started;
}

}  // namespace lensbrook::sips::warm
