/*
 * Checks the car catalogue that ships with the program: garage.json and one function list per car.
 * Each test loads the shipped folder into the static CfunctionList, then parses the same JSON
 * files on its own and compares the two, so a record the loader drops or alters shows up. The last
 * test compares the folder's contents with the cars loaded and with the copy made by the build.
 * Because CfunctionList is shared by the whole process, the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/catalogue/car_name.h"
#include "core/catalogue/function_list.h"

namespace {

// Letters, digits, blanks, '-' and '_', starting and ending with a letter or digit: a name
// that every desktop file system takes as it is.
bool isPortableName(const std::string& name) {
    // isalnum is undefined for negative values, and a plain char may be negative for bytes above
    // 127, hence the cast.
    const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // The empty check must come first: front and back of an empty string are undefined.
    if (name.empty() || !alnum(name.front()) || !alnum(name.back())) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return alnum(c) || c == ' ' || c == '-' || c == '_'; });
}

const std::filesystem::path kShipped = VORN_SHIPPED_FILES;
const std::filesystem::path kBuilt = VORN_BUILT_FILES;

// Exceptions are off, so broken or missing JSON comes back as a discarded value for the caller to
// check. The ordered type keeps the keys as written; the default one sorts them, and the tests on
// the first key would say nothing about the file.
nlohmann::ordered_json parseFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return nlohmann::ordered_json::parse(in, nullptr, false);
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ShippedCatalogue : public testing::Test {
  protected:
    void SetUp() override { CfunctionList::loadFrom(kShipped); }
    void TearDown() override { CfunctionList::reset(); }
};

TEST_F(ShippedCatalogue, CatalogueParsesAndListsAtLeastSixCars) {
    const auto garage = parseFile(kShipped / "garage.json");
    ASSERT_FALSE(garage.is_discarded());
    ASSERT_TRUE(garage["Data"].is_array());
    EXPECT_EQ(garage["FunctionNo"], garage["Data"].size());
    EXPECT_GE(CfunctionList::car_number, 6);
    // Fatal on purpose: the loop below indexes carsInfo by the records of the file.
    ASSERT_EQ(static_cast<std::size_t>(CfunctionList::car_number), garage["Data"].size());

    std::set<std::string> ids;
    std::set<std::string> names;
    for (std::size_t i = 0; i < garage["Data"].size(); ++i) {
        const auto& record = garage["Data"][i];
        // The readers rely on "ID" coming before "CarTypeName" in every record.
        ASSERT_EQ(record.begin().key(), "ID");
        EXPECT_TRUE(record["ID"].is_number_integer() || record["ID"].is_string());
        const std::string name = record["CarTypeName"];
        EXPECT_EQ(CfunctionList::carsInfo[i].name, name);
        EXPECT_TRUE(isValidCarName(name)) << name;
        EXPECT_TRUE(isPortableName(name)) << name;
        // dump keeps the quotes of a string, so number and text IDs fit in one set. insert reports
        // false for a value already there.
        EXPECT_TRUE(ids.insert(record["ID"].dump()).second) << "repeated ID " << record["ID"];
        EXPECT_TRUE(names.insert(name).second) << "repeated name " << name;
    }
}

TEST_F(ShippedCatalogue, EveryCarHasAFullFunctionListOfUsableCodes) {
    for (const CcarsInfo& car : CfunctionList::carsInfo) {
        SCOPED_TRACE(car.name);
        const auto doc = parseFile(kShipped / (car.name + ".json"));
        ASSERT_FALSE(doc.is_discarded());
        ASSERT_TRUE(doc["Data"].is_array());
        // Nothing is dropped on loading: every record holds a code the hub can store.
        EXPECT_EQ(doc["FunctionNo"], doc["Data"].size());
        // The loader's count must equal the records in the file, and the loop uses it to index
        // both.
        EXPECT_EQ(static_cast<std::size_t>(car.length), doc["Data"].size());
        EXPECT_GE(car.length, 20);
        EXPECT_LE(car.length, 80);

        std::set<int> codes;
        std::set<std::string> items;
        for (std::int32_t p = 0; p < car.length; ++p) {
            const auto& record = doc["Data"][static_cast<std::size_t>(p)];
            ASSERT_EQ(record.begin().key(), "SortNo");
            const int code = car.function[static_cast<std::size_t>(p)];
            EXPECT_GE(code, 0);
            EXPECT_LT(code, CcarsInfo::kCodeCount);
            EXPECT_TRUE(codes.insert(code).second) << "repeated code " << code;
            EXPECT_FALSE(car.function_item[static_cast<std::size_t>(p)].empty());
            EXPECT_TRUE(items.insert(car.function_item[static_cast<std::size_t>(p)]).second);
        }
    }
}

TEST_F(ShippedCatalogue, HoldsNoStrayFilesAndIsCopiedBesideTheProgram) {
    // Comparing whole sets catches a car without its list as well as a file that belongs to no
    // car.
    std::set<std::string> expected = {"garage.json"};
    for (const CcarsInfo& car : CfunctionList::carsInfo) expected.insert(car.name + ".json");
    std::set<std::string> shipped;
    for (const auto& e : std::filesystem::directory_iterator(kShipped)) {
        shipped.insert(e.path().filename().string());
    }
    EXPECT_EQ(shipped, expected);

    for (const std::string& file : expected) {
        // A missing file reads as empty; if it lacks on both sides, the set comparison above
        // reports it.
        EXPECT_EQ(contents(kBuilt / file), contents(kShipped / file)) << file;
    }
    for (const CcarsInfo& car : CfunctionList::carsInfo) {
        // The folders exist beside the program only: in the shipped folder they would count as
        // stray entries above.
        EXPECT_TRUE(std::filesystem::is_directory(kBuilt / car.name)) << car.name;
    }
}

}  // namespace
