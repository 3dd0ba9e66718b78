/*
 * Gives screen readers their view of a drop-down: the head answers as a combo box whose one child
 * is the pop-up, and the pop-up as a list whose entry objects are made when first asked for. Qt
 * calls factory() for a widget it has no interface for, and the widget's part picks the class. The
 * objects hold none of the entries' data: they look up the Ccombobox anew, so answers follow its
 * present state and turn empty or default when the lookup fails. The comboaccess functions send
 * the events after which a reader asks again.
 */
#include "gui/widgets/combobox_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <map>

#include "gui/widgets/access.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

namespace {

// The owner's name for the list, else the one set on its head widget, else a plain word.
QString nameOf(const Ccombobox& c) {
    if (!c.accessible_name.isEmpty()) return c.accessible_name;
    if (c.item1.l[0] && !c.item1.l[0]->accessibleName().isEmpty())
        return c.item1.l[0]->accessibleName();
    return QStringLiteral("List");
}

// The page's containers hand their nodes up: the parent is the nearest shown ancestor.
QAccessibleInterface* listingAncestor(const QWidget* w) {
    QWidget* p = a11y::nodeAncestor(w);
    return p ? QAccessible::queryAccessibleInterface(p) : nullptr;
}

// The head as Qt's own combo box shows itself: its value as Value and as its text (what
// AT-SPI readers take for a closed combo box), and the pop-up's list as its one child.
class HeadAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit HeadAccessible(QWidget* head) : QAccessibleWidget(head, QAccessible::ComboBox) {}

    QAccessibleInterface* parent() const override { return listingAncestor(widget()); }

    Ccombobox* combo() const { return comboboxOf(widget()); }

