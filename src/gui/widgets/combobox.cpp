/*
 * Builds a drop-down from labels: a head with the chosen text, and a pop-up in which labels exist
 * only for the rows in view. Set() makes the fixed parts once, and Update() refills them from str
 * and forgets row handlers and the row image, so callers add those after each Update(). Scrolling
 * ends in placeStrip(), which moves the strip and has showRowsInView() add and drop rows. The
 * Watcher drives opening, closing, keys and focus marks. Choosing by key sends real mouse events
 * to the labels, so it runs the same handlers as a click.
 */
#include "gui/widgets/combobox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <unordered_map>

#include "gui/widgets/combobox_accessible.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"

// The id of the drop-down opened last, written by OnShowBase(); closing leaves it as it is. Its
// starting 0 can also be a real id, so it does not tell whether one was opened.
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
    // The arguments are captured by copy because the returned function may run long after the
    // caller's variables are gone.
    return [=] { return SharedLabelA(radius, 0, width, height, colour, colour, colour); };
}

// The keyboard focus mark: an accent outline over a head or the current row. It never takes
// the pointer, so everything beneath it behaves as without it.
class FocusMark : public QWidget {
  public:
    explicit FocusMark(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // An explicitly hidden child does not appear along with its parent, so the mark stays away
        // until placeMarks() shows it.
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintFocusRing(painter, QRectF(rect()));
    }
};

// A click as the mouse makes it, on the very label: the same focus change and handlers.
void click(MyLabel* label) {
    const QPointF at = QRectF(label->rect()).center();
    const QPointF global = label->mapToGlobal(at);
    // A handler of the press may delete the label. The guarded pointer turns null then, and the
    // release is not sent to a dead object.
    QPointer<MyLabel> alive(label);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    if (!alive) return;
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(label, &release);
}

bool isActivateKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

// Has to name the keys that handleListKey() acts on: one missing here could be taken by a window
// shortcut before it arrives as a key press. Tab is absent because the Watcher treats it
// separately.
bool isListKey(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Delete:
        case Qt::Key_Escape:
            return true;
        default:
            return isActivateKey(key);
    }
}

// The keys a part of the drop-down takes itself, as key presses, before any shortcut of the
// window sees them (an Escape that closes the list must not also leave the page).
bool claimKey(QEvent* e, bool (*wanted)(int)) {
    auto* key = static_cast<QKeyEvent*>(e);
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press. The keypad flag
    // is ignored, so Enter on the keypad counts; with Shift, Ctrl or Alt held the key is left
    // alone.
    if ((key->modifiers() & ~Qt::KeypadModifier) != 0 || !wanted(key->key())) return false;
    e->accept();
    return true;
}

// Whether the Tab key is what moves the focus now. Qt gives the same reason when it moves
// the focus on from a widget that was hidden (a page left), which must not show a mark.
class TabKeyWatch : public QObject {
  public:
    static bool moving() { return watch() && watch()->moving_; }
    static void install() {
        if (watch() || !qApp) return;
        watch() = new TabKeyWatch;
        watch()->setParent(qApp);
        qApp->installEventFilter(watch());
    }

    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(e)->key();
                // A press of another key clears the flag as well. It stays set from the Tab press
                // until a key is released or a mouse button moves, which spans the focus change
                // that Tab causes.
                moving_ = key == Qt::Key_Tab || key == Qt::Key_Backtab;
                break;
            }
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
                moving_ = false;
                break;
            default:
                break;
        }
        // Only watches: no event is held back.
        return false;
    }

  private:
    // Goes with the application; a later one gets its own.
    static QPointer<TabKeyWatch>& watch() {
        static QPointer<TabKeyWatch> w;
        return w;
    }
    bool moving_ = false;
};

// Maps the head and the pop-up of each drop-down to their owner, for code that has just the widget
// at hand. Set() fills it; entries leave when the widget or the drop-down goes.
std::unordered_map<const QObject*, std::pair<Ccombobox*, ComboPart>>& registry() {
    static std::unordered_map<const QObject*, std::pair<Ccombobox*, ComboPart>> r;
    return r;
}

}  // namespace

