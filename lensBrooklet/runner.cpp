// One run of the image tool on one item: size probe, backup, the run, the kept date.
#include <algorithm>
#include <iterator>

#include "lensBrooklet/lens_brook_engine.h"
#include "lensBrooklet/path_names.h"
#include "lensBrooklet/probe_output.h"

namespace lensbrook {

ItemResult lensBrookEngine::runSipsOnFileSaveTo(const std::string& itemPath,
                                                const std::optional<std::string>& outputPath) {
  // A private copy: the option pair may be dropped for this one run only.
  std::vector<std::string> arguments = dropletAttributes.value_or(std::vector<std::string>{});
  arguments.push_back(itemPath);
  const auto sourceDate = platform_.files.creationDate(itemPath);
  ItemResult result{itemPath, ItemOutcome::Done, outputPath.value_or(itemPath), {}};

  // The item is the one file ever written over; a result of its own goes to a new file.
  const bool newFile = outputPath && *outputPath != itemPath;
  if (newFile) {
    const auto name = reserveResultName(*outputPath);
    if (!name) {
      platform_.log.write(bundle_.texts.format("CREATING_RESULT_FAILED", {itemPath}));
      return {itemPath, ItemOutcome::LeftUntouched, "", bundle_.texts.text("REPORT_NO_RESULT_NAME_TEXT")};
    }
    if (*name != *outputPath) result.outcome = ItemOutcome::WentToOtherName;
    result.resultPath = *name;
  } else if (wantsBackup() && !backUpBeforeOverwriting(itemPath)) {
    return {itemPath, ItemOutcome::LeftUntouched, "", bundle_.texts.text("REPORT_NO_BACKUP_TEXT")};
  }

  if (dropletAttributes) {
    const auto& recipe = *dropletAttributes;
    const auto limit = std::find(recipe.begin(), recipe.end(), "--resampleHeightWidthMax");
    // Without a value after it there is no limit to compare; the tool gets the recipe as written.
    if (limit != recipe.end() && std::next(limit) != recipe.end() && fitsWithinLimit(itemPath, *std::next(limit))) {
      const auto at = arguments.begin() + (limit - recipe.begin());
      arguments.erase(at, at + 2);
    }
  }

  if (outputPath) {
    arguments.push_back("--out");
    arguments.push_back(result.resultPath);
  }
  const ProcessResult run = platform_.processes.run(bundle_.sipsPath, arguments);
  if (run.status != 0) {
    platform_.log.write(bundle_.texts.format("RUNNING_SIPS_FAILED", {result.resultPath}));
    result.outcome = ItemOutcome::ToolFailed;
    result.reason = failureReason(run, itemPath);
  }
  // The tool publishes a result in one rename, so a reservation still empty is no result.
  if (newFile) platform_.files.removeEmptyFile(result.resultPath);

  // An item without a readable date (one that does not exist) has no date to keep.
  if (sourceDate && !platform_.files.setCreationDate(result.resultPath, *sourceDate)) {
    platform_.log.write(bundle_.texts.format("SETTING_ATTRIBUTES_FAILED", {result.resultPath}));
    if (result.outcome != ItemOutcome::ToolFailed) result.outcome = ItemOutcome::DateNotKept;
  }
  return result;
}

// `wanted` when nothing is there yet, else the first free "name (2).ext", "name (3).ext", ... beside
// it, as file managers name copies. The name is taken at once by an empty file that the tool's
// result replaces: the tool writes through links and into folders, and a second droplet at work
// in the same folder must not pick the same name.
std::optional<std::string> lensBrookEngine::reserveResultName(const std::string& wanted) {
  constexpr int kMostCopies = 9999;
  const std::string stem = deletingPathExtension(wanted);
  const std::string extension = wanted.substr(stem.size());
  for (int copy = 1; copy <= kMostCopies; ++copy) {
    const std::string name = copy == 1 ? wanted : stem + " (" + std::to_string(copy) + ")" + extension;
    switch (platform_.files.createNewFile(name)) {
      case NewFile::Created:
        return name;
      case NewFile::Taken:
        break;
      case NewFile::Failed:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string lensBrookEngine::failureReason(const ProcessResult& run, const std::string& itemPath) const {
  const std::string reason = toolErrorReason(run.errors, itemPath);
  if (!reason.empty()) return reason;
  if (run.status < 0) return bundle_.texts.text("REPORT_TOOL_NOT_RUN_TEXT");
  return bundle_.texts.format("REPORT_TOOL_STATUS_X_TEXT", {static_cast<std::int64_t>(run.status)});
}

bool lensBrookEngine::fitsWithinLimit(const std::string& itemPath, const std::string& limitText) {
  const std::string output =
      platform_.processes.runCapturingOutput(bundle_.sipsPath, {"-g", "pixelHeight", "-g", "pixelWidth", itemPath});
  const auto height = probeValue(output, itemPath, "pixelHeight: ");
  const auto width = probeValue(output, itemPath, "pixelWidth: ");
  // An unreadable probe keeps the limit: the tool then decides, and no image grows past it.
  if (!height || !width) return false;
  const std::int32_t limit = integerValue(limitText);
  return *height < limit && *width < limit;
}

bool lensBrookEngine::wantsBackup() const {
  const PropertyList* backup = fileAttributes ? fileAttributes->find("NSBackupImage") : nullptr;
  return backup && backup->isString() && backup->text == "1";
}

bool lensBrookEngine::backUpBeforeOverwriting(const std::string& itemPath) {
  if (!platform_.files.exists(itemPath)) return true;
  const std::string backup = backupPathFor(itemPath);
  // An older backup holds the true original: keep it and go on.
  if (platform_.files.exists(backup)) return true;
  // A failed copy is fine when the backup is there now: another droplet at work made it first.
  if (platform_.files.copyFile(itemPath, backup) || platform_.files.exists(backup)) return true;
  platform_.log.write(bundle_.texts.format("CREATING_BACKUP_FAILED", {itemPath}));
  return false;
}

}  // namespace lensbrook
