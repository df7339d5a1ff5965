// Where a droplet keeps the whole report of a batch that did not go as asked.
#pragma once

#include <optional>
#include <string>

namespace lensbrook {

class BatchLogs {
 public:
  virtual ~BatchLogs() = default;
  // Writes `text` to a new log file, whole or not at all, never replacing an older one. Returns
  // the file's path, or nullopt when none could be written.
  virtual std::optional<std::string> keepBatchLog(const std::string& text) = 0;
};

}  // namespace lensbrook