Ccombobox* comboboxOf(const QObject* widget, ComboPart* part) {
    const auto found = registry().find(widget);
    if (found == registry().end()) return nullptr;
    // part is written only when the widget is found; on null the caller's value is untouched.
    if (part) *part = found->second.second;
    return found->second.first;
}

// Sees the head's and the pop-up's events: showing builds the rows in view, hiding drops
// them; keys and focus drive the keyboard paths.
class Ccombobox::Watcher : public QObject {
  public:
    explicit Watcher(Ccombobox& owner) : owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        Ccombobox& c = owner_;
        if (watched == c.base) {
            switch (e->type()) {
                // Shown or hidden by itself, not with its page: a pop-up left open keeps its
                // rows while its page is away, and one shown on a sheet that is only grabbed
                // builds them too.
                case QEvent::ShowToParent:
                    // The rows are built before the opening is announced, so a listener that looks
                    // at once finds them.
                    c.showRowsInView();
                    comboaccess::openChanged(c.base, c.head_, true);
                    break;
                case QEvent::HideToParent:
                    // Closing forgets the marked row and the keyboard mode, so the next opening
                    // starts again from the head's value.
                    c.discardRows();
                    c.current_ = -1;
                    c.byKey_ = false;
                    comboaccess::openChanged(c.base, c.head_, false);
                    break;
                case QEvent::ShortcutOverride: {
                    // Tab leaves an open list: it closes before the window moves the focus on.
                    const int key = static_cast<QKeyEvent*>(e)->key();
                    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                        // Hides the list and puts the focus on the head first. Returning false
                        // then lets the Tab go on, so the window moves on from the head and not
                        // from a hidden pop-up.
                        c.base->hide();
                        c.focusHead(true);
                        return false;
                    }
                    return claimKey(e, isListKey);
                }
                case QEvent::KeyPress: {
                    auto* key = static_cast<QKeyEvent*>(e);
                    if ((key->modifiers() & ~Qt::KeypadModifier) != 0) break;
                    return c.handleListKey(key->key());
                }
                default:
                    break;
            }
        } else if (watched == c.head_) {
            switch (e->type()) {
                case QEvent::FocusIn: {
                    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
                    // Only a real Tab press or a shortcut turns the mark on and only the mouse
                    // turns it off. Other reasons leave the flag alone, which lets focusHead()
                    // choose it before it moves the focus.
                    if (((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
                         TabKeyWatch::moving()) ||
                        reason == Qt::ShortcutFocusReason)
                        c.headMarked_ = true;
                    else if (reason == Qt::MouseFocusReason)
                        c.headMarked_ = false;
                    c.placeMarks();
                    break;
                }
                case QEvent::FocusOut:
                    // When merely the window loses activation the flag is kept, so the mark
                    // returns with the window.
                    if (static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason)
                        c.headMarked_ = false;
                    c.placeMarks();
                    break;
                case QEvent::MouseButtonPress:
                    // Also runs for the press that click() sends, so open() must set byKey_ after
                    // its click, not before.
                    c.headMarked_ = false;
                    c.byKey_ = false;
                    c.placeMarks();
                    break;
                case QEvent::ShortcutOverride:
                    return claimKey(e, isActivateKey);
                case QEvent::KeyPress: {
                    auto* key = static_cast<QKeyEvent*>(e);
                    if ((key->modifiers() & ~Qt::KeypadModifier) != 0) break;
                    return c.handleHeadKey(key->key());
                }
                default:
                    break;
            }
        }
        return false;
    }

  private:
    Ccombobox& owner_;
};

