// Start-up cost of loading the catalogue: 255 cars (the most the one-byte car field can
// name) with 100 functions each, goal under 20 ms; and 10,000 cars, of which only the 256
// that can be chosen have their lists read.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/paths.h"
#include "core/catalogue/function_list.h"

namespace {

constexpr int kFunctions = 100;

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A program folder with files/ laid out as the server sends it.
std::filesystem::path makeCatalogue(int kCars) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return {};
    const std::filesystem::path files = std::filesystem::path(tmpl) / "files";
    std::filesystem::create_directory(files);
    std::string garage =
        "{\n  \"Result\": true,\n  \"FunctionNo\": " + std::to_string(kCars) + ",\n  \"Data\": [\n";
    for (int car = 0; car < kCars; ++car) {
        const std::string name = "Generated Car " + std::to_string(car);
        garage += std::string(car ? ",\n" : "") + "    {\"ID\": " + std::to_string(1000 + car) +
                  ", \"CarTypeName\": \"" + name + "\", \"Remark\": \"\"}";
        std::string list =
            "{\n  \"Result\": true,\n  \"FunctionNo\": " + std::to_string(kFunctions) +
            ",\n  \"Data\": [\n";
        for (int f = 0; f < kFunctions; ++f) {
            const int code = (f * 37 + car) % kFunctions;
            list += std::string(f ? ",\n" : "") + "    {\"SortNo\": " + std::to_string(code) +
                    ", \"CustomizeName\": \"Function " + std::to_string(code) + " Long Name\"}";
        }
        write(files / (name + ".json"), list + "\n  ]\n}\n");
    }
    write(files / "garage.json", garage + "\n  ]\n}\n");
    return tmpl;
}

void BM_GetCarInfo(benchmark::State& state) {
    const int kCars = static_cast<int>(state.range(0));
    const std::filesystem::path dir = makeCatalogue(kCars);
    setProgramDir(dir);
    for (auto _ : state) {
        CfunctionList::GetCarInfo();
        benchmark::DoNotOptimize(CfunctionList::carsInfo.data());
    }
    if (CfunctionList::car_number != kCars) state.SkipWithError("catalogue did not load");
    CfunctionList::reset();
    setProgramDir({});
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GetCarInfo)->Arg(255)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
