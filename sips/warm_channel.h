// What the tool and its resident helper say to each other over a local socket. A run hands the
// helper everything a process inherits that can change the result (descriptors, working folder,
// umask, environment, limits, signal dispositions, nice value), so the helper's child behaves as
// the tool itself would have. Both ends are one program of one build, so the layout is raw structs.
#pragma once

#include <sys/resource.h>
#include <sys/un.h>

#include <csignal>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lensbrook::sips::warm {

// Where one user's helper for one engine library listens. nullopt when there is no private runtime
// folder to put it in: then no helper is used.
struct Place {
  std::string socket;
  std::string lock;
};
// `library` is the engine library the helper holds; its identity, the tool's, the user's credentials
// the environment read before a run starts (the loader's, malloc's, the sanitizers', libvips') and
// the process's placement and confinement name the socket, so a rebuilt bundle, another group set,
// another LD_LIBRARY_PATH or ASAN_OPTIONS, another CPU set, cgroup or namespace never reaches an old
// helper.
std::optional<Place> findPlace(const std::string& library);

// The address of the socket at `path` (which findPlace keeps short enough).
sockaddr_un addressOf(const std::string& path);

// Descriptors handed over with a request, in this order.
enum HandedFd { kStdin, kStdout, kStderr, kCwd, kHandedFds };

struct RequestHeader {
  std::uint32_t magic;
  std::uint32_t umask;
  std::int32_t nice;
  std::uint64_t ignoredSignals;  // bit (s - 1) for signal s
  std::uint64_t blockedSignals;
  struct Limit {
    std::uint64_t soft, hard;
  } limits[RLIM_NLIMITS];
  std::uint32_t argBytes;  // the arguments, then the environment, each string NUL-terminated
  std::uint32_t envBytes;
};

struct Request {
  RequestHeader header{};
  int fds[kHandedFds] = {-1, -1, -1, -1};
  std::vector<std::string> args;
  std::vector<std::string> env;
};

// The caller's own state, ready to send; nullopt when part of it cannot be handed over.
std::optional<Request> describeSelf(int argc, char** argv);
// Sends `request` on `conn`; false on any failure.
bool sendRequest(int conn, const Request& request);
// Reads one request from `conn` within the socket's time-outs; nullopt when it is incomplete or
// malformed. The received descriptors are close-on-exec and owned by the caller.
std::optional<Request> receiveRequest(int conn);
void closeHanded(Request& request);

// A message from the helper to the tool. Started: the child took on the run (from then on the tool
// must not run it itself); Declined: the child could not become the tool's twin, nothing ran;
// Exited: the child's wait status.
enum class ReplyKind : std::uint32_t { Started = 1, Declined = 2, Exited = 3 };
struct Reply {
  ReplyKind kind;
  std::int32_t value;
};
bool sendReply(int conn, ReplyKind kind, int value);
// Blocks for the next reply, retrying on signals; nullopt at end of stream or on error.
std::optional<Reply> readReply(int conn);

// The signals a tool forwards to its helper's child, one byte each on the connection.
inline constexpr int kForwardedSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGTSTP, SIGCONT};
bool isForwarded(int signal);

}  // namespace lensbrook::sips::warm