// Needs parent, location, size, text, image and index filled in. l[0] is the background and parent
// of the other two, l[1] the text, l[2] the icon.
void Citem::Set() {
    const QString name = QString::number(index);
    l[0] = new MyLabel(parent);
    l[0]->setGeometry(QRect(location, size));
    l[1] = new MyLabel(l[0]);
    l[1]->setFont(vornFont(VornFace::Medium, 9));
    l[1]->setTextColor(text_color);
    l[2] = new MyLabel(l[0]);
    // Centres the icon vertically and keeps the same distance to the right edge: in a row of 200
    // by 30 iconTop is 15 - 10 = 5 and the icon starts at 200 - 20 - 5 = 175.
    const int iconTop = size.height() / 2 - kIconSize / 2;
    l[2]->setGeometry(size.width() - kIconSize - iconTop, iconTop, kIconSize, kIconSize);
    l[2]->setPicture(image);
    for (MyLabel* label : l) {
        // All three labels carry the row's index as their name, so whichever one reports an event
        // also tells the row.
        label->setObjectName(name);
        QObject::connect(label, &MyLabel::mouseEntered, &context_,
                         [this](MyLabel* s, QEnterEvent* e) { OnEnter(s, e); });
        QObject::connect(label, &MyLabel::mouseLeft, &context_,
                         [this](MyLabel* s, QEvent* e) { OnLeave(s, e); });
    }
    // Comes after the font and the icon are in place, as placeText() measures with both.
    setText(text);
    paintLook();
    // A child added to a parent already on screen stays hidden until shown. The text and icon
    // labels come up with their background.
    l[0]->show();
}

void Citem::paintLook() {
    const bool lit = highlighted_ || current_;
    l[0]->setDeferredPicture(
        plainBox(4, size.width(), size.height(), lit ? kHoverColour : kRowColour));
}

void Citem::OnEnter(MyLabel*, QEnterEvent*) {
    // discard() deletes the labels later and clears l at once, so an event can still arrive for a
    // row that is gone.
    if (!l[0]) return;
    highlighted_ = true;
    paintLook();
    l[1]->setTextColor(Qt::white);
}

void Citem::OnLeave(MyLabel* sender, QEvent*) {
    if (!l[0]) return;
    // Qt reports leaving a child for its parent without re-entering the parent; the row
    // stays highlighted while the pointer is still on its background.
    if (sender != l[0] && l[0]->underMouse()) return;
    highlighted_ = false;
    paintLook();
    // The head keeps its white text, and so does the row marked by key while the pointer leaves
    // it.
    if (!is_main && !current_) l[1]->setTextColor(text_color);
}

void Citem::setCurrent(bool current) {
    if (current_ == current) return;
    current_ = current;
    if (!l[0]) return;
    paintLook();
    if (current_)
        l[1]->setTextColor(Qt::white);
    else if (!is_main && !highlighted_)
        l[1]->setTextColor(text_color);
}

void Citem::setText(const QString& newText) {
    text = newText;
    placeText();
}

void Citem::placeText() {
    // Before Set() only the text is kept; Set() places it afterwards.
    if (!l[1]) return;
    // Up to the icon, or as far from the right end as from the left.
    const int end = l[2] && !image.isNull() ? l[2]->x() - kTextLeft / 2 : size.width() - kTextLeft;
    // With the icon at x = 175 the text may run to 170, which leaves 160 pixels; without one in a
    // width of 200 it ends at 190 and has 180. The lower limit of 0 covers rows too narrow for any
    // text.
    const int room = std::max(0, end - kTextLeft);
    const QString shown = QFontMetrics(l[1]->font()).elidedText(text, Qt::ElideRight, room);
    l[1]->setText(shown);
    // Fitted before it is moved, since the vertical centring uses the new height.
    l[1]->fitToText();
    l[1]->move(kTextLeft, size.height() / 2 - l[1]->height() / 2);
    // The whole name where it does not fit: on pointing, and for a screen reader's row.
    const QString whole = shown == text ? QString() : text;
    for (MyLabel* label : {l[0], l[1]}) label->setToolTip(whole);
    if (!is_main) l[0]->setAccessibleName(text);
}

void Citem::setImage(const QPixmap& newImage) {
    image = newImage;
    if (l[2]) l[2]->setPicture(image);
    // The icon takes room from the text, so gaining or losing it calls for a new shortening.
    placeText();
}

void Citem::discard() {
    if (l[0]) {
        l[0]->hide();
        // Not deleted at once: the row may be closing its own list from inside a handler of this
        // very label. Deleting l[0] takes its two children with it, and the cleared l keeps later
        // calls off them.
        l[0]->deleteLater();
    }
    l = {};
    highlighted_ = false;
    current_ = false;
}

