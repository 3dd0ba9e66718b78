/*
 * Puts off building an icon until a picture or size is wanted. The QIcon handed out holds an
 * engine that knows only the path; its drawing and size calls go through icon(), which builds the
 * real QIcon once and passes the request on.
 */
#include "gui/widgets/file_icon.h"

#include <QFileInfo>
#include <QIconEngine>
#include <memory>

namespace {

class FileIconEngine : public QIconEngine {
  public:
    explicit FileIconEngine(QString path) : path_(std::move(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The ratio 1.0 makes size count in plain pixels, whatever the screen's scale.
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
        // size is in device pixels already.
        return icon().pixmap(size, 1.0, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // Asked by QWidget::setWindowIcon itself: answered without reading the file.
    bool isNull() override { return !QFileInfo::exists(path_); }
    QString key() const override { return QStringLiteral("FileIconEngine"); }
    // A clone made after loading shares the loaded icon; one made before loads its own.
    QIconEngine* clone() const override { return new FileIconEngine(*this); }

  private:
    const QIcon& icon() {
        // Built once and kept, whatever came of it.
        if (!loaded_) loaded_ = std::make_shared<QIcon>(path_);
        return *loaded_;
    }

    QString path_;
    std::shared_ptr<QIcon> loaded_;  // shared by clones
};

}  // namespace

QIcon fileIconOnDemand(const QString& path) { return QIcon(new FileIconEngine(path)); }
