// For the desktop tests: a plain window from which a mouse drag carries the files named on the
// command line, as a file manager's drag does (text/uri-list). The window is one flat colour, so
// that a test finds it on a screenshot; it quits once a drag has ended.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("drag source"));
    setStyleSheet(QStringLiteral("background: #ff00ff"));
    setAttribute(Qt::WA_StyledBackground);
    resize(160, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { pressedAt_ = event->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
      return;
    auto* data = new QMimeData;
    data->setUrls(urls_);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    QApplication::quit();
  }

 private:
  QList<QUrl> urls_;
  QPoint pressedAt_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (const QString& path : QApplication::arguments().mid(1)) urls.append(QUrl::fromLocalFile(path));
  DragSource source(urls);
  source.move(0, 0);
  source.show();
  return QApplication::exec();
}
