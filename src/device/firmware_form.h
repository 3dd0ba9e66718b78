#pragma once
// The firmware update dialog, opened by the main window when a hub with older firmware
// connects.

#include <functional>

class QWidget;

// Shows the firmware dialog modally and returns when it has closed; vorn.acked tells
// whether the update finished.
void runFirmwareDialog(QWidget* parent);

// Tests replace the dialog so nothing blocks; an empty function restores it.
void setFirmwareDialogRunner(std::function<void(QWidget*)> runner);
