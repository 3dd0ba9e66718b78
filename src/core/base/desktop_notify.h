#pragma once
// Desktop notifications through libnotify (the desktop's notification service over the
// session bus). The library is opened when the first notification is shown, so a program
// that never shows one never loads it (nor GLib under it).

#include <string>

// Shows one notification from vorn-hub; false (with the reason in the log) when there is
// no libnotify, no session bus or no notification service.
bool desktopNotify(const std::string& summary, const std::string& body);
