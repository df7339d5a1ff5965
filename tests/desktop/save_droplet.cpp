// For the desktop tests: fills the real editor form offscreen and saves a droplet through the real
// save sheet and writer, registered with the desktop of the environment it runs in.
//   save_droplet FOLDER NAME ARTIST FILE_TYPES_POSITION
// The recipe: fit within 800 pixels, that artist, JPEG out; the file types at that position of the
// form's list (0: all images, 8: TIFF).
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/posix/posix_services.h"
#include "tests/end_to_end/editor_session.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s FOLDER NAME ARTIST FILE_TYPES_POSITION\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  lensbrook::SyslogLog log("lensBrook");
  lensbrook::endtoend::EditorSession editor(log, lensbrook::userDesktopPlaces());
  editor.type("resampleImageMax", "800");
  editor.type("artist", QString::fromLocal8Bit(argv[3]));
  editor.click("modifyImageFormat");  // JPEG, the first format
  editor.chooseFileTypes(std::atoi(argv[4]));
  const bool sheetOpened = editor.save([&](QFileDialog& dialog) {
    lensbrook::endtoend::EditorSession::typeNameAndSave(dialog, QString::fromLocal8Bit(argv[1]),
                                                       QString::fromLocal8Bit(argv[2]));
  });
  if (!sheetOpened || editor.alertSheet()) {
    std::fprintf(stderr, "save_droplet: the droplet was not saved\n");
    return 1;
  }
  return 0;
}
