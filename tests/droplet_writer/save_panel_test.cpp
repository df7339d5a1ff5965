/*
 * Drives the Qt save and open sheets offscreen as a user would. Each test opens a sheet on a shown
 * parent window and finds the QFileDialog it created among the window's children. It points the
 * dialog at a temporary folder, types a name, presses Return, then checks what the completion
 * callback wrote into `ending`. When a replace question appears, a zero-delay timer queued before
 * the Return key press answers it. After each sheet ends, the test flushes deferred deletes and
 * checks that the dialog is gone.
 */
#include "platform/qt/editor/save_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>

namespace lensbrook {
namespace {

// Filled by the completion callback. `calls` counts its runs, so a test can tell "not yet" (0)
// from "exactly once" (1) and would notice a second call.
struct Ending {
  int calls = 0;
  int returnCode = -99;
  std::string path;
};

class SavePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If the temporary folder could not be made, the test stops here, before any path is built
    // from it.
    ASSERT_TRUE(folder.isValid());
    window.show();
  }

  // Opens the sheet and returns its dialog, already pointed at the test's folder.
  QFileDialog* open() {
    // The callback only writes into the fixture's `ending`, which the looping tests reset before
    // each round.
    panel.beginSaveSheet("Untitled Droplet", "app", [this](int returnCode, const std::string& path) {
      ++ending.calls;
      ending.returnCode = returnCode;
      ending.path = path;
    });
    // findChild returns the first matching child, so this relies on the previous round's dialog
    // being deleted already; the loops flush deferred deletes for that reason.
    auto* dialog = window.findChild<QFileDialog*>();
    // Null is passed through unguarded so the caller's own ASSERT reports a missing dialog.
    if (dialog) dialog->setDirectory(folder.path());
    return dialog;
  }

  // Types `name` as the user would and presses Save; `replace` answers the question whether to
  // replace an existing item, when it comes.
  void save(QFileDialog* dialog, const QString& name, bool replace = true) {
    // The name field is found by its object name inside the widget-based dialog; if it is missing,
    // the save stops here.
    auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nameEdit, nullptr);
    nameEdit->clear();
    QTest::keyClicks(nameEdit, name);
    // Cleared so that a question box from an earlier save does not count for this one.
    asked = false;
    // Pressing Return can open a modal question box whose own event loop then runs this timer. The
    // timer finds the box as the active modal widget and clicks Yes or No. If no box comes, the
    // timer later finds no message box and does nothing.
    QTimer::singleShot(0, [this, replace] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        asked = true;
        // Plain text means a typed name such as "<b>x" is shown as typed, not rendered.
        EXPECT_EQ(box->textFormat(), Qt::PlainText) << "the typed name is never markup";
        box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
      }
    });
    // The key press returns only after the dialog, and any question it asked, has been handled.
    QTest::keyClick(nameEdit, Qt::Key_Return);
  }

  // Builds the expected absolute path, for example "Holiday.app" becomes the temporary folder's
  // path joined with "Holiday.app".
  std::string inFolder(const QString& name) { return QDir(folder.path()).filePath(name).toStdString(); }

  QTemporaryDir folder;
  QWidget window;
  // Declared after `window`, so it is built after the parent it is handed and destroyed before it.
  QtSavePanel panel{&window};
  Ending ending;
  bool asked = false;
};

TEST_F(SavePanelTest, IsAWindowModalSaveDialogOfferingTheInitialName) {
  QFileDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // Window modality ties the dialog to `window` alone, as a sheet, rather than blocking the whole
  // application.
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->findChild<QLineEdit*>("fileNameEdit")->text(), "Untitled Droplet");
  EXPECT_EQ(ending.calls, 0);  // returns at once; the answer comes later
}

TEST_F(SavePanelTest, ConfirmedNameAlwaysEndsInTheRequiredExtension) {
  // "Old.app/Contents" makes an existing bundle directory; "Photos" is a plain folder with no
  // extension.
  ASSERT_TRUE(QDir(folder.path()).mkpath("Old.app/Contents"));
  ASSERT_TRUE(QDir(folder.path()).mkpath("Photos"));
  struct Row {
    QString typed;
    QString expected;
    bool asks;
  };
  // Each row gives the typed name, the name expected after the "app" extension is enforced, and
  // whether the replace question appears. For example, "Trip.jpg" keeps ".jpg" and gains ".app" to
  // give "Trip.jpg.app".
  const Row rows[] = {
      {"Holiday", "Holiday.app", false},
      {"Holiday.app", "Holiday.app", false},
      {"Trip.jpg", "Trip.jpg.app", false},
      {"Photos", "Photos.app", false},  // a typed name is a name, also beside a folder of that name
      {"Old", "Old.app", true},  // an existing droplet is saved onto, once the user agrees
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed.toStdString());
    // Reset per row so that the call count belongs to this save alone.
    ending = {};
    // A QPointer turns null once the dialog is deleted, which the check after the flush relies on.
    QPointer<QFileDialog> dialog = open();
    ASSERT_TRUE(dialog);
    save(dialog, row.typed);
    EXPECT_EQ(asked, row.asks);
    EXPECT_EQ(ending.calls, 1);
    EXPECT_EQ(ending.returnCode, kSavePanelOK);
    EXPECT_EQ(ending.path, inFolder(row.expected));
    // The zero wait lets queued work run. Objects scheduled with deleteLater are removed only when
    // their DeferredDelete events are sent, which the next line does explicitly.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The panel disposes of its dialog once the sheet has ended.
    EXPECT_TRUE(dialog.isNull());
  }
}

