#include "sips/output_file.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "shared/path_text.h"

namespace lensbrook::sips {
namespace {

namespace fs = std::filesystem;

// Fixed storage, so a signal handler can read it without allocating.
std::array<char, 4096> g_pending{};

void setPending(const std::string& path) {
  if (path.size() < g_pending.size()) {
    std::memcpy(g_pending.data(), path.c_str(), path.size() + 1);
  } else {
    g_pending[0] = '\0';
  }
}

fs::path followLinks(fs::path path) {
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(path, ec); ++hops) {
    fs::path link = fs::read_symlink(path, ec);
    if (ec) break;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// A hidden name beside `base` that nothing else is likely to use.
std::string hiddenName(const std::string& base) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = hiddenNameStem(base) + "sips-";
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof(kLetters) - 1)];
  return name;
}

// Extended attributes of the file at `from` (labels, tags, ACLs) onto the descriptor `to`. Those
// the caller may not set (another user's or the system's) are passed over.
void copyAttributes(const std::string& from, int to) {
  ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::string names(std::size_t(size), '\0');
  size = ::listxattr(from.c_str(), names.data(), names.size());
  if (size <= 0) return;
  names.resize(std::size_t(size));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
    if (length < 0) continue;
    std::string value(std::size_t(length), '\0');
    length = ::getxattr(from.c_str(), name, value.data(), value.size());
    if (length >= 0) ::fsetxattr(to, name, value.data(), std::size_t(length), 0);
  }
}

}  // namespace

std::optional<OutputFile> OutputFile::create(const std::string& target, std::string* error) {
  fs::path final = followLinks(fs::path(target));
  fs::path dir = final.parent_path().empty() ? fs::path(".") : final.parent_path();
  struct stat info;
  std::optional<struct stat> existing;
  if (::stat(final.c_str(), &info) == 0) {
    // A device, pipe or folder under the target's name is not replaced by an image.
    if (!S_ISREG(info.st_mode)) {
      *error = "cannot replace " + final.string() + ": not a file";
      return std::nullopt;
    }
    // Replacing a file is writing to it: a file the user could not write to stays as it is, even
    // in a folder where the user may create and remove names.
    if (::faccessat(AT_FDCWD, final.c_str(), W_OK, AT_EACCESS) != 0) {
      *error = failure("cannot replace the file");
      return std::nullopt;
    }
    existing = info;
  }
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int fd = dirFd < 0 ? -1 : ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  std::string named;
  if (dirFd >= 0 && fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    named = (dir / hiddenName(final.filename().string())).string();
    fd = ::open(named.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) setPending(named);
  }
  if (fd < 0) {
    *error = failure("cannot write in " + dir.string());
    if (dirFd >= 0) ::close(dirFd);
    return std::nullopt;
  }
  return OutputFile(fd, dirFd, final.string(), named, existing);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      dirFd_(std::exchange(other.dirFd_, -1)),
      final_(std::move(other.final_)),
      named_(std::exchange(other.named_, std::string())),
      existing_(other.existing_) {}

OutputFile::~OutputFile() {
  if (!named_.empty()) {
    ::unlink(named_.c_str());
    g_pending[0] = '\0';
  }
  if (fd_ >= 0) ::close(fd_);
  if (dirFd_ >= 0) ::close(dirFd_);
}

bool OutputFile::replaceContents(std::string_view start, std::string_view rest) {
  if (::ftruncate(fd_, 0) != 0) return false;
  off_t at = 0;
  for (std::string_view part : {start, rest}) {
    while (!part.empty()) {
      ssize_t written = ::pwrite(fd_, part.data(), part.size(), at);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      part.remove_prefix(std::size_t(written));
      at += written;
    }
  }
  return ::lseek(fd_, at, SEEK_SET) == at;
}

std::optional<std::string> OutputFile::contents() const {
  struct stat info;
  if (::fstat(fd_, &info) != 0) return std::nullopt;
  std::string bytes(std::size_t(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += std::size_t(got);
  }
  return bytes;
}

std::optional<std::string> OutputFile::commit(std::optional<unsigned> wanted) {
  mode_t mode = existing_ ? (existing_->st_mode & 07777) : newFileMode();
  if (wanted) {
    mode = mode_t(*wanted);
  } else if (existing_) {
    // The owner can be kept only by the super-user; a group the user is not in cannot be kept,
    // and its permissions must not pass to the user's own group.
    if (::fchown(fd_, existing_->st_uid, existing_->st_gid) != 0 && ::fchown(fd_, uid_t(-1), existing_->st_gid) != 0) {
      mode &= ~mode_t(S_IRWXG | S_ISGID);
    }
    copyAttributes(final_, fd_);
  }
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) return failure("cannot flush the result");
  if (auto failed = publish()) return failed;
  ::fsync(dirFd_);
  return std::nullopt;
}

std::optional<std::string> OutputFile::publish() {
  std::string base = fs::path(final_).filename().string();
  if (!named_.empty()) {
    if (::renameat(dirFd_, fs::path(named_).filename().c_str(), dirFd_, base.c_str()) != 0) {
      return failure("cannot replace the file");
    }
    named_.clear();
    g_pending[0] = '\0';
    return std::nullopt;
  }
  // The unnamed file gets its name through the descriptor: straight at the target when there is
  // none, else a hidden name for the moment it takes to rename it over the target.
  std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (!existing_ && ::linkat(AT_FDCWD, self.c_str(), dirFd_, base.c_str(), AT_SYMLINK_FOLLOW) == 0) return std::nullopt;
  if (!existing_ && errno != EEXIST) return failure("cannot write the result");
  std::string hidden;
  for (int tries = 0; tries < 8; ++tries) {
    hidden = hiddenName(base);
    if (::linkat(AT_FDCWD, self.c_str(), dirFd_, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST) return failure("cannot write the result");
    hidden.clear();
  }
  if (hidden.empty()) return failure("cannot write the result");
  setPending((fs::path(final_).parent_path() / hidden).string());
  bool renamed = ::renameat(dirFd_, hidden.c_str(), dirFd_, base.c_str()) == 0;
  int saved = errno;
  if (!renamed) ::unlinkat(dirFd_, hidden.c_str(), 0);
  g_pending[0] = '\0';
  errno = saved;
  if (!renamed) return failure("cannot replace the file");
  return std::nullopt;
}

const char* pendingTempPath() { return g_pending.data(); }

}  // namespace lensbrook::sips
