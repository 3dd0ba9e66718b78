#pragma once
// The home page and the window's frame: title, version, window buttons, the car drop-down,
// "Start Settings", the distributor and owner lines, and the connection overlay that
// covers everything while no hub is open.
//
// One panel of this kind exists; its labels and the car drop-down are static so that the
// settings panel and the monitor reach them. They belong to the parent's widget tree and
// exist from Set until the panel is destroyed.

#include <QObject>
#include <QPoint>
#include <cstdint>
#include <memory>

#include "gui/widgets/frameless_window.h"

class Ccombobox;
class MyLabel;
class QEnterEvent;
class QEvent;
class QMouseEvent;

class Chome_panel : public FramelessDrag {
  public:
    static constexpr int kLabelCount = 17;
    // The distributor and owner lines end at this x in the home body.
    static constexpr int kInfoRight = 1165;
    // The overlay's picture, loaded when the overlay first shows.
    static constexpr const char* kOverlayPicture = "disconnected.png";
    // The base surface's: the pages' ground.
    static constexpr const char* kSurfacePicture = "home.png";

    // The window's background label; set before Set.
    MyLabel* parent = nullptr;

    // 0 home body, 1 minimise, 2 close, 3 product picture (the settings markers lie on
    // it), 4 title, 5 version, 6 start button, 7 its text, 8 car caption, 10 distributor
    // line, 11 owner line, 14 connection overlay, 15 and 16 its lines; 9, 12, 13 unused.
    static MyLabel* l[kLabelCount];
    // The car drop-down, built by the settings panel (it owns the car choice).
    static std::unique_ptr<Ccombobox> combobox;

    Chome_panel();
    ~Chome_panel();
    Chome_panel(const Chome_panel&) = delete;
    Chome_panel& operator=(const Chome_panel&) = delete;

    void Set();
    // The texts of the page beneath the overlay: measured once the page is needed, so the
    // first frame opens the fonts of the overlay and the title bar only.
    void SetPageTexts();
    // Car name and information lines from the image; pulls car back into the catalogue.
    static void Update();
    void ShowIntroduction();
    void HideIntroduction();
    // The overlay's lines for a hub that is there but may not be opened by this user (no
    // udev rule), with the command that fixes it; for a hub busy elsewhere or one that left
    // a read unanswered; the usual lines otherwise.
    static void showAccessState(bool denied);
    // Another program updates the hub's firmware, so the window leaves the hub alone: the
    // overlay says so instead of asking for the hub (the window sets it from its monitor).
    static bool hub_busy_elsewhere;
    // A lock shared with the other programs cannot be taken, so the window leaves the hub
    // alone: the overlay says so with the reason (set by the window from its monitor).
    static QString lock_problem;
    // The read command the hub left unanswered (0: none): the overlay names it while the
    // window waits to ask again (the window sets it from its monitor).
    static std::uint8_t unanswered_read;
    // The command lines under the overlay's own; created on the first denial.
    static MyLabel* access_help;

    void OnPress(MyLabel* sender, QMouseEvent* e);

    void OnMinEnter(MyLabel* sender, QEnterEvent* e);
    void OnMinLeave(MyLabel* sender, QEvent* e);
    void OnMinPressed(MyLabel* sender, QMouseEvent* e);
    void OnMin(MyLabel* sender, QMouseEvent* e);
    void OnCloseEnter(MyLabel* sender, QEnterEvent* e);
    void OnCloseLeave(MyLabel* sender, QEvent* e);
    void OnClosePressed(MyLabel* sender, QMouseEvent* e);
    void OnClose(MyLabel* sender, QMouseEvent* e);

    // Window dragging by the background label and the overlay. Where the compositor
    // places windows itself (Wayland) a press hands the move to it instead.
    void OnMouseDown(MyLabel* sender, QMouseEvent* e);
    void OnMouseMove(MyLabel* sender, QMouseEvent* e);
    void OnMouseUp(MyLabel* sender, QMouseEvent* e);

    // Right-aligns the information lines at kInfoRight (after any text change).
    static void alignInfoLines();

  private:
    static constexpr int kOverlayRetryMs = 10;

    bool overlayWanted_ = false;  // ShowIntroduction last, not HideIntroduction
    QObject context_;             // ends the connections to the labels with the panel
};
