#include "core/presets/preset_actions.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "core/base/paths.h"
#include "core/catalogue/car_name.h"
#include "core/catalogue/function_list.h"
#include "core/device/cvorn.h"
#include "core/presets/presets.h"

std::filesystem::path presetFolder(int car) {
    if (car < 0 || car >= CfunctionList::car_number ||
        static_cast<std::size_t>(car) >= CfunctionList::carsInfo.size())
        return {};
    const std::string& name = CfunctionList::carsInfo[static_cast<std::size_t>(car)].name;
    if (!isValidCarName(name)) return {};
    return userFilesDir() / name;
}

namespace {

// A car folder under the user's folder needs that folder first.
bool store(const std::filesystem::path& folder, std::string_view name, const SVorn_Flash& image) {
    if (!folder.empty()) {
        if (const std::error_code ec = makeUserFilesDir()) {
            errno = ec.value();
            return false;
        }
    }
    return writePreset(folder, name, image);
}

}  // namespace

bool savePreset(const std::filesystem::path& folder, std::string_view shownName,
                const SVorn_Flash& image) {
    // A name that cannot be a file of the folder (none yet, "..", a slash) writes nothing.
    return store(folder, withoutLineBreaks(shownName), image);
}

bool newPreset(CVorn& link, const std::filesystem::path& folder, std::string_view text,
               SVorn_Flash& image) {
    setConfigName(image, text);
    link.SetName();
    // The Enter key's line breaks are part of the hub's name, never of a file name.
    return store(folder, withoutLineBreaks(text), image);
}

PresetLoad loadPreset(CVorn& link, const std::filesystem::path& folder, std::string_view name,
                      SVorn_Flash& image, const std::function<void(bool sent)>& beforeStore) {
    PresetLoad r;
    // A preset that cannot be read (deleted meanwhile) changes nothing, and is not made anew.
    if (!readPreset(folder, name, image)) {
        r.error = errno;
        return r;
    }
    r.read = true;
    setLoadedName(image, name);
    r.sent = link.SetAll();
    if (beforeStore) beforeStore(r.sent);
    r.stored = store(folder, name, image);
    if (!r.stored) r.error = errno;
    return r;
}
