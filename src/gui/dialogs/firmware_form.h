#pragma once
// The firmware update dialog, opened by the main window when a hub with older firmware
// connects. It asks, runs the transfer (firmware.h) on its own thread and shows progress.
//
// States: Asking (alert, "Update"), Updating (progress, "Finished" greyed), Finished
// ("Finished" on the accent colour: both buttons close), and Failed (the reason in plain
// words and "Exit": both buttons close, and with acked 0 the program then ends).

#include <QDialog>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <thread>

#include "core/device/firmware.h"
#include "gui/widgets/frameless_window.h"
#include "gui/workers/background_worker.h"

class MyLabel;
class QCloseEvent;
class QMouseEvent;
class QWidget;

namespace Nfirmware_form {

class Cfirmware_form : public QDialog, public FramelessDrag {
    Q_OBJECT

  public:
    static constexpr int kWidth = 330;
    static constexpr int kHeight = 210;
    static constexpr int kTrackWidth = 305;

    explicit Cfirmware_form(QWidget* parent = nullptr);
    ~Cfirmware_form() override;

    // 0 background, 1 title, 2 close button, 3 alert, 4 message, 5 action button,
    // 6 its caption, 7 progress track, 8 progress fill.
    static MyLabel* l[9];

    BackgroundWorker* firmware_worker = nullptr;

    bool running() const { return transfer_.progress().running; }
    std::uint32_t packetnum() const { return transfer_.progress().packetnum; }
    // The update it runs (tests set images and limits here before the first press).
    firmware::Transfer& transfer() { return transfer_; }

    void OnUpdate();
    void FirmwareUpdate();
    void FirmwareDoWork(BackgroundWorker& worker);
    void FirmwareProgressChanged(int percent, const QString& state);
    void OnClose();
    void OnCloseEnter();
    void OnCloseLeave();
    void OnClosePressed();
    void OnMouseDown(QMouseEvent* e);
    void OnMouseMove(QMouseEvent* e);
    void OnMouseUp();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

  private:
    bool closable() const;
    void showFailure(const firmware::Result& result);
    void closeDialog();

    firmware::Transfer transfer_;
    std::thread transfer_thread_;
    bool failed_ = false;
};

}  // namespace Nfirmware_form

// Shows the firmware dialog modally and returns when it has closed; vorn.acked tells
// whether the update finished.
void runFirmwareDialog(QWidget* parent);

// Tests replace the dialog so nothing blocks; an empty function restores it.
void setFirmwareDialogRunner(std::function<void(QWidget*)> runner);
