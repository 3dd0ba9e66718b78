#pragma once
// The program's log: off unless VORN_HUB_LOG=info or debug, then one line per event on
// standard error ("2026-12-20 12:30:01.123 info: what: why"). Errors keep their reason here
// even where the user is shown nothing.

#include <functional>
#include <string>

namespace vlog {

enum class Level { Off = 0, Info = 1, Debug = 2 };

// The level in force: VORN_HUB_LOG as read at the first call, unless set since.
Level level();
void setLevel(Level level);
inline bool enabled(Level at) {
    return at != Level::Off && static_cast<int>(level()) >= static_cast<int>(at);
}

// Tests catch the lines here instead of standard error; an empty sink goes back to it.
void setSink(std::function<void(const std::string& line)> sink);

void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "Permission denied (errno 13)".
std::string errnoText(int error);

}  // namespace vlog
