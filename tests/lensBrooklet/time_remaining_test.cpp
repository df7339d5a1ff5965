/*
 * Tests the remaining-time display. timeRemainingText turns an estimate in seconds into a text
 * key, plus a minute count for the minutes key. TimeRemainingEstimate builds that estimate from
 * the durations of the items processed so far.
 */
#include "lensBrooklet/time_remaining.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace lensbrook;

// From 120 seconds up, the count is whole minutes rounded down (700 gives 11). Above 30 and below
// 120 is the one-minute text, above 10 up to 30 the 30-second text, above 5 up to 10 the 10-second
// text, and 5 or less the 5-second text.
TEST(TimeRemainingTest, TextForEachRangeOfTheEstimate) {
  const struct {
    double seconds;
    TimeRemainingText text;
  } cases[] = {
      {700, {"TIME_REMAINING_X_MINUTES", 11}},
      {120, {"TIME_REMAINING_X_MINUTES", 2}},
      {119.9, {"TIME_REMAINING_MINUTE", std::nullopt}},
      {70.5, {"TIME_REMAINING_MINUTE", std::nullopt}},
      {70, {"TIME_REMAINING_MINUTE", std::nullopt}},
      {30.01, {"TIME_REMAINING_MINUTE", std::nullopt}},
      {30, {"TIME_REMAINING_30_SECONDS", std::nullopt}},
      {16, {"TIME_REMAINING_30_SECONDS", std::nullopt}},
      {10, {"TIME_REMAINING_10_SECONDS", std::nullopt}},
      {5.5, {"TIME_REMAINING_10_SECONDS", std::nullopt}},
      {5, {"TIME_REMAINING_5_SECONDS", std::nullopt}},
      {0, {"TIME_REMAINING_5_SECONDS", std::nullopt}},
      {1e300, {"TIME_REMAINING_X_MINUTES", 1000000000000000}},  // clamped, not undefined
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(timeRemainingText(c.seconds), c.text);
  }
}

// The estimate after each processed item, for batches of `toProcess` items taking `durations`.
TEST(TimeRemainingTest, MeanOfTheProcessedItemsTimesTheItemsLeft) {
  // Each estimate is the mean duration so far times the items still to process. In the uneven row,
  // after 1 and 3 seconds the mean of 2 times 2 items left gives 4. In these rows the first
  // estimate appears once the durations total 2 seconds: one 2-second item is enough, one of 1.9
  // seconds is not.
  const struct {
    const char* name;
    std::size_t toProcess;
    std::vector<double> durations;
    std::vector<std::optional<double>> estimates;
  } cases[] = {
      {"steady, quick", 5, {1, 1, 1, 1, 1}, {std::nullopt, 3, 2, 1, 0}},
      {"one slow item is enough", 4, {6, 6, 6, 6}, {18, 12, 6, 0}},
      {"two seconds in one item", 3, {2, 1}, {4, 1.5}},
      {"under two seconds waits for a second item", 3, {1.9, 0.1}, {std::nullopt, 1}},
      {"uneven", 4, {1, 3, 8}, {std::nullopt, 4, 4}},
      {"nothing to process", 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimeRemainingEstimate estimate(c.toProcess);
    // There is no estimate before any item is processed, even for an empty batch.
    EXPECT_EQ(estimate.secondsLeft(), std::nullopt);
    for (std::size_t i = 0; i < c.durations.size(); ++i) {
      estimate.itemProcessed(c.durations[i]);
      EXPECT_EQ(estimate.secondsLeft(), c.estimates[i]) << "after item " << i;
    }
  }
}

}  // namespace
