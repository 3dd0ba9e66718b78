// cars and functions: the catalogue as the window's drop-downs show it, so that scripts
// find the ids and names that set car and set function take.

#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/config_json.h"
#include "cli/hub_session.h"
#include "core/catalogue/function_list.h"

namespace cli {

// Needs no hub, so it loads the catalogue itself. Ids run from 0 to car_number - 1, and one
// without an entry is skipped, so the printed ids can have gaps.
int runCars(const Argv& argv) {
    const Args args(argv, {"--json"}, {});
    if (args.help()) return printCommandHelp("cars");
    if (!args.ok()) return usageError("cars", args.error());
    if (!args.positional().empty()) return usageError("cars", "cars takes no arguments");
    loadCatalogue();
    Json cars = Json::array();
    std::string out;
    for (int car = 0; car < CfunctionList::car_number; ++car) {
        const CcarsInfo* info = carInfo(car);
        if (info == nullptr) continue;
        const int count = static_cast<int>(info->function.size());
        if (args.has("--json")) {
            cars.push_back({{"id", car}, {"name", info->name}, {"functions", count}});
        } else {
            char head[32];
            // The id is padded to three places so the names line up: car 7 gives "  7  ". The
            // widest int needs 14 bytes with the spaces and terminator.
            std::snprintf(head, sizeof head, "%3d  ", car);
            out += head + info->name + "  (" + std::to_string(count) + " functions)\n";
        }
    }
    // With --json the loop filled only cars, so out is still empty here.
    if (args.has("--json")) out = dumpJson(cars) + "\n";
    return printResult(out) ? kExitOk : kExitFile;
}

// chooseCar sets car from --car or from the hub; its failure status is returned unchanged.
int runFunctions(const Argv& argv) {
    const Args args(argv, {"--json"}, {"--car"});
    if (args.help()) return printCommandHelp("functions");
    if (!args.ok()) return usageError("functions", args.error());
    if (!args.positional().empty())
        return usageError("functions", "functions takes no arguments (the car goes with --car)");
    int car = -1;
    if (int rc = chooseCar(args, "functions", car); rc != kExitOk) return rc;
    const CcarsInfo* info = carInfo(car);
    if (info == nullptr)
        return fail(kExitFile, "the catalogue has no car %d (see 'vorn-hub cars')", car);
    std::string out;
    Json list = Json::array();
    // Codes and names are parallel lists joined by index. The loop stops at the shorter one, so
    // five codes with four names give four rows.
    for (std::size_t k = 0; k < info->function.size() && k < info->function_item.size(); ++k) {
        if (args.has("--json")) {
            list.push_back({{"code", info->function[k]}, {"name", info->function_item[k]}});
        } else {
            char head[16];
            // Two places are enough to align the codes 0 to 99.
            std::snprintf(head, sizeof head, "%2d  ", info->function[k]);
            out += head + info->function_item[k] + "\n";
        }
    }
    if (args.has("--json"))
        out = dumpJson(Json{{"car", {{"id", car}, {"name", info->name}}}, {"functions", list}}) +
              "\n";
    return printResult(out) ? kExitOk : kExitFile;
}

}  // namespace cli
