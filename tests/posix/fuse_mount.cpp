/*
 * Mounts `backing` at `at` by running the BINDFS_PATH program through the shell, then lazily
 * detaches it on destruction. mounted_ stays false when not root, when the program is missing, or
 * when it fails.
 */
#include "tests/posix/fuse_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace lensbrook::testing {

FuseMount::FuseMount(const std::string& backing, const std::string& at) : at_(at) {
  const std::string bindfs = BINDFS_PATH;
  if (::geteuid() != 0 || !std::filesystem::exists(bindfs)) return;
  const std::string command = "'" + bindfs + "' '" + backing + "' '" + at + "' 2>/dev/null";
  mounted_ = std::system(command.c_str()) == 0;
}

FuseMount::~FuseMount() {
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

}  // namespace lensbrook::testing
