// Another program's write to a hub, as the lock shared by programs records it: vorn-hub
// set, reduced to what the window can see of it.

#include <cstdio>

#include "core/device/hub_lock.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hub_writer NODE\n");
        return 2;
    }
    HubLock lock(argv[1]);
    if (!lock.valid()) return 1;
    lock.lock();
    lock.noteWrite();
    lock.unlock();
    return 0;
}
