/*
 * Finds and reads PNG pictures, and runs a label that paints its own colour, picture and text and
 * reports input as signals. A picture name becomes a path, then a mapped or decoded image, then a
 * pixmap. The label holds its picture in one of three forms: a pixmap, a function that makes one,
 * or a file name painted straight from the mapping. Each setter clears the other two, and painting
 * turns them into a held pixmap when needed. Keys on a control are replayed as the signals a
 * pointer would cause, while a shared count marks them as such.
 */
#include "gui/widgets/my_label.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QWheelEvent>
#include <QtMath>
#include <cmath>
#include <map>
#include <utility>

#include "core/base/paths.h"
#include "gui/widgets/access.h"
#include "gui/widgets/picture_map.h"

namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop;
const QColor kFocusMark{255, 184, 0};
const QColor kFocusInner{24, 24, 24};
constexpr int kFocusPen = 2;
constexpr int kFocusRadius = 4;
constexpr int kBigStep = 10;

// A count rather than a flag: a handler run by click() may call click() or drag() itself, and the
// end of the inner call (2 to 1) must not end the outer one.
int activations = 0;

// Ties the count to a scope, so it falls again on every way out. A copy would lower it without
// having raised it, hence no copying.
struct Activation {
    Activation() { ++activations; }
    ~Activation() { --activations; }
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;
};

// The first text shown by the label or, depth first, by its visible children.
QString shownText(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty())
        return label->text().trimmed();
    for (const QObject* o : w->children()) {
        const auto* child = qobject_cast<const QWidget*>(o);
        // isHidden() rather than !isVisible(): a child whose parent is not on screen is not
        // visible either, yet its text still counts.
        if (!child || child->isWindow() || child->isHidden()) continue;
        const QString text = shownText(child);
        if (!text.isEmpty()) return text;
    }
    return {};
}

bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

