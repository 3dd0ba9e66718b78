#pragma once
// Opaque pages on a drawn surface. A page label "without a picture" shows the surface's own
// picture where it lies, never the panels stacked beneath it, so bringing a panel to the
// front or sending it to the back shows or hides it. It draws straight from the surface's
// picture: no copy of the pixels is kept.

#include "gui/widgets/my_label.h"

class BackdropLabel : public MyLabel {
    Q_OBJECT

  public:
    // surface: the label whose picture shows through (none when the label's own picture
    // covers all it needs); parent: where the page lies (the surface itself for the pages
    // of the main window).
    BackdropLabel(const MyLabel* surface, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    const MyLabel* surface_;
};
