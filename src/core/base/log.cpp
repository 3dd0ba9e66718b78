/*
 * Turns printf-style messages into single time-stamped lines for standard error or a replacement
 * sink. info() and debug() test the level first; emit() then formats, escapes and stamps the text
 * and delivers it under the sink's mutex, so that lines from several threads are handed over one
 * at a time. The level is an atomic outside that mutex, so a message that is switched off takes no
 * lock.
 */
#include "core/base/log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>

namespace vlog {
namespace {

// The match is exact and case-sensitive: "1" gives Info, while "DEBUG" or an empty value gives
// Off.
Level fromEnvironment() {
    const char* value = std::getenv("VORN_HUB_LOG");
    if (value == nullptr) return Level::Off;
    const std::string_view v(value);
    if (v == "debug") return Level::Debug;
    if (v == "info" || v == "1") return Level::Info;
    return Level::Off;
}

// A static inside a function is built on first use, so logging also works from the initialisers of
// other globals. The environment is read at that moment and not again.
std::atomic<int>& levelCell() {
    static std::atomic<int> cell{static_cast<int>(fromEnvironment())};
    return cell;
}

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& sinkCell() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

// One event, one line: control characters of what the message quotes (a process name, a
// file name) are written out, so no text can end a line or forge the next one.
std::string escaped(const char* message) {
    std::string out;
    for (const char* p = message; *p != 0; ++p) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test,
        // so UTF-8 text would come out as hex.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // Room for four characters and the terminator: byte 0x1B becomes \x1b.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void emit(const char* tag, const char* format, va_list args) {
    // Text beyond 1023 bytes is cut. Escaping comes later and can make the line longer than that.
    char message[1024];
    std::vsnprintf(message, sizeof message, format, args);

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

    char head[64];
    std::snprintf(head, sizeof head, "%s.%03d %s: ", stamp, static_cast<int>(millis), tag);
    const std::string line = head + escaped(message) + "\n";
    // The lock is held while the sink runs and is not recursive, so a sink must neither log nor
    // call setSink().
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (sinkCell()) {
        sinkCell()(line);
    } else {
        std::fputs(line.c_str(), stderr);
    }
}

}  // namespace

Level level() { return static_cast<Level>(levelCell().load(std::memory_order_relaxed)); }

void setLevel(Level at) { levelCell().store(static_cast<int>(at), std::memory_order_relaxed); }

void setSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sinkCell() = std::move(sink);
}

void info(const char* format, ...) {
    if (!enabled(Level::Info)) return;
    va_list args;
    va_start(args, format);
    emit("info", format, args);
    va_end(args);
}

void debug(const char* format, ...) {
    if (!enabled(Level::Debug)) return;
    va_list args;
    va_start(args, format);
    emit("debug", format, args);
    va_end(args);
}

std::string errnoText(int error) {
    char buffer[128];
    // The GNU strerror_r returns its text rather than filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return std::string(text) + " (errno " + std::to_string(error) + ")";
}

}  // namespace vlog
