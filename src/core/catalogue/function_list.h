#pragma once
// The car catalogue: the supported cars in their fixed order, and each car's function list
// in the order its drop-downs show it. Loaded once at start-up and never changed after.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CcarsInfo {
  public:
    // The hub stores codes 0 to 99.
    static constexpr int kCodeCount = 100;

    std::string name;
    std::int32_t length = 0;
    std::vector<std::int16_t> function;      // code at each list position
    std::vector<std::string> function_item;  // display name at each list position
    std::array<std::optional<std::int16_t>, kCodeCount> location_in_list{};  // code to position

    // The list position of a code: an unset entry, or a code outside 0 to 99, reads as 0.
    std::int16_t positionOf(int code) const;
    // The display name of a code, as the sub-panels show it; empty when the list is empty.
    const std::string& nameOf(int code) const;
};

class CfunctionList {
  public:
    // The image holds the car index in one byte: a car past these can be listed but never
    // chosen, so its function list is never read.
    static constexpr std::size_t kSelectableCars = 256;

    static std::int32_t car_number;
    static std::vector<CcarsInfo> carsInfo;

    // Loads "garage.json" and the file of every car that can be chosen, each from the user's
    // copy when there is one, else from the shipped one. After startLoading it takes the cars
    // that the helper has named (waiting for them) and leaves their lists to it: read a car's
    // function fields only after waitForLists.
    static void GetCarInfo();
    // Starts reading the files folder's catalogue on a helper thread, so that a large one is
    // parsed while the program sets up its window; nothing else may load meanwhile.
    static void startLoading();
    // Until the helper has read every list; at once without one. CreateList waits itself.
    static void waitForLists();
    // The car's function_item itself; an empty list for a car index outside the catalogue.
    static const std::vector<std::string>& CreateList(std::int32_t car);

    // Loads from the given folder instead of the files folder. A file that is missing there
    // or does not parse is read from fallback (the shipped copy) when there is one.
    static void loadFrom(const std::filesystem::path& folder,
                         const std::filesystem::path& fallback = {});
    // The cars without their function lists, for a program that needs only one car's list
    // and loads it with loadFunctionsOf (the command-line tool). Not with startLoading.
    static void GetCarNames();
    // Loads the car's function list (as GetCarInfo would) unless it holds one already.
    static void loadFunctionsOf(std::int32_t car);
    // Back to the not-loaded state.
    static void reset();
};

class JsonTokens;

// Scans to the next "FunctionNo" and reads the count after it: 0 when there is none, or
// when it is not a 16-bit number or negative.
std::int32_t scanCount(JsonTokens& tokens);

// What the download must see before a reply replaces a file: a catalogue has a car count
// and that many ID/name pairs; a car list has its count of entries, each with a code in 0..99
// and a name.
bool isCatalogueShape(std::string_view document);
bool isCarListShape(std::string_view document);
