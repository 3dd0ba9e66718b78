#include "hub_firmware.h"

#include "hub_model.h"

void HubFirmware::handle(const HidData_t& /*request*/, std::vector<Report>& /*out*/) {}
