// Shows one desktop notification, for the test that serves a notification service of its own.

#include <cstdio>

#include "core/base/desktop_notify.h"
#include "core/base/log.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SUMMARY BODY\n", argv[0]);
        return 2;
    }
    vlog::setLevel(vlog::Level::Info);
    return desktopNotify(argv[1], argv[2]) ? 0 : 1;
}
