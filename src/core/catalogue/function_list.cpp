#include "core/catalogue/function_list.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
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

// Where the catalogue's files are read from: each file from folder, else (missing there, or
// not parsing) from fallback, the shipped copy, when there is one.
struct Source {
    std::filesystem::path folder;
    std::filesystem::path fallback;
};

// The document at folder/file when it parses, else the one at fallback/file; nullopt
// when neither does. Says in the log which copy was passed over and why.
std::optional<JsonTokens> readCatalogueFile(const Source& source, const std::string& file) {
    for (const std::filesystem::path& dir : {source.folder, source.fallback}) {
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

// The text with each U+0000 (a piece that was not UTF-8) shown as U+FFFD.
std::string withoutMarks(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        if (c == '\0') {
            shown += "\xEF\xBF\xBD";
        } else {
            shown += c;
        }
    }
    return shown;
}

void loadFunctions(CcarsInfo& car, const Source& source) {
    if (!isValidCarName(car.name)) return;
    std::optional<JsonTokens> document = readCatalogueFile(source, car.name + ".json");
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
        if (item.find('\0') != std::string::npos) {
            vlog::info("catalogue: item %d of a car's list is not valid UTF-8", record);
            item = withoutMarks(item);
        }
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

void loadAllFunctions(CcarsInfo* cars, std::size_t count, const Source& source,
                      bool spread = true) {
    std::atomic<std::size_t> nextCar{0};
    const auto work = [&] {
        for (std::size_t i = nextCar++; i < count; i = nextCar++) loadFunctions(cars[i], source);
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
std::optional<std::vector<CcarsInfo>> namesIn(const std::string& text);

std::vector<CcarsInfo> readNames(const Source& source) {
    for (const std::filesystem::path& dir : {source.folder, source.fallback}) {
        if (dir.empty()) continue;
        const std::filesystem::path path = dir / kCatalogueFile;
        const std::optional<std::string> text = readTextFile(path);
        if (!text) continue;
        if (std::optional<std::vector<CcarsInfo>> cars = namesIn(*text)) return std::move(*cars);
        vlog::info("catalogue: %s is not well-formed JSON, passed over", path.c_str());
    }
    vlog::info("catalogue: no usable %s, no cars", kCatalogueFile);
    return {};
}

// nullopt when the document is not well-formed JSON.
std::optional<std::vector<CcarsInfo>> namesIn(const std::string& text) {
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
    if (!JsonTokens::forEach(text, visit)) return std::nullopt;
    // A name key as the very last token reads an empty name, as at the end of any document.
    if (want == Want::Name) cars.emplace_back();
    for (std::size_t i = 0; i < cars.size(); ++i) {
        // A name no file could carry is no name: the car keeps its place, with no list,
        // no folder and nothing for every page to lay out (megabytes of it, from a server).
        if (cars[i].name.size() > kMaxCarNameBytes) {
            vlog::info("catalogue: car %zu has a name of %zu bytes, left empty", i,
                       cars[i].name.size());
            cars[i].name.clear();
        } else if (cars[i].name.find('\0') != std::string::npos) {
            // One bad name costs its car only; the car keeps its place, so every later index
            // still names the car it named.
            vlog::info("catalogue: car %zu has a name that is not valid UTF-8, left empty", i);
            cars[i].name.clear();
        }
    }
    return cars;
}

void loadCatalogue(const Source& source) {
    CfunctionList::reset();
    std::vector<CcarsInfo> cars = readNames(source);
    loadAllFunctions(cars.data(), selectable(cars), source);
    CfunctionList::carsInfo = std::move(cars);
    CfunctionList::car_number = static_cast<std::int32_t>(CfunctionList::carsInfo.size());
}

// Each file on its own: a downloaded catalogue in the user's folder wins over the shipped
// one, and a car file the download has not fetched yet still comes from the shipped copy.
Source filesSource() {
    const std::filesystem::path user = userFilesDir();
    const std::filesystem::path shipped = shippedFilesDir();
    return {user, shipped == user ? std::filesystem::path() : shipped};
}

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
        p.helper = std::thread([names = std::move(names), source = filesSource()]() mutable {
            std::vector<CcarsInfo> cars = readNames(source);
            CcarsInfo* first = cars.data();
            const std::size_t count = selectable(cars);
            names.set_value(std::move(cars));
            // Behind the window's start-up, which needs the cores more than these lists.
            loadAllFunctions(first, count, source, false);
        });
    } catch (const std::system_error&) {
        return;  // GetCarInfo reads it all then.
    }
    p.names = std::move(named);
}

void CfunctionList::GetCarInfo() {
    Pending& p = pending();
    if (!p.names.valid()) {
        loadCatalogue(filesSource());
        return;
    }
    carsInfo = p.names.get();
    car_number = static_cast<std::int32_t>(carsInfo.size());
}

void CfunctionList::waitForLists() {
    Pending& p = pending();
    if (p.helper.joinable()) p.helper.join();
}

void CfunctionList::loadFrom(const std::filesystem::path& folder,
                             const std::filesystem::path& fallback) {
    loadCatalogue({folder, fallback == folder ? std::filesystem::path() : fallback});
}

void CfunctionList::GetCarNames() {
    reset();
    carsInfo = readNames(filesSource());
    car_number = static_cast<std::int32_t>(carsInfo.size());
}

void CfunctionList::loadFunctionsOf(std::int32_t car) {
    if (car < 0 || car >= car_number || static_cast<std::size_t>(car) >= kSelectableCars) return;
    CcarsInfo& info = carsInfo[static_cast<std::size_t>(car)];
    if (info.function.empty()) loadFunctions(info, filesSource());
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
