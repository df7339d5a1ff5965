// Batch reports kept as files in the user's state folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/batch_logs.h"

namespace lensbrook {

// Each log is "<folder>/<droplet> <local date and time>.log" in the first of `folders` that
// exists or can be made (mode 0700), with " 2", " 3", ... before ".log" when that name is taken.
// Only the droplet's newest 20 logs there are kept; older ones go when a new one is written.
class BatchLogFiles : public BatchLogs {
 public:
  BatchLogFiles(std::vector<std::string> folders, std::string dropletName);
  std::optional<std::string> keepBatchLog(const std::string& text) override;

 private:
  std::vector<std::string> folders_;
  std::string dropletName_;
};

// Where batch logs go: "lensBrook" in $XDG_STATE_HOME (else ~/.local/state), then in
// $XDG_CACHE_HOME (else ~/.cache). A variable counts only when it is an absolute path, as the
// base directory rules say; `variable` reads the environment ("" when unset).
std::vector<std::string> batchLogFolders(const std::function<std::string(const char*)>& variable);

}  // namespace lensbrook
