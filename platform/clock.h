#pragma once

#include "platform/file_system.h"

namespace lensbrook {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a monotonic clock.
  virtual double now() = 0;
};

// The time of day, for dates that people read.
class WallClock {
 public:
  virtual ~WallClock() = default;
  // The current time, as a file date.
  virtual FileTime now() = 0;
};

}  // namespace lensbrook
