// The editor: loads the form, wires the controller to its Qt and POSIX providers, runs the event loop.
#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lensBrook/droplet_reader.h"
#include "lensBrook/droplet_writer.h"
#include "lensBrook/editor_startup.h"
#include "lensBrook/lens_brook_controller.h"
#include "lensBrook/update_check.h"
#include "platform/http/curl_http_fetch.h"
#include "platform/posix/bundle_location.h"
#include "platform/posix/desktop_registration.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process_runner.h"
#include "platform/posix/posix_services.h"
#include "platform/qt/editor/editor_window.h"
#include "platform/qt/editor/qt_alert_sheets.h"
#include "platform/qt/editor/save_panel.h"
#include "platform/qt/qt_alerts.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/update/gui_thread_alerts.h"
#include "platform/qt/update/qt_about_panel.h"
#include "platform/qt/update/qt_help_viewer.h"
#include "platform/qt/update/qt_user_defaults.h"
#include "shared/property_list.h"
#include "shared/string_table.h"

namespace lensbrook {
namespace {

// Reads the English string table from the resources folder. A missing, unparsable or
// non-dictionary file is only logged, and the result is still given to StringTable, so startup
// carries on instead of stopping here.
StringTable loadTexts(FileSystem& files, Log& log, const std::string& resourcesPath) {
  const std::string path = resourcesPath + "/en.lproj/lensBrook.strings";
  const std::optional<std::string> bytes = files.readFile(path);
  std::optional<PropertyList> table = bytes ? parsePropertyList(*bytes) : std::nullopt;
  if (!table || !table->isDictionary()) log.write("Error: cannot read the string table " + path);
  return StringTable(table);
}

// Reads the bundle information in the same way. readEditorBundleInfo turns a missing table, or a
// missing or non-string entry, into an empty string, so an empty feed address below turns update
// checks off.
EditorBundleInfo loadBundleInfo(FileSystem& files, Log& log, const std::string& infoPlistPath) {
  const std::optional<std::string> bytes = files.readFile(infoPlistPath);
  std::optional<PropertyList> info = bytes ? parsePropertyList(*bytes) : std::nullopt;
  if (!info || !info->isDictionary()) log.write("Error: cannot read the bundle information " + infoPlistPath);
  return readEditorBundleInfo(info);
}

// Every provider is a local of this function, and the controller, writer and startup hold
// references or pointers to them. That works only because exec() runs inside this function, so all
// of them outlive the event loop.
int runEditor(QApplication& qtApplication) {
  SyslogLog log("lensBrook");
  PosixFileSystem files;
  const std::optional<std::string> executable = runningExecutablePath();
  if (!executable) log.write("Error: cannot find the editor's own bundle");
  // Without its own path the editor still starts: bundleOfExecutable is given "", so the resource
  // paths built from it are not found, and each failed read is logged.
  const BundleLocation location = bundleOfExecutable(executable.value_or(""));

  EditorWindow window;
  QtAlerts alerts;
  QtAlertSheets sheets(&window);
  QtSavePanel savePanel(&window);
  QtApplication application;
  ProvidedSystemVersion systemVersion;
  const StringTable texts = loadTexts(files, log, location.resourcesPath);
  PosixProcessRunner processes;
  PosixDesktopRegistration registration(files, log, processes, userDesktopPlaces());
  SystemWallClock wallClock;
  // The template droplet lies inside the editor's resources. Each save copies it to the chosen
  // path.
  DropletWriter writer({files, log, sheets, registration, wallClock},
                       location.resourcesPath + "/lens Brooklet.app", texts);
  lensBrookController controller(
      EditorPlatform{window.window(), alerts, sheets, savePanel, window.notifications(), application,
                     systemVersion, log},
      EditorBundle{texts});
  // The controller's collaborators are plain pointers set after it is built. All of them must be
  // set before awakeFromNib runs below.
  controller.dropletWriter = &writer;
  const DropletReader reader(files);
  controller.dropletReader = &reader;

  // The update check outlives this function when a check is still under way as the editor quits,
  // so what it uses is shared with it.
  const EditorBundleInfo info = loadBundleInfo(files, log, location.infoPlistPath);
  auto defaults = std::make_shared<QtUserDefaults>();
  auto workspace = std::make_shared<QtWorkspace>();
  const UpdateChecker updates({std::make_shared<CurlHttpFetch>(), defaults, std::make_shared<GuiThreadAlerts>(),
                               std::make_shared<GuiThreadWorkspace>(workspace), texts, info.feedURL,
                               info.bundleVersion});
  QtHelpViewer help(QString::fromStdString(location.resourcesPath + "/help/index.html"));
  QtAboutPanelLoader aboutPanels(info.bundleVersion);
  // A build without a feed address leaves updates to whoever shipped the editor.
  const bool checksForUpdates = !info.feedURL.empty();
  // The function stays empty when there is no feed. EditorStartup tests it for emptiness, both to
  // pick the first-run text and to skip the check at later launches.
  std::function<void(bool)> startUpdateCheck;
  if (checksForUpdates) startUpdateCheck = [&updates](bool notifyUser) { updates.detachCheck(notifyUser); };
  EditorStartup startup({*defaults, sheets, *workspace, help, aboutPanels, startUpdateCheck}, texts, info.siteURL);
  if (checksForUpdates) {
    controller.updateChecker = &updates;
  } else {
    window.setUpdatesComeFrom(QApplication::translate("EditorWindow", LENSBROOK_UPDATES_SOURCE));
  }
  controller.editorStartup = &startup;
  // The window is connected before awakeFromNib, so the controller's setup already reaches the
  // widgets.
  window.connectTo(controller);
  controller.awakeFromNib();
  // If awakeFromNib has asked the application to stop, the editor returns 0 without showing the
  // window or entering the event loop.
  if (application.isTerminating()) return 0;
  window.show();
  // Launching has finished once the event loop turns for the first time.
  QTimer::singleShot(0, &window, [&controller] { controller.applicationDidFinishLaunching(); });
  return qtApplication.exec();
}

}  // namespace
}  // namespace lensbrook

// The QApplication must exist before runEditor builds any widget, and it lives until runEditor
// returns.
int main(int argc, char** argv) {
  QApplication qtApplication(argc, argv);
  QApplication::setApplicationName("lensBrook");
  QApplication::setApplicationDisplayName("lensBrook");
  // Every window and alert of the editor, and the installed desktop entry, which names it.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/lensBrook/lensBrook.svg")));
  QGuiApplication::setDesktopFileName(QStringLiteral("lensBrook"));
  return lensbrook::runEditor(qtApplication);
}
