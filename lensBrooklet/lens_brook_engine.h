// The droplet's controller: loads the recipe, runs one batch over the dropped items, and quits.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lensBrooklet/batch_report.h"
#include "lensBrooklet/item_outcome.h"
#include "lensBrooklet/time_remaining.h"
#include "platform/alerts.h"
#include "platform/batch_logs.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/process_runner.h"
#include "platform/progress_window.h"
#include "shared/log.h"
#include "shared/property_list.h"
#include "shared/string_table.h"

namespace lensbrook {

// The services the engine runs on. All are owned by the caller and outlive the engine.
struct EnginePlatform {
  FileSystem& files;
  ProcessRunner& processes;
  Clock& clock;
  Log& log;
  Alerts& alerts;
  InterfaceLoader& interfaceLoader;
  Keyboard& keyboard;
  Application& application;
  Workspace& workspace;
  SystemVersionSource& systemVersion;
  BatchLogs& batchLogs;
};

// What the engine knows of its own bundle.
struct EngineBundle {
  std::string resourcesPath;  // Contents/Resources, holding the two settings files
  std::string sipsPath;       // the image tool shipped beside the engine's executable
  std::string siteURL;        // the product web site's root, without the page path
  StringTable texts;          // the "lensBrookletEngine" table
};

// The progress window's five parts are the engine's own fields (progressWindow, progressBar,
// descriptionText, currentFile, timeRemaining): the interface loader fills them with the engine as
// owner.
class lensBrookEngine : private ProgressWindowOutlets {
 public:
  lensBrookEngine(EnginePlatform platform, EngineBundle bundle);
  lensBrookEngine(const lensBrookEngine&) = delete;
  lensBrookEngine& operator=(const lensBrookEngine&) = delete;

  // Launch protocol: applicationOpenFiles() when the droplet was given items, then
  // applicationDidFinishLaunching() unless the application is terminating by then.
  void applicationOpenFiles(const std::vector<std::string>& paths);
  void applicationDidFinishLaunching();

  // Reads both settings files into the fields below. False when the attribute file is missing,
  // no property list, not an array, or holds anything but texts; the types file is read anyway.
  bool loadDropletAttributes();
  // Runs the tool once on `itemPath`, keeping its date. With an `outputPath` other than the item,
  // the result goes to a new file: that path, or the next free name beside it when anything is
  // there. Failures are logged and reported in the result; the batch goes on.
  ItemResult runSipsOnFileSaveTo(const std::string& itemPath, const std::optional<std::string>& outputPath);

  // The loaded settings; empty or false until loadDropletAttributes().
  bool useDropletTypes = false;
  bool useFileSuffix = false;
  std::optional<PropertyList> fileAttributes;               // the types file's dictionary
  std::optional<std::string> fileSuffix;                    // unset for an unknown format name
  std::optional<std::vector<std::string>> dropletAttributes;  // the tool's arguments
  std::vector<std::string> dropletTypes;                    // accepted extensions

  // How each item of the last batch ended, in item order.
  std::vector<ItemResult> itemResults;

 private:
  // Settings.
  std::optional<PropertyList> readSettingsFile(const std::string& name);

  // Batch steps.
  std::vector<std::string> collectItems(const std::vector<std::string>& paths);
  bool userAcceptsModification();
  std::optional<std::string> outputPathFor(const std::string& item) const;
  bool isSkipped(const std::string& item);
  std::optional<ItemOutcome> reasonToPassOver(const std::string& item);
  bool leadsInsideDrop(const std::string& item, const std::optional<std::string>& resolved) const;
  ItemResult processItem(const std::string& item);
  // Keeps for the report what did not go as asked with one item.
  void noteForReport(const ItemResult& result);
  // Tells the user what did not go as asked, if anything; quiet otherwise.
  void reportBatch();

  // Runner steps.
  std::optional<std::string> reserveResultName(const std::string& wanted);
  bool wantsBackup() const;
  bool backUpBeforeOverwriting(const std::string& itemPath);
  bool fitsWithinLimit(const std::string& itemPath, const std::string& limitText);
  // Why the tool failed, in its own words where it gave them.
  std::string failureReason(const ProcessResult& run, const std::string& itemPath) const;

  // Progress window.
  void showProgressWindow(const std::vector<std::string>& items);
  void showItemStart(std::size_t index, const std::vector<std::string>& items);
  void updateTimeRemaining(const TimeRemainingEstimate& estimate);

  EnginePlatform platform_;
  EngineBundle bundle_;
  BatchReport report_;
  std::string formatName_;  // the element after "format", used when it names no known format

  // The batch's bounds, set when its items are collected.
  std::set<std::string> droppedPaths_;    // as the user dropped them
  std::vector<std::string> droppedRoots_;  // the same with their links resolved
  std::set<std::string> handled_;          // resolved paths already processed or written
};

}  // namespace lensbrook
