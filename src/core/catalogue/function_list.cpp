#include "core/catalogue/function_list.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/catalogue/car_name.h"
#include "core/catalogue/json_tokens.h"

std::int32_t CfunctionList::car_number = 0;
std::vector<CcarsInfo> CfunctionList::carsInfo;

namespace {

constexpr const char* kCatalogueFile = "garage.json";

// Where a catalogue file of the given name is read from.
using FileLocator = std::function<std::filesystem::path(const std::string&)>;

void loadFunctions(CcarsInfo& car, const FileLocator& locate) {
    if (!isValidCarName(car.name)) return;
    const std::optional<std::string> text = readTextFile(locate(car.name + ".json"));
    if (!text) return;
    JsonTokens tokens(*text);
    const std::int32_t count = scanCount(tokens);
    car.function.reserve(static_cast<std::size_t>(count));
    car.function_item.reserve(static_cast<std::size_t>(count));
    for (std::int32_t record = 0; record < count; ++record) {
        // A list that ends before its count says keeps the records it has.
        if (!tokens.scanTo("SortNo")) break;
        const std::optional<std::int16_t> code = tokens.readNumber();
        if (!tokens.scanTo("CustomizeName")) break;
        std::string item = tokens.readText();
        // A code the hub cannot store is left out, so it can never be picked or sent.
        if (!code || *code < 0 || *code >= CcarsInfo::kCodeCount) continue;
        car.location_in_list[static_cast<std::size_t>(*code)] =
            static_cast<std::int16_t>(car.function.size());
        car.function.push_back(*code);
        car.function_item.push_back(std::move(item));
    }
    car.length = static_cast<std::int32_t>(car.function.size());
}

// Parsing dominates start-up with a large catalogue; the cars' files are independent, so
// a large catalogue is spread over the cores. A small one is not worth a thread.
constexpr std::size_t kCarsPerHelper = 32;
constexpr unsigned kMaxHelpers = 7;

// The cores this process may run on, which can be fewer than the machine has.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void loadAllFunctions(std::vector<CcarsInfo>& cars, const FileLocator& locate) {
    std::atomic<std::size_t> nextCar{0};
    const auto work = [&] {
        for (std::size_t i = nextCar++; i < cars.size(); i = nextCar++)
            loadFunctions(cars[i], locate);
    };
    const unsigned cores = usableCores();
    const std::size_t helpers =
        std::min<std::size_t>({cores - 1, kMaxHelpers, cars.size() / kCarsPerHelper});
    std::vector<std::thread> threads;
    for (std::size_t h = 0; h < helpers; ++h) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error& e) {
            // The lists left are read by the threads that did start, this one included.
            vlog::info("function lists: %zu of %zu helper threads: %s", h, helpers, e.what());
            break;
        }
    }
    work();
    for (std::thread& t : threads) t.join();
}

void loadCatalogue(const FileLocator& locate) {
    CfunctionList::reset();
    const std::optional<std::string> text = readTextFile(locate(kCatalogueFile));
    if (!text) return;
    JsonTokens tokens(*text);
    const std::int32_t count = scanCount(tokens);
    std::vector<CcarsInfo> cars;
    for (std::int32_t i = 0; i < count; ++i) {
        // Stop at the records the document really holds: a car index always names a car.
        if (!tokens.scanTo("CarTypeName")) break;
        cars.emplace_back();
        cars.back().name = tokens.readText();
    }
    loadAllFunctions(cars, locate);
    CfunctionList::carsInfo = std::move(cars);
    CfunctionList::car_number = static_cast<std::int32_t>(CfunctionList::carsInfo.size());
}

}  // namespace

std::int16_t CcarsInfo::positionOf(int code) const {
    if (code < 0 || code >= kCodeCount) return 0;
    return location_in_list[static_cast<std::size_t>(code)].value_or(0);
}

const std::string& CcarsInfo::nameOf(int code) const {
    static const std::string empty;
    const std::size_t p = static_cast<std::size_t>(positionOf(code));
    return p < function_item.size() ? function_item[p] : empty;
}

std::int32_t scanCount(JsonTokens& tokens) {
    if (!tokens.scanTo("FunctionNo")) return 0;
    const std::optional<std::int16_t> n = tokens.readNumber();
    return (n && *n > 0) ? *n : 0;
}

// Each file on its own: a downloaded catalogue in the user's folder wins over the shipped
// one, and a car file the download has not fetched yet still comes from the shipped copy.
void CfunctionList::GetCarInfo() {
    loadCatalogue([](const std::string& name) { return filesPath(name); });
}

void CfunctionList::loadFrom(const std::filesystem::path& folder) {
    loadCatalogue([&folder](const std::string& name) { return folder / name; });
}

void CfunctionList::reset() {
    car_number = 0;
    carsInfo.clear();
}

const std::vector<std::string>& CfunctionList::CreateList(std::int32_t car) {
    static const std::vector<std::string> empty;
    if (car < 0 || car >= car_number) return empty;
    return carsInfo[static_cast<std::size_t>(car)].function_item;
}
