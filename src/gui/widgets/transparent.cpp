#include "gui/widgets/transparent.h"

#include <xcb/xcb.h>

#include <QChildEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

template <class Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// The X screen the display names (":0.1" is screen 1), 0 when it names none.
int displayScreen() {
    const char* display = std::getenv("DISPLAY");
    const char* colon = display ? std::strrchr(display, ':') : nullptr;
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::atoi(dot + 1) : 0;
}

// Whether a compositing manager runs on this X display: it owns _NET_WM_CM_Sn. Asked once.
bool x11Composites(xcb_connection_t* c) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(displayScreen());
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// The rounded rectangle's pixels whose centres lie inside it: the corners a shape cuts.
QRegion roundedRegion(const QRect& r, int radius) {
    QRegion region(r.adjusted(0, radius, 0, -radius));
    for (int y = 0; y < radius; ++y) {
        const double dy = radius - y - 0.5;
        const int inset =
            static_cast<int>(std::lround(radius - std::sqrt(double(radius) * radius - dy * dy)));
        region += QRect(r.left() + inset, r.top() + y, r.width() - 2 * inset, 1);
        region += QRect(r.left() + inset, r.bottom() - y, r.width() - 2 * inset, 1);
    }
    return region;
}

// Keeps a window's shape the union of its shown direct children, so that pointer input
// where nothing lies passes to the desktop below, as it does through a colour-keyed window.
// Only direct children count: everything deeper is clipped by them.
class ChildrenShape : public QObject {
  public:
    // cornerRadius: the window's own rounded corners are cut too (0: none).
    ChildrenShape(QWidget* form, int cornerRadius)
        : QObject(form), form_(form), cornerRadius_(cornerRadius) {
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
        // Not yet built: the whole window.
        if (shape.isEmpty()) shape = form_->rect();
        if (cornerRadius_ > 0) shape &= roundedRegion(form_->rect(), cornerRadius_);
        if (shape == QRegion(form_->rect()))
            form_->clearMask();
        else if (shape != form_->mask())
            form_->setMask(shape);
    }

    QWidget* form_;
    int cornerRadius_;
};

}  // namespace

bool windowSystemComposites() {
    static const bool composites = [] {
        const auto* x11 = qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")
                              ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                              : nullptr;
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        // Wayland always composites; offscreen there is no one to look.
        return connection == nullptr || x11Composites(connection);
    }();
    return composites;
}

void Transparent(QWidget* form, int cornerRadius) {
    if (!form) return;
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kTransparencyKey));
    form->setPalette(palette);
    form->setAutoFillBackground(false);
    // Without a compositing manager an X server composites a see-through window itself,
    // into a copy of the window it keeps (some milliseconds to map it, and more on every
    // frame), and then only over the desktop's background: a shape with the corners cut
    // shows the real windows behind them, at once.
    const bool translucent = windowSystemComposites();
    if (translucent) form->setAttribute(Qt::WA_TranslucentBackground);
    form->setAttribute(Qt::WA_NoSystemBackground);
    new ChildrenShape(form, translucent ? 0 : cornerRadius);
}

bool startSystemMove(QWidget* window) {
    return window != nullptr && window->windowHandle() != nullptr &&
           window->windowHandle()->startSystemMove();
}
