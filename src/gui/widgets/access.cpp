/*
 * Decides which widgets of a window made of stacked labels the pointer can currently reach, and
 * builds both the Tab order and the accessible tree from that answer. nodesIn() walks a container,
 * keeps what shown() accepts and sorts it into rows. The label and window interfaces list its
 * result as their children, and focusChain() filters it for controls, so the two orders agree. The
 * list is not cached: each query walks the widgets again. install() registers the interface
 * factory and an application-wide event filter, and takes effect only once the application object
 * exists.
 */
#include "gui/widgets/access.h"

#include <QAccessibleValueInterface>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "gui/widgets/my_label.h"
#include "gui/widgets/my_textbox.h"

namespace a11y {

namespace {

// Points of a widget tried for the pointer: its centre and a little inside each corner.
constexpr int kCornerInset = 2;

// Climbs from the widget under the pointer towards its window. A hit on a caption inside a button
// therefore counts as reaching the button, and so does a hit on a widget whose kStandsFor property
// names it.
bool reaches(const QWidget* hit, const QWidget* w) {
    for (const QWidget* h = hit; h; h = h->parentWidget()) {
        if (h == w) return true;
        const QVariant front = h->property(kStandsFor);
        if (front.isValid() && front.value<QObject*>() == w) return true;
        // Tested after the comparisons, so the window itself can still match. Without the stop the
        // climb would go on from a dialog into the window that is its parent.
        if (h->isWindow()) break;
    }
    return false;
}

// Left out where it lies: it stands in front of another widget, or is shown under one.
bool standsForOther(const QWidget* w) {
    // The presence of the property decides, not the pointer in it: a widget marked once stays left
    // out whatever it was marked with.
    return w->property(kStandsFor).isValid() || w->property(kShownUnder).isValid();
}

// Keyed by address, so an entry must go when its control is destroyed; otherwise a later widget at
// the same address would inherit the setter. setValueSetter() sees to that.
std::unordered_map<const QObject*, std::function<void(int)>>& valueSetters() {
    static std::unordered_map<const QObject*, std::function<void(int)>> setters;
    return setters;
}

// A widget that is not a MyLabel is always a node. A label with no role, no text and no Tab focus
// is a mere container, and nodesIn() descends into it instead of listing it.
bool isNode(const QWidget* w) {
    const auto* label = qobject_cast<const MyLabel*>(w);
    if (label == nullptr) return true;
    return label->accessRole() != QAccessible::NoRole || !label->text().isEmpty() ||
           (label->focusPolicy() & Qt::TabFocus);
}

bool isTabStop(const QWidget* w) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled()) return false;
    const auto* label = qobject_cast<const MyLabel*>(w);
    return label == nullptr || label->available();
}

// The unit that readingOrder() moves: one node, or all nodes a container handed up. Sorting whole
// blocks keeps a panel's nodes from mixing with those of its neighbours.
struct Block {
    QRect box;  // in window coordinates
    QList<QWidget*> nodes;
};

// Widgets compared here may have different parents, so their boxes need one common origin.
QRect boxInWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// Rows top to bottom: a block joins a row when it overlaps the row's first block
// vertically by half the taller of the two (so a tall block does not swallow the rows
// beside it); within a row, left to right.
void readingOrder(QList<Block>& blocks) {
    // By top edge first, so that each row's lead is its topmost block. Being stable, the sort
    // leaves blocks with equal tops in the order they came in.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.box.top() < b.box.top(); });
    for (qsizetype first = 0; first < blocks.size();) {
        const QRect lead = blocks[first].box;
        qsizetype end = first + 1;
        while (end < blocks.size()) {
            const QRect box = blocks[end].box;
            // No block starts above the lead after the sort, so the overlap begins at box.top();
            // QRect's bottom() is the last row inside, hence the + 1. Lead 0 to 19 and box 8 to 27
            // overlap by 12, and 24 >= 20 joins them. A box 10 to 29 beside a lead 0 to 99
            // overlaps by 20, and 40 < 100 starts a new row.
            const int overlap = std::min(lead.bottom(), box.bottom()) - box.top() + 1;
            if (overlap * 2 < std::max(lead.height(), box.height())) break;
            ++end;
        }
        std::stable_sort(
            blocks.begin() + first, blocks.begin() + end,
            [](const Block& a, const Block& b) { return a.box.left() < b.box.left(); });
        // The block that failed the test leads the next row. As end starts at first + 1, a row
        // holds at least its lead and the loop always advances.
        first = end;
    }
}

