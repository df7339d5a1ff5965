/*
 * Builds the shared engine fixture. It provides a string table of short formats, one call journal
 * that every journalled fake writes to, and an engine created lazily that reads its droplet
 * settings from plist files under kResources in the virtual file system. Tests write files and
 * settings first, call engine(), then read the runner's record back. toolRuns and probedItems
 * split that record by whether the output was captured. toolWritesOutputs installs a whileRunning
 * hook that plays the tool's file writes.
 */
#include "tests/lensBrooklet/engine_fixture.h"

#include <algorithm>

namespace lensbrook::testing {
// Formats keep their %@, %u and %d placeholders, so the values show in what tests compare; for
// example, PROCESSING_X_TIMES with 14 gives "14 left".
StringTable engineTexts() {
  std::map<std::string, PropertyList> entries;
  for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
           {"RUNNING_SIPS_FAILED", "run failed: %@"},
           {"SETTING_ATTRIBUTES_FAILED", "date failed: %@"},
           {"CREATING_BACKUP_FAILED", "backup failed: %@"},
           {"UNUSABLE_FORMAT_FAILED", "no format: %@"},
           {"CREATING_RESULT_FAILED", "no result name: %@"},
           {"LINK_OUTSIDE_DROP_FAILED", "outside: %@"},
           {"READING_SETTINGS_FAILED", "unreadable: %@"},
           {"PROCESSING_X_TIMES", "%u left"},
           {"ITEM_X", "item %@"},
           {"TIME_REMAINING_X_MINUTES", "%d min"},
           {"QUIT", "Quit"},
           {"CONTINUE", "Continue"},
           {"REPORT_TOOL_FAILED_X_TEXT", "failed: %u"},
           {"REPORT_DATE_NOT_KEPT_X_TEXT", "dates: %u"},
           {"REPORT_OTHER_NAME_X_TEXT", "renamed: %u"},
           {"REPORT_PASSED_OVER_X_TEXT", "passed over: %u"},
           {"REPORT_UNTOUCHED_X_TEXT", "untouched: %u"},
           {"REPORT_TOOL_FAILED_ITEM_TEXT", "%@ failed: %@"},
           {"REPORT_DATE_NOT_KEPT_ITEM_TEXT", "%@ undated"},
           {"REPORT_OTHER_NAME_ITEM_TEXT", "%@ saved as %@"},
           {"REPORT_PASSED_OVER_ITEM_TEXT", "%@ passed over: %@"},
           {"REPORT_UNTOUCHED_ITEM_TEXT", "%@ untouched"},
           {"REPORT_MORE_X_TEXT", "%u more"},
           {"REPORT_LOG_FILE_TEXT", "log: %@"},
           {"REPORT_TOOL_STATUS_X_TEXT", "status %d"},
       }) {
    // Assigned by key, so a repeated key would keep the later text.
    entries[key] = PropertyList::string(text);
  }
  return StringTable(PropertyList::dictionary(entries));
}

// One shared journal lets a test check the order of calls across the fakes as one sequence; the
// file system, clock, keyboard, workspace and system version write nothing to it.
EngineTest::EngineTest() {
  processes.journal = &journal;
  loader.journal = &journal;
  log.journal = &journal;
  alerts.journal = &journal;
  application.journal = &journal;
  batchLogs.journal = &journal;
  // The resources folder exists even when a test writes no settings file.
  files.addDirectory(kResources);
  keyboard.modifiers = kLeftOptionKeyMask;  // most tests are about the batch, not the warning
}

// Created on first use, after the test has arranged its fakes, and kept until resetEngine. The
// bundle names kSips as the tool, which toolRuns checks on every invocation.
lensBrookEngine& EngineTest::engine() {
  if (!engine_) {
    engine_ = std::make_unique<lensBrookEngine>(
        EnginePlatform{files, processes, clock, log, alerts, loader, keyboard, application, workspace, systemVersion,
                       batchLogs},
        EngineBundle{kResources, kSips, "https://site.test", engineTexts()});
  }
  return *engine_;
}

// Attributes are stored as a string array of tool arguments. Passing nullopt writes nothing, so a
// file written earlier in the same file system stays.
void EngineTest::setRecipe(const std::optional<Strings>& attributes, const std::optional<PropertyList>& types) {
  if (attributes) {
    files.addFile(std::string(kResources) + "/dropletAttributes.plist",
                  toXmlPropertyList(PropertyList::stringArray(*attributes)));
  }
  if (types) files.addFile(std::string(kResources) + "/dropletTypes.plist", toXmlPropertyList(*types));
}

// Produces the same dictionary form that setRecipe accepts for types, and sets NSBackupImage to
// "1" only when backup is asked for.
void EngineTest::setTypes(const Strings& extensions, bool backup) {
  std::map<std::string, PropertyList> entries{{"NSFileTypes", PropertyList::stringArray(extensions)}};
  if (backup) entries["NSBackupImage"] = PropertyList::string("1");
  files.addFile(std::string(kResources) + "/dropletTypes.plist", toXmlPropertyList(PropertyList::dictionary(entries)));
}

std::vector<Strings> EngineTest::toolRuns() const {
  std::vector<Strings> runs;
  for (const auto& invocation : processes.invocations) {
    EXPECT_EQ(invocation.executable, kSips);
    // Runs without captured output are processing runs; captured ones are probes.
    if (!invocation.capturedOutput) runs.push_back(invocation.arguments);
  }
  return runs;
}

Strings EngineTest::probedItems() const {
  Strings items;
  for (const auto& invocation : processes.invocations) {
    if (!invocation.capturedOutput) continue;
    // Every probe must be exactly "-g pixelHeight -g pixelWidth" followed by one path, and that
    // path is what gets recorded.
    EXPECT_EQ(Strings(invocation.arguments.begin(), invocation.arguments.end() - 1),
              (Strings{"-g", "pixelHeight", "-g", "pixelWidth"}));
    items.push_back(invocation.arguments.back());
  }
  return items;
}

void EngineTest::toolWritesOutputs() {
  // The hook is called for each invocation, probes included.
  processes.whileRunning = [this](const fakes::Invocation& run) {
    const auto out = std::find(run.arguments.begin(), run.arguments.end(), "--out");
    // Writes only for processing runs where --out has a value after it. For example, "...
    // /in/a.tif --out /in/a.jpg" creates /in/a.jpg containing "converted".
    if (!run.capturedOutput && out != run.arguments.end() && std::next(out) != run.arguments.end()) {
      files.writeFileAtomically(*std::next(out), "converted");
    }
  };
}

}  // namespace lensbrook::testing
