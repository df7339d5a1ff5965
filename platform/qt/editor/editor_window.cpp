/*
 * Builds the editor window from its generated form and links it to a lensBrookController.
 * connectTo() wraps each form widget in an adaptor owned by the window, gives the adaptor pointers
 * to the controller's outlets, and connects menu actions, buttons and user selections to
 * controller methods. Drops and closing reach the controller only once connectTo() has set it, and
 * the adaptors post their notifications through the window's own notification center.
 */
#include "platform/qt/editor/editor_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "ui_EditorWindow.h"

namespace lensbrook {

EditorWindow::EditorWindow(QWidget* parent) : QMainWindow(parent), ui_(new Ui::EditorWindow) {
  // setupUi creates the widgets and layouts as children of this window, which owns them; ui_ holds
  // only pointers to them.
  ui_->setupUi(this);
  // Open at the size the form needs, so centring places the whole window.
  adjustSize();
  // Without this, Qt delivers no drag events to dragEnterEvent() and dropEvent().
  setAcceptDrops(true);
}

namespace {

// The one local item dropped, or an empty string when the drop is anything else.
QString droppedItem(const QMimeData* data) {
  // Exactly one URL is accepted: a drag of two files or of none gives an empty string, and so does
  // a URL that is not a local file, such as a web link.
  if (!data || !data->hasUrls() || data->urls().size() != 1) return QString();
  const QUrl url = data->urls().first();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

// The action keeps the source as its text, loses its status tip and is disabled, so it can no
// longer trigger checkForUpdates().
void EditorWindow::setUpdatesComeFrom(const QString& source) {
  ui_->actionCheckForUpdates->setText(source);
  ui_->actionCheckForUpdates->setStatusTip(QString());
  ui_->actionCheckForUpdates->setEnabled(false);
}

void EditorWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A drag left unaccepted is refused, and Qt then delivers no drop for it.
  if (!droppedItem(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void EditorWindow::dropEvent(QDropEvent* event) {
  const QString item = droppedItem(event->mimeData());
  // Before connectTo() there is no controller, so the drop is ignored and left unaccepted.
  if (item.isEmpty() || !controller_) return;
  event->acceptProposedAction();
  // QFile::encodeName gives the path in the file system's 8-bit encoding, the form the controller
  // takes as a std::string.
  controller_->openDropletAtPath(QFile::encodeName(item).toStdString());
}

// Defined here, where Ui::EditorWindow is a complete type, so that the unique_ptr can delete it.
EditorWindow::~EditorWindow() = default;

template <class Adaptor, class... Arguments>
Adaptor* EditorWindow::adapt(Arguments&&... arguments) {
  // The window keeps ownership in controls_, so each adaptor lives as long as the window; the
  // controller is given only the raw pointer.
  auto adaptor = std::make_unique<Adaptor>(std::forward<Arguments>(arguments)...);
  Adaptor* raw = adaptor.get();
  controls_.push_back(std::move(adaptor));
  return raw;
}

void EditorWindow::connectTo(lensBrookController& c) {
  controller_ = &c;
  Ui::EditorWindow& f = *ui_;
  // controls_ is declared after notifications_, so the adaptors, whose signal handlers hold a
  // reference to this center, are destroyed before it.
  const QtNotificationCenter& center = notifications_;

  c.fileTypes = adapt<QtComboBox>(f.fileTypes, center);
  c.rotateImage = adapt<QtTextField>(f.rotateImage, center);
  c.resampleImageMax = adapt<QtTextField>(f.resampleImageMax, center);
  c.artist = adapt<QtTextField>(f.artist, center);
  c.copyright = adapt<QtTextField>(f.copyright, center);
  c.description = adapt<QtTextField>(f.description, center);
  c.resampleImageHeight = adapt<QtTextField>(f.resampleImageHeight, center);
  c.resampleImageWidth = adapt<QtTextField>(f.resampleImageWidth, center);
  c.padImageHeight = adapt<QtTextField>(f.padImageHeight, center);
  c.padImageWidth = adapt<QtTextField>(f.padImageWidth, center);
  c.cropImageHeight = adapt<QtTextField>(f.cropImageHeight, center);
  c.cropImageWidth = adapt<QtTextField>(f.cropImageWidth, center);
  c.imageFormat = adapt<QtPopUpButton>(f.imageFormat, center);
  // The radio matrix takes the button group and its grid layout, so that cells can be found by row
  // and column.
  c.imageQuality = adapt<QtRadioMatrix>(f.imageQuality, f.imageQualityGrid);
  c.modifyFileTypes = adapt<QtCheckBox>(f.modifyFileTypes);
  c.modifyRotateImage = adapt<QtCheckBox>(f.modifyRotateImage);
  c.modifyResampleImageMax = adapt<QtCheckBox>(f.modifyResampleImageMax);
  c.modifyArtist = adapt<QtCheckBox>(f.modifyArtist);
  c.modifyCopyright = adapt<QtCheckBox>(f.modifyCopyright);
  c.modifyDescription = adapt<QtCheckBox>(f.modifyDescription);
  c.modifyResampleImage = adapt<QtCheckBox>(f.modifyResampleImage);
  c.modifyPadImage = adapt<QtCheckBox>(f.modifyPadImage);
  c.modifyCropImage = adapt<QtCheckBox>(f.modifyCropImage);
  c.modifyImageFormat = adapt<QtCheckBox>(f.modifyImageFormat);
  c.modifyImageQuality = adapt<QtCheckBox>(f.modifyImageQuality);
  c.flipVertically = adapt<QtCheckBox>(f.flipVertically);
  c.flipHorizontally = adapt<QtCheckBox>(f.flipHorizontally);
  c.addIcon = adapt<QtCheckBox>(f.addIcon);
  c.createBackupImage = adapt<QtCheckBox>(f.createBackupImage);

  // Only the user's own choices are actions; a selection made by code is not.
  connect(f.imageFormat, &QComboBox::activated, this, [&c] { c.imageFormatDidChange(); });
  // The metadata rule reads the format box, so toggling it applies the rule as well.
  connect(f.modifyImageFormat, &QCheckBox::clicked, this, [&c] { c.imageFormatDidChange(); });
  connect(f.imageQuality, &QButtonGroup::buttonClicked, this, [&c] { c.imageQualityDidChange(); });
  connect(f.actionOpenDroplet, &QAction::triggered, this, [&c] { c.openDroplet(); });
  connect(f.actionSaveDroplet, &QAction::triggered, this, [&c] { c.saveDroplet(); });
  connect(f.saveButton, &QPushButton::clicked, this, [&c] { c.saveDroplet(); });
  connect(f.actionReset, &QAction::triggered, this, [&c] { c.resetToDefaults(); });
  connect(f.resetButton, &QPushButton::clicked, this, [&c] { c.resetToDefaults(); });
  // Quit closes the window, so it goes through closeEvent() and windowWillClose() like any other
  // close.
  connect(f.actionQuit, &QAction::triggered, this, &QWidget::close);
  connect(f.actionShowHelp, &QAction::triggered, this, [&c] { c.showHelp(); });
  connect(f.actionCheckForUpdates, &QAction::triggered, this, [&c] { c.checkForUpdates(); });
  connect(f.actionOpenWebSite, &QAction::triggered, this, [&c] { c.openWebSite(); });
  connect(f.actionOpenKnownIssues, &QAction::triggered, this, [&c] { c.openKnownIssues(); });
  connect(f.actionShowAboutPanel, &QAction::triggered, this, [&c] { c.showAboutPanel(); });
}

void EditorWindow::closeEvent(QCloseEvent* event) {
  // The close is always accepted: the controller is told of it, not asked whether it may happen.
  event->accept();
  if (controller_) controller_->windowWillClose();
}

}  // namespace lensbrook
