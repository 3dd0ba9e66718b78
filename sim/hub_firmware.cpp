/*
 * Simulates the hub's side of a firmware update as a state machine driven by the model's current
 * release. handle() first drops requests hit by a LoseCommand fault, then passes the rest to the
 * application or to the loader of release 1 or 2. A transfer runs from start through packets and
 * optional read-backs to end. Queued faults are used up at fixed points on that path. The model's
 * mutex guards the state: setters and getters lock it, while handle() and its helpers rely on the
 * caller holding it.
 */
#include "hub_firmware.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "hub_model.h"

namespace {

constexpr std::uint32_t kChunk = kDataTravelling;  // image bytes in a packet

constexpr std::uint16_t kBootLoader = 1;
constexpr std::uint16_t kAppLoader = 2;

Report firmwareReport(std::uint8_t command, std::uint16_t index, std::uint32_t packet,
                      const std::uint8_t* data = nullptr) {
    HidData_t r;
    r.type = kTypeFirmware;
    r.command = command;
    r.index = index;
    r.packet = packet;
    if (data != nullptr) std::memcpy(r.data, data, kChunk);
    return toWire(r);
}

}  // namespace

HubFirmware::HubFirmware(HubModel& model) : model_(model) {}

std::vector<std::uint8_t> HubFirmware::stored(std::uint16_t loader) const {
    std::lock_guard<std::recursive_mutex> lock(model_.mutex_);
    if (loader != kBootLoader && loader != kAppLoader) return {};
    // Loaders are numbered from 1 but indexed from 0, so the check above must come first. The
    // caller gets a copy that later packets do not change.
    return loaders_[loader - 1].store;
}

std::uint32_t HubFirmware::declaredSize(std::uint16_t loader) const {
    std::lock_guard<std::recursive_mutex> lock(model_.mutex_);
    return loader == kBootLoader || loader == kAppLoader ? loaders_[loader - 1].declared : 0;
}

std::uint32_t HubFirmware::packetCount(std::uint16_t loader) const {
    std::lock_guard<std::recursive_mutex> lock(model_.mutex_);
    return loader == kBootLoader || loader == kAppLoader ? loaders_[loader - 1].count : 0;
}

void HubFirmware::setReleaseAfterBoot(std::uint16_t release) {
    std::lock_guard<std::recursive_mutex> lock(model_.mutex_);
    release_after_boot_ = release;
}

void HubFirmware::addFault(Fault fault) {
    std::lock_guard<std::recursive_mutex> lock(model_.mutex_);
    faults_.push_back(fault);
}

void HubFirmware::loseAck(std::uint32_t afterPacket, int times) {
    addFault({Fault::LoseAck, afterPacket, 0, times});
}

void HubFirmware::misindexAck(std::uint32_t afterPacket, int times) {
    addFault({Fault::MisindexAck, afterPacket, 0, times});
}

void HubFirmware::askFor(std::uint32_t afterPacket, std::uint32_t wanted, int times) {
    addFault({Fault::AskFor, afterPacket, wanted, times});
}

void HubFirmware::corruptReadBack(std::uint32_t block, std::size_t byte, int times) {
    // The offset is reduced to stay inside one block: with 52-byte chunks, byte 60 becomes 8.
    addFault({Fault::Corrupt, block, static_cast<std::uint32_t>(byte % kChunk), times});
}

void HubFirmware::ignoreReadBack(std::uint32_t block, int times) {
    addFault({Fault::IgnoreReadBack, block, 0, times});
}

void HubFirmware::vanishAfterPacket(std::uint32_t packet) {
    addFault({Fault::Vanish, packet, 0, 1});
}

void HubFirmware::loseCommand(std::uint8_t command, int times, std::uint16_t inRelease) {
    addFault({Fault::LoseCommand, command, inRelease, times});
}

void HubFirmware::clearFaults() {
    std::lock_guard<std::recursive_mutex> lock(model_.mutex_);
    faults_.clear();
}

// The first match wins. A spent fault stays in the list with times 0 and is skipped; a negative
// times is not counted down, so it keeps striking. The result points into faults_ and holds only
// until that list changes.
const HubFirmware::Fault* HubFirmware::strike(Fault::Kind kind, std::uint32_t where) {
    for (Fault& f : faults_) {
        if (f.kind != kind || f.where != where || f.times == 0) continue;
        if (f.times > 0) --f.times;
        return &f;
    }
    return nullptr;
}

