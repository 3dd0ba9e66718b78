/*
 * Reads the command line from left to right into SimOptions and stops at the first error, leaving
 * its message for the caller. Numbers are range-checked before they are narrowed. A final check
 * asks for a way to serve, which --help and --version skip by ending the parse early.
 */
#include "sim_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool parseSimOptions(int argc, char** argv, SimOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it. The next
        // argument is taken as it stands: "--state --trace" makes "--trace" the path.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--socket") {
            if (!value(options.socket)) return false;
        } else if (arg == "--state") {
            if (!value(options.state)) return false;
        } else if (arg == "--release") {
            if (!value(v)) return false;
            char* end = nullptr;
            errno = 0;
            // Base 0 takes 0x0400, 1024 and octal 02000 alike. The test below turns down an empty
            // value, trailing text as in 12x, and anything above 65535.
            const unsigned long r = std::strtoul(v.c_str(), &end, 0);
            if (errno != 0 || end == v.c_str() || *end != '\0' || r > 0xFFFF) {
                error = "bad release number: " + v;
                return false;
            }
            options.release = static_cast<std::uint16_t>(r);
        } else if (arg == "--firmware-dump") {
            if (!value(options.firmware_dump)) return false;
        } else if (arg == "--silent") {
            if (!value(v)) return false;
            char* end = nullptr;
            const unsigned long n = std::strtoul(v.c_str(), &end, 0);
            // Needs no errno: on overflow strtoul returns ULONG_MAX, which is above 255.
            if (end == v.c_str() || *end != '\0' || n > 255) {
                error = "bad read command: " + v;
                return false;
            }
            options.silent.push_back(static_cast<std::uint8_t>(n));
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--gadget") {
            options.gadget = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        } else if (arg == "--version") {
            options.version = true;
            return true;
        } else {
            error = "unknown option: " + arg;
            return false;
        }
    }
    if (!options.gadget && options.socket.empty()) {
        error = "--socket PATH or --gadget is needed";
        return false;
    }
    return true;
}
