#pragma once

#include <cstdint>
#include <string>
#include <vector>

class HubModel;

struct SimOptions {
    std::string socket;
    std::string state;
    std::uint16_t release = 0x0400;
    bool gadget = false;
    bool trace = false;                // print every request to stderr
    std::string firmware_dump;         // folder for what the loaders hold, written at exit
    std::vector<std::uint8_t> silent;  // read commands the hub never answers
    bool help = false;                 // --help or --version: answer and serve nothing
    bool version = false;
};

// false with error set when the arguments are not usable.
bool parseSimOptions(int argc, char** argv, SimOptions& options, std::string& error);

// Serves the model as a USB HID gadget; returns the exit code.
int runGadget(HubModel& model, const SimOptions& options);
