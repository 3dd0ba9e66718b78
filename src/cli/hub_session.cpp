/*
 * Connects the commands to the hub through the global link `vorn`, and looks up cars and presets
 * in the catalogue. openHub comes before the reads: it loads the catalogue, resets `flash`, looks
 * at the update lock, opens the link and, for a command that needs the current firmware, takes the
 * hold kept in g_hold. The car read then leaves its answer in `flash`, where chooseCar picks it
 * up. closeHub ends the exchange. Functions that return an int give an exit status after printing
 * the reason, so callers pass on anything but kExitOk unchanged.
 */
#include "cli/hub_session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "core/catalogue/function_list.h"
#include "core/device/access_help.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/hub_lock.h"
#include "core/device/monitor.h"
#include "core/presets/preset_actions.h"
#include "core/presets/presets.h"

namespace cli {

// The comma expression calls GetCarNames for its effect and yields true, so the initialisation of
// the static is what limits it to one call. Every lookup below can therefore call this first at no
// cost.
void loadCatalogue() {
    // Once, even when it turns out empty.
    // Names only: a command needs at most its hub's car's list (carInfo).
    static const bool loaded = (CfunctionList::GetCarNames(), true);
    (void)loaded;
}

// The pointer leads into the catalogue's own carsInfo, so the caller must not delete it.
const CcarsInfo* carInfo(int car) {
    loadCatalogue();
    if (car < 0 || car >= CfunctionList::car_number) return nullptr;
    CfunctionList::loadFunctionsOf(car);
    return &CfunctionList::carsInfo[static_cast<std::size_t>(car)];
}

// Unlike carInfo this leaves the car's function list unloaded, so naming many cars stays cheap.
std::string carName(int car) {
    loadCatalogue();
    if (car < 0 || car >= CfunctionList::car_number ||
        static_cast<std::size_t>(car) >= CfunctionList::carsInfo.size())
        return {};
    return CfunctionList::carsInfo[static_cast<std::size_t>(car)].name;
}

int findCar(const std::string& text) {
    loadCatalogue();
    // A text that parses as a number is an index and is not tried as a name: with 30 cars, "12"
    // gives 12, and "40" gives -1 even if a car were called "40".
    if (const auto n = parseNumber(text, 0, 255))
        return n < CfunctionList::car_number ? int(*n) : -1;
    // Names must match exactly, case included; of two equal names the lower index wins.
    for (int k = 0; k < CfunctionList::car_number; ++k)
        if (CfunctionList::carsInfo[static_cast<std::size_t>(k)].name == text) return k;
    return -1;
}

namespace {
// The command's hold on the hub; a pointer, so that nothing of it runs after `vorn` is gone.
CVorn::Hold* g_hold = nullptr;
}  // namespace

// A lock that cannot be looked at fails whatever busyFails says. With busyFails false, another
// program's update still yields kExitOk, so the caller has to deal with that case itself.
int checkUpdateLockOrFail(bool busyFails) {
    const UpdateLockState update = checkUpdateLock();
    if (!update.problem.empty())
        return fail(kExitFile, "the lock shared with the window cannot be taken: %s",
                    update.problem.c_str());
    // While the other program updates the firmware, the hub is left alone.
    if (update.otherUpdating && busyFails)
        return fail(kExitBusy, "the hub is busy: %s is updating its firmware",
                    update.owner.c_str());
    return kExitOk;
}

// Without a hold, as after an AnyFirmware open or a second call, this returns at once and does not
// touch the link.
void closeHub() {
    if (g_hold == nullptr) return;
    // The link closes before the lock goes: the hub has all of this command's requests
    // before another program's can reach it.
    vorn.setHandle(nullptr);
    delete g_hold;
    g_hold = nullptr;
}

std::vector<HubEntry> listHubs() {
    std::vector<HubEntry> hubs;
    // Asked once before the loop, so all entries of one listing agree on whether an update is
    // running.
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
        // Opened only to learn whether it can be; the device is released at the end of each pass.
        // Access is judged before the firmware, so an outdated hub that cannot be opened is listed
        // as not-accessible.
        std::unique_ptr<HidDevice> device = transport.open(info, &error);
        if (!device) {
            e.state = "not-accessible";
            e.reason = error != 0 ? std::strerror(error) : "cannot be opened";
        } else if (!isCurrentFirmware(info.release)) {
            e.state = "needs-update";
        }
        hubs.push_back(std::move(e));
    }
    return hubs;
}

