#pragma once
// The main window: a frameless 1200 x 900 window whose content is drawn by the panels.

#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "app/background_worker.h"
#include "app/monitor.h"

class Chome_panel;
class MyLabel;
class QMouseEvent;
class Csetting_panel;

namespace VORN_HUB_STUDIO {

class VORN_HUB_STUDIO : public QWidget {
    Q_OBJECT
public:
    explicit VORN_HUB_STUDIO(const QStringList& args = {});
    ~VORN_HUB_STUDIO() override;

    // Set by the monitor when a full read has finished, cleared here once the panels show it.
    std::atomic<bool>& data_ready;
    BackgroundWorker* vorn_worker = nullptr;
    QLabel* base = nullptr;  // the base surface every panel is built on

    Chome_panel* panel_home = nullptr;
    Csetting_panel* setting_panel = nullptr;

    // Palette and colour-slot handlers of both LED panels, defined in colour/led_handlers.cpp.
    void AddColor(MyLabel* sender, QMouseEvent* e);
    void DeleteColor(MyLabel* sender, QMouseEvent* e);
    void PickColor(MyLabel* sender, QMouseEvent* e);
    void OnCursorMove(MyLabel* sender, QMouseEvent* e);
    void OnPaletteDown(MyLabel* sender, QMouseEvent* e);

    void ZlinkDoWork(BackgroundWorker& worker);
    void ZlinkProgressChanged(int percent, const QString& state);

    const MonitorHandoff& handoff() const { return handoff_; }

    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 900;
    static constexpr int kCycleMs = 10;

private:
    void InitializeComponent();
    void startMonitor();

    MonitorHandoff handoff_;
};

}  // namespace VORN_HUB_STUDIO
