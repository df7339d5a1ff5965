/*
 * Backs the progress window's outlets with Qt widgets built from the Designer form. loadMainMenu
 * builds the widget and its adaptors once, on the GUI thread, and keeps them together in Parts.
 * Every later call fills the owner's outlets with those same objects. Stop, closing the window and
 * Escape all end in QtProgressWindow::stop, which only sets a flag. The batch reads that flag
 * through stopRequested, which first processes pending events so that those clicks and keys get
 * seen. The bar adaptor keeps a floating-point range and value and maps them onto the widget's
 * fixed integer steps.
 */
#include "platform/qt/qt_progress_window.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include "platform/qt/elided_label.h"
#include "ui_MainMenu.h"

namespace lensbrook {
namespace {

// Closing the window and Escape are the Stop button: the window itself stays until the droplet
// quits, as the batch finishes the item under way first.
class ProgressWindowWidget : public QWidget {
 public:
  ProgressWindowWidget()
      : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {}

  std::function<void()> stop;

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    // Until loadMainMenu assigns stop, a close is ignored and nothing else happens.
    if (stop) stop();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && stop) stop();
    else QWidget::keyPressEvent(event);
  }
};

}  // namespace

QtProgressBar::QtProgressBar(QProgressBar* bar) : bar_(bar) {
  // The widget's range stays 0 to kSteps for good, and refresh turns the double range into a step
  // count.
  bar_->setRange(0, kSteps);
  refresh();
}

void QtProgressBar::setMaxValue(double value) {
  max_ = value;
  refresh();
}

void QtProgressBar::setMinValue(double value) {
  min_ = value;
  refresh();
}

void QtProgressBar::incrementBy(double delta) {
  value_ += delta;
  refresh();
}

void QtProgressBar::refresh() {
  // An empty range (a batch of no items) shows an empty bar, not Qt's busy animation.
  const double fraction = max_ > min_ ? std::clamp((value_ - min_) / (max_ - min_), 0.0, 1.0) : 0.0;
  // With min 0, max 3 and value 1, the fraction is 1/3 and the bar shows 333 of 1000 steps; a
  // value of 4 clamps to 1000.
  bar_->setValue(static_cast<int>(std::lround(fraction * kSteps)));
}

void QtTextLabel::setStringValue(const std::string& text) {
  label_->setFullText(QString::fromStdString(text));
}

void QtWindow::center() {
  window_->ensurePolished();
  window_->adjustSize();
  // A window not yet on a screen uses the primary one; with no screen at all it is left where it
  // is.
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window_->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window_->move(frame.topLeft());
}

void QtWindow::makeKeyAndOrderFront() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

// Qt puts the program's display name after the title, and shows it alone for an empty one.
void QtWindow::setTitle(const std::string& title) { window_->setWindowTitle(QString::fromStdString(title)); }

bool QtProgressWindow::stopRequested() {
  // Clicks and keys since the last check are handled here, so a Stop pressed while the batch holds
  // the GUI thread still sets the flag.
  QCoreApplication::processEvents();
  return stopRequested_;
}

void QtProgressWindow::stop() {
  stopRequested_ = true;
  stopButton_->setEnabled(false);
}

// The widget is declared first and so destroyed last, after the adaptors and form pointers that
// refer to its children.
struct QtInterfaceLoader::Parts {
  ProgressWindowWidget widget;
  Ui::MainMenu form;
  std::unique_ptr<QtProgressWindow> window;
  std::unique_ptr<QtProgressBar> bar;
  std::unique_ptr<QtTextLabel> descriptionText;
  std::unique_ptr<QtTextLabel> currentFile;
  std::unique_ptr<QtTextLabel> timeRemaining;
};

QtInterfaceLoader::QtInterfaceLoader() = default;
QtInterfaceLoader::~QtInterfaceLoader() = default;

bool QtInterfaceLoader::loadMainMenu(ProgressWindowOutlets& owner) {
  if (!parts_) {
    // Widgets exist only under a QApplication, on its thread.
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Returns before building anything, so a later call from the right thread can still load.
    if (!app || QThread::currentThread() != app->thread()) return false;

    auto parts = std::make_unique<Parts>();
    parts->form.setupUi(&parts->widget);
    parts->widget.setWindowTitle(QGuiApplication::applicationDisplayName());
    const QPixmap picture = QApplication::windowIcon().pixmap(48, 48);
    // Without an icon, its slot is hidden rather than left empty.
    if (picture.isNull()) parts->form.dropletIcon->hide();
    else parts->form.dropletIcon->setPixmap(picture);
    // A long name keeps its start and its extension.
    parts->form.currentFile->setElideMode(Qt::ElideMiddle);

    parts->window = std::make_unique<QtProgressWindow>(&parts->widget, parts->form.stopButton);
    QtProgressWindow* window = parts->window.get();
    parts->widget.stop = [window] { window->stop(); };
    // The lambda's raw pointer stays valid because the connection is dropped with the widget,
    // which lives in the same Parts.
    QObject::connect(parts->form.stopButton, &QPushButton::clicked, &parts->widget, [window] { window->stop(); });
    parts->bar = std::make_unique<QtProgressBar>(parts->form.progressBar);
    parts->descriptionText = std::make_unique<QtTextLabel>(parts->form.descriptionText);
    parts->currentFile = std::make_unique<QtTextLabel>(parts->form.currentFile);
    parts->timeRemaining = std::make_unique<QtTextLabel>(parts->form.timeRemaining);
    // Parts is stored only once complete, so a call either finds every piece or builds all of
    // them.
    parts_ = std::move(parts);
  }
  // Each call hands out the same objects, so every owner shares one window and one stop flag.
  owner.progressWindow = parts_->window.get();
  owner.progressBar = parts_->bar.get();
  owner.descriptionText = parts_->descriptionText.get();
  owner.currentFile = parts_->currentFile.get();
  owner.timeRemaining = parts_->timeRemaining.get();
  return true;
}

QWidget* QtInterfaceLoader::window() const { return parts_ ? &parts_->widget : nullptr; }

void processPendingEvents() { QCoreApplication::processEvents(); }

}  // namespace lensbrook
