#include "gui/widgets/transparent.h"

#include <QChildEvent>
#include <QEvent>
#include <QObject>
#include <QPalette>
#include <QRegion>
#include <QWidget>
#include <QWindow>

namespace {

// Keeps a window's shape the union of its shown direct children, so that pointer input
// where nothing lies passes to the desktop below, as it does through a colour-keyed window.
// Only direct children count: everything deeper is clipped by them.
class ChildrenShape : public QObject {
  public:
    explicit ChildrenShape(QWidget* form) : QObject(form), form_(form) {
        for (QObject* child : form->children()) watch(child);
        form->installEventFilter(this);
        update();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ChildAdded:
                if (watched == form_) watch(static_cast<QChildEvent*>(event)->child());
                break;
            case QEvent::ChildRemoved:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
                update();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    void watch(QObject* child) {
        if (child->isWidgetType()) child->installEventFilter(this);
    }

    void update() {
        // A hidden window needs no shape yet; its Show sets it. This also leaves a window
        // alone while it is destroyed (it is hidden first).
        if (!form_->isVisible()) return;
        QRegion shape;
        for (QObject* child : form_->children()) {
            const auto* widget = qobject_cast<const QWidget*>(child);
            if (widget && !widget->isWindow() && !widget->isHidden()) shape += widget->geometry();
        }
        shape &= form_->rect();
        // Covered whole, or not yet built: no shape of its own.
        if (shape.isEmpty() || shape == QRegion(form_->rect()))
            form_->clearMask();
        else if (shape != form_->mask())
            form_->setMask(shape);
    }

    QWidget* form_;
};

}  // namespace

void Transparent(QWidget* form) {
    if (!form) return;
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kTransparencyKey));
    form->setPalette(palette);
    form->setAutoFillBackground(false);
    form->setAttribute(Qt::WA_TranslucentBackground);
    form->setAttribute(Qt::WA_NoSystemBackground);
    new ChildrenShape(form);
}

bool startSystemMove(QWidget* window) {
    return window != nullptr && window->windowHandle() != nullptr &&
           window->windowHandle()->startSystemMove();
}
