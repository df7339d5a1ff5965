// What did not go as asked in one batch, for the report the droplet gives before it quits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shared/string_table.h"

namespace lensbrook {

class BatchReport {
 public:
  // In the order the report counts them.
  enum class Outcome {
    ToolFailed,             // detail: the tool's reason
    DateNotKept,            // the result was written, its date could not be set
    SavedUnderAnotherName,  // detail: the path the result went to, so nothing was replaced
    PassedOver,             // detail: why the item was not touched, for its safety
    LeftUntouched,          // the user stopped before the item's turn
  };
  struct Entry {
    Outcome outcome;
    std::string path;  // the item as dropped or found
    std::string detail;
  };

  void add(Outcome outcome, std::string path, std::string detail = {});
  // True when everything went as asked: a quiet batch.
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }

  // One line per outcome that occurred with its count, a blank line, then the first `shown`
  // entries by file name and a line for how many more there are.
  std::string summary(const StringTable& texts, std::size_t shown) const;
  // The counts and every entry by its full path, one per line.
  std::string fullList(const StringTable& texts) const;

 private:
  std::string countLines(const StringTable& texts) const;
  std::string entryLine(const StringTable& texts, const Entry& entry, bool fullPath) const;

  std::vector<Entry> entries_;
};

// The tool's own reason for failing on `path`, from what it wrote to standard error: the text of
// its first "Error: " line, without the path it names first. Empty when there is no such line.
std::string toolErrorReason(const std::string& errors, const std::string& path);

}  // namespace lensbrook