QList<QWidget*> flatten(QList<Block>& blocks) {
    readingOrder(blocks);
    QList<QWidget*> nodes;
    for (const Block& b : blocks) nodes += b.nodes;
    return nodes;
}

// The upward counterpart of nodesIn(): it skips the same containers that nodesIn() looks through,
// so parent and child links match. The window is returned even if it is no node itself; null means
// that w has no parent widget.
QWidget* shownAncestor(const QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->isWindow() || isNode(p)) return p;
    }
    return nullptr;
}

// Role, state and children are worked out anew at each query, because a label's text, focus policy
// and cover can change after Qt has created and cached its interface.
class AccessibleLabel : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit AccessibleLabel(MyLabel* label) : QAccessibleWidget(label, roleOf(label)) {}

    // The order matters: a role set on the label wins, then Tab focus makes it a button, then text
    // makes it static text. What is left is a pane, the one role for which children() lists
    // anything.
    static QAccessible::Role roleOf(const MyLabel* label) {
        if (label->accessRole() != QAccessible::NoRole) return label->accessRole();
        if (label->focusPolicy() & Qt::TabFocus) return QAccessible::PushButton;
        return label->text().isEmpty() ? QAccessible::Pane : QAccessible::StaticText;
    }

    MyLabel* label() const { return static_cast<MyLabel*>(widget()); }

    QAccessible::Role role() const override { return roleOf(label()); }

    // The cast is needed because the value interface is a second base class: its address inside
    // the object differs from this, and the caller gets a bare void pointer.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface && label()->hasValue())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                // A focusable head without a role is named by the texts it shows.
                return isNode(label()) ? label()->accessName() : label()->accessibleName();
            case QAccessible::Value:
                if (label()->hasValue()) return QString::number(label()->accessValue().value);
                return {};
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // A page covered by a raised one is still visible to Qt, so the base class's state alone
        // would report its labels as on screen.
        if (!shown(label())) s.invisible = true;
        if (label()->isControl()) {
            s.focusable = true;
            if (!label()->available()) s.disabled = true;
        }
        if (label()->hasCheckedState()) {
            s.checkable = true;
            s.checked = label()->checked();
        }
        return s;
    }

    QAccessibleInterface* parent() const override {
        QWidget* p = shownAncestor(label());
        return p ? QAccessible::queryAccessibleInterface(p) : nullptr;
    }

    // Controls and texts are leaves; the rest hands its nodes up, so it lists them too.
    int childCount() const override { return static_cast<int>(children().size()); }
    // The list may have changed since the caller asked for the count, for example through a page
    // change, so an index past the end yields null.
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> nodes = children();
        if (index < 0 || index >= nodes.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(nodes[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) return -1;
        return static_cast<int>(children().indexOf(child->object()));
    }
    // x and y are screen coordinates, so each node's box is mapped to the screen. If boxes
    // overlap, the first in reading order wins.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* w : children()) {
            if (QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(w);
        }
        return nullptr;
    }

    // A control with a value offers steps, one with a checked state a toggle, the others a press.
    // Setting the focus comes on top, and an unavailable control offers nothing; doAction()
    // refuses it as well.
    QStringList actionNames() const override {
        if (!label()->isControl()) return QAccessibleWidget::actionNames();
        if (!label()->available()) return {};
        QStringList names;
        if (label()->hasValue()) {
            names << increaseAction() << decreaseAction();
        } else {
            names << (label()->hasCheckedState() ? toggleAction() : pressAction());
        }
        names << setFocusAction();
        return names;
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        if (!label()->isControl()) return QAccessibleWidget::doAction(name);
        if (!label()->available()) return;
        if (name == setFocusAction()) {
            label()->setFocus(Qt::ShortcutFocusReason);
        } else if (name == increaseAction() || name == decreaseAction()) {
            // Sends the same signal as a step by key, with the direction in x: 1 for an increase,
            // -1 for a decrease.
            emit label()->keyStepped(label(), QPoint(name == increaseAction() ? 1 : -1, 0));
        } else if (name == pressAction() || name == toggleAction()) {
            label()->click();
        }
    }

    QVariant currentValue() const override { return label()->accessValue().value; }
    // A value from outside the range is taken as the nearer end, as a drag past it would be.
    void setCurrentValue(const QVariant& wanted) override {
        if (!label()->hasValue() || !label()->isControl() || !label()->available()) return;
        const auto found = valueSetters().find(label());
        // Without a setter registered through setValueSetter() the value can be read but not set,
        // and the request is dropped.
        if (found == valueSetters().end()) return;
        bool ok = false;
        const double v = wanted.toDouble(&ok);
        // NaN has to be stopped here: it passes through std::clamp unchanged, and lround() has no
        // defined result for it.
        if (!ok || std::isnan(v)) return;
        const MyLabel::AccessValue range = label()->accessValue();
        // Clamped while still a double, so that a huge value cannot overflow the int. With a range
        // of 0 to 10, a wanted 12.4 becomes 10 and 3.6 is rounded to 4.
        const double clamped = std::clamp(v, double(range.min), double(range.max));
        found->second(static_cast<int>(std::lround(clamped)));
    }
    QVariant maximumValue() const override { return label()->accessValue().max; }
    QVariant minimumValue() const override { return label()->accessValue().min; }
    QVariant minimumStepSize() const override { return 1; }

  private:
    // Only panes list nodes. For a control or a text this is empty, which makes childCount() 0 and
    // child() null.
    QList<QWidget*> children() const {
        if (role() != QAccessible::Pane) return {};
        return nodesIn(label());
    }
};

