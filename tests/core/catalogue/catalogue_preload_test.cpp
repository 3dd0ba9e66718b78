// Reading the catalogue on a helper from the start of the program: the same cars and lists
// as a load on the spot, and only the cars a one-byte car index can name have their lists.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/base/paths.h"
#include "core/catalogue/catalogue_fixtures.h"
#include "core/catalogue/function_list.h"

namespace {

using catalogue_test::CarRecord;
using catalogue_test::catalogueJson;
using catalogue_test::functionsJson;
using catalogue_test::TempFolder;
using catalogue_test::writeFile;

class Preload : public testing::Test {
  protected:
    // cars cars "Car 0", "Car 1", ...; car i lists i % 7 + 1 functions.
    void writeCatalogue(int cars) {
        std::filesystem::create_directory(dir_.path() / "files");
        std::vector<CarRecord> records;
        for (int i = 0; i < cars; ++i) {
            const std::string name = "Car " + std::to_string(i);
            records.push_back({std::to_string(i + 1), name});
            std::vector<std::pair<int, std::string>> functions;
            for (int f = 0; f <= i % 7; ++f) functions.emplace_back(f * 3, "F" + std::to_string(f));
            writeFile(dir_.path() / "files" / (name + ".json"), functionsJson(functions));
        }
        writeFile(dir_.path() / "files" / "garage.json", catalogueJson(records));
        setProgramDir(dir_.path());
    }

    void TearDown() override {
        CfunctionList::reset();
        setProgramDir({});
    }

    TempFolder dir_;
};

std::vector<std::vector<std::string>> allLists() {
    std::vector<std::vector<std::string>> lists;
    for (int car = 0; car < CfunctionList::car_number; ++car)
        lists.push_back(CfunctionList::CreateList(car));
    return lists;
}

TEST_F(Preload, GivesWhatALoadOnTheSpotGives) {
    writeCatalogue(300);
    CfunctionList::loadFrom(dir_.path() / "files");
    const std::vector<std::vector<std::string>> direct = allLists();
    ASSERT_EQ(CfunctionList::car_number, 300);
    CfunctionList::reset();

    CfunctionList::startLoading();
    CfunctionList::GetCarInfo();
    // The names are there at once; the lists as soon as they are asked for.
    ASSERT_EQ(CfunctionList::car_number, 300);
    EXPECT_EQ(CfunctionList::carsInfo[299].name, "Car 299");
    EXPECT_EQ(allLists(), direct);
    CfunctionList::waitForLists();
    EXPECT_EQ(CfunctionList::carsInfo[255].length, 255 % 7 + 1);
    EXPECT_EQ(CfunctionList::carsInfo[255].nameOf(3), "F1");
}

TEST_F(Preload, CarsPastTheOneByteIndexKeepTheirNamesButNoList) {
    writeCatalogue(258);
    CfunctionList::loadFrom(dir_.path() / "files");
    ASSERT_EQ(CfunctionList::car_number, 258);
    EXPECT_EQ(CfunctionList::CreateList(255).size(), std::size_t(255 % 7 + 1));
    EXPECT_TRUE(CfunctionList::CreateList(256).empty());
    EXPECT_EQ(CfunctionList::carsInfo[257].name, "Car 257");
    EXPECT_EQ(CfunctionList::carsInfo[257].length, 0);
}

TEST_F(Preload, ALoadAfterAPreloadStartsFromTheFiles) {
    writeCatalogue(3);
    CfunctionList::startLoading();
    CfunctionList::GetCarInfo();
    writeCatalogue(5);
    CfunctionList::GetCarInfo();
    EXPECT_EQ(CfunctionList::car_number, 5);
    EXPECT_EQ(CfunctionList::CreateList(4).size(), std::size_t(5));
}

}  // namespace
