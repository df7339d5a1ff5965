// What the progress window shows before the batch, at the start of each item and after it.
#include "lensBrooklet/lens_brook_engine.h"
#include "lensBrooklet/path_names.h"
#include "shared/path_text.h"
#include "lensBrooklet/time_remaining.h"

namespace lensbrook {

// Sets the bar's range from 0 to the item count; showItemStart steps it once per item.
void lensBrookEngine::showProgressWindow(const std::vector<std::string>& items) {
  const auto count = static_cast<std::uint64_t>(items.size());
  descriptionText->setStringValue(bundle_.texts.format("PROCESSING_X_TIMES", {count}));
  // With nothing to process there is no item to name.
  currentFile->setStringValue(items.empty() ? "" : bundle_.texts.format("ITEM_X", {lastPathComponent(items.front())}));
  timeRemaining->setStringValue(bundle_.texts.text("TIME_REMAINING_CALCULATING"));
  progressBar->setMaxValue(static_cast<double>(items.size()));
  progressBar->setMinValue(0);
  progressWindow->center();
  progressWindow->makeKeyAndOrderFront();
}

void lensBrookEngine::showItemStart(std::size_t index, const std::vector<std::string>& items) {
  // Stepped before the item runs, so at index 0 of three items the bar already stands at 1.
  progressBar->incrementBy(1);
  // The current item still counts as left: index 0 of three shows 3, and the last index shows 1.
  // Needs index below items.size(), as items[index] below does.
  const auto left = static_cast<std::uint64_t>(items.size() - index);
  descriptionText->setStringValue(bundle_.texts.format("PROCESSING_X_TIMES", {left}));
  currentFile->setStringValue(bundle_.texts.format("ITEM_X", {lastPathComponent(items[index])}));
}

void lensBrookEngine::updateTimeRemaining(const TimeRemainingEstimate& estimate) {
  const std::optional<double> seconds = estimate.secondsLeft();
  // While the estimate has too little to go on, the text set by showProgressWindow stays.
  if (!seconds) return;
  const TimeRemainingText choice = timeRemainingText(*seconds);
  // Only the many-minutes key carries a number.
  timeRemaining->setStringValue(choice.minutes ? bundle_.texts.format(choice.key, {*choice.minutes})
                                               : bundle_.texts.text(choice.key));
}

}  // namespace lensbrook
