/*
 * Keeps counts of processed and remaining items to estimate the seconds left, and turns an
 * estimate into a string-table key, with whole minutes for the longer waits.
 */
#include "lensBrooklet/time_remaining.h"

namespace lensbrook {

void TimeRemainingEstimate::itemProcessed(double seconds) {
  ++processed_;
  spent_ += seconds;
  // Guarded so that calls beyond the counted items cannot wrap the unsigned count.
  if (left_ > 0) --left_;
}

void TimeRemainingEstimate::itemPassedOver() {
  if (left_ > 0) --left_;
}

std::optional<double> TimeRemainingEstimate::secondsLeft() const {
  // One item taking 3 seconds already gives an estimate; one taking 1 second does not.
  if (processed_ == 0 || (processed_ < 2 && spent_ < 2)) return std::nullopt;
  return spent_ / static_cast<double>(processed_) * static_cast<double>(left_);
}

TimeRemainingText timeRemainingText(double seconds) {
  if (seconds > 70) {
    // Truncated toward zero; clamped so that no estimate, however absurd, overflows.
    const double minutes = seconds / 60 < 1e15 ? seconds / 60 : 1e15;
    const auto m = static_cast<std::int64_t>(minutes);
    if (m == 1) return {"TIME_REMAINING_MINUTE", std::nullopt};
    return {"TIME_REMAINING_X_MINUTES", m};
  }
  if (seconds > 30) return {"TIME_REMAINING_MINUTE", std::nullopt};
  if (seconds > 10) return {"TIME_REMAINING_30_SECONDS", std::nullopt};
  if (seconds > 5) return {"TIME_REMAINING_10_SECONDS", std::nullopt};
  return {"TIME_REMAINING_5_SECONDS", std::nullopt};
}

}  // namespace lensbrook
