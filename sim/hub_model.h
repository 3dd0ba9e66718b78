#pragma once
// The hub's side of the protocol: it keeps its own configuration, answers read commands,
// applies write commands and streams idle input reports. Written from the protocol, not
// from the tool's mapping code; it shares only the record layouts.

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "core/device/flash.h"
#include "core/device/hid_data.h"
#include "hub_firmware.h"

class HubModel {
  public:
    explicit HubModel(std::uint16_t release = 0x0400);

    std::uint16_t release() const;

    SVorn_Flash config() const;
    void setConfig(const SVorn_Flash& config);
    static SVorn_Flash demoConfig();

    // One output report in (report ID + 64 bytes, or fewer); responses appended to out.
    void handleOutput(const std::uint8_t* report, std::size_t length, std::vector<Report>& out);
    // The report a hub sends when it has nothing to answer (type 0x01).
    Report idleReport();

    // Every output record received, in order.
    std::vector<HidData_t> received() const;
    void clearReceived();

    // Faults: never answer read command n; answer read command n with another number.
    void setSilent(std::uint8_t command, bool silent = true);
    void setMisnumbered(std::uint8_t command, bool misnumbered = true);

    // The fronts learn here that the hub restarts into another firmware mode: they close
    // every connection and serve the new release number.
    void setRestartHandler(std::function<void(std::uint16_t)> handler);

    HubFirmware& firmware() { return firmware_; }

    // Called for every output record handled (tracing).
    void setObserver(std::function<void(const HidData_t&)> observer);

  private:
    friend class HubFirmware;
    void answerRead(const HidData_t& request, std::vector<Report>& out);
    void applyWrite(const HidData_t& request);
    void restartInto(std::uint16_t release);  // called by the firmware side, model locked

    mutable std::recursive_mutex mutex_;
    std::uint16_t release_;
    SVorn_Flash config_;
    std::vector<HidData_t> received_;
    std::set<std::uint8_t> silent_;
    std::set<std::uint8_t> misnumbered_;
    std::uint32_t idle_count_ = 0;
    std::function<void(std::uint16_t)> restart_handler_;
    std::function<void(const HidData_t&)> observer_;
    HubFirmware firmware_;
};
