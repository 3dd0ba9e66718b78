/*
 * Models the hub in memory: it decodes output reports, keeps the configuration and the running
 * release, and appends any responses for the caller to send. handleOutput() is the entry point; it
 * records each request, shows it to the observer, then dispatches by family to answerRead(),
 * applyWrite() or the firmware side. Reads and writes work only while an application (release
 * 0x0100 or above) runs. One recursive mutex guards the state, so a callback run under the lock
 * can call the accessors from the same thread.
 */
#include "hub_model.h"

#include <cstring>

namespace {
Report response(std::uint8_t command, const std::uint8_t* payload, std::size_t size) {
    HidData_t r;
    r.type = kTypeRead;
    r.command = command;
    std::memcpy(r.data, payload, size);
    return toWire(r);
}

// A text of kNameSize or more characters fills the field with no terminating zero, so readers must
// limit themselves to kNameSize.
void copyName(char* dst, const char* text) {
    std::memset(dst, 0, kNameSize);
    std::strncpy(dst, text, kNameSize);
}
}  // namespace

HubModel::HubModel(std::uint16_t release)
    : release_(release), config_(demoConfig()), firmware_(*this) {}

SVorn_Flash HubModel::demoConfig() {
    SVorn_Flash c = initialFlash();
    copyName(c.user_name, "Demo Driver");
    copyName(c.distributor_name, "Vorn Racing Supply");
    copyName(c.config_name, "Sprint setup");
    c.car = 0;
    c.day_brightness = 200;
    c.night_brightness = 60;
    const std::uint16_t hues[6] = {0, 40, 120, 200, 280, 320};
    // Function codes run on without repeats across the controls: buttons 1 to 6, toggles 7 to 10,
    // clutches 11 and 12, knobs 13 to 18, multi-switches 19 to 32. A value found in the wrong slot
    // therefore shows where it came from.
    for (int k = 0; k < 6; ++k) {
        c.button[k].function = static_cast<std::uint8_t>(1 + k);
        c.button[k].led = SLed{hues[k], 100, 100};
    }
    for (int k = 0; k < 2; ++k) {
        c.toggle[k].function_up = static_cast<std::uint8_t>(7 + 2 * k);
        c.toggle[k].function_down = static_cast<std::uint8_t>(8 + 2 * k);
        c.toggle[k].led = SLed{static_cast<std::uint16_t>(k == 0 ? 40 : 200), 80, 100};
    }
    c.clutch[0] = 11;
    c.clutch[1] = 12;
    for (int k = 0; k < 6; ++k) c.knob[k] = static_cast<std::uint8_t>(13 + k);
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 7; ++k)
            c.multi_switch[s][k] = static_cast<std::uint8_t>(19 + 7 * s + k);
    c.animation = 1;
    // The nine bytes are split 4, 4 and 1, with the fields filled in the order c, b, a.
    const std::uint8_t factory[9] = {0x20, 0x26, 0x01, 0x15, 0x00, 0x00, 0x12, 0x34, 0x07};
    std::memcpy(c.reserved_c, factory, 4);
    std::memcpy(c.reserved_b, factory + 4, 4);
    c.reserved_a = factory[8];
    return c;
}

std::uint16_t HubModel::release() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return release_;
}

SVorn_Flash HubModel::config() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return config_;
}

void HubModel::setConfig(const SVorn_Flash& config) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    config_ = config;
}

std::vector<HidData_t> HubModel::received() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return received_;
}

void HubModel::clearReceived() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    received_.clear();
}

// Silence affects read commands only. The request is still recorded and observed, and it takes
// precedence over misnumbering, which is applied later in answerRead().
void HubModel::setSilent(std::uint8_t command, bool silent) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (silent)
        silent_.insert(command);
    else
        silent_.erase(command);
}

void HubModel::setMisnumbered(std::uint8_t command, bool misnumbered) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (misnumbered)
        misnumbered_.insert(command);
    else
        misnumbered_.erase(command);
}

void HubModel::setRestartHandler(std::function<void(std::uint16_t)> handler) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    restart_handler_ = std::move(handler);
}

void HubModel::setObserver(std::function<void(const HidData_t&)> observer) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    observer_ = std::move(observer);
}

// Takes no lock itself; firmware requests arrive here with mutex_ held by handleOutput(). The
// release is stored before the handler runs, so a handler calling release() sees the new one. The
// configuration is left untouched and survives the restart.
void HubModel::restartInto(std::uint16_t release) {
    release_ = release;
    if (restart_handler_) restart_handler_(release);
}

Report HubModel::idleReport() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    HidData_t r;
    r.type = kTypeIdle;
    r.packet = ++idle_count_;
    return toWire(r);
}

void HubModel::handleOutput(const std::uint8_t* report, std::size_t length,
                            std::vector<Report>& out) {
    const HidData_t request = fromWire(report, length);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Recorded before any filtering, so received() also lists requests that a fault, silence or
    // the current release then leaves without effect.
    received_.push_back(request);
    // Runs before the request is applied, so the observer sees the old state. It also runs under
    // the lock: waiting here for another thread that needs the model would deadlock.
    if (observer_) observer_(request);
    switch (request.type) {
        case kTypeRead:
            answerRead(request, out);
            break;
        case kTypeWrite:
            applyWrite(request);
            break;
        case kTypeFirmware:
            firmware_.handle(request, out);
            break;
        default:
            break;  // unknown families are ignored, as by the hub
    }
}

