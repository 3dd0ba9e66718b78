#include "core/catalogue/function_list.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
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

// The document at folder/file when it parses, else the one at fallback/file; nullopt
// when neither does. Says in the log which copy was passed over and why.
std::optional<JsonTokens> readCatalogueFile(const std::filesystem::path& folder,
                                            const std::filesystem::path& fallback,
                                            const std::string& file) {
    for (const std::filesystem::path& dir : {folder, fallback}) {
        if (dir.empty()) continue;
        const std::filesystem::path path = dir / file;
        const std::optional<std::string> text = readTextFile(path);
        if (!text) continue;
        JsonTokens tokens(*text);
        if (tokens.wellFormed()) return tokens;
        vlog::info("catalogue: %s is not well-formed JSON, passed over", path.c_str());
    }
    return std::nullopt;
}

void loadFunctions(CcarsInfo& car, const std::filesystem::path& folder,
                   const std::filesystem::path& fallback) {
    if (!isValidCarName(car.name)) return;
    std::optional<JsonTokens> document = readCatalogueFile(folder, fallback, car.name + ".json");
    if (!document) {
        vlog::info("catalogue: no usable function list for a car, its list is empty");
        return;
    }
    JsonTokens& tokens = *document;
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

void loadAllFunctions(std::vector<CcarsInfo>& cars, const std::filesystem::path& folder,
                      const std::filesystem::path& fallback) {
    std::atomic<std::size_t> nextCar{0};
    const auto work = [&] {
        for (std::size_t i = nextCar++; i < cars.size(); i = nextCar++)
            loadFunctions(cars[i], folder, fallback);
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

void CfunctionList::GetCarInfo() { loadFrom(userFilesDir(), shippedFilesDir()); }

void CfunctionList::loadFrom(const std::filesystem::path& folder,
                             const std::filesystem::path& fallback) {
    reset();
    const std::filesystem::path other = fallback == folder ? std::filesystem::path() : fallback;
    std::optional<JsonTokens> document = readCatalogueFile(folder, other, kCatalogueFile);
    if (!document) {
        vlog::info("catalogue: no usable %s, no cars", kCatalogueFile);
        return;
    }
    JsonTokens& tokens = *document;
    const std::int32_t count = scanCount(tokens);
    std::vector<CcarsInfo> cars;
    for (std::int32_t i = 0; i < count; ++i) {
        // Stop at the records the document really holds: a car index always names a car.
        if (!tokens.scanTo("CarTypeName")) break;
        cars.emplace_back();
        cars.back().name = tokens.readText();
        // A name no file could carry is no name: the car keeps its place, with no list,
        // no folder and nothing for every page to lay out (megabytes of it, from a server).
        if (cars.back().name.size() > kMaxCarNameBytes) {
            vlog::info("catalogue: car %d has a name of %zu bytes, left empty", i,
                       cars.back().name.size());
            cars.back().name.clear();
        }
    }
    loadAllFunctions(cars, folder, other);
    carsInfo = std::move(cars);
    car_number = static_cast<std::int32_t>(carsInfo.size());
}

bool isCatalogueShape(std::string_view document) {
    JsonTokens tokens(document);
    const std::int32_t count = scanCount(tokens);
    if (count <= 0) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        // An empty ID or name is the pass's to skip; a missing key is no catalogue.
        if (!tokens.scanTo("ID")) return false;
        tokens.readText();
        if (!tokens.scanTo("CarTypeName")) return false;
        tokens.readText();
    }
    return true;
}

bool isCarListShape(std::string_view document) {
    JsonTokens tokens(document);
    const std::int32_t count = scanCount(tokens);
    if (count <= 0) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!tokens.scanTo("SortNo")) return false;
        const std::optional<std::int16_t> code = tokens.readNumber();
        if (!code || *code < 0 || *code >= CcarsInfo::kCodeCount) return false;
        if (!tokens.scanTo("CustomizeName")) return false;
        tokens.readText();
    }
    return true;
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