// Focus that only leaves with its window or for a pop-up comes back as it was.
bool isPassingReason(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

QString picturePath(const std::string& name) {
    const QString path = QString::fromStdString(imagesPath(name).string());
    // The application's ratio is the highest among its screens, so with screens at 1 and 1.5 both
    // get the twice-size file.
    if (!qGuiApp || qGuiApp->devicePixelRatio() <= 1) return path;
    // Smaller screens take it scaled down: the 1x picture scaled up would be soft or blocky.
    const QString twice = twiceSizePath(path);
    return QFileInfo(twice).isFile() ? twice : path;
}

QPixmap loadPicture(const std::string& name) {
    const QString path = picturePath(name);
    QPixmap picture;
    if (QPixmapCache::find(path, &picture)) return picture;
    picture = pictureToPixmap(readPicture(path));
    // The path is the key, so the plain and the twice-size file have separate entries. A failed
    // read is not stored: the next call tries the file again.
    if (!picture.isNull()) QPixmapCache::insert(path, picture);
    return picture;
}

QPixmap pictureToPixmap(QImage&& picture) {
    // Qt would look through the pixels for one that is not opaque, which reads a mapped
    // picture (and a wholly opaque one to its end) before it ever shows.
    return QPixmap::fromImage(std::move(picture), Qt::NoOpaqueDetection);
}

QImage readPicture(const QString& path) {
    QImage picture = mapPicture(path);
    if (picture.isNull()) picture = decodePicture(path);
    // Set after either way of reading, so both give the same logical size: 200 x 100 pixels at
    // ratio 2 count as 100 x 50.
    if (!picture.isNull()) picture.setDevicePixelRatio(pictureScale(path));
    return picture;
}

QImage decodePicture(const QString& path) {
    // A FIFO or a device in place of a picture would hold the open: regular files only.
    if (!QFileInfo(path).isFile()) return {};
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

MyLabel::MyLabel(QWidget* parent) : QLabel(parent) {
    a11y::install();
    setAutoFillBackground(false);
    // Only controls are reached by Tab (setControl); a click gives the focus by code.
    setFocusPolicy(Qt::NoFocus);
}

void MyLabel::setPicture(const QPixmap& picture) {
    // Both other forms must go: a file name left here would be painted instead, and a source left
    // here would overwrite the new pixmap at the next picture().
    pictureSource_ = nullptr;
    paintedFile_.clear();
    picture_ = picture;
    fitted_ = {};
    update();
}

void MyLabel::setPicture(const QImage& picture) { setPicture(QPixmap::fromImage(picture)); }

void MyLabel::setDeferredPicture(std::function<QPixmap()> source) {
    picture_ = QPixmap();
    paintedFile_.clear();
    fitted_ = {};
    // Runs later, from picture(), or not at all if another picture is set first: whatever it
    // captures by reference must live that long.
    pictureSource_ = std::move(source);
    update();
}

void MyLabel::setPictureFile(const std::string& name) {
    // The name is captured by value because the caller's string may be gone by the time of the
    // load.
    setDeferredPicture([name] { return loadPicture(name); });
}

void MyLabel::setPaintedPictureFile(const std::string& name) {
    picture_ = QPixmap();
    pictureSource_ = nullptr;
    fitted_ = {};
    paintedFile_ = name;
    update();
}

bool MyLabel::hasPicture() const {
    // A name or a source counts before it is read. With a missing file this is true until the
    // first paint and false after it.
    return !paintedFile_.empty() || pictureSource_ || !picture_.isNull();
}

const QPixmap& MyLabel::picture() const {
    if (pictureSource_) {
        picture_ = pictureSource_();
        // Dropped even when it gave a null pixmap, so a failed source is not run again on every
        // paint.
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
    // At this many pairs the whole table is emptied, which bounds it without tracking age. Sizes
    // are returned by value, so no caller is left with a dangling one.
    constexpr std::size_t kMaxMeasured = 1024;
    std::pair<QFont, QString> key{font(), text()};
    const auto known = measured.find(key);
    if (known != measured.end()) return known->second;
    const QFontMetricsF metrics(key.first);
    const QRectF box = metrics.boundingRect(QRectF(), kTextFlags, key.second);
    // Rounded up so that a label resized to this does not cut the last partial pixel: 40.2 x 11.5
    // gives 41 x 12.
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
    // "12" gives 12, while an empty name or "row3" gives -1. The name "-1" gives the same and
    // cannot be told apart.
    return ok ? n : -1;
}

// The number and kManualHide share objectName, so a label can carry only one of them.
void MyLabel::setNumber(int number) { setObjectName(QString::number(number)); }

// Leaves the checked, value and available sources alone, so they may be set before or after this
// call.
void MyLabel::setControl(QAccessible::Role role, std::function<QString()> name) {
    access_.role = role;
    access_.control = true;
    access_.name = std::move(name);
    // Tab only: a click gives the focus on release, as it always has.
    setFocusPolicy(Qt::TabFocus);
}

void MyLabel::setStatus(std::function<QString()> name) {
    access_.role = QAccessible::StatusBar;
    access_.control = false;
    access_.name = std::move(name);
}

void MyLabel::setCheckedSource(std::function<bool()> checked) {
    access_.checked = std::move(checked);
}

void MyLabel::setValueSource(std::function<AccessValue()> value) {
    access_.value = std::move(value);
}

void MyLabel::setAvailableSource(std::function<bool()> available) {
    access_.available = std::move(available);
}

bool MyLabel::available() const { return !access_.available || access_.available(); }

QString MyLabel::accessName() const {
    // A name function wins even when it returns an empty string; the other names are not tried
    // then.
    if (access_.name) return access_.name();
    if (!accessibleName().isEmpty()) return accessibleName();
    return shownText(this);
}

bool MyLabel::checked() const { return access_.checked && access_.checked(); }

MyLabel::AccessValue MyLabel::accessValue() const {
    // Without a source all three numbers are 0; hasValue() tells that from a real 0.
    return access_.value ? access_.value() : AccessValue{};
}

void MyLabel::announceChange() {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    if (access_.checked) {
        QAccessible::State state;
        // This marks which state changed, not what it is now, so it is true for an unchecked box
        // too.
        state.checked = true;
        QAccessibleStateChangeEvent changed(this, state);
        QAccessible::updateAccessibility(&changed);
    }
    if (access_.value) {
        QAccessibleValueChangeEvent changed(this, access_.value().value);
        QAccessible::updateAccessibility(&changed);
    }
}

void MyLabel::click(Qt::MouseButton button) {
    const QPoint centre = rect().center();
    MyLabel* target = this;
    // childAt() may give a plain widget inside a label, so the walk climbs to the nearest MyLabel
    // and falls back to this one.
    for (QWidget* w = childAt(centre); w && w != this; w = w->parentWidget()) {
        if (auto* label = qobject_cast<MyLabel*>(w)) {
            target = label;
            break;
        }
    }
    // In a 100 x 20 label the centre is (49, 9); for a child label at (40, 0) that becomes (9, 9).
    const QPointF local = target->mapFrom(this, QPointF(centre));
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton,
                        Qt::NoModifier);
    const Activation activation;
    // A handler may rebuild the rows it belongs to: the release goes only to a live label.
    const QPointer<MyLabel> alive(target);
    // Emitted directly, not sent through mousePressEvent() and mouseReleaseEvent(): those would
    // clear the keyboard's mark and take the focus as a mouse click does.
    emit target->mousePressed(target, &press);
    if (alive) emit target->mouseReleased(target, &release);
}

void MyLabel::drag(QPoint from, QPoint to) {
    const auto event = [this](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        return QMouseEvent(type, QPointF(at), mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                           Qt::NoModifier);
    };
    // All three events are built before the first is emitted, so their global positions hold even
    // if a handler moves the label. Unlike click(), no child is looked up.
    QMouseEvent press = event(QEvent::MouseButtonPress, from, Qt::LeftButton);
    QMouseEvent move = event(QEvent::MouseMove, to, Qt::LeftButton);
    QMouseEvent release = event(QEvent::MouseButtonRelease, to, Qt::NoButton);
    const Activation activation;
    const QPointer<MyLabel> alive(this);
    emit mousePressed(this, &press);
    if (alive) emit mouseMoved(this, &move);
    if (alive) emit mouseReleased(this, &release);
}

bool MyLabel::keyboardActivation() { return activations > 0; }

void MyLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (backColor_.alpha() != 0) painter.fillRect(rect(), backColor_);
    // When the mapped way fails it has already loaded picture_ and cleared the name, so the same
    // paint goes on with the held pixmap.
    if (paintedFile_.empty() || !paintMappedPicture(painter)) {
        const QPixmap& shown = picture();
        if (!shown.isNull()) paintPicture(painter, shown);
    }
    if (!text().isEmpty()) {
        painter.setPen(textColor_);
        painter.setFont(font());
        // Must use the flags textSize() measures with, or fitToText() would give a size that does
        // not match the drawn text.
        painter.drawText(QRectF(0, 0, width(), height()), kTextFlags, text());
    }
    if (keyboardFocus()) paintFocusMark(painter);
}

void MyLabel::paintPicture(QPainter& painter, const QPixmap& shown) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Only when both ratios are 1: a twice-size picture on a plain screen goes on to the scaled
    // copy below.
    if (ratio == 1 && shown.devicePixelRatio() == 1) {
        if (shown.size() != size()) painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), shown);
        return;
    }
    // In the screen's own pixels, each pixel of the picture lands on one of them: a
    // picture of another ratio (the twice-size ones at 125 % and 150 %) is scaled to that
    // once, smoothly, instead of resampled on every paint.
    const QSize target(qCeil(width() * ratio), qCeil(height() * ratio));
    // At ratio 1.25 a 101 x 33 label needs 127 x 42 pixels (126.25 and 41.25 rounded up). The
    // rectangle drawn to is 127 / 1.25 = 101.6 wide, which keeps pixels one to one.
    if (shown.size() == target) {
        painter.drawPixmap(QRectF(QPointF(), QSizeF(target) / ratio), shown, QRectF(shown.rect()));
        return;
    }
    // The cache key changes with the picture and the target with the label's size or the screen's
    // ratio, so either one makes a new copy.
    if (fitted_.source != shown.cacheKey() || fitted_.size != target) {
        fitted_.pixmap = QPixmap::fromImage(
            shown.toImage().scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        fitted_.pixmap.setDevicePixelRatio(ratio);
        fitted_.source = shown.cacheKey();
        fitted_.size = target;
    }
    painter.drawPixmap(QPointF(), fitted_.pixmap);
}