void HubModel::answerRead(const HidData_t& request, std::vector<Report>& out) {
    // An application that is not running (boot or loader mode) does not serve the image.
    if (release_ < 0x0100) return;
    if (silent_.count(request.command)) return;
    // Starts zeroed, so payload bytes that a command does not fill go out as 0.
    std::uint8_t d[kDataTravelling] = {};
    const SVorn_Flash& c = config_;
    switch (request.command) {
        case kReadLed:
            for (int k = 0; k < 6; ++k)
                payload::putLed(d + payload::kButtonLeds + payload::kLedSize * k, c.button[k].led);
            for (int k = 0; k < 2; ++k)
                payload::putLed(d + payload::kToggleLeds + payload::kLedSize * k, c.toggle[k].led);
            d[payload::kDayBrightness] = c.day_brightness;
            d[payload::kNightBrightness] = c.night_brightness;
            break;
        case kReadFunction:
            // Functions are reported in stored slot order, which for knobs and multi-switches
            // differs from the input numbers used by kWriteFunction.
            for (int k = 0; k < 6; ++k) d[payload::kButtonFunctions + k] = c.button[k].function;
            for (int k = 0; k < 2; ++k) {
                d[payload::kToggleFunctions + 2 * k] = c.toggle[k].function_up;
                d[payload::kToggleFunctions + 2 * k + 1] = c.toggle[k].function_down;
            }
            std::memcpy(d + payload::kClutchFunctions, c.clutch, sizeof c.clutch);
            std::memcpy(d + payload::kKnobFunctions, c.knob, sizeof c.knob);
            for (int k = 0; k < 2; ++k)
                std::memcpy(d + payload::kMultiFunctions + payload::kMultiStride * k,
                            c.multi_switch[k], payload::kMultiStride);
            break;
        case kReadCar:
            d[payload::kValue] = c.car;
            break;
        case kReadName:
            std::memcpy(d + payload::kName, c.config_name, kNameSize);
            break;
        case kReadAnimation:
            d[payload::kValue] = c.animation;
            break;
        case kReadUserName:
            std::memcpy(d + payload::kName, c.user_name, kNameSize);
            break;
        case kReadDistributor:
            std::memcpy(d + payload::kName, c.distributor_name, kNameSize);
            break;
        case kReadFactory:
            std::memcpy(d + payload::kReservedC, c.reserved_c, sizeof c.reserved_c);
            std::memcpy(d + payload::kReservedB, c.reserved_b, sizeof c.reserved_b);
            d[payload::kReservedA] = c.reserved_a;
            break;
        default:
            return;  // no such read command: no answer
    }
    // A misnumbered answer carries the right payload under a wrong command number, for example 3
    // becomes 103. The cast keeps the sum within one byte.
    const std::uint8_t number = misnumbered_.count(request.command)
                                    ? static_cast<std::uint8_t>(request.command + 100)
                                    : request.command;
    out.push_back(response(number, d, sizeof d));
}

// Writes produce no response, so a host can confirm one only by reading the value back. Outside an
// application they are dropped.
void HubModel::applyWrite(const HidData_t& request) {
    if (release_ < 0x0100) return;
    SVorn_Flash& c = config_;
    const std::uint8_t* d = request.data;
    switch (request.command) {
        case kWriteLed: {
            const SLed led = payload::getLed(d + payload::kLed);
            // LEDs share one index range: 0 to 5 are buttons, 6 and 7 are toggles, so index 7
            // reaches toggle[1]. Higher indexes are ignored.
            if (request.index < 6)
                c.button[request.index].led = led;
            else if (request.index < 8)
                c.toggle[request.index - 6].led = led;
            break;
        }
        case kWriteFunction: {
            // The control number selects the group and the input selects the slot within it; pairs
            // outside the ranges below change nothing. input comes from an unsigned byte, so
            // checking its upper limit is enough.
            const int control = request.index;
            const int input = d[payload::kInput];
            const std::uint8_t code = d[payload::kCode];
            // The hub's own wiring of inputs to stored slots.
            static const std::uint8_t knobSlot[6] = {1, 0, 3, 4, 2, 5};
            // Inputs 4 and 5 are swapped: control 27 with input 4 writes multi_switch[1][5]. In
            // the knob table above, input 4 goes to slot 2. Changing either table alters which
            // slot a later kReadFunction reports.
            static const std::uint8_t multiSlot[7] = {0, 1, 2, 3, 5, 4, 6};
            if (control >= 14 && control <= 19 && input == 0)
                c.button[control - 14].function = code;
            else if (control >= 20 && control <= 21 && input < 2)
                (input == 0 ? c.toggle[control - 20].function_up
                            : c.toggle[control - 20].function_down) = code;
            else if ((control == 22 || control == 23) && input < 2)
                c.clutch[input] = code;
            else if ((control == 24 || control == 25) && input < 6)
                c.knob[knobSlot[input]] = code;
            else if (control >= 26 && control <= 27 && input < 7)
                c.multi_switch[control - 26][multiSlot[input]] = code;
            break;
        }
        case kWriteBrightness:
            // Index 1 is day and 0 is night; any other index leaves both values as they were.
            if (request.index == 1)
                c.day_brightness = d[payload::kValue];
            else if (request.index == 0)
                c.night_brightness = d[payload::kValue];
            break;
        case kWriteCar:
            c.car = d[payload::kValue];
            break;
        case kWriteName:
            // Copies the whole field as received, so a name that fills it has no terminating zero.
            std::memcpy(c.config_name, d + payload::kName, kNameSize);
            break;
        case kWriteAnimation:
            c.animation = d[payload::kValue];
            break;
        default:
            break;
    }
}
