/*
 * Carries a command's text in and out: it prints results on standard output and messages on
 * standard error, and splits the argument list into options and positionals. Results pass through
 * printResult, which flushes at once and records a failed write in g_lost. finishOutput must come
 * last, since it closes standard output and lets that record decide the exit status.
 */
#include "cli/cli_io.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "cli/cli.h"

namespace cli {

namespace {

bool g_lost = false;   // a result could not be written
bool g_wrote = false;  // some result was handed to standard output

void lose(int error) {
    // Only the first loss is reported; later ones would repeat the same trouble.
    if (!g_lost) note("cannot write the result: %s", std::strerror(error));
    g_lost = true;
}

// Adds the prefix and the newline itself, so formats passed to fail and note carry neither.
void vmessage(const char* format, va_list list) {
    std::fputs("vorn-hub: ", stderr);
    std::vfprintf(stderr, format, list);
    std::fputc('\n', stderr);
}

}  // namespace

int fail(int status, const char* format, ...) {
    va_list list;
    va_start(list, format);
    vmessage(format, list);
    va_end(list);
    return status;
}

void note(const char* format, ...) {
    va_list list;
    va_start(list, format);
    vmessage(format, list);
    va_end(list);
}

bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool printResult(const std::string& text) {
    // After one lost write nothing more is printed, so the output has no gap in its middle.
    if (g_lost) return false;
    g_wrote = g_wrote || !text.empty();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        lose(errno);
        return false;
    }
    return true;
}

bool printResultf(const char* format, ...) {
    va_list list;
    va_start(list, format);
    va_list copy;
    // Each vsnprintf pass uses up its list: the copy serves to measure the text, the original to
    // write it.
    va_copy(copy, list);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The extra byte is the string's own terminator, which vsnprintf overwrites with the same
    // zero.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, list);
    va_end(list);
    return printResult(text);
}

void printMessage(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int finishOutput(int status) {
    // Writes made around printResult (a library's) are caught by the stream's error flag;
    // the close is where a buffered write to a full disk or a closed descriptor shows.
    const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    // Kept now because fclose below may change errno.
    const int flushError = errno;
    // A closed standard output that nothing was meant for loses nothing.
    const bool closed = std::fclose(stdout) == 0 || !g_wrote;
    if (!g_lost && (!flushed || !closed)) lose(flushed ? errno : flushError);
    // An earlier failure keeps its own status: 3 stays 3, while 0 becomes 7.
    return g_lost && status == 0 ? static_cast<int>(kExitFile) : status;
}

// Sorts each argument into positionals, flags or option values in one pass. With --car as a value
// option, "led --car=3 2" gives the positionals led and 2 and the value 3. Only the first error is
// kept, and parsing goes on after it.
Args::Args(const std::vector<std::string>& args, const std::vector<std::string>& flags,
           const std::vector<std::string>& valueOptions) {
    auto known = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    bool onlyPositional = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (onlyPositional || a.size() < 2 || a[0] != '-' || a == "-") {
            positional_.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyPositional = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            present_.push_back("--help");
            continue;
        }
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        if (known(valueOptions, name)) {
            if (eq != std::string::npos) {
                values_.emplace_back(name, a.substr(eq + 1));
            } else if (k + 1 < args.size()) {
                // Takes the next argument whatever it looks like, even one that starts with a
                // dash.
                values_.emplace_back(name, args[++k]);
            } else if (error_.empty()) {
                error_ = "option " + name + " needs a value";
            }
            present_.push_back(name);
        } else if (known(flags, a)) {
            // Flags are compared whole, so "--json=1" is an unknown option.
            present_.push_back(a);
        } else if (a.size() > 1 && (std::isdigit(static_cast<unsigned char>(a[1])) != 0)) {
            positional_.push_back(a);  // a negative number, refused by its own check
        } else if (error_.empty()) {
            error_ = "unknown option " + a;
        }
    }
}

bool Args::has(const std::string& flag) const {
    return std::find(present_.begin(), present_.end(), flag) != present_.end();
}

std::optional<std::string> Args::value(const std::string& option) const {
    // Searched from the back, so the last of several values for an option wins.
    for (auto it = values_.rbegin(); it != values_.rend(); ++it)
        if (it->first == option) return it->second;
    return std::nullopt;
}

// Accepts an optional sign and digits only: "+5" gives 5, while "-", "5x" and " 5" give nothing.
// The length limit of 12 keeps the value within a 64-bit long.
std::optional<long> parseNumber(const std::string& text, long low, long high) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    for (std::size_t k = start; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace cli