bool MyLabel::paintMappedPicture(QPainter& painter) {
    const QString path = picturePath(paintedFile_);
    const QImage mapped = mapPicture(path);
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QSize target(qCeil(width() * ratio), qCeil(height() * ratio));
    // One miss is final: the name is cleared, and the label keeps the held pixmap, even if it
    // later gets the fitting size, until setPaintedPictureFile() is called again.
    if (mapped.isNull() || mapped.size() != target) {
        picture_ = loadPicture(paintedFile_);
        paintedFile_.clear();
        return false;
    }
    // Only the rows within the paint's clip are read; the mapping goes with `mapped`.
    painter.drawImage(QRectF(QPointF(), QSizeF(target) / ratio), mapped, QRectF(mapped.rect()));
    return true;
}

void paintFocusRing(QPainter& painter, const QRectF& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Accent outside, near-black inside: one of the two stands out from any ground, the
    // accent buttons' own colour too.
    qreal inset = kFocusPen / 2.0;
    // A pen is centred on its path, so an inset of 1 covers 0 to 2 from the edge and an inset of 3
    // covers 2 to 4: the rings touch without overlapping.
    for (const QColor& colour : {kFocusMark, kFocusInner}) {
        painter.setPen(QPen(colour, kFocusPen));
        painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), kFocusRadius,
                                kFocusRadius);
        inset += kFocusPen;
    }
    painter.restore();
}