Ccombobox::Ccombobox() : watcher_(std::make_unique<Watcher>(*this)) {}

Ccombobox::~Ccombobox() {
    // The erasing on destroyed is bound to context_ and ends with this object, so its entries must
    // be removed here or they would point to a dead drop-down.
    for (auto it = registry().begin(); it != registry().end();) {
        if (it->second.first == this)
            it = registry().erase(it);
        else
            ++it;
    }
}

void Ccombobox::Set() {
    const ComboGeometry g = geometry();
    installComboboxAccessibility();
    TabKeyWatch::install();

    item1.is_main = true;
    item1.parent = parent;
    item1.location = location;
    item1.size = size;
    item1.text_color = Qt::white;
    item1.image = loadPicture(kUnfoldPicture);
    item1.Set();
    // Connected on all three labels, so a release on the text or the icon opens the list as well
    // as one on the background.
    for (MyLabel* label : item1.l) {
        QObject::connect(label, &MyLabel::mouseReleased, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnShowBase(s, e); });
    }
    head_ = item1.l[0];
    // Tab reaches the head; a click still gives the focus on release, as on every label.
    head_->setFocusPolicy(Qt::TabFocus);
    head_->installEventFilter(watcher_.get());
    headMark_ = new FocusMark(head_);
    headMark_->setGeometry(head_->rect());

    base = new MyLabel(parent);
    // Starts at the head's own place, so the open list lies over the head. OnShowBase() moves it
    // up when it would not fit below.
    base->setGeometry(location.x(), location.y(), g.W, g.popupHeight());
    base->setDeferredPicture(plainBox(4, g.W, g.popupHeight(), kRowColour));
    base->hide();
    base->installEventFilter(watcher_.get());
    // Losing the focus is what closes the list, so the pop-up must be given it on opening.
    QObject::connect(base, &MyLabel::focusLost, &context_,
                     [this](MyLabel* s, QFocusEvent* e) { OnHideBase(s, e); });

    // The viewport. It clips the strip in list, which is as tall as all rows together and is moved
    // upwards inside it to scroll. The thumb hangs on base, so it does not move along.
    box = new MyLabel(base);
    box->setGeometry(QRect(g.viewportPlace(), QSize(g.viewportWidth(), g.viewportHeight())));
    box->setBackColor(kRowColour);

    list = new MyLabel(box);
    list->setGeometry(0, 0, g.viewportWidth(), 0);
    rowMark_ = new FocusMark(list);

    bar = new MyLabel(base);
    bar->setObjectName(QLatin1String(MyLabel::kManualHide));
    bar->setGeometry(g.thumbLeft(), box->y(), ComboGeometry::kThumbWidth, 0);
    // Painted at the pop-up's size and stretched: the corners stay soft at any thumb length.
    bar->setDeferredPicture(plainBox(2, g.W, g.popupHeight(), kThumbColour));

    for (QObject* part : {static_cast<QObject*>(head_.data()), static_cast<QObject*>(base)}) {
        registry()[part] = {this, part == base ? ComboPart::Popup : ComboPart::Head};
        QObject::connect(part, &QObject::destroyed, &context_, [part] { registry().erase(part); });
        comboaccess::adopt(static_cast<QWidget*>(part));
    }

    // Has to follow the creation of the strip and the thumb, which it sizes and moves.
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
    discardRows();
    // Handlers and image belong to one filling of the list. A caller that changes str must call
    // Update() and then connectRows() and setRowImage() again.
    hooks_.clear();
    rowImage_ = QPixmap();
    current_ = -1;

    // The head returns to the first entry; a caller that wants another choice shown sets it
    // afterwards.
    setHeadText(str.isEmpty() ? kEmptyHead : str.constFirst());

    const int n = rowCount();
    list->resize(g.viewportWidth(), n > 0 ? g.stripHeight(n) : 0);
    bar->resize(ComboGeometry::kThumbWidth, g.thumbHeight(n));
    // A rebuilt list starts at the top: a kept offset could leave a short list out of view
    // with no thumb left to bring it back. Builds the rows in view when open.
    setThumbOffset(0);
    comboaccess::rowsChanged(base);
}

