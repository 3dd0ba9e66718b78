#include "gui/widgets/combobox_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>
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

class HeadAccessible : public QAccessibleWidget {
  public:
    explicit HeadAccessible(QWidget* head) : QAccessibleWidget(head, QAccessible::ComboBox) {}

    QAccessibleInterface* parent() const override { return listingAncestor(widget()); }

    Ccombobox* combo() const { return comboboxOf(widget()); }

    QString text(QAccessible::Text t) const override {
        const Ccombobox* c = combo();
        if (!c) return {};
        if (t == QAccessible::Name) return nameOf(*c);
        if (t == QAccessible::Value) return c->headText().trimmed();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        s.hasPopup = true;
        s.expandable = true;
        const Ccombobox* c = combo();
        s.expanded = c && c->isOpen();
        s.collapsed = !s.expanded;
        return s;
    }

    // Its labels are its look, not parts of their own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override {
        return {QAccessibleActionInterface::showMenuAction(),
                QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString& action) override {
        Ccombobox* c = combo();
        if (c && actionNames().contains(action)) c->open();
    }
    QStringList keyBindingsForAction(const QString&) const override {
        return {QStringLiteral("Space")};
    }
};

class ListAccessible;

// One entry of the list, whether its row is built or not.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    ItemAccessible(QWidget* popup, int row) : popup_(popup), row_(row) {}

    Ccombobox* combo() const { return popup_ ? comboboxOf(popup_) : nullptr; }

    bool isValid() const override {
        const Ccombobox* c = combo();
        return c && row_ < c->rowCount();
    }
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
        if (!c || row_ >= c->rowCount() || t != QAccessible::Name) return {};
        return c->str[row_];
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        Ccombobox* c = combo();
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
    QPointer<QWidget> popup_;
    int row_;
};

class ListAccessible : public QAccessibleWidget {
  public:
    explicit ListAccessible(QWidget* popup) : QAccessibleWidget(popup, QAccessible::List) {}
    ~ListAccessible() override {
        for (const auto& [row, id] : items_) QAccessible::deleteAccessibleInterface(id);
    }

    Ccombobox* combo() const { return comboboxOf(widget()); }

    QString text(QAccessible::Text t) const override {
        const Ccombobox* c = combo();
        if (c && t == QAccessible::Name) return nameOf(*c);
        return QAccessibleWidget::text(t);
    }

    QAccessibleInterface* parent() const override { return listingAncestor(widget()); }

    int childCount() const override {
        const Ccombobox* c = combo();
        return c ? c->rowCount() : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        const auto found = items_.find(index);
        if (found != items_.end()) return QAccessible::accessibleInterface(found->second);
        auto* item = new ItemAccessible(widget(), index);
        items_[index] = QAccessible::registerAccessibleInterface(item);
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const ItemAccessible*>(child);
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
        return c && c->currentRow() >= 0 ? child(c->currentRow()) : nullptr;
    }

  private:
    mutable std::map<int, QAccessible::Id> items_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    ComboPart part{};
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
    if (known && !dynamic_cast<HeadAccessible*>(known) && !dynamic_cast<ListAccessible*>(known))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

void valueChanged(QWidget* head) {
    if (!head || !QAccessible::isActive()) return;
    const Ccombobox* c = comboboxOf(head);
    if (!c) return;
    QAccessibleValueChangeEvent event(head, c->headText().trimmed());
    QAccessible::updateAccessibility(&event);
}

void openChanged(QWidget* popup, QWidget* head, bool open) {
    if (!QAccessible::isActive()) return;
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
