#include "core/catalogue/function_list.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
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

void loadAllFunctions(CcarsInfo* cars, std::size_t count, const FileLocator& locate,
                      bool spread = true) {
    std::atomic<std::size_t> nextCar{0};
    const auto work = [&] {
        for (std::size_t i = nextCar++; i < count; i = nextCar++) loadFunctions(cars[i], locate);
    };
    const unsigned cores = usableCores();
    const std::size_t helpers =
        spread ? std::min<std::size_t>({cores - 1, kMaxHelpers, count / kCarsPerHelper}) : 0;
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

// A catalogue of thousands of cars would otherwise cost start-up a file per car.
std::size_t selectable(const std::vector<CcarsInfo>& cars) {
    return std::min(cars.size(), CfunctionList::kSelectableCars);
}

// The cars of garage.json, named, their lists not read yet. Read as a run of tokens like
// the cars' files (the count after the first "FunctionNo", then the token after each
// "CarTypeName"), but streamed: a catalogue of thousands of cars keeps no token list.
std::vector<CcarsInfo> readNames(const FileLocator& locate) {
    const std::optional<std::string> text = readTextFile(locate(kCatalogueFile));
    if (!text) return {};
    enum class Want { CountKey, Count, NameKey, Name, Done } want = Want::CountKey;
    std::size_t count = 0;
    std::vector<CcarsInfo> cars;
    const auto visit = [&](JsonTokens::Kind kind, std::string_view token) {
        switch (want) {
            case Want::CountKey:
                if (token == "FunctionNo") want = Want::Count;
                break;
            case Want::Count: {
                const std::optional<std::int16_t> n = JsonTokens::numberOf(kind, token);
                count = (n && *n > 0) ? static_cast<std::size_t>(*n) : 0;
                cars.reserve(count);
                want = count > 0 ? Want::NameKey : Want::Done;
                break;
            }
            case Want::NameKey:
                if (token == "CarTypeName") want = Want::Name;
                break;
            case Want::Name:
                cars.emplace_back().name = std::string(token);
                want = cars.size() < count ? Want::NameKey : Want::Done;
                break;
            case Want::Done:
                break;
        }
    };
    // A document that is not well-formed JSON holds no cars at all.
    if (!JsonTokens::forEach(*text, visit)) return {};
    // A name key as the very last token reads an empty name, as at the end of any document.
    if (want == Want::Name) cars.emplace_back();
    return cars;
}

void loadCatalogue(const FileLocator& locate) {
    CfunctionList::reset();
    std::vector<CcarsInfo> cars = readNames(locate);
    loadAllFunctions(cars.data(), selectable(cars), locate);
    CfunctionList::carsInfo = std::move(cars);
    CfunctionList::car_number = static_cast<std::int32_t>(CfunctionList::carsInfo.size());
}

// Each file on its own: a downloaded catalogue in the user's folder wins over the shipped
// one, and a car file the download has not fetched yet still comes from the shipped copy.
std::filesystem::path locateFile(const std::string& name) { return filesPath(name); }

// A load begun by startLoading: the names come first; the helper then fills the lists of
// the same records in place (moving the vector keeps them where they are).
struct Pending {
    std::future<std::vector<CcarsInfo>> names;
    std::thread helper;
    ~Pending() {
        if (helper.joinable()) helper.join();
    }
};

Pending& pending() {
    static Pending p;
    return p;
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

void CfunctionList::startLoading() {
    Pending& p = pending();
    if (p.names.valid() || p.helper.joinable()) return;
    std::promise<std::vector<CcarsInfo>> names;
    std::future<std::vector<CcarsInfo>> named = names.get_future();
    try {
        p.helper = std::thread([names = std::move(names)]() mutable {
            std::vector<CcarsInfo> cars = readNames(locateFile);
            CcarsInfo* first = cars.data();
            const std::size_t count = selectable(cars);
            names.set_value(std::move(cars));
            // Behind the window's start-up, which needs the cores more than these lists.
            loadAllFunctions(first, count, locateFile, false);
        });
    } catch (const std::system_error&) {
        return;  // GetCarInfo reads it all then.
    }
    p.names = std::move(named);
}

void CfunctionList::GetCarInfo() {
    Pending& p = pending();
    if (!p.names.valid()) {
        loadCatalogue(locateFile);
        return;
    }
    carsInfo = p.names.get();
    car_number = static_cast<std::int32_t>(carsInfo.size());
}

void CfunctionList::waitForLists() {
    Pending& p = pending();
    if (p.helper.joinable()) p.helper.join();
}

void CfunctionList::loadFrom(const std::filesystem::path& folder) {
    loadCatalogue([&folder](const std::string& name) { return folder / name; });
}

void CfunctionList::reset() {
    waitForLists();
    car_number = 0;
    carsInfo.clear();
}

const std::vector<std::string>& CfunctionList::CreateList(std::int32_t car) {
    static const std::vector<std::string> empty;
    if (car < 0 || car >= car_number) return empty;
    waitForLists();
    return carsInfo[static_cast<std::size_t>(car)].function_item;
}