void HubFirmware::restart(std::uint16_t release) {
    // Only the transfer flags are reset. The store, declared size and count survive, so stored()
    // still shows the image after the restart.
    for (Loader& l : loaders_) {
        l.active = false;
        l.complete = false;
    }
    model_.restartInto(release);
}

void HubFirmware::handle(const HidData_t& request, std::vector<Report>& out) {
    const std::uint16_t release = model_.release_;
    for (Fault& f : faults_) {
        if (f.kind != Fault::LoseCommand || f.where != request.command || f.times == 0) continue;
        // strike() does not compare value, so this loop does its own matching; value 0 fits any
        // release.
        if (f.value != 0 && f.value != release) continue;
        if (f.times > 0) --f.times;
        return;
    }
    if (release == kBootLoader || release == kAppLoader) {
        handleLoader(loaders_[release - 1], request, out);
    } else if (release >= 0x0100) {
        handleApplication(request);
    }
}

void HubFirmware::handleApplication(const HidData_t& request) {
    if (request.command == firmware::kEnd)
        restart(kBootLoader);
    else if (request.command == firmware::kPrepareApp)
        restart(kAppLoader);
}

void HubFirmware::handleLoader(Loader& loader, const HidData_t& request, std::vector<Report>& out) {
    const bool bootLoader = &loader == &loaders_[0];
    switch (request.command) {
        case firmware::kStart:
            std::fill(loader.store.begin(), loader.store.end(), std::uint8_t{0xFF});
            loader.declared = request.packet;
            loader.count = request.packet_count;
            loader.expected = 0;
            loader.active = true;
            loader.complete = false;
            out.push_back(firmwareReport(firmware::kAck, 0, 0));
            break;
        case firmware::kPacket: {
            if (!loader.active || request.index != kChunk) break;
            const std::uint32_t p = request.packet;
            // Packets 0..count are asked for; an earlier one may come again, a later one
            // is a gap: the hub asks for what it still misses.
            if (p <= loader.count && p <= loader.expected && (p + 1) * kChunk <= kStoreSize) {
                std::memcpy(loader.store.data() + p * kChunk, request.data, kChunk);
                // A repeated packet, as after a lost acknowledgement, is written again but does
                // not advance expected.
                if (p == loader.expected) ++loader.expected;
            }
            // count acts as the number of the last packet: with count 2, packets 0, 1 and 2 must
            // arrive, and expected reaching 3 completes the transfer.
            if (loader.expected > loader.count) loader.complete = true;
            // Faults are checked after the packet is stored. This one returns without an
            // acknowledgement, and restart() clears active, so packets are ignored until a new
            // start.
            if (strike(Fault::Vanish, p)) {
                restart(bootLoader ? kBootLoader : kAppLoader);
                return;
            }
            // Leaves before AskFor and MisindexAck, so this packet does not use up their strikes.
            if (strike(Fault::LoseAck, p)) break;
            if (const Fault* f = strike(Fault::AskFor, p)) loader.expected = f->value;
            const std::uint16_t index = strike(Fault::MisindexAck, p) ? 1 : 0;
            // The reply names the packet wanted next: if 3 is expected and 5 arrives, 5 is not
            // stored and the reply asks for 3 again.
            out.push_back(firmwareReport(firmware::kAck, index, loader.expected));
            break;
        }
        case firmware::kReadBack: {
            const std::uint32_t b = request.packet;
            if (request.index != kChunk || (b + 1) * kChunk > kStoreSize) break;
            if (strike(Fault::IgnoreReadBack, b)) break;
            std::uint8_t block[kChunk];
            std::memcpy(block, loader.store.data() + b * kChunk, kChunk);
            // Only the outgoing copy changes, so a repeated read can succeed once the fault is
            // spent. An erased 0xFF goes out as 0xA5.
            if (const Fault* f = strike(Fault::Corrupt, b)) block[f->value] ^= 0x5A;
            out.push_back(firmwareReport(firmware::kReadBackData, 0, b, block));
            break;
        }
        case firmware::kEnd:
            // No response is sent either way. After an incomplete transfer, clearing active means
            // that only a new start gets packets accepted again.
            if (loader.complete)
                restart(bootLoader ? release_after_boot_ : kCurrent);
            else
                loader.active = false;
            break;
        case firmware::kPrepareApp:
            if (bootLoader) restart(kAppLoader);
            break;
        default:
            break;
    }
}