    // The base class knows nothing of the text interface added here, so it is answered first;
    // other types, such as actions, go to the base. The static_cast matters: the second base lies
    // at its own address in the object, and the caller gets only a bare pointer.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        const Ccombobox* c = combo();
        if (!c) return {};
        if (t == QAccessible::Name) return nameOf(*c);
        if (t == QAccessible::Value) return value();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        s.hasPopup = true;
        s.expandable = true;
        const Ccombobox* c = combo();
        // Expanded and collapsed are kept exact opposites; a head whose combobox is not found
        // counts as collapsed.
        s.expanded = c && c->isOpen();
        s.collapsed = !s.expanded;
        return s;
    }

    // Its labels are its look; the list is its part, open or not.
    int childCount() const override { return popup() ? 1 : 0; }
    // Qt's lookup hands back the one interface it keeps for the pop-up, so repeated calls give the
    // same object. This, childCount() and indexOfChild() all go by popup() and must agree.
    QAccessibleInterface* child(int index) const override {
        return index == 0 && popup() ? QAccessible::queryAccessibleInterface(popup()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && popup() && child->object() == popup() ? 0 : -1;
    }
    // A closed list covers no point, though it still counts as a child. When open, the answer is
    // the list itself; its own childAt() finds the entry.
    QAccessibleInterface* childAt(int x, int y) const override {
        const Ccombobox* c = combo();
        if (!c || !c->isOpen()) return nullptr;
        QAccessibleInterface* list = child(0);
        return list && list->rect().contains(x, y) ? list : nullptr;
    }

    QStringList actionNames() const override {
        return {QAccessibleActionInterface::showMenuAction(),
                QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString& action) override {
        Ccombobox* c = combo();
        // Both actions do the same thing, open the list; any other name is ignored.
        if (c && actionNames().contains(action)) c->open();
    }
    QStringList keyBindingsForAction(const QString&) const override {
        return {QStringLiteral("Space")};
    }

    // The value as read-only text, without a caret or selection.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString v = value();
        const int count = static_cast<int>(v.size());
        // A negative or too large end means the end of the text. It is settled before the start,
        // because std::clamp needs its upper bound not below its lower one. With the value
        // "Medium", (2, -1) becomes (2, 6) and gives "dium"; (5, 3) becomes (3, 3) and gives an
        // empty string.
        if (endOffset < 0 || endOffset > count) endOffset = count;
        startOffset = std::clamp(startOffset, 0, endOffset);
        return v.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(value().size()); }
    QRect characterRect(int offset) const override {
        const Ccombobox* c = combo();
        const MyLabel* shown = c ? c->item1.l[1] : nullptr;
        const QString v = value();
        if (!shown || offset < 0 || offset >= v.size()) return {};
        // The text label draws the head's text from its left edge.
        const QString drawn = shown->text();
        // Offsets count in the trimmed value, while the label may draw blanks before it. For the
        // label text "  Auto" and the value "Auto", lead is 2, so offset 1 starts after the width
        // of "  A" and is as wide as "u". If the label does not contain the value, indexOf gives
        // -1 and counting starts at the label's left edge.
        const qsizetype lead = std::max<qsizetype>(drawn.indexOf(v), 0);
        const QFontMetrics metrics(shown->font());
        const int left = metrics.horizontalAdvance(drawn.left(lead + offset));
        const int width = metrics.horizontalAdvance(v.at(offset));
        return QRect(shown->mapToGlobal(QPoint(left, 0)), QSize(width, shown->height()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        // Tries the characters from the left, and the first whose rectangle holds the point wins;
        // a point beside the text gives -1.
        for (int i = 0; i < characterCount(); ++i) {
            if (characterRect(i).contains(point)) return i;
        }
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

  private:
    // The text that each offset and count of the text interface refers to. It is trimmed here, in
    // one place, so that characterCount(), text() and characterRect() agree.
    QString value() const {
        const Ccombobox* c = combo();
        return c ? c->headText().trimmed() : QString();
    }
    QWidget* popup() const {
        const Ccombobox* c = combo();
        return c ? c->base : nullptr;
    }
};

class ListAccessible;

// One entry of the list, whether its row is built or not.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    // An entry is known by its pop-up and row number alone, because its row may have no widgets at
    // the moment.
    ItemAccessible(QWidget* popup, int row) : popup_(popup), row_(row) {}

    Ccombobox* combo() const { return popup_ ? comboboxOf(popup_) : nullptr; }

    // Turns false when the list shrinks: row 5 is valid with six entries and no longer with five.
    // Negative rows need no test, since ListAccessible::child() makes none.
    bool isValid() const override {
        const Ccombobox* c = combo();
        return c && row_ < c->rowCount();
    }
    // No QObject stands behind an entry, so Qt cannot find it by one; ListAccessible registers it
    // and keeps the id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return popup_ ? popup_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return popup_ ? QAccessible::queryAccessibleInterface(popup_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        const Ccombobox* c = combo();
        // The row is checked again on each call, before str is indexed, because a reader may hold
        // an entry from before the list shrank.
        if (!c || row_ >= c->rowCount() || t != QAccessible::Name) return {};
        return c->str[row_];
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        Ccombobox* c = combo();
        // A row that is not built has no place on the screen and gives an empty rectangle, which
        // contains no point.
        Citem* r = c ? c->row(row_) : nullptr;
        if (!r || !r->l[0]) return {};
        return QRect(r->l[0]->mapToGlobal(QPoint(0, 0)), r->l[0]->size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        Ccombobox* c = combo();
        if (!c) return s;
        s.selectable = true;
        s.focusable = true;
        // Selected follows the head's value, focused the keyboard's row: with the value in row 2
        // and the keyboard on row 4, row 2 is selected and row 4 focused. Focus also needs the
        // list open and the pop-up widget itself holding the keyboard.
        s.selected = c->valueRow() == row_;
        s.invisible = !c->isOpen();
        s.offscreen = c->row(row_) == nullptr;
        s.focused = c->isOpen() && c->currentRow() == row_ && c->base->hasFocus();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    void doAction(const QString& action) override {
        Ccombobox* c = combo();
        if (c && action == QAccessibleActionInterface::pressAction()) c->pick(row_);
    }
    QStringList keyBindingsForAction(const QString&) const override {
        return {QStringLiteral("Return")};
    }

    int row() const { return row_; }

  private:
    // Becomes null when the pop-up is destroyed; combo(), parent() and window() test it before
    // use.
    QPointer<QWidget> popup_;
    int row_;
};

class ListAccessible : public QAccessibleWidget {
  public:
    explicit ListAccessible(QWidget* popup) : QAccessibleWidget(popup, QAccessible::List) {}
    ~ListAccessible() override {
        // Qt owns the registered entries. Deleting them by id also takes them out of its cache,
        // where a plain delete would leave dangling pointers.
        for (const auto& [row, id] : items_) QAccessible::deleteAccessibleInterface(id);
    }

    Ccombobox* combo() const { return comboboxOf(widget()); }

    QString text(QAccessible::Text t) const override {
        const Ccombobox* c = combo();
        if (c && t == QAccessible::Name) return nameOf(*c);
        return QAccessibleWidget::text(t);
    }

    // The head's part, as Qt's combo box has its list.
    QAccessibleInterface* parent() const override {
        const Ccombobox* c = combo();
        QWidget* head = c ? c->item1.l[0] : nullptr;
        // Without a head label the list hangs from its nearest shown ancestor instead.
        return head ? QAccessible::queryAccessibleInterface(head) : listingAncestor(widget());
    }

    int childCount() const override {
        const Ccombobox* c = combo();
        return c ? c->rowCount() : 0;
    }
    QAccessibleInterface* child(int index) const override {
        // The bound is today's row count, so entries kept from a longer list stay in the map but
        // are not handed out. They serve again if the list grows, since an entry stands for a row
        // and reads its text afresh.
        if (index < 0 || index >= childCount()) return nullptr;
        const auto found = items_.find(index);
        if (found != items_.end()) return QAccessible::accessibleInterface(found->second);
        auto* item = new ItemAccessible(widget(), index);
        items_[index] = QAccessible::registerAccessibleInterface(item);
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const ItemAccessible*>(child);
        // The cast turns away null and foreign interfaces. The parent is compared too, because an
        // entry of another drop-down's list would bring a row number that looks just as valid.
        return item && item->parent() == this ? item->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        Ccombobox* c = combo();
        if (!c) return nullptr;
        // Only the rows in view can lie under a point.
        for (const Citem& row : c->item) {
            QAccessibleInterface* item = child(row.index);
            if (item && item->rect().contains(x, y)) return item;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const Ccombobox* c = combo();
        // A negative current row means that there is none.
        return c && c->currentRow() >= 0 ? child(c->currentRow()) : nullptr;
    }

  private:
    // Row to the id Qt gave its entry. Mutable because child() is const and fills it on demand.
    mutable std::map<int, QAccessible::Id> items_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    ComboPart part{};
    // Null lets Qt try its other factories. The widget test comes before the static_cast below,
    // which does no check of its own.
    if (!object || !object->isWidgetType() || !comboboxOf(object, &part)) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (part == ComboPart::Head) return new HeadAccessible(widget);
    return new ListAccessible(widget);
}

}  // namespace

void installComboboxAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

namespace comboaccess {

void adopt(QWidget* widget) {
    // Qt may have made a label's interface already, while the widget was being built.
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(widget);
    // An interface of another class dates from before the widget became a part. Once it is
    // dropped, the next query goes through factory() and gets the right one.
    if (known && !dynamic_cast<HeadAccessible*>(known) && !dynamic_cast<ListAccessible*>(known))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
    // The list is the head's part wherever its widget lies, not a node of the page.
    ComboPart part{};
    const Ccombobox* c = comboboxOf(widget, &part);
    if (c && part == ComboPart::Popup && c->item1.l[0]) a11y::setShownUnder(widget, c->item1.l[0]);
}

void valueChanged(QWidget* head) {
    if (!head || !QAccessible::isActive()) return;
    const Ccombobox* c = comboboxOf(head);
    if (!c) return;
    // Sends the same trimmed text that HeadAccessible gives as its value, so event and query
    // agree.
    QAccessibleValueChangeEvent event(head, c->headText().trimmed());
    QAccessible::updateAccessibility(&event);
}

void openChanged(QWidget* popup, QWidget* head, bool open) {
    if (!QAccessible::isActive()) return;
    // The event names the states that changed, not their new values, so both are set for opening
    // and closing alike. The reader then asks state(), so isOpen() must give the new answer before
    // this is called.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    if (head) {
        QAccessibleStateChangeEvent event(head, changed);
        QAccessible::updateAccessibility(&event);
    }
    if (popup) {
        QAccessibleEvent event(popup,
                               open ? QAccessible::PopupMenuStart : QAccessible::PopupMenuEnd);
        QAccessible::updateAccessibility(&event);
    }
}

void currentChanged(QWidget* popup, int row) {
    if (!popup || !QAccessible::isActive()) return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(popup);
    // Asking the list makes and registers the entry if need be, which gives the event an id to
    // carry. A row out of range, such as -1, gives null and sends nothing.
    QAccessibleInterface* item = list ? list->child(row) : nullptr;
    if (!item) return;
    QAccessibleEvent event(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void rowsChanged(QWidget* popup) {
    if (!popup || !QAccessible::isActive()) return;
    QAccessibleEvent event(popup, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

}  // namespace comboaccess
