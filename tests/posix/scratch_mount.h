// A file system mounted for one test and unmounted when it goes; `mounted()` says whether it is up.
// Both kinds need root: the test skips where it cannot have one.
#pragma once

#include <string>
#include <utility>

namespace lensbrook::testing {

class ScratchMount {
 public:
  // `backing` shown again at `at` through FUSE by bindfs, as a user's sshfs or network share would
  // be: a file system that makes no unnamed files and passes each request on to a daemon. Needs
  // bindfs and /dev/fuse too; both folders must exist.
  static ScratchMount throughFuse(const std::string& backing, const std::string& at);
  // A tmpfs of `size` (as mount takes it: "256k") at the existing folder `at`.
  static ScratchMount smallTmpfs(const std::string& at, const std::string& size);

  ScratchMount(ScratchMount&& other) noexcept;
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;
  ~ScratchMount();

  bool mounted() const { return mounted_; }

 private:
  ScratchMount(std::string at, bool mounted) : at_(std::move(at)), mounted_(mounted) {}

  std::string at_;
  bool mounted_ = false;
};

}  // namespace lensbrook::testing
