#pragma once
// The main window: a frameless 1200 x 700 window, the size of the surface the panels draw.
// The constructor assembles it in one fixed order: window settings, base surface, the home
// page with the connection overlay up; then the catalogue and its download, the other six
// panels, the colour-slot and palette wiring, the pages' texts and last the device monitor
// (at once, or after the first frame).

#include <QStringList>
#include <QWidget>
#include <future>
#include <memory>

#include "core/device/monitor.h"
#include "gui/app/common.h"
#include "gui/workers/background_worker.h"

class C_3dir_panel;
class C_7dir_panel;
class Cclutch_panel;
class Chome_panel;
class Ckeil_panel;
class Csetting_panel;
class Ct80a_panel;
class MyLabel;
class PicturePreload;
class QMouseEvent;
class QPaintEvent;

namespace VORN_HUB_STUDIO {

class VORN_HUB_STUDIO : public QWidget {
    Q_OBJECT
  public:
    // Whole: every page is built before the constructor returns. HomeFirst: the home page
    // and its connection overlay only; the other pages are built once the first frame is on
    // screen (or when completeAssembly is called). The device monitor starts after them.
    enum class Assembly { Whole, HomeFirst };
    explicit VORN_HUB_STUDIO(const QStringList& args = {}, Assembly assembly = Assembly::Whole);
    ~VORN_HUB_STUDIO() override;

    CCommon ccommon;
    // Set by the monitor when a full read has finished, cleared here once the panels show it.
    std::atomic<bool>& data_ready;
    BackgroundWorker* vorn_worker = nullptr;
    MyLabel* base = nullptr;  // the base surface every panel is built on

    std::unique_ptr<Chome_panel> panel_home;
    std::unique_ptr<Cclutch_panel> clutch_panel;
    std::unique_ptr<C_3dir_panel> _3dir_panel;
    std::unique_ptr<C_7dir_panel> _7dir_panel;
    std::unique_ptr<Ckeil_panel> keil_panel;
    std::unique_ptr<Ct80a_panel> t80a_panel;
    std::unique_ptr<Csetting_panel> setting_panel;

    // Palette and colour-slot handlers of both LED panels (led/led_handlers.h), acting on
    // the settings page's LED editor.
    void AddColor(MyLabel* sender, QMouseEvent* e);
    void DeleteColor(MyLabel* sender, QMouseEvent* e);
    void PickColor(MyLabel* sender, QMouseEvent* e);
    void OnCursorMove(MyLabel* sender, QMouseEvent* e);
    void OnPaletteDown(MyLabel* sender, QMouseEvent* e);

    void ZlinkDoWork(BackgroundWorker& worker);
    void ZlinkProgressChanged(int percent, const QString& state);

    // The interface texts of every panel (pages/translate.h), with the centring of
    // captions on their buttons.
    void Translate();

    // Builds the pages not built yet (HomeFirst), with their wiring and texts, and starts
    // the device monitor.
    void completeAssembly();

    const MonitorHandoff& handoff() const { return handoff_; }

    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 700;
    static constexpr int kSurfaceHeight = kHeight;
    static constexpr int kTitleBarHeight = 50;  // above the pages' bodies
    static constexpr int kCycleMs = kMonitorCycleMs;

  protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

  private:
    void InitializeComponent();
    void buildPanels();
    void translatePages();
    void wireColourSlots();
    void startMonitor();
    void releaseDownload();
    // A shown, active window always has a focused control (see keepFocus in the .cpp).
    void keepFocus(Qt::FocusReason reason);
    void keepFocusSoon(Qt::FocusReason reason);

    MonitorHandoff handoff_;
    QMetaObject::Connection focusWatch_;
    // Kept by the catalogue download until the first frame is on screen.
    std::promise<void> firstFrame_;
    bool downloadReleased_ = false;
    bool painted_ = false;
    bool assembled_ = false;
    std::unique_ptr<PicturePreload> pictures_;
};

}  // namespace VORN_HUB_STUDIO
