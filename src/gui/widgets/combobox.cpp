#include "gui/widgets/combobox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

#include "gui/widgets/fonts.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"

std::int32_t combobox_id = 0;

namespace {

const QColor kRowColour{40, 40, 40};
const QColor kHoverColour{53, 53, 53};
const QColor kThumbColour{69, 69, 69};
constexpr int kIconSize = 20;
constexpr int kTextLeft = 10;
constexpr const char* kUnfoldPicture = "unfold.png";
const QString kEmptyHead = QStringLiteral("  ");

// Painted when first shown, and shared by every label of that size and colour.
std::function<QPixmap()> plainBox(int radius, int width, int height, const QColor& colour) {
    return [=] { return SharedLabelA(radius, 0, width, height, colour, colour, colour); };
}

}  // namespace

void Citem::Set() {
    const QString name = QString::number(index);
    l[0] = new MyLabel(parent);
    l[0]->setGeometry(QRect(location, size));
    l[1] = new MyLabel(l[0]);
    l[1]->setFont(vornFont(VornFace::Medium, 9));
    l[1]->setTextColor(text_color);
    l[2] = new MyLabel(l[0]);
    const int iconTop = size.height() / 2 - kIconSize / 2;
    l[2]->setGeometry(size.width() - kIconSize - iconTop, iconTop, kIconSize, kIconSize);
    l[2]->setPicture(image);
    for (MyLabel* label : l) {
        label->setObjectName(name);
        QObject::connect(label, &MyLabel::mouseEntered, &context_,
                         [this](MyLabel* s, QEnterEvent* e) { OnEnter(s, e); });
        QObject::connect(label, &MyLabel::mouseLeft, &context_,
                         [this](MyLabel* s, QEvent* e) { OnLeave(s, e); });
    }
    setText(text);
    paintBackground();
    l[0]->show();
}

void Citem::paintBackground() {
    l[0]->setDeferredPicture(
        plainBox(4, size.width(), size.height(), highlighted_ ? kHoverColour : kRowColour));
}

void Citem::OnEnter(MyLabel*, QEnterEvent*) {
    if (!l[0]) return;
    highlighted_ = true;
    paintBackground();
    l[1]->setTextColor(Qt::white);
}

void Citem::OnLeave(MyLabel* sender, QEvent*) {
    if (!l[0]) return;
    // Qt reports leaving a child for its parent without re-entering the parent; the row
    // stays highlighted while the pointer is still on its background.
    if (sender != l[0] && l[0]->underMouse()) return;
    highlighted_ = false;
    paintBackground();
    if (!is_main) l[1]->setTextColor(text_color);
}

void Citem::setText(const QString& newText) {
    text = newText;
    if (!l[1]) return;
    l[1]->setText(text);
    l[1]->fitToText();
    l[1]->move(kTextLeft, size.height() / 2 - l[1]->height() / 2);
}

void Citem::setImage(const QPixmap& newImage) {
    image = newImage;
    if (l[2]) l[2]->setPicture(image);
}

void Citem::discard() {
    if (l[0]) {
        l[0]->hide();
        l[0]->deleteLater();
    }
    l = {};
    highlighted_ = false;
}