void MyLabel::paintFocusMark(QPainter& painter) { paintFocusRing(painter, QRectF(rect())); }

void MyLabel::mousePressEvent(QMouseEvent* e) {
    e->accept();
    // The pointer is in use: the keyboard's mark goes until the next key moves the focus.
    if (keyboardFocus_) {
        keyboardFocus_ = false;
        update();
    }
    emit mousePressed(this, e);
}

void MyLabel::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // A press dragged out of the label gives no focus. The widget that loses it gets its
    // focusOutEvent() inside setFocus(), thus before mouseReleased.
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
            // The sender is the label that has the signal connected, but the event's position
            // stays in the coordinates of the label the wheel was turned over.
            emit label->wheelTurned(label, e);
            return;
        }
        // Tested after the window itself had its turn, so a pop-up can take the wheel but never
        // passes it to its owner.
        if (w->isWindow()) break;
    }
    e->ignore();
}

void MyLabel::takeKeyboardFocus() {
    // Read before setFocus(), which changes the answer. A label without the focus gets its flag
    // from focusInEvent() instead.
    const bool had = hasFocus();
    setFocus(Qt::TabFocusReason);
    if (had && !keyboardFocus_) {
        keyboardFocus_ = true;
        update();
    }
}

void MyLabel::focusInEvent(QFocusEvent* e) {
    // A passing reason changes nothing, so a mark shown before a switch to another window is back
    // on return.
    if (isKeyboardReason(e->reason()))
        keyboardFocus_ = true;
    else if (!isPassingReason(e->reason()))
        keyboardFocus_ = false;
    if (keyboardFocus_) update();
    QLabel::focusInEvent(e);
}

void MyLabel::focusOutEvent(QFocusEvent* e) {
    // Asked before the flag is cleared, since afterwards nothing tells that a mark needs erasing.
    // The repaint comes later, when hasFocus() is already false.
    if (keyboardFocus_) update();
    if (!isPassingReason(e->reason())) keyboardFocus_ = false;
    QLabel::focusOutEvent(e);
    // Last, because a handler may delete the label.
    emit focusLost(this, e);
}

void MyLabel::keyPressEvent(QKeyEvent* e) {
    if (windowType() == Qt::Popup && e->matches(QKeySequence::Cancel)) {
        e->accept();
        hide();
        return;
    }
    // A control the pointer cannot reach (under the overlay, on a covered page) takes no keys.
    if (isControl() && available() && a11y::shown(this)) {
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        const int size = shift ? kBigStep : 1;
        QPoint step;
        switch (e->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space: {
                e->accept();
                // The handler may delete this very label, and the calls after click() use it. The
                // right-click cases return at once and need no such guard.
                const QPointer<MyLabel> alive(this);
                click();
                if (!alive) return;
                announceChange();
                a11y::keepFocusInView(this);
                return;
            }
            case Qt::Key_Menu:
                e->accept();
                click(Qt::RightButton);
                return;
            case Qt::Key_F10:
                if (shift) {
                    e->accept();
                    click(Qt::RightButton);
                    return;
                }
                // F10 without Shift leaves step null and so reaches QLabel like any other key.
                break;
            case Qt::Key_Left:
                step = {-size, 0};
                break;
            case Qt::Key_Right:
                step = {size, 0};
                break;
            case Qt::Key_Up:
                step = {0, -size};
                break;
            case Qt::Key_Down:
                step = {0, size};
                break;
            default:
                break;
        }
        static const QMetaMethod stepped = QMetaMethod::fromSignal(&MyLabel::keyStepped);
        if (!step.isNull() && isSignalConnected(stepped)) {
            e->accept();
            emit keyStepped(this, step);
            return;
        }
    }
    QLabel::keyPressEvent(e);
}

bool MyLabel::focusNextPrevChild(bool next) { return a11y::moveFocus(window(), next); }
