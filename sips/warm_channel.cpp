/*
 * Builds, sends and parses the messages that pass between the tool and its helper over a Unix
 * stream socket, and picks the socket's name. findPlace hashes the engine library, the tool's
 * executable, the credentials, chosen environment entries and the process's confinement into a
 * name inside a private runtime folder, so callers that differ in any of them reach different
 * helpers. describeSelf captures the caller's state; sendRequest writes a fixed header with four
 * descriptors attached, then the NUL-terminated arguments and environment. receiveRequest reads
 * the same layout, checks it and owns the descriptors it got; replies are fixed-size structs read
 * and written whole.
 */
#include "sips/warm_channel.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sips/file_bytes.h"

extern char** environ;

namespace lensbrook::sips::warm {
namespace {

// receiveRequest rejects any header that carries another value here.
constexpr std::uint32_t kMagic = 0x534d5731;  // bumped whenever the layout changes
// Caps arguments plus environment together: the sender refuses more, and the receiver rejects a
// header claiming more before allocating the body.
constexpr std::uint32_t kMaxBodyBytes = 16 * 1024 * 1024;

// A folder only this user can enter or change.
bool isPrivateFolder(const std::string& path, mode_t forbidden) {
  // lstat, so a symbolic link at `path` is refused rather than followed; `forbidden` picks which
  // group and other bits disqualify the folder.
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & forbidden) == 0;
}

// 64-bit FNV-1a over raw bytes: the same inputs in the same order give the same socket name, and
// the order of add calls is part of the result.
struct Hash {
  std::uint64_t value = 1469598103934665603ull;  // FNV-1a
  void add(const void* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) value = (value ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
  }
  template <typename T>
  void add(const T& item) { add(&item, sizeof item); }
  // Hashes the resolved path with device, inode, size and modification time, so a file replaced at
  // the same path changes the hash; false when the path cannot be resolved or examined.
  bool addFile(const char* path) {
    char real[PATH_MAX];
    struct stat info;
    if (!::realpath(path, real) || ::stat(real, &info) != 0) return false;
    add(real, std::strlen(real));
    for (auto field : {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::uint64_t(info.st_size),
                       std::uint64_t(info.st_mtim.tv_sec), std::uint64_t(info.st_mtim.tv_nsec)})
      add(field);
    return true;
  }
};

// Each item followed by its NUL: {"a", "bc"} becomes "a\0bc\0", five bytes; an empty vector gives
// an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string bytes;
  for (const auto& item : items) bytes.append(item.c_str(), item.size() + 1);
  return bytes;
}

// Inverse of joined, and relies on the bytes ending in a NUL, which receiveRequest checks:
// "a\0bc\0" gives {"a", "bc"}, and "\0" gives one empty item.
std::vector<std::string> split(const std::string& bytes) {
  std::vector<std::string> items;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\0', start);
    items.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Reads exactly `size` bytes, going on after signals; false at end of stream, on error or time-out.
bool readAll(int fd, void* data, std::size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    // MSG_WAITALL can still return short after a signal or a time-out, so the loop carries on from
    // where it stopped.
    ssize_t got = ::recv(fd, at, size, MSG_WAITALL);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the peer closed the connection.
    if (got <= 0) return false;
    at += got;
    size -= std::size_t(got);
  }
  return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
  auto* at = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of a SIGPIPE.
    ssize_t sent = ::send(fd, at, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    size -= std::size_t(sent);
  }
  return true;
}

// Variables read when a process starts (by the dynamic loader, malloc and the sanitizers) or when
// the helper readies libvips (by libvips, GLib and Orc): a child forked from the helper runs with
// the helper's, so tools that differ in any of them need helpers of their own.
constexpr std::string_view kReadAhead[] = {"LD_", "GLIBC_", "MALLOC_", "ASAN_", "LSAN_", "UBSAN_", "TSAN_",
                                           "MSAN_", "VIPS", "G_", "GOBJECT_", "ORC_"};

// The environment's entries named by kReadAhead, sorted, so that their order does not matter.
std::vector<std::string> settingsReadAhead() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text = *entry;
    for (std::string_view prefix : kReadAhead)
      if (text.starts_with(prefix)) {
        entries.emplace_back(text);
        break;
      }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// What a child forked from the helper takes from the helper rather than from the tool, besides the