void Ccombobox::Set() {
    const ComboGeometry g = geometry();

    item1.is_main = true;
    item1.parent = parent;
    item1.location = location;
    item1.size = size;
    item1.text_color = Qt::white;
    item1.image = loadPicture(kUnfoldPicture);
    item1.Set();
    for (MyLabel* label : item1.l) {
        QObject::connect(label, &MyLabel::mouseReleased, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnShowBase(s, e); });
    }

    base = new MyLabel(parent);
    base->setGeometry(location.x(), location.y(), g.W, g.popupHeight());
    base->setDeferredPicture(plainBox(4, g.W, g.popupHeight(), kRowColour));
    base->hide();
    QObject::connect(base, &MyLabel::focusLost, &context_,
                     [this](MyLabel* s, QFocusEvent* e) { OnHideBase(s, e); });

    box = new MyLabel(base);
    box->setGeometry(QRect(g.viewportPlace(), QSize(g.viewportWidth(), g.viewportHeight())));
    box->setBackColor(kRowColour);

    list = new MyLabel(box);
    list->setGeometry(0, 0, g.viewportWidth(), 0);

    bar = new MyLabel(base);
    bar->setObjectName(QLatin1String(MyLabel::kManualHide));
    bar->setGeometry(g.thumbLeft(), box->y(), ComboGeometry::kThumbWidth, 0);
    // Painted at the pop-up's size and stretched: the corners stay soft at any thumb length.
    bar->setDeferredPicture(plainBox(2, g.W, g.popupHeight(), kThumbColour));

    Update();

    QObject::connect(bar, &MyLabel::mousePressed, &context_,
                     [this](MyLabel* s, QMouseEvent* e) { OnBarDown(s, e); });
    QObject::connect(bar, &MyLabel::mouseMoved, &context_,
                     [this](MyLabel* s, QMouseEvent* e) { OnBarMove(s, e); });
    QObject::connect(bar, &MyLabel::mouseReleased, &context_,
                     [this](MyLabel* s, QMouseEvent* e) { OnBarUp(s, e); });
    QObject::connect(base, &MyLabel::wheelTurned, &context_,
                     [this](MyLabel* s, QWheelEvent* e) { OnBarWheel(s, e); });
}

void Ccombobox::Update() {
    if (!base) return;
    const ComboGeometry g = geometry();
    for (Citem& row : item) row.discard();
    item.clear();

    setHeadText(str.isEmpty() ? kEmptyHead : str.front());

    const int n = static_cast<int>(str.size());
    list->resize(g.viewportWidth(), n > 0 ? g.stripHeight(n) : 0);
    bar->resize(ComboGeometry::kThumbWidth, g.thumbHeight(n));
    // A rebuilt list starts at the top: a kept offset could leave a short list out of view
    // with no thumb left to bring it back.
    setThumbOffset(0);

    for (int i = 0; i < n; ++i) {
        Citem& row = item.emplace_back();
        row.parent = list;
        row.size = QSize(g.viewportWidth(), g.H);
        row.location = QPoint(0, g.rowTop(i));
        row.text = str[i];
        row.index = i;
        row.Set();
    }
}

void Ccombobox::setHeadText(const QString& text) { item1.setText(text); }

void Ccombobox::connectRows(QObject* context,
                            const std::function<void(MyLabel*, QMouseEvent*)>& handler) {
    for (Citem& row : item) {
        for (MyLabel* label : row.l)
            QObject::connect(label, &MyLabel::mouseReleased, context, handler);
    }
}

bool Ccombobox::isOpen() const { return base && base->isVisible(); }

void Ccombobox::OnShowBase(MyLabel*, QMouseEvent*) {
    base->show();
    base->raise();
    base->setFocus(Qt::MouseFocusReason);
    combobox_id = id;
}

void Ccombobox::OnHideBase(MyLabel*, QFocusEvent*) { base->hide(); }

int Ccombobox::thumbOffset() const { return bar->y() - box->y(); }

void Ccombobox::setThumbOffset(int offset) {
    offset = std::max(offset, 0);
    offset = std::min(offset, box->height() - bar->height());
    bar->move(bar->x(), box->y() + offset);
    list->move(0, -(list->height() * offset / box->height()));
    base->update();
}

void Ccombobox::OnBarDown(MyLabel*, QMouseEvent* e) {
    mouse_down = true;
    mouse_location_to_controller = e->position().toPoint();
}

void Ccombobox::OnBarMove(MyLabel* sender, QMouseEvent* e) {
    if (!mouse_down) return;
    const int inViewport = sender->mapTo(base, e->position().toPoint()).y() - box->y();
    setThumbOffset(inViewport - mouse_location_to_controller.y());
}

void Ccombobox::OnBarUp(MyLabel*, QMouseEvent*) { mouse_down = false; }

void Ccombobox::OnBarWheel(MyLabel*, QWheelEvent* e) {
    if (bar->height() == 0) return;
    const int step = ((e->angleDelta().y() * QApplication::wheelScrollLines()) / 120) * 5;
    if (step == 0) return;
    setThumbOffset(thumbOffset() - step);
}
