#pragma once
// The hub's firmware side (packet protocol, family 0x10) and its release numbers:
//  - 0x0100..0x0400: an application. Command 4 restarts it into release 1 (ready for a boot
//    image), command 7 into release 2 (ready for an application image).
//  - 1 and 2: the loaders. Command 1 erases the store and starts a transfer, command 3
//    stores one 52-byte packet and asks for the next, command 5 reads a block back, and
//    command 4 ends the transfer: after a complete one the hub restarts into the next
//    release (1 -> releaseAfterBoot, 2 -> 0x0400), otherwise it stays where it is.
// Each restart closes every connection (HubModel::restartInto).

#include <cstdint>
#include <vector>

#include "core/device/hid_data.h"

class HubModel;

class HubFirmware {
  public:
    static constexpr std::size_t kStoreSize = 65536;
    static constexpr std::uint16_t kCurrent = 0x0400;

    explicit HubFirmware(HubModel& model);
    // One firmware request; responses appended to out. Called with the model locked.
    void handle(const HidData_t& request, std::vector<Report>& out);

    // What the loader of release 1 or 2 holds: kStoreSize bytes, 0xFF where nothing was written.
    std::vector<std::uint8_t> stored(std::uint16_t loader) const;
    // The declared size and packet count of the last transfer started there.
    std::uint32_t declaredSize(std::uint16_t loader) const;
    std::uint32_t packetCount(std::uint16_t loader) const;

    // Where a hub comes back after a complete boot image (release 2 unless set).
    void setReleaseAfterBoot(std::uint16_t release);

    // Faults. `times` is how often the fault strikes; a negative count means always.
    void loseAck(std::uint32_t afterPacket, int times = 1);
    // The acknowledgement carries a non-zero index, so it is not one.
    void misindexAck(std::uint32_t afterPacket, int times = 1);
    // The acknowledgement asks for `wanted` (the hub takes that as its next packet).
    void askFor(std::uint32_t afterPacket, std::uint32_t wanted, int times = 1);
    // One byte of a read-back response differs from what is stored.
    void corruptReadBack(std::uint32_t block, std::size_t byte, int times = 1);
    // A read-back request gets no response.
    void ignoreReadBack(std::uint32_t block, int times = 1);
    // After storing this packet the hub drops off the bus (its connections close) and comes
    // back in the same loader with the transfer forgotten.
    void vanishAfterPacket(std::uint32_t packet);
    // A request with this command never reaches the hub (lost on the way); with a release,
    // only while the hub runs that one.
    void loseCommand(std::uint8_t command, int times = 1, std::uint16_t inRelease = 0);
    void clearFaults();

  private:
    struct Fault {
        enum Kind {
            LoseAck,
            MisindexAck,
            AskFor,
            Corrupt,
            IgnoreReadBack,
            Vanish,
            LoseCommand
        } kind;
        std::uint32_t where;
        std::uint32_t value;
        int times;
    };
    struct Loader {
        std::vector<std::uint8_t> store = std::vector<std::uint8_t>(kStoreSize, 0xFF);
        std::uint32_t declared = 0;
        std::uint32_t count = 0;
        std::uint32_t expected = 0;
        bool active = false;
        bool complete = false;
    };

    void addFault(Fault fault);
    // Uses up one strike of a matching fault.
    const Fault* strike(Fault::Kind kind, std::uint32_t where);
    void handleApplication(const HidData_t& request);
    void handleLoader(Loader& loader, const HidData_t& request, std::vector<Report>& out);
    void restart(std::uint16_t release);

    HubModel& model_;
    Loader loaders_[2];  // releases 1 and 2
    std::uint16_t release_after_boot_ = 2;
    std::vector<Fault> faults_;
};
