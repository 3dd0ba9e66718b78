#include "gui/widgets/my_label.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QImageReader>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QWheelEvent>
#include <cmath>
#include <map>
#include <utility>

#include "core/base/paths.h"
#include "gui/widgets/picture_map.h"

namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop;

}  // namespace

QPixmap loadPicture(const std::string& name) {
    const QString path = QString::fromStdString(imagesPath(name).string());
    QPixmap picture;
    if (QPixmapCache::find(path, &picture)) return picture;
    picture = QPixmap::fromImage(readPicture(path));
    if (!picture.isNull()) QPixmapCache::insert(path, picture);
    return picture;
}

QImage readPicture(const QString& path) {
    QImage mapped = mapPicture(path);
    return mapped.isNull() ? decodePicture(path) : mapped;
}

QImage decodePicture(const QString& path) {
    // A FIFO or a device in place of a picture would hold the open: regular files only.
    if (!QFileInfo(path).isFile()) return {};
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

MyLabel::MyLabel(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    // The focus is only ever given by a click or by code, never by Tab.
    setFocusPolicy(Qt::NoFocus);
}

void MyLabel::setPicture(const QPixmap& picture) {
    pictureSource_ = nullptr;
    picture_ = picture;
    update();
}

void MyLabel::setPicture(const QImage& picture) { setPicture(QPixmap::fromImage(picture)); }

void MyLabel::setDeferredPicture(std::function<QPixmap()> source) {
    picture_ = QPixmap();
    pictureSource_ = std::move(source);
    update();
}

void MyLabel::setPictureFile(const std::string& name) {
    setDeferredPicture([name] { return loadPicture(name); });
}

const QPixmap& MyLabel::picture() const {
    if (pictureSource_) {
        picture_ = pictureSource_();
        pictureSource_ = nullptr;
    }
    return picture_;
}

void MyLabel::setBackColor(const QColor& color) {
    if (backColor_ == color) return;
    backColor_ = color;
    update();
}

void MyLabel::setTextColor(const QColor& color) {
    if (textColor_ == color) return;
    textColor_ = color;
    update();
}

QSize MyLabel::textSize() const {
    if (text().isEmpty()) return {0, 0};
    // The same text in the same font is measured many times over (every colour slot's
    // menu, captions given their texts again): each pair is laid out once.
    static std::map<std::pair<QFont, QString>, QSize> measured;
    constexpr std::size_t kMaxMeasured = 1024;
    std::pair<QFont, QString> key{font(), text()};
    const auto known = measured.find(key);
    if (known != measured.end()) return known->second;
    const QFontMetricsF metrics(key.first);
    const QRectF box = metrics.boundingRect(QRectF(), kTextFlags, key.second);
    const QSize size{static_cast<int>(std::ceil(box.width())),
                     static_cast<int>(std::ceil(box.height()))};
    if (measured.size() >= kMaxMeasured) measured.clear();
    measured.emplace(std::move(key), size);
    return size;
}

void MyLabel::fitToText() { resize(textSize()); }

int MyLabel::number() const {
    bool ok = false;
    const int n = objectName().toInt(&ok);
    return ok ? n : -1;
}

void MyLabel::setNumber(int number) { setObjectName(QString::number(number)); }

void MyLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (backColor_.alpha() != 0) painter.fillRect(rect(), backColor_);
    const QPixmap& shown = picture();
    if (!shown.isNull()) {
        if (shown.size() != size()) painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), shown);
    }
    if (!text().isEmpty()) {
        painter.setPen(textColor_);
        painter.setFont(font());
        painter.drawText(QRectF(0, 0, width(), height()), kTextFlags, text());
    }
}

void MyLabel::mousePressEvent(QMouseEvent* e) {
    e->accept();
    emit mousePressed(this, e);
}

void MyLabel::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (rect().contains(e->position().toPoint()) && objectName() != QLatin1String(kManualHide))
        setFocus(Qt::MouseFocusReason);
    emit mouseReleased(this, e);
}

void MyLabel::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    emit mouseMoved(this, e);
}

void MyLabel::enterEvent(QEnterEvent* e) { emit mouseEntered(this, e); }

void MyLabel::leaveEvent(QEvent* e) { emit mouseLeft(this, e); }

void MyLabel::wheelEvent(QWheelEvent* e) {
    // Handed up explicitly: Qt does not propagate wheel events that were sent, not input.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&MyLabel::wheelTurned);
    for (QWidget* w = this; w; w = w->parentWidget()) {
        auto* label = qobject_cast<MyLabel*>(w);
        if (label && label->isSignalConnected(signal)) {
            e->accept();
            emit label->wheelTurned(label, e);
            return;
        }
        if (w->isWindow()) break;
    }
    e->ignore();
}

void MyLabel::focusOutEvent(QFocusEvent* e) {
    QLabel::focusOutEvent(e);
    emit focusLost(this, e);
}