// environment: where the process runs and what confines it (taskset, chrt, ionice, systemd-run,
// unshare, capabilities, seccomp filters, a security label). A tool that differs in any of them gets
// a helper of its own, started by it and so placed and confined as it is. Filters are told apart by
// their number, the namespaces and the cgroup they come with (a container, a sandbox, a unit).
// False when the process cannot be read, and then no helper is used.
bool addConfinement(Hash& hash) {
  // Reads at most 64 KiB; an empty result counts as unreadable.
  const std::string status = readHead("/proc/self/status", 1 << 16).value_or("");
  if (status.empty()) return false;
  for (std::size_t start = 0; start < status.size();) {
    // A last line without a newline ends at the text's end, since npos is clamped to the size.
    std::size_t end = std::min(status.find('\n', start), status.size());
    std::string_view line(status.data() + start, end - start);
    // "Cap" covers every capability line and "Seccomp" also matches any further line that begins
    // with it.
    for (std::string_view field : {"Cap", "NoNewPrivs:", "Seccomp", "Cpus_allowed:", "Mems_allowed:"})
      if (line.starts_with(field)) hash.add(line.data(), line.size());
    start = end + 1;
  }
  for (const char* file : {"/proc/self/cgroup", "/proc/self/attr/current"}) {
    const std::string text = readHead(file, 1 << 16).value_or("");
    // The trailing NUL separates one file's text from the next; an unreadable file adds a NUL
    // alone.
    hash.add(text.data(), text.size() + 1);
  }
  for (const char* link : {"/proc/self/root", "/proc/self/ns/mnt", "/proc/self/ns/pid", "/proc/self/ns/net",
                           "/proc/self/ns/user", "/proc/self/ns/uts", "/proc/self/ns/ipc", "/proc/self/ns/cgroup",
                           "/proc/self/ns/time"}) {
    char target[PATH_MAX];
    // readlink adds no terminator, so only `size` bytes are hashed, none on failure, each followed
    // by a separator.
    ssize_t size = ::readlink(link, target, sizeof target);
    hash.add(target, size > 0 ? std::size_t(size) : 0);
    hash.add('\0');
  }
  sched_param priority{};
  // Scheduling policy, its priority (-1 when unreadable) and the I/O priority, read through the
  // raw system call.
  hash.add(::sched_getscheduler(0));
  hash.add(::sched_getparam(0, &priority) == 0 ? priority.sched_priority : -1);
  hash.add(long(::syscall(SYS_ioprio_get, 1 /* IOPRIO_WHO_PROCESS */, 0)));
  return true;
}

}  // namespace

std::optional<Place> findPlace(const std::string& library) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime folder must be absolute, owned by this user and writable by no one else.
  if (!runtime || runtime[0] != '/' || !isPrivateFolder(runtime, S_IWGRP | S_IWOTH)) return std::nullopt;
  std::string folder = std::string(runtime) + "/lensbrook-sips";
  // An existing folder is accepted here, and the next check then refuses it unless it is this
  // user's and shut to group and others.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!isPrivateFolder(folder, S_IRWXG | S_IRWXO)) return std::nullopt;

  Hash hash;
  if (!hash.addFile(library.c_str()) || !hash.addFile("/proc/self/exe")) return std::nullopt;
  hash.add(::getuid());
  hash.add(::getgid());
  gid_t groups[NGROUPS_MAX];
  // Supplementary groups are hashed as well, so a changed group set gets another helper.
  int count = ::getgroups(NGROUPS_MAX, groups);
  if (count < 0) return std::nullopt;
  hash.add(groups, sizeof(gid_t) * std::size_t(count));
  for (const std::string& entry : settingsReadAhead()) hash.add(entry.c_str(), entry.size() + 1);
  if (!addConfinement(hash)) return std::nullopt;

  char name[32];
  // "/sips-" and sixteen hex digits take 22 characters, well inside the buffer.
  std::snprintf(name, sizeof name, "/sips-%016llx", static_cast<unsigned long long>(hash.value));
  Place place{folder + name + ".sock", folder + name + ".lock"};
  // A path too long for sun_path means no helper rather than a truncated address.
  if (place.socket.size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
  return place;
}

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and at most size minus one bytes are copied, so the path stays
  // NUL-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

