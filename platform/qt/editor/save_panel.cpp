#include "platform/qt/editor/save_panel.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include <utility>

namespace lensbrook {
namespace {

// Qt's own dialog, so that the required extension and bundles behave the same on every desktop.
class BundleDialog : public QFileDialog {
 public:
  BundleDialog(QWidget* parent, const QString& requiredType)
      : QFileDialog(parent), suffix_("." + requiredType) {
    setOption(QFileDialog::DontUseNativeDialog);
    setWindowModality(Qt::WindowModal);
  }

  QString chosenPath() const { return chosenPath_; }

 protected:
  void choose(const QFileInfo& item) {
    chosenPath_ = item.absoluteFilePath();
    QDialog::accept();
  }

  const QString suffix_;

 private:
  QString chosenPath_;
};

class DropletSaveDialog : public BundleDialog {
 public:
  // The name is the user's typing: shown as plain text, never as markup.
  bool askToReplace(const QString& name) {
    QMessageBox question(QMessageBox::Warning, windowTitle(),
                         QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(name),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setTextFormat(Qt::PlainText);
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
  }

  DropletSaveDialog(QWidget* parent, const QString& requiredType) : BundleDialog(parent, requiredType) {
    setOption(QFileDialog::DontConfirmOverwrite);  // asked below, for bundles too
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(requiredType);
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    QString path = files.first();
    // A plain folder named in the dialog is opened, as usual; a bundle of the required type is the
    // thing to save onto.
    if (QFileInfo(path).isDir() && !path.endsWith(suffix_)) return QFileDialog::accept();
    if (!path.endsWith(suffix_)) path += suffix_;
    const QFileInfo target(path);
    if (target.fileName() == suffix_) return;
    if (target.exists() && !askToReplace(target.fileName())) return;
    choose(target);
  }
};

// Picks a bundle of the required type, which the plain dialog would only enter as a folder, or a file.
class DropletOpenDialog : public BundleDialog {
 public:
  DropletOpenDialog(QWidget* parent, const QString& requiredType) : BundleDialog(parent, requiredType) {
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    setNameFilter(QFileDialog::tr("Droplets (*%1 *.desktop)").arg(suffix_));
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    const QFileInfo item(files.first());
    if (item.isDir() && !item.fileName().endsWith(suffix_)) return QFileDialog::accept();
    if (item.exists()) choose(item);
  }
};

// Shows `dialog`, which starts in `lastDirectory`, as a sheet; when it ends, remembers its folder for the next one and calls `didEnd`.
void beginSheet(BundleDialog* dialog, QString& lastDirectory, SavePanel::DidEnd didEnd) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [&lastDirectory, dialog, didEnd = std::move(didEnd)](int result) {
                     if (result != QDialog::Accepted) return didEnd(kSavePanelCancel, std::string());
                     lastDirectory = QFileInfo(dialog->chosenPath()).absolutePath();
                     didEnd(kSavePanelOK, QFile::encodeName(dialog->chosenPath()).toStdString());
                   });
  dialog->open();
}

QString startingDirectory() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

}  // namespace

QtSavePanel::QtSavePanel(QWidget* window) : window_(window) {}

void QtSavePanel::beginSaveSheet(const std::string& initialName, const std::string& requiredType,
                                 DidEnd didEnd) {
  if (lastDirectory_.isEmpty()) lastDirectory_ = startingDirectory();
  auto* dialog = new DropletSaveDialog(window_, QString::fromStdString(requiredType));
  dialog->setDirectory(lastDirectory_);
  dialog->selectFile(QString::fromStdString(initialName));
  beginSheet(dialog, lastDirectory_, std::move(didEnd));
}

void QtSavePanel::beginOpenSheet(const std::string& requiredType, DidEnd didEnd) {
  if (lastDirectory_.isEmpty()) lastDirectory_ = startingDirectory();
  auto* dialog = new DropletOpenDialog(window_, QString::fromStdString(requiredType));
  dialog->setDirectory(lastDirectory_);
  beginSheet(dialog, lastDirectory_, std::move(didEnd));
}

}  // namespace lensbrook
