#pragma once

#include "platform/file_system.h"

namespace lensbrook {

class WallClock {
 public:
  virtual ~WallClock() = default;
  // The current time, as a file date.
  virtual FileTime now() = 0;
};

}  // namespace lensbrook
