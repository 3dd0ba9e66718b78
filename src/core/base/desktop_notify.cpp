/*
 * Shows desktop notifications through libnotify, which is opened with dlopen on the first call
 * instead of being linked in. library() looks up the functions once and keeps the outcome;
 * desktopNotify() then calls through the stored pointers. A failure at any step ends in a plain
 * false, so callers can carry on without notifications.
 */
#include "core/base/desktop_notify.h"

#include <dlfcn.h>

#include <mutex>

#include "core/base/log.h"

namespace {

// libnotify's and GLib's own types, as far as these calls need them.
struct GError {
    // The order and types must match GLib's own struct, because message is read straight from
    // memory that GLib filled in.
    unsigned domain;
    int code;
    char* message;
};
using NotifyInit = int (*)(const char* app_name);
using NotificationNew = void* (*)(const char* summary, const char* body, const char* icon);
using NotificationShow = int (*)(void* notification, GError** error);
using ObjectUnref = void (*)(void* object);
using ErrorFree = void (*)(GError* error);

struct Library {
    NotificationNew create = nullptr;
    NotificationShow show = nullptr;
    ObjectUnref unref = nullptr;
    ErrorFree errorFree = nullptr;
    // Set last, after every pointer was found and notify_init succeeded; the pointers alone prove
    // nothing.
    bool ready = false;
};

const Library& library() {
    static Library lib;
    static std::once_flag once;
    // Threads that arrive during the first call wait here. An early return also counts as done, so
    // a failed load is not tried again.
    std::call_once(once, [] {
        // The handle is never closed, since the pointers kept in lib lead into the library.
        void* handle = dlopen("libnotify.so.4", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            vlog::info("notifications: libnotify cannot be loaded: %s", dlerror());
            return;
        }
        // GLib's symbols are found through libnotify's own dependencies.
        auto init = reinterpret_cast<NotifyInit>(dlsym(handle, "notify_init"));
        lib.create = reinterpret_cast<NotificationNew>(dlsym(handle, "notify_notification_new"));
        lib.show = reinterpret_cast<NotificationShow>(dlsym(handle, "notify_notification_show"));
        lib.unref = reinterpret_cast<ObjectUnref>(dlsym(handle, "g_object_unref"));
        lib.errorFree = reinterpret_cast<ErrorFree>(dlsym(handle, "g_error_free"));
        if (init == nullptr || lib.create == nullptr || lib.show == nullptr ||
            lib.unref == nullptr || lib.errorFree == nullptr) {
            vlog::info("notifications: libnotify lacks a function it should have");
            return;
        }
        lib.ready = init("vorn-hub") != 0;
        if (!lib.ready) vlog::info("notifications: libnotify could not start");
    });
    return lib;
}

}  // namespace

bool desktopNotify(const std::string& summary, const std::string& body) {
    const Library& lib = library();
    if (!lib.ready) return false;
    void* notification = lib.create(summary.c_str(), body.c_str(), "io.github.vornhub.Studio");
    if (notification == nullptr) return false;
    GError* error = nullptr;
    const bool shown = lib.show(notification, &error) != 0;
    if (!shown)
        vlog::info("notifications: not shown: %s",
                   error != nullptr && error->message != nullptr ? error->message : "no reason");
    // This frees the message too, so it has to come after the log line that prints it.
    if (error != nullptr) lib.errorFree(error);
    lib.unref(notification);
    return shown;
}