TEST_F(SavePanelTest, DecliningToReplaceOrNamingAPlainFolderKeepsTheSheetOpen) {
  ASSERT_TRUE(QDir(folder.path()).mkpath("Old.app"));
  ASSERT_TRUE(QDir(folder.path()).mkpath("Photos"));
  QFileDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);

  // Passing false answers No, so the existing bundle is kept and the sheet must stay up.
  save(dialog, "Old.app", false);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(dialog->isVisible());

  // A plain folder picked in the list and confirmed is opened, as file dialogs do. The list fills
  // in the background; picking works once it shows the folder.
  auto* list = dialog->findChild<QListView*>("listView");
  ASSERT_NE(list, nullptr);
  // qWaitFor turns the event loop between polls until the lambda returns true or the wait times
  // out; the lambda selects "Photos" as soon as that row appears.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row) {
      const QModelIndex item = list->model()->index(row, 0, root);
      if (item.data().toString() != "Photos") continue;
      list->setCurrentIndex(item);
      return true;
    }
    return false;
  }));
  // Calls the dialog's accept slot by name, confirming the selection made in the list rather than
  // typed text.
  QMetaObject::invokeMethod(dialog, "accept");
  EXPECT_TRUE(dialog->isVisible());
  // Both sides are made absolute so that differing spellings of the same folder compare equal.
  EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(folder.filePath("Photos")).absolutePath());
  EXPECT_EQ(ending.calls, 0);

  // Cancelling reaches the callback once, with the cancel code and an empty path.
  dialog->reject();
  EXPECT_EQ(ending.calls, 1);
  EXPECT_EQ(ending.returnCode, kSavePanelCancel);
  EXPECT_EQ(ending.path, "");
}

TEST_F(SavePanelTest, TheOpenSheetPicksABundleOrAFileAndEntersPlainFolders) {
  ASSERT_TRUE(QDir(folder.path()).mkpath("Old.app/Contents"));
  ASSERT_TRUE(QDir(folder.path()).mkpath("Photos"));
  // An empty file is enough for the dialog to offer it as a file to pick.
  QFile launcher(folder.filePath("Old.desktop"));
  ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
  launcher.close();
  // One round picks the bundle, the other the plain file, each with a fresh open sheet.
  for (const char* typed : {"Old.app", "Old.desktop"}) {
    SCOPED_TRACE(typed);
    ending = {};
    panel.beginOpenSheet("app", [this](int returnCode, const std::string& path) {
      ++ending.calls;
      ending.returnCode = returnCode;
      ending.path = path;
    });
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->setDirectory(folder.path());
    auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nameEdit, nullptr);
    // Typing a plain folder and pressing Return only enters it; the directory is reset afterwards
    // before the real name is typed.
    QTest::keyClicks(nameEdit, "Photos");
    QTest::keyClick(nameEdit, Qt::Key_Return);
    EXPECT_EQ(ending.calls, 0) << "a plain folder is entered, not picked";
    dialog->setDirectory(folder.path());
    nameEdit->clear();
    QTest::keyClicks(nameEdit, typed);
    QTest::keyClick(nameEdit, Qt::Key_Return);
    EXPECT_EQ(ending.calls, 1);
    EXPECT_EQ(ending.returnCode, kSavePanelOK);
    EXPECT_EQ(ending.path, inFolder(typed));
    // Flushes deletes so the next round's findChild sees only the new dialog.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
}  // namespace lensbrook

// One QApplication for the whole run, offscreen unless a platform is given.
int main(int argc, char** argv) {
  // With no display the tests run on the offscreen platform; a platform set in the environment is
  // kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Must exist before any widget is made, including the fixture members gtest builds for each
  // test. It takes argc and argv by reference and removes the Qt options it recognises.
  QApplication app(argc, argv);
  // Runs after QApplication, so gtest parses only the arguments Qt left.
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