int openHub(Need need) {
    loadCatalogue();
    // Clears what an earlier read left, so that old values cannot pass for this hub's.
    resetFlash();
    if (int rc = checkUpdateLockOrFail(true); rc != kExitOk) return rc;
    // The causes are tried from the most specific to the most general, so "no hub found" is said
    // only when no lock problem, denied access or chosen node explains the failure.
    if (!vorn.GetVornHandle()) {
        if (const std::string problem = vorn.lockProblem(); !problem.empty())
            return fail(kExitFile, "the hub's lock cannot be taken: %s", problem.c_str());
        if (vorn.access_denied != 0)
            return fail(kExitDenied, "the hub at %s is not accessible to this user: %s",
                        vorn.deniedNode().c_str(), accessHelp(vorn.deniedNode()).sentence.c_str());
        if (!hubNode().empty())
            return fail(kExitNoHub, "no hub at %s (see 'vorn-hub list')", hubNode().c_str());
        return fail(kExitNoHub, "no hub found");
    }
    // readOne takes opened == 0 as the sign that the hub went away, so the flag must be set before
    // the first read.
    vorn.opened = 1;
    vorn.connected = 1;
    vorn.lost = 0;
    // The whole command is one exchange: no other program's request lands inside it. A
    // firmware update excludes the others by its update mode instead.
    if (need == Need::CurrentFirmware && g_hold == nullptr) g_hold = new CVorn::Hold(vorn);
    // The hold is already taken here and outlives this failure, so closeHub has to run after a
    // failed open too.
    if (need == Need::CurrentFirmware && !isCurrentFirmware(vorn.revision))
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

// On failure it fills in a FullRead by hand, so that a single read reports its failure in the same
// words as readAll.
int readOne(bool (CVorn::*read)(), std::uint8_t command) {
    if ((vorn.*read)()) return kExitOk;
    FullRead failed;
    failed.unanswered = command;
    failed.gone = vorn.opened == 0;
    return unanswered(failed);
}

int readCar() { return readOne(&CVorn::GetCar, kReadCar); }

int readLeds() { return readOne(&CVorn::GetLED, kReadLed); }

// Follows openHub's order but returns nothing where openHub would print. The update check stands
// first in the condition, so a hub being updated is not opened.
std::optional<int> hubCarIfThere() {
    loadCatalogue();
    resetFlash();
    if (otherProgramUpdating() || !vorn.GetVornHandle()) return std::nullopt;
    vorn.opened = 1;
    vorn.connected = 1;
    vorn.lost = 0;
    if (!isCurrentFirmware(vorn.revision)) return std::nullopt;
    // A local hold, released on return, while openHub's lasts until closeHub.
    const CVorn::Hold hold(vorn);
    if (!vorn.GetCar()) return std::nullopt;
    return flash.car;
}

bool presetExists(int car, const std::string& name) {
    loadCatalogue();
    const std::filesystem::path folder = presetFolder(car);
    if (folder.empty()) return false;
    for (const std::string& n : listPresets(folder))
        if (n == name) return true;
    return false;
}

// With --car the hub is not opened at all, so such a command works with none plugged in. Otherwise
// success also means that the hub is open and held.
int chooseCar(const Args& args, const char* command, int& car) {
    if (const auto given = args.value("--car")) {
        car = findCar(*given);
        if (car < 0)
            return usageError(command,
                              "the catalogue has no car " + *given + " (see 'vorn-hub cars')");
        return kExitOk;
    }
    if (int rc = openHub(); rc != kExitOk) return rc;
    if (int rc = readCar(); rc != kExitOk) return rc;
    car = flash.car;
    return kExitOk;
}

}  // namespace cli
