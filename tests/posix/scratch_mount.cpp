/*
 * Makes test mounts, either by running the BINDFS_PATH program through the shell or by calling
 * mount for a tmpfs; both need root. Each returns a ScratchMount whose flag says whether the mount
 * is up, and only a mounted one is lazily detached on destruction.
 */
#include "tests/posix/scratch_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace lensbrook::testing {

ScratchMount ScratchMount::throughFuse(const std::string& backing, const std::string& at) {
  const std::string bindfs = BINDFS_PATH;
  if (::geteuid() != 0 || !std::filesystem::exists(bindfs)) return {at, false};
  const std::string command = "'" + bindfs + "' '" + backing + "' '" + at + "' 2>/dev/null";
  return {at, std::system(command.c_str()) == 0};
}

ScratchMount ScratchMount::smallTmpfs(const std::string& at, const std::string& size) {
  const std::string options = "size=" + size;
  return {at, ::geteuid() == 0 && ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0};
}

// Clears the moved-from flag so that only the new owner unmounts.
ScratchMount::ScratchMount(ScratchMount&& other) noexcept
    : at_(std::move(other.at_)), mounted_(std::exchange(other.mounted_, false)) {}

ScratchMount::~ScratchMount() {
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

}  // namespace lensbrook::testing
