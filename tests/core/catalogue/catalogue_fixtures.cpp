/*
 * Builds catalogue and function-list JSON as plain strings, and writes it into scratch folders
 * that vanish with their owner. The builders pass names through quoted() but insert IDs and counts
 * raw, so a test can produce documents that a JSON library would refuse to write.
 */
#include "core/catalogue/catalogue_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace catalogue_test {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// An empty count means the real number of records; other text goes in as is, so "2" with one car
// gives a catalogue short of its count.
std::string catalogueJson(const std::vector<CarRecord>& cars, const std::string& count) {
    std::string out =
        "{\"Result\":true,\"FunctionNo\":" + (count.empty() ? std::to_string(cars.size()) : count) +
        ",\"Data\":[";
    for (std::size_t i = 0; i < cars.size(); ++i) {
        if (i > 0) out += ",";
        out += "{\"ID\":" + cars[i].id + ",\"CarTypeName\":" + quoted(cars[i].name) +
               ",\"Remark\":\"\"}";
    }
    return out + "]}";
}

std::string functionsJson(const std::vector<std::pair<int, std::string>>& entries) {
    std::string out =
        "{\"Result\":true,\"FunctionNo\":" + std::to_string(entries.size()) + ",\"Data\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ",";
        out += "{\"SortNo\":" + std::to_string(entries[i].first) +
               ",\"CustomizeName\":" + quoted(entries[i].second) + "}";
    }
    return out + "]}";
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TempFolder::TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vorn-catalogue-XXXXXX").string();
    // mkdtemp replaces the X characters in place, hence the writable string.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace catalogue_test