// The name field. Qt's own interface would name the frame it sits in as its parent, which the
// tree leaves out; this one names the node that lists it (the dialog), and reads and edits
// the text as Qt's does.
class AccessibleField : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
  public:
    explicit AccessibleField(MyTextBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    MyTextBox* box() const { return static_cast<MyTextBox*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface* parent() const override {
        QWidget* p = shownAncestor(box());
        return p ? QAccessible::queryAccessibleInterface(p) : nullptr;
    }
    // A leaf: the box's inner widgets, such as its viewport, stay out of the tree.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return box()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.focusable = true;
        if (!shown(box())) s.invisible = true;
        return s;
    }

    void selection(int index, int* startOffset, int* endOffset) const override {
        const QTextCursor c = box()->textCursor();
        *startOffset = *endOffset = 0;
        // A text box has at most one selection, so only index 0 can exist. The offsets are already
        // 0 for the other cases.
        if (index != 0 || !c.hasSelection()) return;
        *startOffset = c.selectionStart();
        *endOffset = c.selectionEnd();
    }
    int selectionCount() const override { return box()->textCursor().hasSelection() ? 1 : 0; }
    // Replaces the current selection, since the box cannot hold a second one.
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int index) override {
        if (index != 0) return;
        // textCursor() returns a copy; clearing its selection has no effect on the box until the
        // copy is set back.
        QTextCursor c = box()->textCursor();
        c.clearSelection();
        box()->setTextCursor(c);
    }
    void setSelection(int index, int startOffset, int endOffset) override {
        if (index != 0) return;
        box()->setTextCursor(cursorOver(startOffset, endOffset));
    }
    int cursorPosition() const override { return box()->textCursor().position(); }
    void setCursorPosition(int position) override {
        box()->setTextCursor(cursorOver(position, position));
    }
    QString text(int startOffset, int endOffset) const override {
        const QString all = box()->text();
        // A negative end means the end of the text. Start is then held at or below end, so with
        // "abcdef" the pair (2, -1) gives "cdef" and (5, 3) gives an empty string.
        const int end = clampOffset(endOffset < 0 ? characterCount() : endOffset);
        const int start = std::min(clampOffset(startOffset), end);
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(box()->text().size()); }
    QRect characterRect(int offset) const override {
        // The offset just past the last character is refused too, as there is no character there
        // whose width could be measured.
        if (offset < 0 || offset >= characterCount()) return {};
        // cursorRect() gives the thin caret in viewport coordinates. It is widened to the
        // character's advance and then moved to screen coordinates.
        QRect r = box()->cursorRect(cursorOver(offset, offset));
        r.setWidth(box()->fontMetrics().horizontalAdvance(box()->text().at(offset)));
        return QRect(box()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = box()->viewport()->mapFromGlobal(point);
        if (!box()->viewport()->rect().contains(local)) return -1;
        return box()->cursorForPosition(local).position();
    }
    void scrollToSubstring(int startIndex, int) override {
        // ensureCursorVisible() follows the box's own cursor, so that cursor has to move to the
        // start first. The end of the substring is not used.
        box()->setTextCursor(cursorOver(startIndex, startIndex));
        box()->ensureCursorVisible();
    }
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    void deleteText(int startOffset, int endOffset) override {
        // The edit goes through a separate cursor on the same document, so the box's selection is
        // not replaced first. replaceText() relies on insertText() removing what its cursor has
        // selected.
        cursorOver(startOffset, endOffset).removeSelectedText();
    }
    void insertText(int offset, const QString& text) override {
        cursorOver(offset, offset).insertText(text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        cursorOver(startOffset, endOffset).insertText(text);
    }

  private:
    int clampOffset(int offset) const { return std::clamp(offset, 0, characterCount()); }
    // QTextCursor refuses a position outside the document, so both ends are clamped first. The
    // second call keeps the anchor and leaves the caret at position, which may lie before the
    // anchor.
    QTextCursor cursorOver(int anchor, int position) const {
        QTextCursor c(box()->document());
        c.setPosition(clampOffset(anchor));
        c.setPosition(clampOffset(position), QTextCursor::KeepAnchor);
        return c;
    }
};

bool isDrawnWindow(const QWidget* w) {
    if (!w || !w->isWindow()) return false;
    if (qobject_cast<const MyLabel*>(w)) return true;
    // Only direct children are looked at: a window whose labels all sit inside another kind of
    // widget does not count as drawn.
    for (const QObject* o : w->children()) {
        if (qobject_cast<const MyLabel*>(o)) return true;
    }
    return false;
}

// The widget Qt would give the focus to when the window is activated.
QWidget* firstTabStop(QWidget* window) {
    // The focus chain is a ring, so coming back to the window means that all of it was tried.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window)) return w;
    }
    return nullptr;
}

