#pragma once
// The hub's firmware side (packet protocol, family 0x10).

#include <cstdint>
#include <vector>

#include "device/hid_data.h"

class HubModel;

class HubFirmware {
public:
    explicit HubFirmware(HubModel& model) : model_(model) {}
    // One firmware request; responses appended to out. Called with the model locked.
    void handle(const HidData_t& request, std::vector<Report>& out);

private:
    HubModel& model_;
};
