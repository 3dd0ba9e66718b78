#pragma once
// The hub's report record and the byte contract of every transport.
//
// On the wire each transfer is 65 bytes: the report ID, then the first 64 bytes of a
// HidData_t (type .. data[51]). Output reports always carry report ID 0. The ID in front
// of an input report is stored but never examined. data[52] never travels.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/device/flash.h"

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
    kTypeIdle = 0x01,  // what the hub streams when it has nothing to answer
    kTypeFirmware = 0x10,
    kTypeRead = 0x11,
    kTypeWrite = 0x12,
};

// Read commands (type 0x11): the response carries the same number.
enum ReadCommand : std::uint8_t {
    kReadLed = 1,
    kReadFunction = 2,
    kReadCar = 4,
    kReadName = 5,
    kReadAnimation = 6,
    kReadUserName = 7,
    kReadDistributor = 8,
    kReadFactory = 9,
};

// Write commands (type 0x12): no response.
enum WriteCommand : std::uint8_t {
    kWriteLed = 1,
    kWriteFunction = 2,
    kWriteBrightness = 3,
    kWriteCar = 4,
    kWriteName = 5,
    kWriteAnimation = 6,
};

// Firmware packet commands (type 0x10), both ways.
namespace firmware {
enum Command : std::uint8_t {
    kStart = 1,         // packet_count = packetnum, packet = S
    kAck = 2,           // from the hub: index 0, packet = next packet wanted
    kPacket = 3,        // index 52, packet = number, data = the packet
    kEnd = 4,           // end of a transfer; before a boot stage unless the release is 1
    kReadBack = 5,      // index 52, packet = block number
    kReadBackData = 6,  // from the hub: packet = block number, data = the block
    kPrepareApp = 7,    // before an application stage unless the release is 2
};
}  // namespace firmware

// Where each value lies in data[] of the read responses and write requests.
namespace payload {

constexpr std::size_t kLedSize = 4;  // H low, H high, S, V

// Read response kReadLed; write request kWriteLed carries one LED at kLed.
constexpr std::size_t kButtonLeds = 0;   // 6 LEDs
constexpr std::size_t kToggleLeds = 24;  // 2 LEDs
constexpr std::size_t kDayBrightness = 32;
constexpr std::size_t kNightBrightness = 33;
constexpr std::size_t kLed = 0;

// Read response kReadFunction, in the image's own order.
constexpr std::size_t kButtonFunctions = 0;   // 6 codes
constexpr std::size_t kToggleFunctions = 6;   // 2 x (up, down)
constexpr std::size_t kClutchFunctions = 10;  // left, right
constexpr std::size_t kKnobFunctions = 12;    // 6 codes, knob[0..5]
constexpr std::size_t kMultiFunctions = 18;   // 2 x 7 codes, multi_switch[k][0..6]
constexpr std::size_t kMultiStride = 7;

// Write request kWriteFunction (index = control index).
constexpr std::size_t kInput = 0;
constexpr std::size_t kCode = 1;

// Single-byte values: car, animation, brightness, and the names from byte 0.
constexpr std::size_t kValue = 0;
constexpr std::size_t kName = 0;

// Read response kReadFactory.
constexpr std::size_t kReservedC = 0;  // 4 bytes
constexpr std::size_t kReservedB = 4;  // 4 bytes
constexpr std::size_t kReservedA = 8;

// An LED's payload bytes.
inline void putLed(std::uint8_t* dst, const SLed& led) {
    dst[0] = static_cast<std::uint8_t>(led.H & 0xFF);
    dst[1] = static_cast<std::uint8_t>(led.H >> 8);
    dst[2] = led.S;
    dst[3] = led.V;
}
inline SLed getLed(const std::uint8_t* src) {
    return SLed{static_cast<std::uint16_t>(src[0] | (src[1] << 8)), src[2], src[3]};
}

static_assert(kToggleLeds == kButtonLeds + 6 * kLedSize);
static_assert(kToggleFunctions == kButtonFunctions + 6);
static_assert(kDayBrightness == kToggleLeds + 2 * kLedSize);
static_assert(kClutchFunctions == kToggleFunctions + 2 * 2);
static_assert(kMultiFunctions == kKnobFunctions + 6);
static_assert(kMultiFunctions + 2 * kMultiStride <= kDataTravelling);

}  // namespace payload

// Wire form of a record: report ID 0, then bytes 0..63.
Report toWire(const HidData_t& record);
// Record from a wire report; bytes beyond what arrived stay zero. data[52] is always zero.
HidData_t fromWire(const std::uint8_t* report, std::size_t length);
