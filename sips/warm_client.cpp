#include "sips/warm_client.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include "sips/warm_channel.h"
#include "sips/warm_server.h"

namespace lensbrook::sips::warm {
namespace {

// Another tool holding the lock is starting the helper, which takes a few tens of milliseconds.
constexpr auto kLockWait = std::chrono::seconds(3);

enum class Reach { Connected, Absent, Refused };

// Only a socket of this user, answered by a process of this user, is trusted with the run.
Reach reach(const std::string& socketPath, int* conn) {
  struct stat info;
  if (::lstat(socketPath.c_str(), &info) != 0) return errno == ENOENT ? Reach::Absent : Reach::Refused;
  if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) return Reach::Refused;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Reach::Refused;
  sockaddr_un address = addressOf(socketPath);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int why = errno;
    ::close(fd);
    return why == ECONNREFUSED || why == ENOENT ? Reach::Absent : Reach::Refused;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
    ::close(fd);
    return Reach::Refused;
  }
  *conn = fd;
  return Reach::Connected;
}

bool lockPlace(int fd) {
  auto end = std::chrono::steady_clock::now() + kLockWait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A connection to the helper, starting it when none listens (a socket left by one that died is
// replaced); -1 when there is none to be had.
int connectHelper(const Place& place, const std::string& library, int argc, char** argv) {
  int conn = -1;
  if (reach(place.socket, &conn) != Reach::Absent) return conn;
  int lock = ::open(place.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return -1;
  if (lockPlace(lock) && reach(place.socket, &conn) == Reach::Absent) {
    bool cleared = ::unlink(place.socket.c_str()) == 0 || errno == ENOENT;
    if (cleared && startHelper(library, place.socket, argc, argv)) reach(place.socket, &conn);
  }
  ::close(lock);
  return conn;
}

// Signals that reach the tool while it hands its run over are held until the child has the run,
// then passed on; when no child takes it, they act as they would have without a helper.
volatile sig_atomic_t g_conn = -1;  // the helper's connection, once the child has the run
volatile sig_atomic_t g_held = 0;
volatile sig_atomic_t g_stopHeld = 0;  // a Ctrl+Z not yet followed by a SIGCONT

void send(int signal) {
  unsigned char byte = static_cast<unsigned char>(signal);
  ssize_t sent = ::send(g_conn, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)sent;
}

// Ctrl+Z stops the run and the tool together, and the shell's fg or bg resumes both. A Ctrl+Z
// during the hand-over waits for it too, so that it never stops the tool and misses its child.
void forward(int signal) {
  int saved = errno;
  if (g_conn >= 0) {
    send(signal);
    if (signal == SIGTSTP) ::raise(SIGSTOP);
  } else if (signal == SIGTSTP || signal == SIGCONT) {
    g_stopHeld = signal == SIGTSTP;
  } else {
    g_held = signal;
  }
  errno = saved;
}

class HeldSignals {
 public:
  HeldSignals() {
    struct sigaction action{};
    action.sa_handler = forward;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kForwardedSignals); ++i) {
      ::sigaction(kForwardedSignals[i], nullptr, &old_[i]);
      // An ignored SIGTSTP stays ignored; SIGCONT resumes the tool whatever its disposition.
      if (old_[i].sa_handler != SIG_IGN || kForwardedSignals[i] == SIGCONT)
        ::sigaction(kForwardedSignals[i], &action, nullptr);
    }
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals() {
    if (g_conn >= 0) return;
    for (std::size_t i = 0; i < std::size(kForwardedSignals); ++i) ::sigaction(kForwardedSignals[i], &old_[i], nullptr);
    if (g_held != 0) ::raise(g_held);
    if (g_stopHeld) ::raise(SIGTSTP);
  }

  // The child has the run: what was held goes to it, and so does what comes later.
  void passOn(int conn) {
    sigset_t forwarded, before;
    ::sigemptyset(&forwarded);
    for (int signal : kForwardedSignals) ::sigaddset(&forwarded, signal);
    ::sigprocmask(SIG_BLOCK, &forwarded, &before);
    g_conn = conn;
    if (g_held != 0) forward(g_held);
    if (g_stopHeld) forward(SIGTSTP);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }

 private:
  struct sigaction old_[std::size(kForwardedSignals)];
};

// The tool ends as its child did: a child killed by a signal takes the tool with it.
int endLike(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  int signal = WTERMSIG(status);
  std::signal(signal, SIG_DFL);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  return 128 + signal;
}

std::optional<int> runThrough(int conn, const Request& request, HeldSignals& signals) {
  auto first = sendRequest(conn, request) ? readReply(conn) : std::nullopt;
  if (!first || first->kind != ReplyKind::Started) return std::nullopt;
  signals.passOn(conn);
  auto last = readReply(conn);
  if (!last || last->kind != ReplyKind::Exited) {
    std::fputs("Error: the image engine stopped before the run ended\n", stderr);
    return 1;
  }
  return endLike(last->value);
}

}  // namespace

std::optional<int> runWarm(const std::string& library, int argc, char** argv) {
  auto place = findPlace(library);
  auto request = place ? describeSelf(argc, argv) : std::nullopt;
  if (!request) return std::nullopt;
  HeldSignals signals;
  int conn = connectHelper(*place, library, argc, argv);
  std::optional<int> status;
  if (conn >= 0) {
    status = runThrough(conn, *request, signals);
    if (!status) ::close(conn);
  }
  ::close(request->fds[kCwd]);
  return status;
}

}  // namespace lensbrook::sips::warm
