#include "device/firmware_form.h"

#include <utility>

namespace {
std::function<void(QWidget*)>& runnerOverride() {
    static std::function<void(QWidget*)> runner;
    return runner;
}
}  // namespace

void setFirmwareDialogRunner(std::function<void(QWidget*)> runner) {
    runnerOverride() = std::move(runner);
}

void runFirmwareDialog(QWidget* parent) {
    if (runnerOverride()) {
        runnerOverride()(parent);
        return;
    }
    // The dialog itself comes with the firmware update.
}
