/*
 * Checks how "garage.json" and the function file of each car become the static tables of
 * CfunctionList, and how damaged or hostile input is survived. A typical test writes documents
 * into a scratch folder, calls loadFrom and compares carsInfo and car_number with what the
 * documents hold. Those tables outlive a test, so the fixtures reset them in TearDown and the
 * plain tests that load do it at their end. Tables of cases drive the parameterised tests; the
 * name and shape checks call their functions directly without loading.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/paths.h"
#include "core/catalogue/car_name.h"
#include "core/catalogue/catalogue_fixtures.h"
#include "core/catalogue/function_list.h"
#include "core/catalogue/json_tokens.h"
#include "log_capture.h"

namespace {

using catalogue_test::CarRecord;
using catalogue_test::catalogueJson;
using catalogue_test::functionsJson;
using catalogue_test::TempFolder;
using catalogue_test::writeFile;
using Entries = std::vector<std::pair<int, std::string>>;

// Base for the tests that load from a single folder. The folder is new for each test, so no file
// is left over from another one.
class Catalogue : public testing::Test {
  protected:
    void TearDown() override {
        CfunctionList::reset();
        // Only one test sets the program folder, but clearing it here keeps a path to a deleted
        // scratch folder from reaching the next test.
        setProgramDir({});
    }

    std::filesystem::path files() const { return dir_.path(); }

    void writeCar(const std::string& name, const std::string& document) {
        writeFile(files() / (name + ".json"), document);
    }

    // at() throws on a missing index, so a car that was not loaded fails the test instead of
    // reading past the end.
    const CcarsInfo& car(std::size_t i) const { return CfunctionList::carsInfo.at(i); }

    std::vector<std::string> loadedNames() const {
        std::vector<std::string> names;
        for (const CcarsInfo& c : CfunctionList::carsInfo) names.push_back(c.name);
        return names;
    }

  private:
    TempFolder dir_;
};

// The IDs and codes are deliberately unsorted, and one ID is a string, so any sorting by ID or
// code would show up in the comparisons.
TEST_F(Catalogue, KeepsCatalogueAndListsInFileOrder) {
    writeFile(files() / "garage.json",
              catalogueJson(
                  {{"11", "Rally Hatchback"}, {"\"7\"", "Open Wheeler"}, {"3", "Grand Tourer"}}));
    writeCar("Rally Hatchback", functionsJson({{0, "None"}, {17, "Horn"}, {4, "Pit Limiter"}}));
    writeCar("Open Wheeler", functionsJson({{99, "DRS"}, {1, "Radio"}}));
    writeCar("Grand Tourer", functionsJson({{8, "Wipers"}}));

    CfunctionList::loadFrom(files());

    ASSERT_EQ(CfunctionList::car_number, 3);
    EXPECT_EQ(loadedNames(),
              (std::vector<std::string>{"Rally Hatchback", "Open Wheeler", "Grand Tourer"}));
    const CcarsInfo& rally = car(0);
    EXPECT_EQ(rally.length, 3);
    EXPECT_EQ(rally.function, (std::vector<std::int16_t>{0, 17, 4}));
    EXPECT_EQ(rally.function_item, (std::vector<std::string>{"None", "Horn", "Pit Limiter"}));
    // Walks every possible code, not just the three in the file, to prove that the remaining slots
    // stay unset.
    for (int code = 0; code < CcarsInfo::kCodeCount; ++code) {
        const bool held = code == 0 || code == 17 || code == 4;
        EXPECT_EQ(rally.location_in_list[static_cast<std::size_t>(code)].has_value(), held) << code;
    }
    // Code 4 is the third entry, so its position is 2.
    EXPECT_EQ(rally.location_in_list[4], 2);
    // Position 0 is a real value here; the optional is what tells it apart from a code the list
    // lacks.
    EXPECT_EQ(car(1).location_in_list[99], 0);
    EXPECT_EQ(car(1).nameOf(1), "Radio");
    // Compares addresses: CreateList must hand out the car's own list, not a copy of it.
    EXPECT_EQ(&CfunctionList::CreateList(1), &car(1).function_item);
}

// Code 5 stands at positions 0 and 2. Both entries stay in the parallel lists, while the lookup
// table has one slot per code and ends up with 2.
TEST_F(Catalogue, RepeatedCodeKeepsBothEntriesAndTheLastPositionWins) {
    writeFile(files() / "garage.json", catalogueJson({{"1", "Roadster Cup"}}));
    writeCar("Roadster Cup", functionsJson({{5, "Horn"}, {7, "Wipers"}, {5, "Horn (long)"}}));

    CfunctionList::loadFrom(files());

    const CcarsInfo& c = car(0);
    EXPECT_EQ(c.function, (std::vector<std::int16_t>{5, 7, 5}));
    EXPECT_EQ(c.function_item, (std::vector<std::string>{"Horn", "Wipers", "Horn (long)"}));
    EXPECT_EQ(c.location_in_list[5], 2);
    EXPECT_EQ(c.nameOf(5), "Horn (long)");
}

TEST_F(Catalogue, CodeTheListDoesNotHoldReadsAsPositionZero) {
    writeFile(files() / "garage.json", catalogueJson({{"1", "Roadster Cup"}}));
    writeCar("Roadster Cup", functionsJson({{12, "Flash Lights"}, {30, "Radio"}}));

    CfunctionList::loadFrom(files());

    const CcarsInfo& c = car(0);
    EXPECT_FALSE(c.location_in_list[42].has_value());
    // 42 is a valid code that the list lacks; -1, 100 and 255 lie outside the table. All of them
    // read as position 0, so nameOf gives the first entry's text.
    for (const int code : {42, -1, 100, 255}) {
        EXPECT_EQ(c.positionOf(code), 0) << code;
        EXPECT_EQ(c.nameOf(code), "Flash Lights") << code;
    }
}

// The only test that goes through GetCarInfo, which takes no path: it must find the "files" folder
// under the program folder set just before.
TEST_F(Catalogue, GetCarInfoReadsTheFilesFolderBesideTheProgram) {
    std::filesystem::create_directory(files() / "files");
    writeFile(files() / "files" / "garage.json", catalogueJson({{"1", "Street Saloon"}}));
    writeFile(files() / "files" / "Street Saloon.json", functionsJson({{3, "Horn"}}));
    setProgramDir(files());

    CfunctionList::GetCarInfo();

    ASSERT_EQ(CfunctionList::car_number, 1);
    EXPECT_EQ(CfunctionList::CreateList(0), (std::vector<std::string>{"Horn"}));
}

// One "garage.json" text and the car names expected from it, in order. An empty list of names
// means that the catalogue must count as unusable.
struct CatalogueCase {
    const char* label;
    const char* garage;  // nullptr: no "garage.json"
    std::vector<std::string> names;
};

// Every start must come up: an unusable catalogue is an empty one.
const CatalogueCase kCatalogueCases[] = {
    {"missing", nullptr, {}},
    {"malformed", R"({"FunctionNo": 2, "Data": [{"ID": 1, "CarTypeName": "A"},)", {}},
    {"no FunctionNo", R"({"Data": [{"ID": 1, "CarTypeName": "A"}]})", {}},
    {"no cars", R"({"FunctionNo": 0, "Data": []})", {}},
    {"negative count", R"({"FunctionNo": -2, "Data": [{"ID": 1, "CarTypeName": "A"}]})", {}},
    {"count above 32767", R"({"FunctionNo": 40000, "Data": [{"ID": 1, "CarTypeName": "A"}]})", {}},
    {"count as digit string",
     R"({"FunctionNo": "2", "Data": [{"ID": 1, "CarTypeName": "A"},
                                  {"ID": 2, "CarTypeName": "B"}, {"ID": 3, "CarTypeName": "C"}]})",
     {"A", "B"}},
    {"count beyond the records",
     R"({"FunctionNo": 5, "Data": [{"ID": 1, "CarTypeName": "A"},
                                     {"ID": 2, "CarTypeName": "B"}]})",
     {"A", "B"}},
    {"null name", R"({"FunctionNo": 1, "Data": [{"ID": 1, "CarTypeName": null}]})", {""}},
};

// Takes the scratch folder and the reset from Catalogue and adds one table row per run.
class CatalogueDocument : public Catalogue, public testing::WithParamInterface<CatalogueCase> {};

TEST_P(CatalogueDocument, LoadsTheCarsItReallyHolds) {
    const CatalogueCase& c = GetParam();
    if (c.garage != nullptr) writeFile(files() / "garage.json", c.garage);

    CfunctionList::loadFrom(files());

    // The count must match the cars loaded, not FunctionNo: a file that claims 5 but holds two
    // records gives 2, and one that claims "2" but holds three records also gives 2.
    EXPECT_EQ(CfunctionList::car_number, static_cast<std::int32_t>(c.names.size()));
    EXPECT_EQ(loadedNames(), c.names);
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogueDocument, testing::ValuesIn(kCatalogueCases));

// One function file and what must remain of it. codes and items run in parallel: items[i] is the
// display name of codes[i].
struct ListCase {
    const char* label;
    const char* file;  // nullptr: no function file
    std::vector<std::int16_t> codes;
    std::vector<std::string> items;
};

// A bad record is treated in one of two ways. One without its name ends the list, while one with
// an unusable code is skipped and reading goes on: of the seven codes -1, 100, 99, 40000, 2.5, "x"
// and 0, only 99 and 0 remain. A null code reads as 0 and a null name as empty text.
const ListCase kListCases[] = {
    {"missing", nullptr, {}, {}},
    {"malformed", R"({"FunctionNo": 2, "Data": [{"SortNo": 1, "CustomizeName": "Horn"})", {}, {}},
    {"empty list", R"({"FunctionNo": 0, "Data": []})", {}, {}},
    {"no FunctionNo", R"({"Data": [{"SortNo": 1, "CustomizeName": "Horn"}]})", {}, {}},
    {"count beyond the records",
     R"({"FunctionNo": 9, "Data": [{"SortNo": 1, "CustomizeName": "Horn"}]})",
     {1},
     {"Horn"}},
    {"record without its name ends the list",
     R"({"FunctionNo": 2, "Data": [{"SortNo": 1, "CustomizeName": "Horn"}, {"SortNo": 2}]})",
     {1},
     {"Horn"}},
    {"codes as digit strings and null",
     R"({"FunctionNo": 2, "Data": [{"SortNo": "12", "CustomizeName": "Radio"},
                                   {"SortNo": null, "CustomizeName": null}]})",
     {12, 0},
     {"Radio", ""}},
    {"codes outside 0 to 99 are left out",
     R"({"FunctionNo": 7, "Data": [{"SortNo": -1, "CustomizeName": "A"},
        {"SortNo": 100, "CustomizeName": "B"}, {"SortNo": 99, "CustomizeName": "C"}, {"SortNo": 40000, "CustomizeName": "D"},
        {"SortNo": 2.5, "CustomizeName": "E"}, {"SortNo": "x", "CustomizeName": "F"},
        {"SortNo": 0, "CustomizeName": "G"}]})",
     {99, 0},
     {"C", "G"}},
};

class CarFile : public Catalogue, public testing::WithParamInterface<ListCase> {};

// The first car gets the file under test and the second a good one, so each case also shows that a
// bad list neither removes its car nor disturbs the next.
TEST_P(CarFile, KeepsTheCarWithTheEntriesItCanUse) {
    const ListCase& c = GetParam();
    writeFile(files() / "garage.json",
              catalogueJson({{"1", "Touring Coupe"}, {"2", "Rally Hatchback"}}));
    if (c.file != nullptr) writeCar("Touring Coupe", c.file);
    writeCar("Rally Hatchback", functionsJson({{3, "Horn"}}));

    CfunctionList::loadFrom(files());

    ASSERT_EQ(CfunctionList::car_number, 2);
    const CcarsInfo& tc = car(0);
    EXPECT_EQ(tc.name, "Touring Coupe");
    EXPECT_EQ(tc.length, static_cast<std::int32_t>(c.codes.size()));
    EXPECT_EQ(tc.function, c.codes);
    EXPECT_EQ(tc.function_item, c.items);
    // Checks the lookup table backwards: each slot that is set must point at an entry carrying
    // that very code. at() also catches a position beyond the list.
    int set = 0;
    for (std::size_t code = 0; code < tc.location_in_list.size(); ++code) {
        if (!tc.location_in_list[code]) continue;
        ++set;
        EXPECT_EQ(tc.function.at(static_cast<std::size_t>(*tc.location_in_list[code])),
                  static_cast<std::int16_t>(code));
    }
    // At most, not equal, since entries that repeat a code share one slot.
    EXPECT_LE(set, tc.length);
    // No case holds code 3, so this reads the fallback: the first item, or empty text when the
    // list is empty.
    EXPECT_EQ(tc.nameOf(3), c.items.empty() ? "" : c.items.front());
    EXPECT_EQ(car(1).function_item, (std::vector<std::string>{"Horn"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CarFile, testing::ValuesIn(kListCases));

TEST_F(Catalogue, NameThatLeavesTheFolderReadsNoFile) {
    // The catalogue sits one level down, so that "../outside" leads to a file that is still within
    // the scratch folder.
    const std::filesystem::path inner = files() / "files";
    std::filesystem::create_directories(inner / "sub");
    // "garage" stays inside the folder but would make the catalogue itself serve as a car's
    // function file.
    const std::vector<std::string> names = {"../outside", "sub/inner",  "..",
                                            "C:outside",  "sub\\inner", "garage"};
    std::vector<CarRecord> records;
    // All records share ID 1; the cars must load all the same, each in its own place.
    for (const std::string& n : names) records.push_back({"1", n});
    writeFile(inner / "garage.json", catalogueJson(records));
    // A usable list is placed where "../outside", "sub/inner", "C:outside" and "sub\inner" would
    // lead. Without these files an empty list would prove nothing, as the load could simply have
    // found no file.
    const std::string reachable = functionsJson({{1, "Horn"}});
    writeFile(files() / "outside.json", reachable);
    writeFile(inner / "sub" / "inner.json", reachable);
    writeFile(inner / "..json", reachable);
    writeFile(inner / "C:outside.json", reachable);
    // On Linux a backslash is an ordinary file name character, so this is a single file in the
    // folder, not one inside "sub".
    writeFile(inner / "sub\\inner.json", reachable);

    CfunctionList::loadFrom(inner);

    // The names themselves are kept as written; only the reading of their files is refused.
    ASSERT_EQ(loadedNames(), names);
    for (const CcarsInfo& c : CfunctionList::carsInfo) {
        EXPECT_EQ(c.length, 0) << c.name;
        EXPECT_TRUE(c.function_item.empty()) << c.name;
    }
}

// Large enough that the lists are loaded on several threads.
TEST_F(Catalogue, LargeCatalogueGivesEveryCarItsOwnList) {
    constexpr int kCars = 255;
    std::vector<CarRecord> records;
    for (int i = 0; i < kCars; ++i) {
        const std::string name = "Car " + std::to_string(i);
        records.push_back({std::to_string(i), name});
        // Each car has its own pair of codes, wrapping at 100: car 99 gets 99 and 0, car 254 gets
        // 54 and 55. The item texts contain the car's name, so a list stored under the wrong car
        // cannot pass.
        writeCar(name,
                 functionsJson({{i % 100, name + " horn"}, {(i + 1) % 100, name + " radio"}}));
    }
    writeFile(files() / "garage.json", catalogueJson(records));

    CfunctionList::loadFrom(files());

    ASSERT_EQ(CfunctionList::car_number, kCars);
    for (int i = 0; i < kCars; ++i) {
        const CcarsInfo& c = car(static_cast<std::size_t>(i));
        // ASSERT rather than EXPECT, so one mix-up stops the loop instead of reporting up to 255
        // cars.
        ASSERT_EQ(c.name, "Car " + std::to_string(i));
        ASSERT_EQ(c.function_item, (std::vector<std::string>{c.name + " horn", c.name + " radio"}));
        // The second entry is at position 1 for every car, whatever its code.
        ASSERT_EQ(c.location_in_list[static_cast<std::size_t>((i + 1) % 100)], 1);
    }
}

TEST_F(Catalogue, CreateListOutsideTheCatalogueIsEmpty) {
    writeFile(files() / "garage.json", catalogueJson({{"1", "Grand Tourer"}}));
    writeCar("Grand Tourer", functionsJson({{3, "Horn"}}));
    CfunctionList::loadFrom(files());

    // With one car loaded, -1 and 1 are the nearest indexes on either side of the valid range. The
    // check of index 0 below shows that the catalogue was not simply empty.
    EXPECT_TRUE(CfunctionList::CreateList(-1).empty());
    EXPECT_TRUE(CfunctionList::CreateList(1).empty());
    EXPECT_EQ(CfunctionList::CreateList(0).size(), 1u);
}

// name is a std::string so that a row can hold an embedded NUL, which a C string would cut short.
struct NameCase {
    std::string name;
    bool valid;
};

// Pairs of rows mark the edges. 250 bytes pass and 251 do not, because ".json" brings 250 to 255,
// the usual limit for a file name. "..." is an ordinary name while "." and ".." are folders.
// "garage" and "GARAGE1" are refused whatever their case, yet "garage2" is allowed.
const NameCase kNameCases[] = {
    {"Touring Coupe", true},
    {"GT-3 (2019) \xc3\xa9", true},
    {"a.b", true},
    {"...", true},
    {"garage2", true},
    {std::string(250, 'x'), true},
    {"", false},
    {".", false},
    {"..", false},
    {"a/b", false},
    {"/abs", false},
    {"a\\b", false},
    {"C:", false},
    {"x:y", false},
    {std::string("a\0b", 3), false},
    {"garage", false},
    {"GARAGE1", false},
    {std::string(251, 'x'), false},
};

TEST(CarName, IsOnePlainComponentOfTheFilesFolder) {
    for (const NameCase& c : kNameCases) {
        EXPECT_EQ(isValidCarName(c.name), c.valid) << '"' << c.name << '"';
    }
}

}  // namespace

namespace {

// make puts the bad object at the path it is given, so the same case can stand in for the
// catalogue or for a car's function file.
struct HostileCatalogueFile {
    const char* label;
    std::function<void(const std::filesystem::path&)> make;
};

void writeRaw(const std::filesystem::path& path, const std::string& bytes) {
    writeFile(path, bytes);
}

// Every one of these is passed over like a missing file: the shipped copy takes its place.
const HostileCatalogueFile kHostileCatalogueFiles[] = {
    {"endless", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    {"FIFO", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    {"folder", [](const auto& p) { std::filesystem::create_directory(p); }},
    {"oversize",
     [](const auto& p) {
         writeRaw(p, "");
         // Grows an empty file to one byte over the limit without writing any data, so the case
         // stays quick.
         std::filesystem::resize_file(p, kMaxCatalogueFile + 1);
     }},
    {"deep arrays",
     [](const auto& p) {
         // The brackets are never closed. A parser that recursed once per bracket would risk
         // running out of stack before it noticed.
         writeRaw(p, "{\"FunctionNo\": 1, \"x\": " + std::string(100000, '[') + "}");
     }},
    {"deep objects",
     [](const auto& p) {
         std::string text = catalogueJson({{"1", "Touring Coupe"}});
         // Removes the closing brace so that more members can be added to a complete catalogue.
         // Each round opens one object, and the 20001 braces close those 20000 and the outermost.
         // The text is therefore well formed, and its depth alone must get it refused.
         text.pop_back();
         for (int i = 0; i < 20000; ++i) text += ",\"x\":{\"y\":1";
         writeRaw(p, text + std::string(20001, '}'));
     }},
    {"bytes that are no JSON",
     [](const auto& p) {
         std::string text = catalogueJson({{"1", "Touring Coupe"}});
         // Overwrites the opening quote of the first ID key, so the stray byte lies outside any
         // string. That spoils the whole document, unlike a bad byte inside a name, which costs
         // only that name.
         text.replace(text.find("\"ID\""), 1, "\xC3");
         writeRaw(p, text);
     }},
    {"cut off",
     [](const auto& p) {
         // Twenty characters end inside the first "FunctionNo" key, before any count or car.
         writeRaw(p, catalogueJson({{"1", "Coupe"}}).substr(0, 20));
     }},
};

// Two folders: loadFrom looks in user_ first and turns to shipped_ for what it cannot use there.
class HostileCatalogue : public testing::TestWithParam<HostileCatalogueFile> {
  protected:
    void TearDown() override { CfunctionList::reset(); }
    TempFolder user_;
    TempFolder shipped_;
};

TEST_P(HostileCatalogue, CatalogueFallsBackToTheShippedCopy) {
    // The shipped catalogue names a different car from those in the bad files, so the name found
    // shows which copy was read.
    writeFile(shipped_.path() / "garage.json", catalogueJson({{"1", "Grand Tourer"}}));
    writeFile(shipped_.path() / "Grand Tourer.json", functionsJson({{8, "Wipers"}}));
    GetParam().make(user_.path() / "garage.json");

    const auto start = std::chrono::steady_clock::now();
    CfunctionList::loadFrom(user_.path(), shipped_.path());

    // Catches a load that keeps reading endless data or lingers on a FIFO, where a plain open for
    // reading waits for a writer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(CfunctionList::car_number, 1);
    EXPECT_EQ(CfunctionList::carsInfo[0].name, "Grand Tourer");
    EXPECT_EQ(CfunctionList::carsInfo[0].length, 1);
}

TEST_P(HostileCatalogue, CatalogueWithNothingToFallBackToIsEmpty) {
    // The shipped folder exists but is empty, so neither place has a catalogue.
    GetParam().make(user_.path() / "garage.json");

    CfunctionList::loadFrom(user_.path(), shipped_.path());

    EXPECT_EQ(CfunctionList::car_number, 0);
    EXPECT_TRUE(CfunctionList::carsInfo.empty());
}

// A car's list falls back on its own: the other cars keep theirs, and a car with nothing
// usable anywhere keeps its place with an empty list.
TEST_P(HostileCatalogue, CarListFallsBackToTheShippedCopyOrIsEmpty) {
    writeFile(user_.path() / "garage.json",
              catalogueJson({{"1", "Touring Coupe"}, {"2", "Grand Tourer"}, {"3", "Rally"}}));
    // The three cars cover the three outcomes: a bad file with a shipped copy, a good file of the
    // user's own, and a bad file with no shipped copy.
    GetParam().make(user_.path() / "Touring Coupe.json");
    writeFile(shipped_.path() / "Touring Coupe.json", functionsJson({{3, "Flash"}, {4, "Horn"}}));
    writeFile(user_.path() / "Grand Tourer.json", functionsJson({{8, "Wipers"}}));
    GetParam().make(user_.path() / "Rally.json");

    CfunctionList::loadFrom(user_.path(), shipped_.path());

    ASSERT_EQ(CfunctionList::car_number, 3);
    EXPECT_EQ(CfunctionList::carsInfo[0].function_item,
              (std::vector<std::string>{"Flash", "Horn"}));
    EXPECT_EQ(CfunctionList::carsInfo[1].function_item, (std::vector<std::string>{"Wipers"}));
    // Rally is still counted above; only its list is empty.
    EXPECT_EQ(CfunctionList::carsInfo[2].length, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileCatalogue, testing::ValuesIn(kHostileCatalogueFiles),
                         [](const testing::TestParamInfo<HostileCatalogueFile>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "cut off" becomes "cut_off". Labels must still differ
                             // after the change, as names have to be unique.
                             std::string name;
                             for (const char* c = info.param.label; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A document and the answer expected from each of the two checks.
struct ShapeCase {
    const char* label;
    std::string document;
    bool catalogue;
    bool carList;
};

// These checks are stricter than the loader. A count above the number of records, or a single code
// outside 0 to 99, fails the whole document here, whereas the loader keeps the usable entries. The
// value of an ID does not matter: "x" and an empty string both pass.
const ShapeCase kShapeCases[] = {
    {"catalogue", catalogueJson({{"1", "Coupe"}, {"\"x\"", "Tourer"}}), true, false},
    {"car list", functionsJson({{0, "None"}, {99, "DRS"}}), false, true},
    {"catalogue short of its count", catalogueJson({{"1", "Coupe"}}, "2"), false, false},
    {"car list short of its count",
     "{\"FunctionNo\":2,\"l\":[{\"SortNo\":1,\"CustomizeName\":\"a\"}]}", false, false},
    {"code 100", functionsJson({{1, "Horn"}, {100, "Beyond"}}), false, false},
    {"negative code", functionsJson({{-1, "Below"}}), false, false},
    {"no count", "{\"CarTypeName\":\"Coupe\",\"ID\":1}", false, false},
    {"catalogue with an empty ID", catalogueJson({{"\"\"", "Coupe"}}), true, false},
    {"not JSON", "<html>maintenance</html>", false, false},
    {"empty", "", false, false},
};

TEST(CatalogueShape, DownloadsAreCheckedForTheirKind) {
    for (const ShapeCase& c : kShapeCases) {
        SCOPED_TRACE(c.label);
        // Both checks run on every document, so a catalogue that passed as a car list, or the
        // reverse, would be noticed.
        EXPECT_EQ(isCatalogueShape(c.document), c.catalogue);
        EXPECT_EQ(isCarListShape(c.document), c.carList);
    }
}

}  // namespace

namespace {

// A name longer than a file name can be keeps its car's place, with nothing to show or load.
TEST(CatalogueNames, NameTooLongForAFileIsLeftEmpty) {
    TempFolder dir;
    // Exactly at the limit, so this name must still load its file; the second car's name is one
    // byte longer and must not.
    const std::string longest(kMaxCarNameBytes, 'a');
    // 15 MiB in one name, to show that even an extreme length costs only that car.
    const std::string huge(15u << 20, 'b');
    writeFile(dir.path() / "garage.json",
              catalogueJson({{"1", huge}, {"2", longest + "a"}, {"3", longest}, {"4", "Rally"}}));
    writeFile(dir.path() / (longest + ".json"), functionsJson({{1, "Horn"}}));
    writeFile(dir.path() / "Rally.json", functionsJson({{2, "Radio"}}));

    CfunctionList::loadFrom(dir.path());

    ASSERT_EQ(CfunctionList::car_number, 4);
    EXPECT_EQ(CfunctionList::carsInfo[0].name, "");
    EXPECT_EQ(CfunctionList::carsInfo[1].name, "");
    EXPECT_EQ(CfunctionList::carsInfo[2].length, 1);
    EXPECT_EQ(CfunctionList::carsInfo[3].function_item, (std::vector<std::string>{"Radio"}));
    // There is no fixture here to clear the static tables.
    CfunctionList::reset();
}

}  // namespace

namespace {

// One bad name costs its car only: the others load, and the car keeps its place so every
// later index still names its car. Each kind of bad piece is tried.
TEST(BadCarName, IsLeftEmptyWithALogLineAndTheOtherCarsLoad) {
    // In order: a byte that never occurs in UTF-8, a two-byte sequence cut off by the closing
    // quote, an overlong form of "/", a surrogate encoded as bytes, and a lone surrogate written
    // as a JSON escape.
    const std::string kBadNames[] = {"Touring \xFF Coupe", "Coupe\xC3", "\xC0\xAF", "\xED\xA0\x80",
                                     "\\ud800 Coupe"};
    for (const std::string& bad : kBadNames) {
        TempFolder files;
        std::string text = catalogueJson({{"1", "Grand Tourer"}, {"2", "@"}, {"3", "Rally"}});
        text.replace(text.find("\"@\""), 3, "\"" + bad + "\"");
        writeFile(files.path() / "garage.json", text);
        writeFile(files.path() / "Grand Tourer.json", functionsJson({{8, "Wipers"}}));
        // A valid four-byte character, which must come through unchanged: the check has to refuse
        // broken sequences, not everything beyond ASCII.
        writeFile(files.path() / "Rally.json", functionsJson({{3, "Flash \xF0\x9F\x9A\x97"}}));
        // Created anew in each round and before the load, so the count of one below belongs to
        // this bad name alone.
        const LogCapture log;

        CfunctionList::loadFrom(files.path(), {});

        ASSERT_EQ(CfunctionList::car_number, 3) << bad;
        EXPECT_EQ(CfunctionList::carsInfo[0].function_item, (std::vector<std::string>{"Wipers"}));
        EXPECT_EQ(CfunctionList::carsInfo[1].name, "") << bad;
        EXPECT_EQ(CfunctionList::carsInfo[1].length, 0);
        EXPECT_EQ(CfunctionList::carsInfo[2].name, "Rally");
        EXPECT_EQ(CfunctionList::carsInfo[2].function_item,
                  (std::vector<std::string>{"Flash \xF0\x9F\x9A\x97"}));
        // Cars are numbered from 0 in the log, so the second car is "car 1".
        EXPECT_EQ(log.matching({"car 1 has a name that is not valid UTF-8"}).size(), 1u) << bad;
        CfunctionList::reset();
    }
}

// A bad item costs nothing but its bad bytes, which show as U+FFFD.
TEST(BadCarName, AnItemThatIsNoUtf8KeepsItsPlaceWithAReplacementCharacter) {
    TempFolder files;
    writeFile(files.path() / "garage.json", catalogueJson({{"1", "Rally"}}));
    writeFile(files.path() / "Rally.json",
              functionsJson({{3, "Flash"}, {4, "Ho\xFFrn"}, {5, "Wipers"}}));
    const LogCapture log;

    CfunctionList::loadFrom(files.path(), {});

    ASSERT_EQ(CfunctionList::car_number, 1);
    // The single bad byte becomes the three bytes EF BF BD, and the letters on both sides survive.
    EXPECT_EQ(CfunctionList::carsInfo[0].function_item,
              (std::vector<std::string>{"Flash", "Ho\xEF\xBF\xBDrn", "Wipers"}));
    // Still 2, so the repaired item was not dropped and the entries after it did not move up.
    EXPECT_EQ(CfunctionList::carsInfo[0].positionOf(5), 2);
    EXPECT_EQ(log.matching({"item 1", "not valid UTF-8"}).size(), 1u);
    CfunctionList::reset();
}

}  // namespace