// Qt calls this with the object's class name and then with those of its base classes, until an
// interface comes back. A subclass of MyLabel is thus caught when its base name arrives. Windows
// are matched under their own class name, the first one offered, so that a label that is itself a
// window becomes a surface.
QAccessibleInterface* factory(const QString& key, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (w == nullptr) return nullptr;
    if (w->isWindow() && isDrawnWindow(w) && key == QLatin1String(w->metaObject()->className()))
        return new AccessibleSurface(w);
    if (key == QLatin1String("MyLabel") && !w->isWindow())
        return new AccessibleLabel(static_cast<MyLabel*>(w));
    if (key == QLatin1String("MyTextBox")) return new AccessibleField(static_cast<MyTextBox*>(w));
    return nullptr;
}

// An interface that Qt made for a window before its labels existed (an event sent, or a
// query, while it was being built) gives way to the drawn window's once it shows.
void adoptWindow(QWidget* w) {
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(w);
    if (known == nullptr || dynamic_cast<AccessibleSurface*>(known)) return;
    // Removes Qt's cached interface, after which known must not be used. The query that follows
    // runs the factory again, now that the window has labels.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
    QAccessible::queryAccessibleInterface(w);
}

// Tab and Shift+Tab in a drawn window follow the reading order. A drawn window shown with no
// focus keeps it on itself rather than let Qt hand it to a control unasked (Enter would
// then minimise the window); a field still takes it as before.
class KeyRouter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->isWindow() && isDrawnWindow(w)) adoptWindow(w);
            // The window takes the focus only if nothing in it has it and the first tab stop is a
            // label. With a text box first, Qt goes ahead and gives it the focus.
            if (w && w->isWindow() && !qobject_cast<MyLabel*>(w) && isDrawnWindow(w) &&
                w->focusWidget() == nullptr && qobject_cast<MyLabel*>(firstTabStop(w)))
                w->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // Ctrl+Tab, Alt+Tab and the like are not ours and go on to the widget.
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        const bool back = k->key() == Qt::Key_Backtab ||
                          (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier));
        if (!back && k->key() != Qt::Key_Tab) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // An application filter also sees the key on its way to the native window object, which is
        // no widget. Other windows keep Qt's own Tab order.
        if (w == nullptr || !isDrawnWindow(w->window())) return false;
        moveFocus(w->window(), !back);
        // Swallowed, or Qt would move the focus a second time.
        return true;
    }
};