int Ccombobox::rowCount() const {
    // Entries beyond geometry().maxRows() are neither shown nor picked.
    return std::min(static_cast<int>(str.size()), geometry().maxRows());
}

void Ccombobox::setHeadText(const QString& text) {
    item1.setText(text);
    // -2 means not looked up yet, -1 that no row has the head's text. The search waits for
    // valueRow(), so setting the head of a long list stays cheap.
    valueRow_ = -2;
    comboaccess::valueChanged(head_);
}

// The whole text: the head may show it shortened.
QString Ccombobox::headText() const { return item1.text; }

int Ccombobox::valueRow() const {
    if (valueRow_ == -2) {
        // With equal entries the first one counts: for "A", "B", "B" and the head "B" this is row
        // 1. A match beyond rowCount() is treated as none.
        const qsizetype at = str.indexOf(headText());
        valueRow_ = at >= 0 && at < rowCount() ? static_cast<int>(at) : -1;
    }
    return valueRow_;
}

void Ccombobox::connectRows(QObject* context, const RowHandler& handler) {
    connectRowLabels(context, RowSignal::Released, {0, 1, 2}, handler);
}

void Ccombobox::connectRowLabels(QObject* context, RowSignal signal,
                                 std::initializer_list<int> labels, const RowHandler& handler) {
    // The hook is kept, not just connected, because rows come and go while scrolling and
    // buildRow() must connect each new one. Label numbers outside 0 to 2 are ignored.
    RowHook hook{context, signal, {false, false, false}, handler};
    for (int k : labels) {
        if (k >= 0 && k < 3) hook.labels[static_cast<std::size_t>(k)] = true;
    }
    hooks_.push_back(std::move(hook));
    // Rows already in view (an Update while open) get it as well.
    const RowHook& added = hooks_.back();
    for (Citem& row : item) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (!added.labels[k]) continue;
            if (signal == RowSignal::Pressed)
                QObject::connect(row.l[k], &MyLabel::mousePressed, context, handler);
            else
                QObject::connect(row.l[k], &MyLabel::mouseReleased, context, handler);
        }
    }
}

void Ccombobox::setRowImage(const QPixmap& image) {
    // Remembered for rows built later; the loop serves those already in view.
    rowImage_ = image;
    for (Citem& row : item) row.setImage(image);
}

bool Ccombobox::isOpen() const { return base && base->isVisible(); }

Citem* Ccombobox::row(int i) {
    // item holds a gapless run of rows, so the index minus the first one gives the place: with
    // rows 40 to 45 in view, row 42 is item[2] and row 39 is null.
    if (item.empty() || i < item.front().index || i > item.back().index) return nullptr;
    return &item[static_cast<std::size_t>(i - item.front().index)];
}

void Ccombobox::buildRow(Citem& row, int i) {
    const ComboGeometry g = geometry();
    row.parent = list;
    row.size = QSize(g.viewportWidth(), g.H);
    row.location = QPoint(0, g.rowTop(i));
    row.text = str.at(i);
    row.index = i;
    row.image = rowImage_;
    row.Set();
    for (const RowHook& hook : hooks_) {
        // The receiver may have been destroyed since it was registered; its hook is then passed
        // over.
        if (!hook.context) continue;
        for (std::size_t k = 0; k < 3; ++k) {
            if (!hook.labels[k]) continue;
            if (hook.signal == RowSignal::Pressed)
                QObject::connect(row.l[k], &MyLabel::mousePressed, hook.context.data(),
                                 hook.handler);
            else
                QObject::connect(row.l[k], &MyLabel::mouseReleased, hook.context.data(),
                                 hook.handler);
        }
    }
    // Last, because the mark is painted on the labels that Set() has just made. It gives the
    // keyboard row its look back when it scrolls into view again.
    row.setCurrent(i == current_);
}

