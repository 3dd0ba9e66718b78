#include "core/device/cvorn.h"

#include <cerrno>
#include <cstring>

#include "core/base/log.h"
#include "core/device/clock.h"
#include "core/device/control_map.h"
#include "core/device/flash.h"

CVorn vorn;

std::int32_t GetHandle(std::uint16_t vid, std::uint16_t pid, std::int32_t* rev, HidHandle* handle,
                       SearchFailure* failure) {
    if (failure != nullptr) *failure = {};
    HidTransport& transport = hidTransport();
    const std::vector<HidInterfaceInfo> interfaces = transport.list();
    if (interfaces.empty()) return 0;  // nothing listed: *handle keeps its value
    for (const HidInterfaceInfo& info : interfaces) {
        if (info.vendor_id != vid || info.product_id != pid) continue;
        int error = 0;
        std::unique_ptr<HidDevice> device = transport.open(info, &error);
        if (!device) {
            vlog::debug("hub node %s: open failed: %s", info.path.c_str(),
                        vlog::errnoText(error).c_str());
            if (failure != nullptr && failure->path.empty()) *failure = {info.path, error};
            continue;
        }
        *handle = std::move(device);
        *rev = info.release;
        return 1;
    }
    *handle = nullptr;
    return 0;
}

HidHandle CVorn::handle() const {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    return handle_;
}

void CVorn::setHandle(HidHandle h) {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    handle_ = std::move(h);
}

bool CVorn::GetVornHandle() {
    HidHandle h = handle();
    std::int32_t rev = revision;
    SearchFailure failure;
    const bool found = GetHandle(kVornVendorId, kVornProductId, &rev, &h, &failure) == 1;
    const bool denied = !found && (failure.error == EACCES || failure.error == EPERM);
    {
        std::lock_guard<std::mutex> lock(handle_mutex_);
        handle_ = std::move(h);
        if (denied && denied_node_ != failure.path) {
            vlog::info("hub found at %s, but this user may not open it: %s", failure.path.c_str(),
                       vlog::errnoText(failure.error).c_str());
        }
        denied_node_ = denied ? failure.path : std::string();
    }
    access_denied = denied ? 1 : 0;
    if (found && rev > kCurrentRevision && rev != revision)
        vlog::info("hub release 0x%04x is newer than the tool's 0x%04x: taken as current",
                   static_cast<unsigned>(rev), static_cast<unsigned>(kCurrentRevision));
    revision = rev;
    return found;
}

std::string CVorn::deniedNode() const {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    return denied_node_;
}

namespace {
bool linkFailed(CVorn& v) {
    v.opened = 0;
    v.connected = 0;
    v.lost = 1;
    return false;
}
}  // namespace

bool CVorn::Read() {
    const HidHandle h = handle();
    if (!h) return linkFailed(*this);
    Report buffer{};
    if (h->read(buffer.data(), kReadTimeoutMs) != ReadStatus::Ok) return linkFailed(*this);
    in_report_id = buffer[0];
    in_report = fromWire(buffer.data(), buffer.size());
    transferred = kReportSize;
    return true;
}

bool CVorn::Write() {
    std::lock_guard<std::recursive_mutex> lock(request_mutex_);
    const HidHandle h = handle();
    if (!h) return linkFailed(*this);
    const Report wire = toWire(out_report);
    if (!h->write(wire.data())) return linkFailed(*this);
    transferred = kReportSize;
    return true;
}

void CVorn::ReadInput() {
    if (opened == 0) {
        // The search that also notes a hub this user may not open, for the overlay.
        const bool found = GetVornHandle();
        opened = found ? 1 : 0;
        if (found) connected = 1;
    } else {
        Read();
    }
}

const HidData_t* CVorn::exchange(std::uint8_t command) {
    std::lock_guard<std::recursive_mutex> lock(request_mutex_);
    out_report.type = kTypeRead;
    out_report.command = command;
    if (!Write()) return nullptr;
    for (int n = 0; n < kReadExchangeReports; ++n) {
        if (!Read()) return nullptr;
        if (in_report.type == kTypeRead && in_report.command == command) {
            acked = 1;
            return &in_report;
        }
    }
    return nullptr;
}

void CVorn::GetLED() {
    const HidData_t* r = exchange(kReadLed);
    if (r == nullptr) return;
    for (int led = 0; led < control::kLedCount; ++led)
        *control::ledRecord(flash, led) =
            payload::getLed(r->data + payload::kButtonLeds + payload::kLedSize * led);
    flash.day_brightness = r->data[payload::kDayBrightness];
    flash.night_brightness = r->data[payload::kNightBrightness];
}

void CVorn::GetFunction() {
    const HidData_t* r = exchange(kReadFunction);
    if (r == nullptr) return;
    const std::uint8_t* d = r->data;
    for (int k = 0; k < control::kButtonCount; ++k)
        flash.button[k].function = d[payload::kButtonFunctions + k];
    for (int k = 0; k < control::kToggleCount; ++k) {
        flash.toggle[k].function_up = d[payload::kToggleFunctions + 2 * k];
        flash.toggle[k].function_down = d[payload::kToggleFunctions + 2 * k + 1];
    }
    std::memcpy(flash.clutch, d + payload::kClutchFunctions, sizeof flash.clutch);
    std::memcpy(flash.knob, d + payload::kKnobFunctions, sizeof flash.knob);
    for (int k = 0; k < control::kMultiCount; ++k)
        std::memcpy(flash.multi_switch[k], d + payload::kMultiFunctions + payload::kMultiStride * k,
                    payload::kMultiStride);
}

