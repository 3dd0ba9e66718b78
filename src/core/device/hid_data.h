#pragma once
// The hub's report record and the byte contract of every transport.
//
// On the wire each transfer is 65 bytes: the report ID, then the first 64 bytes of a
// HidData_t (type .. data[51]). Output reports always carry report ID 0. The ID in front
// of an input report is stored but never examined. data[52] never travels.

#include <array>
#include <cstddef>
#include <cstdint>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The report and image records are laid out for a little-endian host"
#endif

constexpr std::size_t kReportSize = 65;      // report ID + 64 bytes
constexpr std::size_t kReportPayload = 64;   // bytes of HidData_t that travel
constexpr std::size_t kDataTravelling = 52;  // data[] bytes that travel

using Report = std::array<std::uint8_t, kReportSize>;

#pragma pack(push, 1)
struct HidData_t {
    std::uint8_t type = 0;
    std::uint8_t command = 0;
    std::uint16_t index = 0;
    std::uint32_t packet_count = 0;
    std::uint32_t packet = 0;
    std::uint8_t data[53] = {};
};
#pragma pack(pop)
static_assert(sizeof(HidData_t) == 65, "HidData_t is 65 bytes");

// Request/response families.
enum : std::uint8_t {
    kTypeFirmware = 0x10,
    kTypeRead = 0x11,
    kTypeWrite = 0x12,
};

// Wire form of a record: report ID 0, then bytes 0..63.
Report toWire(const HidData_t& record);
// Record from a wire report; bytes beyond what arrived stay zero. data[52] is always zero.
HidData_t fromWire(const std::uint8_t* report, std::size_t length);
