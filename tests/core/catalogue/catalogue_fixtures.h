#pragma once
// Catalogue documents in the server's format, and a scratch files folder, for the tests.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace catalogue_test {

struct CarRecord {
    std::string id;  // written as is: 17 for a number, "\"17\"" for a string
    std::string name;
};

std::string quoted(const std::string& text);

// "garage.json" listing the cars, with its count (by default the number of records).
std::string catalogueJson(const std::vector<CarRecord>& cars, const std::string& count = {});

// A car's function file with its entries (code, display name) in list order.
std::string functionsJson(const std::vector<std::pair<int, std::string>>& entries);

void writeFile(const std::filesystem::path& path, const std::string& text);
std::string readFile(const std::filesystem::path& path);

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace catalogue_test
