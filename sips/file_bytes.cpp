/*
 * Reads the start of a file by path or by descriptor, and owns descriptors and copy-on-write
 * mappings so that each is released by its destructor.
 */
#include "sips/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <utility>

namespace lensbrook::sips {

std::optional<std::string> readHead(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string head(limit, '\0');
  in.read(head.data(), std::streamsize(limit));
  if (in.bad()) return std::nullopt;
  head.resize(std::size_t(in.gcount()));
  return head;
}

std::optional<std::string> readHead(int fd, std::size_t limit) {
  std::string head(limit, '\0');
  std::size_t done = 0;
  while (done < limit) {
    // pread reads at explicit offsets, so the descriptor's own offset never moves; EINTR retries,
    // and a zero read ends the loop at end of file.
    ssize_t got = ::pread(fd, head.data() + done, limit - done, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += std::size_t(got);
  }
  head.resize(done);
  return head;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<MappedFile> MappedFile::map(int fd) {
  struct stat info;
  void* data = nullptr;
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && info.st_size > 0) {
    // Not MAP_POPULATE: on a writable private mapping it copies every page up front.
    data = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ok = data != MAP_FAILED;
  }
  if (!ok) return std::nullopt;
  // An empty file is never mapped: it yields null data and size 0, and the destructor then skips
  // munmap.
  return MappedFile(data, data ? std::size_t(info.st_size) : 0);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}

MappedFile::~MappedFile() {
  if (data_) ::munmap(data_, size_);
}

}  // namespace lensbrook::sips
