// One batch over the dropped items: recipe, window, warning, collection, item loop, quit.
#include <algorithm>
#include <utility>

#include "lensBrooklet/lens_brook_engine.h"
#include "lensBrooklet/path_names.h"

namespace lensbrook {

lensBrookEngine::lensBrookEngine(EnginePlatform platform, EngineBundle bundle)
    : platform_(platform), bundle_(std::move(bundle)) {}

void lensBrookEngine::applicationOpenFiles(const std::vector<std::string>& paths) {
  loadDropletAttributes();
  if (!progressWindow && !platform_.interfaceLoader.loadMainMenu(*this)) return;
  if (!progressWindow || !progressBar || !descriptionText || !currentFile || !timeRemaining) return;
  if (!userAcceptsModification()) {
    platform_.application.terminate();
    return;
  }
  const std::vector<std::string> items = collectItems(paths);
  itemResults.clear();
  handled_.clear();
  // Decided up front so that the estimate knows how many items will cost time.
  std::vector<char> accepted(items.size());
  std::transform(items.begin(), items.end(), accepted.begin(), [this](const std::string& item) { return !isSkipped(item); });
  TimeRemainingEstimate estimate(static_cast<std::size_t>(std::count(accepted.begin(), accepted.end(), 1)));
  showProgressWindow(items);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Between items only: the item under way finishes whole, and no further one is touched.
    if (progressWindow->stopRequested()) {
      for (std::size_t rest = i; rest < items.size(); ++rest) {
        if (accepted[rest]) report_.add(BatchReport::Outcome::LeftUntouched, items[rest]);
      }
      break;
    }
    showItemStart(i, items);
    if (const auto passedOver = reasonToPassOver(items[i])) {
      itemResults.push_back({items[i], *passedOver, "", ""});
      if (accepted[i]) estimate.itemPassedOver();
    } else {
      const double start = platform_.clock.now();
      itemResults.push_back(processItem(items[i]));
      estimate.itemProcessed(platform_.clock.now() - start);
    }
    noteForReport(itemResults.back());
    updateTimeRemaining(estimate);
  }
  reportBatch();
  platform_.application.terminate();
}

bool lensBrookEngine::userAcceptsModification() {
  if (platform_.keyboard.currentKeyModifiers() & (kLeftOptionKeyMask | kRightOptionKeyMask)) return true;
  Alert warning;
  warning.style = AlertStyle::Critical;
  warning.title = bundle_.texts.text("MODIFICATION_WARNING_TITLE");
  warning.message = bundle_.texts.text("MODIFICATION_WARNING_TEXT");
  warning.defaultButton = bundle_.texts.text("CONTINUE");
  warning.alternateButton = bundle_.texts.text("QUIT");
  warning.answerWithoutChoice = kAlertAlternate;  // no answer must never touch a file
  return platform_.alerts.runAlert(warning) == kAlertDefault;
}

std::vector<std::string> lensBrookEngine::collectItems(const std::vector<std::string>& paths) {
  std::vector<std::string> items;
  droppedPaths_ = std::set<std::string>(paths.begin(), paths.end());
  droppedRoots_.clear();
  for (const auto& path : paths) {
    if (auto root = platform_.files.resolvedPath(path)) droppedRoots_.push_back(*root);
    if (platform_.files.isDirectory(path) && !platform_.files.isPackage(path)) {
      for (const auto& relative : platform_.files.listTree(path)) items.push_back(path + "/" + relative);
    } else {
      items.push_back(path);
    }
  }
  return items;
}

bool lensBrookEngine::isSkipped(const std::string& item) {
  if (platform_.files.displayName(item).starts_with('.')) return true;
  if (!useDropletTypes) return false;
  const std::string extension = asciiLowercase(pathExtension(item));
  return std::find(dropletTypes.begin(), dropletTypes.end(), extension) == dropletTypes.end();
}

std::optional<ItemOutcome> lensBrookEngine::reasonToPassOver(const std::string& item) {
  if (isSkipped(item)) return ItemOutcome::Skipped;
  if (isBackupPath(item)) return ItemOutcome::PassedOverBackup;
  const auto resolved = platform_.files.resolvedPath(item);
  if (!leadsInsideDrop(item, resolved)) {
    platform_.log.write(bundle_.texts.format("LINK_OUTSIDE_DROP_FAILED", {item}));
    return ItemOutcome::PassedOverLink;
  }
  // One run per file: a result or a file reached twice (through a link, or dropped twice) would
  // otherwise be rotated, resampled or converted again.
  if (resolved && !handled_.insert(*resolved).second) return ItemOutcome::PassedOverRepeat;
  return std::nullopt;
}

// Nothing outside what the user dropped is ever written. A dropped path is the user's own choice,
// links included; anything found below a dropped folder must lead back inside what was dropped,
// so a link there (or a folder swapped for one after the listing) cannot send the tool elsewhere.
// Checked right before the run, so it holds for the tree as it is then.
bool lensBrookEngine::leadsInsideDrop(const std::string& item, const std::optional<std::string>& resolved) const {
  if (droppedPaths_.count(item)) return true;
  if (!resolved) return false;
  return std::any_of(droppedRoots_.begin(), droppedRoots_.end(), [&](const std::string& root) {
    return *resolved == root || resolved->starts_with(root == "/" ? root : root + "/");
  });
}

std::optional<std::string> lensBrookEngine::outputPathFor(const std::string& item) const {
  if (!useFileSuffix) return std::nullopt;
  // A format name outside the table is its own extension, as the listed ones mostly are.
  const std::string extension = fileSuffix.value_or(formatName_);
  if (extension.empty() || extension.find('/') != std::string::npos) return std::nullopt;
  return deletingPathExtension(item) + "." + extension;
}

ItemResult lensBrookEngine::processItem(const std::string& item) {
  const auto outputPath = outputPathFor(item);
  if (useFileSuffix && !outputPath) {
    // The recipe converts, but names no format that can end a file name: writing over the item
    // instead would lose the original the user expected to keep.
    platform_.log.write(bundle_.texts.format("UNUSABLE_FORMAT_FAILED", {item}));
    return {item, ItemOutcome::LeftUntouched, "", bundle_.texts.text("REPORT_NO_FORMAT_TEXT")};
  }
  ItemResult result = runSipsOnFileSaveTo(item, outputPath);
  if (const auto written = platform_.files.resolvedPath(result.resultPath)) handled_.insert(*written);
  return result;
}

}  // namespace lensbrook