// The chain's control whose centre lies nearest to box's (the first of equals).
QWidget* nearestOf(const QList<QWidget*>& chain, const QRect& box) {
    QWidget* best = nullptr;
    qint64 bestDistance = 0;
    for (QWidget* w : chain) {
        const QPoint d = boxInWindow(w).center() - box.center();
        // Squared distances order the same as real ones; 64 bits keep the squares from
        // overflowing. The strict comparison below lets the first of equals win, and an empty
        // chain gives null.
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (best == nullptr || distance < bestDistance) {
            best = w;
            bestDistance = distance;
        }
    }
    return best;
}

// Where a control went from view, the page now shown there takes the focus: the nearest
// control inside the innermost widget at that place that holds any, else the nearest of all.
QWidget* successor(const QWidget* window, const QList<QWidget*>& chain, const QRect& box) {
    for (const QWidget* a = window->childAt(box.center()); a && a != window;
         a = a->parentWidget()) {
        QList<QWidget*> inside;
        for (QWidget* w : chain) {
            // isAncestorOf() is false for the widget itself, so a control found at that place is
            // considered one level up, together with its siblings.
            if (a->isAncestorOf(w)) inside << w;
        }
        if (!inside.isEmpty()) return nearestOf(inside, box);
    }
    return nearestOf(chain, box);
}

}  // namespace

QWidget* nodeAncestor(const QWidget* w) { return shownAncestor(w); }

void setStandsFor(QWidget* front, QWidget* widget) {
    // Stored as QObject*, the type reaches() asks for. It only compares the pointer and does not
    // follow it.
    front->setProperty(kStandsFor, QVariant::fromValue(static_cast<QObject*>(widget)));
}

void setShownUnder(QWidget* part, QWidget* owner) {
    part->setProperty(kShownUnder, QVariant::fromValue(static_cast<QObject*>(owner)));
}

void setValueSetter(QWidget* control, std::function<void(int)> set) {
    if (control == nullptr) return;
    // Asked before operator[] creates the entry. A later setter for the same control replaces the
    // old one without a second connection to destroyed.
    const bool known = valueSetters().count(control) != 0;
    valueSetters()[control] = std::move(set);
    if (!known)
        QObject::connect(control, &QObject::destroyed,
                         [control] { valueSetters().erase(control); });
}

bool shown(const QWidget* w) {
    if (w == nullptr) return false;
    const QWidget* window = w->window();
    // Nothing inside a window can cover the window, so being unhidden is enough.
    if (w == window) return !w->isHidden();
    if (!w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0) return false;
    const QRect r = w->rect();
    // Half the size caps the inset, so the points of a tiny widget stay inside it: at a width of 3
    // both sides use the middle column, at 1 the inset is 0.
    const int dx = std::min(kCornerInset, r.width() / 2);
    const int dy = std::min(kCornerInset, r.height() / 2);
    const QPoint points[] = {r.center(),
                             {r.left() + dx, r.top() + dy},
                             {r.right() - dx, r.top() + dy},
                             {r.left() + dx, r.bottom() - dy},
                             {r.right() - dx, r.bottom() - dy}};
    for (const QPoint& p : points) {
        // One free point is enough, so a partly covered widget still counts. childAt() passes over
        // widgets that are transparent for the mouse, so a focus mark lying on top hides nothing.
        if (reaches(window->childAt(w->mapTo(window, p)), w)) return true;
    }
    return false;
}

QList<QWidget*> nodesIn(const QWidget* container) {
    QList<Block> blocks;
    for (QObject* o : container->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        // Dialogs and pop-ups are children of their owner as objects but have their own tree,
        // hence the window test.
        if (!child || child->isWindow() || child->isHidden() || standsForOther(child)) continue;
        if (isNode(child)) {
            // Nodes are not searched further. Only nodes are tested with shown(): a covered
            // container needs no test, since the nodes inside it fail theirs.
            if (shown(child)) blocks.append({boxInWindow(child), {child}});
            continue;
        }
        QList<QWidget*> inner = nodesIn(child);
        if (inner.isEmpty()) continue;
        QRect box;
        // The block is placed by the box around its shown nodes, not by the container's own box,
        // which may be far larger.
        for (const QWidget* n : inner) box |= boxInWindow(n);
        blocks.append({box, std::move(inner)});
    }
    return flatten(blocks);
}

QList<QWidget*> focusChain(const QWidget* window) {
    QList<QWidget*> chain;
    for (QWidget* w : nodesIn(window)) {
        if (isTabStop(w)) chain << w;
    }
    return chain;
}

