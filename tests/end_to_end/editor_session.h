// The real editor, wired as its main wires it, driven offscreen as a user would: typing into the
// form, clicking Save, naming the droplet in the save sheet.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "lensBrook/droplet_reader.h"
#include "lensBrook/droplet_writer.h"
#include "lensBrook/lens_brook_controller.h"
#include "platform/posix/desktop_registration.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process_runner.h"
#include "platform/posix/posix_services.h"
#include "platform/qt/editor/editor_window.h"
#include "platform/qt/editor/qt_alert_sheets.h"
#include "platform/qt/editor/save_panel.h"
#include "platform/qt/qt_alerts.h"
#include "platform/qt/qt_desktop.h"
#include "shared/string_table.h"

namespace lensbrook::endtoend {

// The editor bundle the build made, holding the droplet template and the editor's texts.
std::string builtEditorBundle();

// Desktop places all inside `folder` (applications/, droplet-links/, mimeapps.list), asking and
// running no desktop tool, so that tests and the demo leave the user's desktop alone.
DesktopPlaces desktopPlacesIn(const std::string& folder);

class EditorSession {
 public:
  // Saved droplets are made known to the desktop at `places`.
  EditorSession(Log& log, const DesktopPlaces& places);

  EditorWindow& window() { return window_; }
  // Types `text` into the form's field `field`, as the user would.
  void type(const char* field, const QString& text);
  // Clicks the form's checkbox `box`.
  void click(const char* box);
  // Picks the entry at `position` of the file-type list.
  void chooseFileTypes(int position);

  // Clicks Save; when the save sheet opens, `answer` fills and ends it (see typeNameAndSave).
  // Returns false when no save sheet opened.
  bool save(const std::function<void(QFileDialog&)>& answer);
  // Types `name` (a name, or an absolute path) into the sheet and presses Return.
  static void typeNameAndSave(QFileDialog& dialog, const QString& folder, const QString& name);

  // The alert sheet on the editor window, if one is up.
  QMessageBox* alertSheet();

  // Opens the droplet at `bundle` into the form, as Open Droplet does, and returns the two settings
  // files that saving the form now would write; nullopt when the droplet was refused.
  std::optional<std::pair<std::string, std::string>> openAndRebuild(const std::string& bundle);

 private:
  PosixFileSystem files_;
  StringTable texts_;
  EditorWindow window_;
  QtAlerts alerts_;
  QtAlertSheets sheets_{&window_};
  QtSavePanel savePanel_{&window_};
  QtApplication application_;
  ProvidedSystemVersion systemVersion_;
  PosixProcessRunner processes_;
  PosixDesktopRegistration registration_;
  SystemWallClock wallClock_;
  DropletWriter writer_;
  DropletReader reader_{files_};
  lensBrookController controller_;
};

}  // namespace lensbrook::endtoend
