// A running copy that has hung: it serves the start socket given as its argument and then
// never runs its event loop, so a new start is never answered. With --update it holds the
// firmware update mode first, as a copy hung in an update would.

#include <unistd.h>

#include <QCoreApplication>
#include <cstring>
#include <memory>

#include "core/device/hub_lock.h"
#include "gui/app/single_instance.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QCoreApplication app(argc, argv);
    std::unique_ptr<UpdateMode> update;
    if (argc > 2 && std::strcmp(argv[2], "--update") == 0) {
        update = std::make_unique<UpdateMode>();
        if (!update->owned()) return 3;
    }
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (instance.start() != SingleInstance::Start::First) return 4;
    if (!instance.serve(nullptr)) return 5;
    for (;;) pause();
}
