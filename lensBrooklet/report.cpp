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