bool moveFocus(QWidget* window, bool forward) {
    if (window == nullptr) return false;
    QWidget* current = window->focusWidget();
    const QList<QWidget*> chain = focusChain(window);
    // The focus widget was hidden while it had the focus. The chain no longer holds it, so its old
    // place decides where to go on; a control focused by mouse gives the focus to the window
    // instead.
    if (current && current != window && !current->isVisibleTo(window)) {
        const auto* label = qobject_cast<const MyLabel*>(current);
        QWidget* next = successor(window, chain, boxInWindow(current));
        if (label && label->focusFromKeyboard() && next)
            next->setFocus(Qt::TabFocusReason);
        else
            window->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Still reported as handled, since the window has nothing for Tab to reach.
    if (chain.isEmpty()) return true;
    const qsizetype at = chain.indexOf(current);
    const qsizetype n = chain.size();
    qsizetype next = 0;
    // The window itself, or a control that is covered but not hidden, is not in the chain: Tab
    // starts at the first control, Shift+Tab at the last. Otherwise the index wraps: with 4
    // controls, forwards from 3 gives 0 and backwards from 0 gives (0 + 3) % 4 = 3.
    if (at < 0)
        next = forward ? 0 : n - 1;
    else
        next = forward ? (at + 1) % n : (at + n - 1) % n;
    chain[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void keepFocusInView(QWidget* control) {
    // Tests shown() and not mere visibility, so a control whose page was only covered by another
    // hands its focus on too.
    if (control == nullptr || !control->hasFocus() || shown(control)) return;
    const QWidget* window = control->window();
    if (QWidget* next = successor(window, focusChain(window), boxInWindow(control)))
        next->setFocus(Qt::TabFocusReason);
}

void install() {
    static bool installed = false;
    if (installed || QApplication::instance() == nullptr) return;
    // Set only once the application exists, so a call made too early can be repeated later. The
    // filter belongs to the application and is deleted with it.
    installed = true;
    QAccessible::installFactory(factory);
    QApplication::instance()->installEventFilter(new KeyRouter(QApplication::instance()));
}

AccessibleSurface::AccessibleSurface(QWidget* w)
    : QAccessibleWidget(w, qobject_cast<QDialog*>(w)      ? QAccessible::Dialog
                           : w->windowType() == Qt::Popup ? QAccessible::PopupMenu
                                                          : QAccessible::Window) {}

QString AccessibleSurface::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        const QString own = QAccessibleWidget::text(t);
        if (!own.isEmpty() || role() != QAccessible::Dialog) return own;
        // A drawn dialog has no title bar: its title is the first text it shows.
        for (const QWidget* w : nodesIn(widget())) {
            const auto* label = qobject_cast<const MyLabel*>(w);
            // Skips controls and labels with a role, so a status line or a button at the top is
            // not taken for the title.
            if (label && label->accessRole() == QAccessible::NoRole && !label->isControl() &&
                !label->text().trimmed().isEmpty())
                return label->text().trimmed();
        }
        return own;
    }
    if (t != QAccessible::Description) return QAccessibleWidget::text(t);
    QStringList status;
    // All shown status lines are joined with blanks in reading order; without one the base class's
    // description is used.
    for (const QWidget* w : nodesIn(widget())) {
        const auto* label = qobject_cast<const MyLabel*>(w);
        if (label && label->accessRole() == QAccessible::StatusBar) status << label->accessName();
    }
    return status.isEmpty() ? QAccessibleWidget::text(t) : status.join(QLatin1Char(' '));
}

int AccessibleSurface::childCount() const { return static_cast<int>(nodesIn(widget()).size()); }

QAccessibleInterface* AccessibleSurface::child(int index) const {
    const QList<QWidget*> nodes = nodesIn(widget());
    if (index < 0 || index >= nodes.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(nodes[index]);
}

int AccessibleSurface::indexOfChild(const QAccessibleInterface* child) const {
    if (child == nullptr) return -1;
    return static_cast<int>(nodesIn(widget()).indexOf(child->object()));
}

QAccessibleInterface* AccessibleSurface::childAt(int x, int y) const {
    for (QWidget* w : nodesIn(widget())) {
        if (QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(x, y))
            return QAccessible::queryAccessibleInterface(w);
    }
    return nullptr;
}

}  // namespace a11y
