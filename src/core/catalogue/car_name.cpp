#include "core/catalogue/car_name.h"

#include <array>
#include <cstddef>

namespace {

// A car with one of these names would overwrite the catalogue with its function list, or
// its folder would stand where the download keeps its mark of a pass not yet complete.
constexpr std::array<std::string_view, 3> kReservedNames = {"garage", "garage1", "garage.pending"};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool isValidCarName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.size() > kMaxCarNameBytes) return false;
    if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
    for (std::string_view reserved : kReservedNames) {
        if (equalsIgnoringCase(name, reserved)) return false;
    }
    return true;
}
