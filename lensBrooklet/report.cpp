// The end of a batch that did not go as asked: the whole list to a log file, a summary to the user.
#include "lensBrooklet/lens_brook_engine.h"

namespace lensbrook {
namespace {

// Enough to see what kind of trouble it was; the log file holds the rest.
constexpr std::size_t kItemsShown = 5;

bool anythingWentWrong(const BatchReport& report) {
  for (const BatchReport::Entry& entry : report.entries()) {
    if (entry.outcome != BatchReport::Outcome::SavedUnderAnotherName &&
        entry.outcome != BatchReport::Outcome::LeftUntouched) {
      return true;
    }
  }
  return false;
}

}  // namespace

void lensBrookEngine::noteForReport(const ItemResult& result) {
  using Outcome = BatchReport::Outcome;
  switch (result.outcome) {
    case ItemOutcome::Done:
    case ItemOutcome::Skipped:
    // Both are what the user asked for: a backup stays the copy of the original, and a file met
    // again was already processed once. Counting them would make every second drop look failed.
    case ItemOutcome::PassedOverBackup:
    case ItemOutcome::PassedOverRepeat:
      return;
    case ItemOutcome::WentToOtherName:
      return report_.add(Outcome::SavedUnderAnotherName, result.item, result.resultPath);
    case ItemOutcome::PassedOverLink:
      return report_.add(Outcome::PassedOver, result.item, bundle_.texts.text("REPORT_LINK_OUTSIDE_TEXT"));
    case ItemOutcome::LeftUntouched:
      return report_.add(Outcome::PassedOver, result.item, result.reason);
    case ItemOutcome::ToolFailed:
      return report_.add(Outcome::ToolFailed, result.item, result.reason);
    case ItemOutcome::DateNotKept:
      return report_.add(Outcome::DateNotKept, result.resultPath);
  }
}

void lensBrookEngine::reportBatch() {
  if (report_.empty()) return;
  std::string message = report_.summary(bundle_.texts, kItemsShown);
  if (const auto logFile = platform_.batchLogs.keepBatchLog(report_.fullList(bundle_.texts))) {
    message += "\n" + bundle_.texts.format("REPORT_LOG_FILE_TEXT", {*logFile});
  } else {
    platform_.log.write(bundle_.texts.text("WRITING_REPORT_FAILED"));
  }
  Alert alert;
  alert.style = anythingWentWrong(report_) ? AlertStyle::Critical : AlertStyle::Informational;
  alert.title = bundle_.texts.text("REPORT_TITLE");
  alert.message = message;
  alert.defaultButton = bundle_.texts.text("REPORT_OK_BUTTON");
  alert.informsOnly = true;
  platform_.alerts.runAlert(alert);
}

}  // namespace lensbrook
