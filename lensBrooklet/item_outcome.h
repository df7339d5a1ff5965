// How each item of a batch ended: the values the end of a batch counts and reports.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace lensbrook {

enum class ItemOutcome {
  Done,              // the result is where the recipe put it
  WentToOtherName,   // converted, but its name was taken: the result is beside it, `resultPath`
  Skipped,           // hidden, or of a type the recipe does not take
  PassedOverBackup,  // a backup ("NAME_original"): it stays the user's copy of the original
  PassedOverRepeat,  // a file this batch has already processed or written
  PassedOverLink,    // found in a dropped folder, but leading outside everything dropped
  LeftUntouched,     // no backup, no result name or no usable format: nothing was run
  ToolFailed,        // the tool ran and reported failure; nothing was written
  DateNotKept,       // written, but the item's date could not be put on the result
};

struct ItemResult {
  std::string item;
  ItemOutcome outcome = ItemOutcome::Done;
  std::string resultPath;  // where the tool was told to write; empty when it did not run
  std::string reason;      // why it did not go as asked, for the user; empty when it did
};

// The droplet's exit status after a batch: 1 when the recipe could not be carried out on some item
// (the tool failed, or nothing could be run), so that a script or a terminal learns of it as the
// user does from the report; 0 otherwise, also for items passed over on purpose or after Stop.
inline int batchExitStatus(const std::vector<ItemResult>& results) {
  return std::any_of(results.begin(), results.end(), [](const ItemResult& result) {
    return result.outcome == ItemOutcome::ToolFailed || result.outcome == ItemOutcome::LeftUntouched;
  }) ? 1 : 0;
}

}  // namespace lensbrook