void Ccombobox::showRowsInView() {
    const int n = rowCount();
    // Asks isHidden() and not isVisible(): a list left open on a page that is away is not hidden
    // itself and keeps its rows.
    if (!base || base->isHidden() || n == 0) {
        discardRows();
        return;
    }
    const ComboGeometry g = geometry();
    const int top = stripOffset();
    // The rows touching the viewport, partly visible ones included. With a pitch of 30, a viewport
    // of 150 and top = 45, first is 45 / 30 = 1 and last is (45 + 149) / 30 = 6.
    const int first = std::clamp(top / g.pitch(), 0, n - 1);
    const int last = std::clamp((top + g.viewportHeight() - 1) / g.pitch(), first, n - 1);
    // After a jump without overlap nothing can be reused. Otherwise rows are cut and added at the
    // two ends only, which keeps the run gapless as row() requires.
    if (!item.empty() && (item.back().index < first || item.front().index > last)) discardRows();
    while (!item.empty() && item.front().index < first) {
        item.front().discard();
        item.pop_front();
    }
    while (!item.empty() && item.back().index > last) {
        item.back().discard();
        item.pop_back();
    }
    if (item.empty()) {
        buildRow(item.emplace_back(), first);
    }
    // Rows may be added at either end without moving the others in memory. That matters, because
    // the connections made in Citem::Set() hold each row's address.
    for (int i = item.front().index - 1; i >= first; --i) buildRow(item.emplace_front(), i);
    for (int i = item.back().index + 1; i <= last; ++i) buildRow(item.emplace_back(), i);
    // New rows are stacked above the mark, so it has to be raised again.
    placeMarks();
}

void Ccombobox::discardRows() {
    for (Citem& row : item) row.discard();
    item.clear();
    if (rowMark_) rowMark_->hide();
}

void Ccombobox::OnShowBase(MyLabel*, QMouseEvent*) {
    // Whole within its parent: a list that would run past the bottom (the window's, for
    // one that lies on the window) opens upwards as far as needed.
    if (const QWidget* area = base->parentWidget()) {
        // In an area 600 high a list of 200 may start at 400 at most: a head at 450 opens it at
        // 400. A list taller than its area starts at 0.
        const int room = area->height() - base->height();
        base->move(location.x(), std::max(0, std::min(location.y(), room)));
    }
    base->show();
    base->raise();
    // Without the focus the pop-up could not lose it, and the list would not close by itself.
    base->setFocus(Qt::MouseFocusReason);
    combobox_id = id;
}

void Ccombobox::OnHideBase(MyLabel*, QFocusEvent*) {
    // A row that took the focus goes with the pop-up: the focus stays on the head instead of
    // moving on to whatever Tab would reach next.
    QWidget* focus = QApplication::focusWidget();
    if (head_ && head_->isVisible() && focus && base->isAncestorOf(focus))
        head_->setFocus(Qt::OtherFocusReason);
    base->hide();
}

int Ccombobox::thumbOffset() const { return bar->y() - box->y(); }

int Ccombobox::stripOffset() const { return -list->y(); }

int Ccombobox::maxStripOffset() const {
    const ComboGeometry g = geometry();
    const int n = rowCount();
    // A long list scrolls until its last kVisibleRows rows fill the view.
    if (g.longList(n)) return g.rowTop(n - ComboGeometry::kVisibleRows);
    const qint64 travel = box->height() - bar->height();
    // Must match the strip position that setThumbOffset() gives for a thumb at its end: a strip of
    // 600, a view of 200 and a thumb of 60 give 600 * 140 / 200 = 420. The product is formed in 64
    // bits.
    return static_cast<int>(qint64(list->height()) * travel / box->height());
}

void Ccombobox::setThumbOffset(int offset) {
    const int travel = box->height() - bar->height();
    offset = std::max(offset, 0);
    offset = std::min(offset, travel);
    // The thumb leads and the strip follows. In a long list the whole travel is spread over the
    // whole scroll range: for a range of 30000 and a travel of 150, offset 75 puts the strip at
    // 15000.
    bar->move(bar->x(), box->y() + offset);
    qint64 strip = 0;
    if (geometry().longList(rowCount()))
        strip = qint64(maxStripOffset()) * offset / travel;
    else
        strip = qint64(list->height()) * offset / box->height();
    placeStrip(static_cast<int>(strip));
}

