// A folder mounted again through FUSE by bindfs, as a user's sshfs or network share would be:
// a file system that makes no unnamed files and passes each request on to a daemon. Needs bindfs,
// /dev/fuse and root; `mounted()` says whether it is up. Unmounted when it goes.
#pragma once

#include <string>

namespace lensbrook::testing {

class FuseMount {
 public:
  // Shows `backing` at `at`; both folders must exist.
  FuseMount(const std::string& backing, const std::string& at);
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;
  ~FuseMount();

  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

}  // namespace lensbrook::testing
