// How each item of a batch ended: the values the end of a batch counts and reports.
#pragma once

#include <string>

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

}  // namespace lensbrook