void Ccombobox::scrollStripTo(int stripTop) {
    const int most = maxStripOffset();
    stripTop = std::clamp(stripTop, 0, most);
    const int travel = box->height() - bar->height();
    // The reverse way: the strip goes exactly where asked and the thumb to the nearest pixel. For
    // a range of 30000, a travel of 150 and stripTop = 130 this is (19500 + 15000) / 30000 = 1;
    // without the added half it would be 0. A range of 0 is kept out of the division.
    const qint64 offset = most > 0 ? (qint64(stripTop) * travel + most / 2) / most : 0;
    bar->move(bar->x(), box->y() + static_cast<int>(offset));
    placeStrip(stripTop);
}

void Ccombobox::placeStrip(int stripTop) {
    // The strip moves first, since showRowsInView() reads its position to find the rows needed.
    list->move(0, -stripTop);
    base->update();
    showRowsInView();
}

void Ccombobox::scrollToRow(int i) {
    const int n = rowCount();
    if (i < 0 || i >= n) return;
    const ComboGeometry g = geometry();
    const int top = g.rowTop(i);
    const int bottom = top + g.H;
    const int shown = stripOffset();
    // A row already wholly in view does not move the list.
    if (top >= shown && bottom <= shown + g.viewportHeight()) return;
    const bool up = top < shown;
    if (g.longList(n)) {
        // Moves no further than needed: a row above ends up at the top edge, one below at the
        // bottom edge.
        scrollStripTo(up ? top : bottom - g.viewportHeight());
        return;
    }
    // The strip stops only where a thumb offset puts it: the nearest such stop that shows
    // the whole row.
    const int travel = box->height() - bar->height();
    // The same formula as in the short-list branch of setThumbOffset(); the two must change
    // together.
    const auto stripAt = [&](int o) {
        return static_cast<int>(qint64(list->height()) * o / box->height());
    };
    // Walks pixel by pixel from where the thumb is. With a strip of 600 in a view of 200 each
    // thumb pixel moves 3: to show a row at 100 from offset 50 it stops at 33, where the strip is
    // at 99.
    int o = thumbOffset();
    if (up) {
        while (o > 0 && stripAt(o) > top) --o;
    } else {
        while (o < travel && stripAt(o) + g.viewportHeight() < bottom) ++o;
    }
    setThumbOffset(o);
}

void Ccombobox::OnBarDown(MyLabel*, QMouseEvent* e) {
    mouse_down = true;
    // Where in the thumb it was grabbed. Subtracting this while dragging keeps the thumb from
    // jumping to the pointer.
    mouse_location_to_controller = e->position().toPoint();
}

void Ccombobox::OnBarMove(MyLabel* sender, QMouseEvent* e) {
    if (!mouse_down) return;
    // Measured in the pop-up, because the thumb moves during the drag and its own coordinates with
    // it. Pointer at 60, viewport at 5 and a grab at 8 give an offset of 47.
    const int inViewport = sender->mapTo(base, e->position().toPoint()).y() - box->y();
    setThumbOffset(inViewport - mouse_location_to_controller.y());
}

void Ccombobox::OnBarUp(MyLabel*, QMouseEvent*) { mouse_down = false; }

void Ccombobox::OnBarWheel(MyLabel*, QWheelEvent* e) {
    // Without a thumb there is nothing to scroll.
    if (bar->height() == 0) return;
    // One notch is 120, so at 3 lines a notch gives 3. A fine touchpad step of 30 gives 90 / 120 =
    // 0 and is dropped below.
    const int lines = (e->angleDelta().y() * QApplication::wheelScrollLines()) / 120;
    if (lines == 0) return;
    // A long list moves by whole rows: thumb pixels would skip hundreds of them.
    if (geometry().longList(rowCount()))
        scrollStripTo(stripOffset() - lines * geometry().pitch());
    else
        setThumbOffset(thumbOffset() - lines * 5);
}

