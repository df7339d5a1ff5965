#include <cmath>
#include <map>
#include <set>

#include "lensBrooklet/time_remaining.h"
#include "tests/lensBrooklet/engine_fixture.h"

namespace lensbrook::testing {
namespace {

class ProgressTest : public EngineTest {
 protected:
  // Items under /in/F taking the given seconds in the tool; a name that starts with "." or does
  // not end in ".jpg" is skipped.
  void makeBatch(const std::vector<std::pair<std::string, double>>& items) {
    files = fakes::VirtualFileSystem();
    seconds.clear();
    for (const auto& [name, duration] : items) {
      files.addFile("/in/F/" + name);
      seconds["/in/F/" + name] = duration;
    }
    setRecipe(Strings{}, PropertyList::dictionary({{"NSFileTypes", PropertyList::stringArray({"jpg"})}}));
    processes.whileRunning = [this](const fakes::Invocation& run) { clock.advance(seconds.at(run.arguments.back())); };
  }

  std::map<std::string, double> seconds;
};

// A batch of 14 with hidden and other-type items. The estimate appears once two items were
// processed and follows every item after that, skipped ones included, which cost nothing.
TEST_F(ProgressTest, WindowFollowsEveryItemOfTheBatch) {
  const struct {
    const char* name12;
    std::vector<std::string> labels;  // after each item; "" leaves the label alone
  } cases[] = {
      // 12 to process; after p02: 3 s over 2 items * 10 left = 15 s; after p10: 109 / 9 * 3 = 36 s
      {"p12.jpg",
       {"", "", "TIME_REMAINING_30_SECONDS", "TIME_REMAINING_30_SECONDS", "TIME_REMAINING_30_SECONDS",
        "TIME_REMAINING_10_SECONDS", "TIME_REMAINING_10_SECONDS", "TIME_REMAINING_10_SECONDS",
        "TIME_REMAINING_10_SECONDS", "TIME_REMAINING_5_SECONDS", "TIME_REMAINING_MINUTE", "TIME_REMAINING_MINUTE",
        "TIME_REMAINING_30_SECONDS", "TIME_REMAINING_5_SECONDS"}},
      // 11 to process; after p02: 3 / 2 * 9 = 13.5 s
      {".p12",
       {"", "", "TIME_REMAINING_30_SECONDS", "TIME_REMAINING_30_SECONDS", "TIME_REMAINING_30_SECONDS",
        "TIME_REMAINING_10_SECONDS", "TIME_REMAINING_10_SECONDS", "TIME_REMAINING_10_SECONDS",
        "TIME_REMAINING_5_SECONDS", "TIME_REMAINING_5_SECONDS", "TIME_REMAINING_30_SECONDS",
        "TIME_REMAINING_30_SECONDS", "TIME_REMAINING_30_SECONDS", "TIME_REMAINING_5_SECONDS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name12);
    journal.entries.clear();
    loader.progressBar.value = 0;
    const std::vector<std::pair<std::string, double>> items = {
        {"p00.jpg", 1}, {".hidden", 0}, {"p02.jpg", 2}, {"notes.txt", 0}, {"p04.jpg", 1}, {"p05.jpg", 1},
        {"p06.jpg", 1}, {"p07.jpg", 1}, {"p08.jpg", 1}, {"p09.jpg", 1}, {"p10.jpg", 100}, {"p11.jpg", 100},
        {c.name12, 65},  {"p13.jpg", 100}};
    makeBatch(items);

    engine().applicationOpenFiles({"/in/F"});

    Strings expected = {"descriptionText 14 left",
                        "currentFile item p00.jpg",
                        "timeRemaining TIME_REMAINING_CALCULATING",
                        "progressBar setMaxValue 14",
                        "progressBar setMinValue 0",
                        "progressWindow center",
                        "progressWindow makeKeyAndOrderFront"};
    if (c.name12 == std::string("p12.jpg")) expected.insert(expected.begin(), "loadMainMenu");  // first batch only
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string& name = items[i].first;
      expected.push_back("progressBar incrementBy 1");
      expected.push_back("descriptionText " + std::to_string(items.size() - i) + " left");
      expected.push_back("currentFile item " + name);
      if (!name.starts_with('.') && name.ends_with(".jpg")) expected.push_back(std::string("run ") + kSips + " /in/F/" + name);
      if (!c.labels[i].empty()) expected.push_back("timeRemaining " + c.labels[i]);
    }
    expected.push_back("terminate");
    EXPECT_EQ(journal.entries, expected);
    EXPECT_EQ(loader.progressBar.value, 14);
  }
}

// The label after each item against the time the rest of the batch really took. A steady batch
// must show the text of the true time (give or take rounding); an uneven one that of a time
// within a factor of 1.5.
TEST_F(ProgressTest, EstimateFollowsTheTrueTimeLeft) {
  constexpr double kExact = 1.000001;
  const struct {
    const char* name;
    std::vector<double> durations;  // per item; 0 marks an item the batch skips
    double factor;
    std::size_t firstEstimateAfter;  // the item after which the estimate first shows
  } cases[] = {
      {"10 slow photos", std::vector<double>(10, 6), kExact, 0},
      {"40 large photos", std::vector<double>(40, 1.5), kExact, 1},
      {"many quick ones", std::vector<double>(200, 0.4), kExact, 1},
      {"skipped items in between", {0, 3, 3, 0, 0, 3, 3, 0, 3, 3, 3, 0, 3, 3, 3, 3, 0, 0, 3, 3, 0}, kExact, 1},
      {"skipped items at the end", {5, 5, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0}, kExact, 0},
      {"uneven", {4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6}, 1.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, double>> items;
    for (std::size_t i = 0; i < c.durations.size(); ++i) {
      const std::string number = std::to_string(1000 + i);
      items.push_back({c.durations[i] > 0 ? "p" + number + ".jpg" : ".skip" + number, c.durations[i]});
    }
    makeBatch(items);
    journal.entries.clear();
    engine().applicationOpenFiles({"/in/F"});

    // Walk the journal: each "incrementBy" starts the next item, a label change belongs to it.
    std::ptrdiff_t item = -1;
    std::size_t labelled = 0;
    std::optional<std::size_t> first;
    for (const std::string& entry : journal.entries) {
      if (entry == "progressBar incrementBy 1") ++item;
      if (item < 0 || !entry.starts_with("timeRemaining ")) continue;
      const auto i = static_cast<std::size_t>(item);
      if (!first) first = i;
      ++labelled;
      double left = 0;
      for (std::size_t k = i + 1; k < c.durations.size(); ++k) left += c.durations[k];
      std::set<std::string> fitting;
      for (int step = -20; step <= 20; ++step) {
        const TimeRemainingText text = timeRemainingText(left * std::pow(c.factor, step / 20.0));
        fitting.insert(text.minutes ? std::to_string(*text.minutes) + " min" : text.key);
      }
      const std::string shown = entry.substr(std::string("timeRemaining ").size());
      EXPECT_TRUE(fitting.count(shown)) << "after item " << i << ": " << shown << " for " << left << " s left";
    }
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, c.firstEstimateAfter);
    EXPECT_EQ(labelled, c.durations.size() - c.firstEstimateAfter);
  }
}

}  // namespace
}  // namespace lensbrook::testing
