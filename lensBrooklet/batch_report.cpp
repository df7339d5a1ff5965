/*
 * Collects what did not go as asked in a batch, as entries in the order they arrive, and renders
 * them through the string table. Counts per outcome come first, followed by either a capped list
 * by file name or the full list by path. toolErrorReason() takes the tool's own wording from its
 * error output for an entry's detail.
 */
#include "lensBrooklet/batch_report.h"

#include <array>
#include <cstdint>
#include <utility>

#include "shared/path_text.h"

namespace lensbrook {
namespace {

constexpr std::size_t kOutcomes = 5;

struct OutcomeKeys {
  const char* count;  // formatted with the number of items
  const char* item;   // formatted with the item's name and the entry's detail
};

// Indexed by the Outcome's value, so the rows must stay in the enum's order and kOutcomes must
// equal its number of values.
constexpr std::array<OutcomeKeys, kOutcomes> kKeys = {{
    {"REPORT_TOOL_FAILED_X_TEXT", "REPORT_TOOL_FAILED_ITEM_TEXT"},
    {"REPORT_DATE_NOT_KEPT_X_TEXT", "REPORT_DATE_NOT_KEPT_ITEM_TEXT"},
    {"REPORT_OTHER_NAME_X_TEXT", "REPORT_OTHER_NAME_ITEM_TEXT"},
    {"REPORT_PASSED_OVER_X_TEXT", "REPORT_PASSED_OVER_ITEM_TEXT"},
    {"REPORT_UNTOUCHED_X_TEXT", "REPORT_UNTOUCHED_ITEM_TEXT"},
}};

std::size_t indexOf(BatchReport::Outcome outcome) { return static_cast<std::size_t>(outcome); }

}  // namespace

void BatchReport::add(Outcome outcome, std::string path, std::string detail) {
  entries_.push_back({outcome, std::move(path), std::move(detail)});
}

std::string BatchReport::countLines(const StringTable& texts) const {
  std::array<std::uint64_t, kOutcomes> counts{};
  for (const Entry& entry : entries_) ++counts[indexOf(entry.outcome)];
  std::string lines;
  for (std::size_t i = 0; i < kOutcomes; ++i) {
    // Outcomes with no entry get no line, and the lines that remain keep the enum's order.
    if (counts[i] > 0) lines += texts.format(kKeys[i].count, {counts[i]}) + "\n";
  }
  return lines;
}

std::string BatchReport::entryLine(const StringTable& texts, const Entry& entry, bool fullPath) const {
  const std::string name = fullPath ? entry.path : lastPathComponent(entry.path);
  // A result that went to another name is shown by the name the user will look for.
  const std::string detail = entry.outcome == Outcome::SavedUnderAnotherName && !fullPath
                                 ? lastPathComponent(entry.detail)
                                 : entry.detail;
  return texts.format(kKeys[indexOf(entry.outcome)].item, {name, detail});
}

// With shown at 3 and five entries, three entry lines follow the counts and a last line reports 2
// more. When shown is at or above the number of entries, no such line is added.
std::string BatchReport::summary(const StringTable& texts, std::size_t shown) const {
  std::string text = countLines(texts) + "\n";
  for (std::size_t i = 0; i < entries_.size() && i < shown; ++i) text += entryLine(texts, entries_[i], false) + "\n";
  if (entries_.size() > shown) {
    text += texts.format("REPORT_MORE_X_TEXT", {static_cast<std::uint64_t>(entries_.size() - shown)}) + "\n";
  }
  return text;
}

std::string BatchReport::fullList(const StringTable& texts) const {
  std::string text = countLines(texts) + "\n";
  for (const Entry& entry : entries_) text += entryLine(texts, entry, true) + "\n";
  return text;
}

// Only the first line that begins exactly with "Error: " counts. For path /a/x.jpg, "Error:
// /a/x.jpg: cannot open" gives "cannot open". A path written differently from `path` stays in the
// reason.
std::string toolErrorReason(const std::string& errors, const std::string& path) {
  constexpr std::string_view kPrefix = "Error: ";
  std::size_t start = 0;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    if (end == std::string::npos) end = errors.size();
    std::string_view line(errors.data() + start, end - start);
    if (line.starts_with(kPrefix)) {
      line.remove_prefix(kPrefix.size());
      // The tool names the file first; the report names it already.
      if (const std::string named = path + ": "; line.starts_with(named)) line.remove_prefix(named.size());
      return std::string(line);
    }
    start = end + 1;
  }
  return {};
}

}  // namespace lensbrook