void Ccombobox::setCurrentRow(int i) {
    const int n = rowCount();
    if (n == 0) return;
    // Clamped, so moving past either end stays on the first or last row.
    current_ = std::clamp(i, 0, n - 1);
    // Scrolling comes first, since only rows in view have labels to mark. The loop after it takes
    // the mark off the old row as well.
    scrollToRow(current_);
    for (Citem& r : item) r.setCurrent(r.index == current_);
    placeMarks();
    comboaccess::currentChanged(base, current_);
}

void Ccombobox::placeMarks() {
    // Safe to call at any time: both marks are derived anew from the focus, the two flags and the
    // current row. Call it after changing one of these.
    if (headMark_) headMark_->setVisible(head_ && head_->hasFocus() && headMarked_);
    if (!rowMark_) return;
    // row() is null when the current row has been scrolled away, and the mark then hides until the
    // row is back.
    if (isOpen() && byKey_ && row(current_)) {
        const ComboGeometry g = geometry();
        rowMark_->setGeometry(0, g.rowTop(current_), g.viewportWidth(), g.H);
        rowMark_->show();
        rowMark_->raise();
    } else {
        rowMark_->hide();
    }
}

void Ccombobox::focusHead(bool marked) {
    headMarked_ = marked;
    // Giving the head the focus takes it from the pop-up, which closes the list. A head that is
    // not visible cannot be relied on for that, so the list is hidden directly.
    if (head_ && head_->isVisible())
        head_->setFocus(Qt::OtherFocusReason);
    else
        base->hide();
    placeMarks();
}

bool Ccombobox::handleHeadKey(int key) {
    // Other keys, the arrows included, are not consumed and go on as usual.
    if (!isActivateKey(key)) return false;
    headMarked_ = true;
    open();
    return true;
}

void Ccombobox::open() {
    if (!head_ || !base) return;
    click(item1.l[0]);
    if (!isOpen()) return;
    byKey_ = true;
    // Starts on the row that matches the head's text, or on the first one if none does.
    setCurrentRow(std::max(valueRow(), 0));
}

void Ccombobox::pick(int i) {
    if (!isOpen() || i < 0 || i >= rowCount()) return;
    byKey_ = true;
    // Scrolls the row into view, which builds its labels; the click below needs one of them.
    setCurrentRow(i);
    Citem* r = row(current_);
    if (!r) return;
    headMarked_ = true;
    // The row goes with the pop-up as the click closes it; only the label outlives it.
    click(r->l[0]);
}

void Ccombobox::clickIcon() {
    Citem* r = row(current_);
    // Covers a current row that is out of view or not set, and rows without an icon, where there
    // is nothing to click.
    if (!r || r->image.isNull()) return;
    click(r->l[2]);
}

bool Ccombobox::handleListKey(int key) {
    const int n = rowCount();
    // After opening by mouse no row is current yet. The first Up or Down then only marks the
    // head's row: with value row 4, Down marks 4 and the next Down 5.
    const int from = current_ >= 0 ? current_ : std::max(valueRow(), 0);
    const bool started = current_ >= 0;
    switch (key) {
        case Qt::Key_Up:
            byKey_ = true;
            setCurrentRow(started ? from - 1 : from);
            return true;
        case Qt::Key_Down:
            byKey_ = true;
            setCurrentRow(started ? from + 1 : from);
            return true;
        case Qt::Key_PageUp:
            byKey_ = true;
            // May fall outside the list; setCurrentRow() clamps it and does nothing for an empty
            // list, which also covers End with n - 1 = -1.
            setCurrentRow(from - ComboGeometry::kVisibleRows);
            return true;
        case Qt::Key_PageDown:
            byKey_ = true;
            setCurrentRow(from + ComboGeometry::kVisibleRows);
            return true;
        case Qt::Key_Home:
            byKey_ = true;
            setCurrentRow(0);
            return true;
        case Qt::Key_End:
            byKey_ = true;
            setCurrentRow(n - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Before a row is marked the key is swallowed without choosing anything.
            if (current_ >= 0) pick(current_);
            return true;
        case Qt::Key_Delete:
            clickIcon();
            return true;
        case Qt::Key_Escape:
            // Closes through the focus change and leaves the head's text as it was.
            focusHead(true);
            return true;
        default:
            return false;
    }
}
