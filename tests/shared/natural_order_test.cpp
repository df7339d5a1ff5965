/*
 * Checks that naturalNameLess is a strict total order on a hand-sorted list, and that sorting
 * shuffled copies gives back exactly that list.
 */
#include "shared/natural_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace lensbrook {
namespace {

// Every name here sorts strictly before the next one.
const std::vector<std::string> kSorted = {
    ".hidden",    "01",         "1",        "2",          "10",       "a",          "A1",
    "a01",        "a1b",        "a2",        "IMG_2.jpg",  "img_2.jpg", "IMG_10.jpg", "IMG_0011.jpg",
    "img_11.jpg", "IMG_100",    "IMG_100a",  "snap 9",     "Snap 10",  "x99999999999999999999",
    "x100000000000000000000",   "zebra",     "\xc3\xa9t\xc3\xa9",
};

TEST(NaturalOrderTest, SortsLikeAFileManagerWithATotalOrder) {
  // The list pins the rules. Digit runs compare by value even past 64 bits, and 10 comes before
  // 0011. Case is ignored first, so "snap 9" precedes "Snap 10". At a full tie, uppercase comes
  // first, and "01" comes before "1".
  for (std::size_t i = 0; i < kSorted.size(); ++i) {
    EXPECT_FALSE(naturalNameLess(kSorted[i], kSorted[i])) << kSorted[i];
    for (std::size_t j = i + 1; j < kSorted.size(); ++j) {
      EXPECT_TRUE(naturalNameLess(kSorted[i], kSorted[j])) << kSorted[i] << " < " << kSorted[j];
      EXPECT_FALSE(naturalNameLess(kSorted[j], kSorted[i])) << kSorted[j] << " !< " << kSorted[i];
    }
  }
  // Whatever order the names come in, they leave in one.
  std::vector<std::string> names = kSorted;
  // A fixed seed makes the shuffles the same on every run.
  std::mt19937 shuffle(14);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(names.begin(), names.end(), shuffle);
    std::sort(names.begin(), names.end(), naturalNameLess);
    EXPECT_EQ(names, kSorted);
  }
}

}  // namespace
}  // namespace lensbrook
