// vorn-fwsample FOLDER: writes the two sample firmware images for the hub simulator,
// "vorn_boot_2.bin" and "vorn_4.bin". They begin with the sample marker, so the tool sends
// them only over the virtual hub link; they hold no firmware of any hub.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/device/firmware.h"

namespace {

struct Sample {
    const char* name;
    std::size_t size;
    unsigned seed;
};

// Whole packets, as every image the tool sends.
constexpr Sample kSamples[] = {
    {firmware::kBootImageName, 157 * firmware::kPacketSize, 0xB007},
    {firmware::kAppImageName, 787 * firmware::kPacketSize, 0xA440},
};

bool writeSample(const std::filesystem::path& folder, const Sample& sample) {
    std::string bytes = firmware::kSampleMarker;
    bytes += "\n";
    bytes += sample.name;
    bytes += ": made by vorn-fwsample for vorn-hub-sim.\n";
    std::mt19937 random(sample.seed);
    while (bytes.size() < sample.size) bytes += static_cast<char>(random());
    std::ofstream out(folder / sample.name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(sample.size));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr,
                     "usage: vorn-fwsample FOLDER\n"
                     "  writes sample firmware images for vorn-hub-sim into FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const Sample& s : kSamples) {
        if (!writeSample(folder, s)) {
            std::fprintf(stderr, "vorn-fwsample: cannot write %s\n", (folder / s.name).c_str());
            return 1;
        }
    }
    return 0;
}
