#pragma once
// Keyboard and screen-reader access to the drawn pages. The pages stack opaque labels and
// bring one forward by raising it, so "shown" means: visible and reached by the pointer at
// some point of the widget, not merely visible. Only what is shown takes part.
//
// A node is a label with a role (a control, a status) or a text; the labels in between
// (pages, panels, pictures) are left out of the accessible tree and their nodes are handed
// up to the nearest node or window. Controls are leaves: their captions fold into their name.

#include <QAccessibleWidget>
#include <QList>
#include <functional>

class QWidget;

namespace a11y {

// A widget that stands in front of another for the pointer (a ring over a marker, a
// placeholder over a field) names it with this property; it counts as part of that widget.
inline constexpr const char* kStandsFor = "vornStandsFor";
void setStandsFor(QWidget* front, QWidget* widget);

// A widget that the tree shows as a part of another node rather than where it lies (a
// drop-down's pop-up under its head): the pages leave it out, the owner's interface lists it.
inline constexpr const char* kShownUnder = "vornShownUnder";
void setShownUnder(QWidget* part, QWidget* owner);

// How a screen reader sets a control's value (a slider's): set gets the wanted value,
// already within the range the control reports, and does what the pointer would do for it.
void setValueSetter(QWidget* control, std::function<void(int)> set);

// Visible up to its window and reached by the pointer at its centre or near a corner.
bool shown(const QWidget* w);

// The nodes below container in reading order: rows top to bottom, left to right within a
// row; a panel's nodes stay together, placed where its first node is.
QList<QWidget*> nodesIn(const QWidget* container);

// The nearest ancestor that the tree shows (a node, or the window): the parent that an
// interface of w must name, since containers hand their nodes up.
QWidget* nodeAncestor(const QWidget* w);

// The window's shown controls that Tab reaches, in reading order.
QList<QWidget*> focusChain(const QWidget* window);

// Moves the focus one control forwards or backwards in the chain, wrapping round. A control
// hidden while it had the focus hands it on (keyboard focus: to the control nearest to it
// on the page now shown there) or drops it to the window.
bool moveFocus(QWidget* window, bool forward);

// After a key's click: a control that has gone from view (its page covered or hidden) hands
// the keyboard focus on in the same way.
void keepFocusInView(QWidget* control);

// Registers the interfaces of the drawn labels and of the windows built from them. Once.
void install();

// A window (main window, dialog, pop-up) built from drawn labels: its children are the
// shown nodes, and a shown status line is its description.
class AccessibleSurface : public QAccessibleWidget {
  public:
    explicit AccessibleSurface(QWidget* w);
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
};

}  // namespace a11y
