// The time-remaining estimate of the progress window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lensbrook {

// Seconds left in a batch: the mean duration of the items processed so far times the items still
// to process. Skipped items cost nothing, so they neither enter the mean nor count as left.
class TimeRemainingEstimate {
 public:
  explicit TimeRemainingEstimate(std::size_t itemsToProcess) : left_(itemsToProcess) {}
  // One item was processed in `seconds`.
  void itemProcessed(double seconds);
  // One item counted to process was passed over after all: it costs nothing.
  void itemPassedOver();
  // The estimate, or nullopt while there is too little to go on: fewer than two processed items
  // and less than two seconds spent on them.
  std::optional<double> secondsLeft() const;

 private:
  std::size_t left_;
  std::size_t processed_ = 0;
  double spent_ = 0;
};

// The string-table key for an estimate, and the whole minutes it is formatted with, if any.
struct TimeRemainingText {
  std::string key;
  std::optional<std::int64_t> minutes;
  bool operator==(const TimeRemainingText&) const = default;
};
TimeRemainingText timeRemainingText(double seconds);

}  // namespace lensbrook