void CVorn::GetCar() {
    if (const HidData_t* r = exchange(kReadCar)) flash.car = r->data[payload::kValue];
}

void CVorn::GetName() {
    if (const HidData_t* r = exchange(kReadName))
        std::memcpy(flash.config_name, r->data + payload::kName, kNameSize);
}

void CVorn::GetAnimation() {
    if (const HidData_t* r = exchange(kReadAnimation)) flash.animation = r->data[payload::kValue];
}

void CVorn::GetUserName_z() {
    if (const HidData_t* r = exchange(kReadUserName))
        std::memcpy(flash.user_name, r->data + payload::kName, kNameSize);
}

void CVorn::GetDistributor() {
    if (const HidData_t* r = exchange(kReadDistributor))
        std::memcpy(flash.distributor_name, r->data + payload::kName, kNameSize);
}

void CVorn::GetFactory() {
    const HidData_t* r = exchange(kReadFactory);
    if (r == nullptr) return;
    std::memcpy(flash.reserved_c, r->data + payload::kReservedC, sizeof flash.reserved_c);
    std::memcpy(flash.reserved_b, r->data + payload::kReservedB, sizeof flash.reserved_b);
    flash.reserved_a = r->data[payload::kReservedA];
}

bool CVorn::SetLED(std::uint8_t index) {
    std::lock_guard<std::recursive_mutex> lock(request_mutex_);
    const SLed* led = control::ledRecord(flash, index);
    if (led == nullptr) return false;  // only LEDs 0..7 exist
    out_report.type = kTypeWrite;
    out_report.command = kWriteLed;
    out_report.index = index;
    payload::putLed(out_report.data + payload::kLed, *led);
    return Write();
}

bool CVorn::SetFunction(std::uint8_t function, std::uint8_t index, std::uint8_t combobox_id) {
    std::lock_guard<std::recursive_mutex> lock(request_mutex_);
    out_report.type = kTypeWrite;
    out_report.command = kWriteFunction;
    out_report.index = index;
    out_report.data[payload::kInput] = combobox_id;
    out_report.data[payload::kCode] = function;
    return Write();
}

bool CVorn::SetBrightness(std::int8_t mode) {
    std::lock_guard<std::recursive_mutex> lock(request_mutex_);
    out_report.type = kTypeWrite;
    out_report.command = kWriteBrightness;
    out_report.index = static_cast<std::uint16_t>(static_cast<std::uint8_t>(mode));
    out_report.data[payload::kValue] = mode == 1 ? flash.day_brightness : flash.night_brightness;
    return Write();
}

bool CVorn::SetCar(std::uint8_t index) {
    std::lock_guard<std::recursive_mutex> lock(request_mutex_);
    out_report.type = kTypeWrite;
    out_report.command = kWriteCar;
    out_report.data[payload::kValue] = index;
    return Write();
}

bool CVorn::SetName() {
    std::lock_guard<std::recursive_mutex> lock(request_mutex_);
    out_report.type = kTypeWrite;
    out_report.command = kWriteName;
    std::memcpy(out_report.data + payload::kName, flash.config_name, kNameSize);
    return Write();
}

bool CVorn::SetAnimation(std::uint8_t index) {
    std::lock_guard<std::recursive_mutex> lock(request_mutex_);
    out_report.type = kTypeWrite;
    out_report.command = kWriteAnimation;
    out_report.data[payload::kValue] = index;
    return Write();
}

bool CVorn::SetAll() {
    using namespace control;
    lowerTimerSlack();
    Clock& clock = vornClock();
    auto pause = [&clock] { clock.sleepMs(1); };
    // Every request goes out whatever became of the one before; the result says whether
    // all of them did, so a Load the hub's going away cut short can be completed later.
    bool all = true;
    auto send = [this, &pause, &all](int controlIndex, int input) {
        all = SetFunction(*functionByte(flash, controlIndex, input),
                          static_cast<std::uint8_t>(controlIndex),
                          static_cast<std::uint8_t>(input)) &&
              all;
        pause();
    };

    all = SetBrightness(0) && all;
    all = SetBrightness(1) && all;
    for (int led = 0; led < kLedCount; ++led) {
        all = SetLED(static_cast<std::uint8_t>(led)) && all;
        pause();
    }
    for (int input = 0; input < inputCount(kKnob); ++input) send(kKnob, input);
    for (int k = 0; k < 2; ++k) {
        send(kClutch, k);
        for (int input = 0; input < inputCount(kMultiFirst + k); ++input)
            send(kMultiFirst + k, input);
        send(kToggleFirst + k, 0);
        send(kToggleFirst + k, 1);
    }
    for (int k = 0; k < kButtonCount; ++k) send(kButtonFirst + k, 0);
    return SetName() && all;
}

void CVorn::reset() {
    std::lock_guard<std::recursive_mutex> lock(request_mutex_);
    setHandle(nullptr);
    revision = 0;
    acked = 0;
    updating = 0;
    connected = 0;
    lost = 1;
    opened = 0;
    transferred = 0;
    out_report = HidData_t{};
    in_report = HidData_t{};
    in_report_id = 0;
}
