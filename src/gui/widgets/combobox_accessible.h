#pragma once
// What screen readers see of a drop-down: the head is a combo box named by the owner's
// accessible_name whose value is the head's text; the pop-up is a list of the same name with
// one list item per entry (built or not), the head's value selected and the keyboard's
// current row focused. Closed, the list is invisible.

class QWidget;

// Registers the interfaces with Qt's accessibility; once, later calls do nothing.
void installComboboxAccessibility();

// Tell an active screen reader what changed; nothing when none listens.
namespace comboaccess {
// Takes over a widget that has just become a head or a pop-up.
void adopt(QWidget* widget);
void valueChanged(QWidget* head);
void openChanged(QWidget* popup, QWidget* head, bool open);
void currentChanged(QWidget* popup, int row);
void rowsChanged(QWidget* popup);
}  // namespace comboaccess
