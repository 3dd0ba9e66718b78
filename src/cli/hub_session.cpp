#include "cli/hub_session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "cli/cli_io.h"
#include "core/catalogue/function_list.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/hub_lock.h"
#include "core/device/monitor.h"

namespace cli {

void loadCatalogue() {
    // Once, even when it turns out empty.
    // Names only: a command needs at most its hub's car's list (carInfo).
    static const bool loaded = (CfunctionList::GetCarNames(), true);
    (void)loaded;
}

const CcarsInfo* carInfo(int car) {
    loadCatalogue();
    if (car < 0 || car >= CfunctionList::car_number) return nullptr;
    CfunctionList::loadFunctionsOf(car);
    return &CfunctionList::carsInfo[static_cast<std::size_t>(car)];
}

std::string carName(int car) {
    loadCatalogue();
    if (car < 0 || car >= CfunctionList::car_number ||
        static_cast<std::size_t>(car) >= CfunctionList::carsInfo.size())
        return {};
    return CfunctionList::carsInfo[static_cast<std::size_t>(car)].name;
}

int findCar(const std::string& text) {
    loadCatalogue();
    if (const auto n = parseNumber(text, 0, 255))
        return n < CfunctionList::car_number ? int(*n) : -1;
    for (int k = 0; k < CfunctionList::car_number; ++k)
        if (CfunctionList::carsInfo[static_cast<std::size_t>(k)].name == text) return k;
    return -1;
}

std::vector<HubEntry> listHubs() {
    std::vector<HubEntry> hubs;
    const bool updating = otherProgramUpdating();
    HidTransport& transport = hidTransport();
    for (const HidInterfaceInfo& info : transport.list()) {
        if (info.vendor_id != kVornVendorId || info.product_id != kVornProductId) continue;
        HubEntry e{info.path, info.release, "ready", {}};
        if (updating) {
            // Not even opened: the update owns it.
            e.state = "updating";
            e.reason = updateOwner();
            hubs.push_back(std::move(e));
            continue;
        }
        int error = 0;
        std::unique_ptr<HidDevice> device = transport.open(info, &error);
        if (!device) {
            e.state = "not-accessible";
            e.reason = error != 0 ? std::strerror(error) : "cannot be opened";
        } else if (info.release != kCurrentRevision) {
            e.state = "needs-update";
        }
        hubs.push_back(std::move(e));
    }
    return hubs;
}

int openHub(Need need) {
    loadCatalogue();
    resetFlash();
    // While the other program updates the firmware, the hub is left alone.
    if (otherProgramUpdating())
        return fail(kExitBusy, "the hub is busy: %s is updating its firmware",
                    updateOwner().c_str());
    if (!vorn.GetVornHandle()) {
        if (vorn.access_denied != 0)
            return fail(kExitDenied,
                        "the hub at %s is not accessible to this user (install the udev rule, "
                        "see the README)",
                        vorn.deniedNode().c_str());
        return fail(kExitNoHub, "no hub found");
    }
    vorn.opened = 1;
    vorn.connected = 1;
    vorn.lost = 0;
    if (need == Need::CurrentFirmware && vorn.revision != kCurrentRevision)
        return fail(kExitNeedsUpdate,
                    "the hub runs firmware 0x%04x and needs an update to 0x%04x: run "
                    "'vorn-hub flash'",
                    static_cast<unsigned>(vorn.revision.load()),
                    static_cast<unsigned>(kCurrentRevision));
    return kExitOk;
}

namespace {
int unanswered(const FullRead& read) {
    const std::string what = read.what();
    if (read.gone)
        return fail(kExitHubError, "the hub went away while reading its %s", what.c_str());
    return fail(kExitHubError, "the hub did not answer (%s)", what.c_str());
}
}  // namespace

int readAll() {
    const FullRead read = fullReadSequence(vorn);
    return read.complete() ? kExitOk : unanswered(read);
}

int readOne(bool (CVorn::*read)(), std::uint8_t command) {
    if ((vorn.*read)()) return kExitOk;
    FullRead failed;
    failed.unanswered = command;
    failed.gone = vorn.opened == 0;
    return unanswered(failed);
}

int readCar() { return readOne(&CVorn::GetCar, kReadCar); }

int readLeds() { return readOne(&CVorn::GetLED, kReadLed); }

}  // namespace cli
