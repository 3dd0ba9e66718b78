#pragma once
// What screen readers see of a drop-down, shaped as Qt's own combo box: the head is a combo
// box named by the owner's accessible_name whose value (Value, and its text for AT-SPI
// readers) is the head's text; its one child is the pop-up, a list of the same name with one
// list item per entry (built or not), the head's value selected and the keyboard's current
// row focused. Closed, the list is invisible. The pop-up is no node of the page it lies on.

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