std::optional<Request> describeSelf(int argc, char** argv) {
  Request request;
  RequestHeader& header = request.header;
  header.magic = kMagic;
  // The umask can only be read by setting it, so it is put straight back.
  mode_t mask = ::umask(0);
  ::umask(mask);
  header.umask = mask;
  // getpriority may rightly return -1, so only errno tells a failure apart.
  errno = 0;
  header.nice = ::getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return std::nullopt;
  sigset_t blocked;
  ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
  // Only signals 1 to 64 fit the two 64-bit masks.
  for (int signal = 1; signal <= 64 && signal <= SIGRTMAX; ++signal) {
    struct sigaction action;
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
      header.ignoredSignals |= 1ull << (signal - 1);
    if (::sigismember(&blocked, signal) == 1) header.blockedSignals |= 1ull << (signal - 1);
  }
  for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
    struct rlimit limit;
    if (::getrlimit(static_cast<__rlimit_resource_t>(resource), &limit) != 0) return std::nullopt;
    header.limits[resource] = {limit.rlim_cur, limit.rlim_max};
  }
  // The standard descriptors are sent under their own numbers, not duplicated; only the
  // working-folder descriptor is opened here, and runWarm closes it.
  for (int fd : {0, 1, 2}) {
    if (::fcntl(fd, F_GETFD) == -1) return std::nullopt;
    request.fds[fd] = fd;
  }
  request.args.assign(argv, argv + argc);
  for (char** entry = environ; entry && *entry; ++entry) request.env.emplace_back(*entry);
  request.fds[kCwd] = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (request.fds[kCwd] < 0) return std::nullopt;
  return request;
}

bool sendRequest(int conn, const Request& request) {
  std::string args = joined(request.args), env = joined(request.env);
  if (args.size() + env.size() > kMaxBodyBytes) return false;
  RequestHeader header = request.header;
  header.argBytes = std::uint32_t(args.size());
  header.envBytes = std::uint32_t(env.size());

  // Room for exactly kHandedFds descriptors; they travel with the first bytes of the header.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kHandedFds)] = {};
  iovec part{&header, sizeof header};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int) * kHandedFds);
  std::memcpy(CMSG_DATA(rights), request.fds, sizeof(int) * kHandedFds);
  ssize_t sent;
  do sent = ::sendmsg(conn, &message, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  if (sent < 0) return false;
  // The header may have gone out in part; the rest of it travels with the body.
  std::string rest(reinterpret_cast<const char*>(&header) + sent, sizeof header - std::size_t(sent));
  rest += args + env;
  return writeAll(conn, rest.data(), rest.size());
}

std::optional<Request> receiveRequest(int conn) {
  Request request;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kHandedFds)] = {};
  iovec part{&request.header, sizeof request.header};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // The descriptors arrive with these bytes even when fewer than the whole header came.
  ssize_t got = ::recvmsg(conn, &message, MSG_CMSG_CLOEXEC);
  std::size_t handed = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); got > 0 && c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // Four descriptors leave 16 bytes after the control header, giving a count of 4.
    std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      // Descriptors beyond the expected four are closed, yet still counted, so an unexpected
      // number fails the request.
      if (handed < kHandedFds) request.fds[handed] = fd;
      else ::close(fd);
      ++handed;
    }
  }
  const RequestHeader& header = request.header;
  // The rest of the header is read only after the descriptors arrived untruncated; then magic and
  // body size are checked.
  bool whole = got > 0 && handed == kHandedFds && !(message.msg_flags & MSG_CTRUNC) &&
               readAll(conn, reinterpret_cast<char*>(&request.header) + got, sizeof header - std::size_t(got)) &&
               header.magic == kMagic && std::uint64_t(header.argBytes) + header.envBytes <= kMaxBodyBytes;
  std::string body(whole ? header.argBytes + header.envBytes : 0, '\0');
  // At least one argument is required, and both the argument and environment parts must end in a
  // NUL so that split ends cleanly.
  if (!whole || !readAll(conn, body.data(), body.size()) || header.argBytes == 0 ||
      body[header.argBytes - 1] != '\0' || (header.envBytes > 0 && body.back() != '\0')) {
    // Descriptors already received are closed on every failure.
    closeHanded(request);
    return std::nullopt;
  }
  request.args = split(body.substr(0, header.argBytes));
  request.env = split(body.substr(header.argBytes));
  return request;
}

void closeHanded(Request& request) {
  // Resetting to -1 makes a second call harmless.
  for (int& fd : request.fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool sendReply(int conn, ReplyKind kind, int value) {
  Reply reply{kind, value};
  return writeAll(conn, &reply, sizeof reply);
}

std::optional<Reply> readReply(int conn) {
  Reply reply;
  if (!readAll(conn, &reply, sizeof reply)) return std::nullopt;
  return reply;
}

bool isForwarded(int signal) {
  for (int forwarded : kForwardedSignals)
    if (forwarded == signal) return true;
  return false;
}

}  // namespace lensbrook::sips::warm
