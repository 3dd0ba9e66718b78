/*
 * Converts records to and from wire reports, shifting by one byte for the report ID.
 */
#include "core/device/hid_data.h"

#include <algorithm>
#include <cstring>

Report toWire(const HidData_t& record) {
    Report r{};
    std::memcpy(r.data() + 1, &record, kReportPayload);
    return r;
}

HidData_t fromWire(const std::uint8_t* report, std::size_t length) {
    HidData_t record;
    // A null report or a lone ID byte yields an all-zero record.
    if (report != nullptr && length > 1) {
        std::memcpy(&record, report + 1, std::min(length - 1, kReportPayload));
    }
    return record;
}
