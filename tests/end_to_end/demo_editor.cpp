// For scripts/demo and the desktop tests: fills the real editor form offscreen (fit within 800
// pixels, an artist, JPEG out, the file types at a position of the form's list: 8, TIFF, unless
// told) and saves it as a droplet through the real save sheet and writer.
//   demo_editor FOLDER NAME ARTIST DESKTOP_FOLDER [FILE_TYPES]
// DESKTOP_FOLDER receives the Open With entry; "-" stands for the desktop of the environment.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix/posix_services.h"
#include "tests/end_to_end/editor_session.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s FOLDER NAME ARTIST DESKTOP_FOLDER [FILE_TYPES]\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  lensbrook::SyslogLog log("lensBrook");
  const std::string desktop = argv[4];
  lensbrook::endtoend::EditorSession editor(
      log, desktop == "-" ? lensbrook::userDesktopPlaces() : lensbrook::endtoend::desktopPlacesIn(desktop));

  editor.type("resampleImageMax", "800");
  editor.type("artist", QString::fromLocal8Bit(argv[3]));
  editor.click("modifyImageFormat");  // JPEG, the first format
  editor.chooseFileTypes(argc == 6 ? std::atoi(argv[5]) : 8);
  const bool sheetOpened = editor.save([&](QFileDialog& dialog) {
    lensbrook::endtoend::EditorSession::typeNameAndSave(dialog, QString::fromLocal8Bit(argv[1]),
                                                       QString::fromLocal8Bit(argv[2]));
  });
  if (!sheetOpened || editor.alertSheet()) {
    std::fprintf(stderr, "demo_editor: the droplet was not saved\n");
    return 1;
  }
  // The demo shows the form it filled; on a real desktop the folder holds only what the editor made.
  if (desktop != "-") editor.window().grab().save(QString::fromLocal8Bit(argv[1]) + "/editor.png");
  return 0;
}
