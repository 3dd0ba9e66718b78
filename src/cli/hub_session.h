#pragma once
// Reaching the hub the way the window does: through the global link `vorn` and the image
// `flash`, with the catalogue loaded from the data folders.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CcarsInfo;
class CVorn;

namespace cli {

// Loads the car catalogue's names once.
void loadCatalogue();
// The car with its function list, or nullptr when the catalogue has no such car.
const CcarsInfo* carInfo(int car);
// The car's catalogue name, or empty when the catalogue has no such car.
std::string carName(int car);
// The catalogue index of a car given by index or by name, or -1.
int findCar(const std::string& text);

// What `list` reports for each hub interface.
struct HubEntry {
    std::string path;
    std::uint16_t release = 0;
    std::string state;  // ready, needs-update, not-accessible, updating
    std::string reason;
};
std::vector<HubEntry> listHubs();

enum class Need { CurrentFirmware, AnyFirmware };

// Opens the hub; on failure says why on standard error and returns the exit status,
// else kExitOk with vorn open and flash at its initial content. Except for a firmware
// update (AnyFirmware), the hub is then held for the rest of the command (closeHub).
int openHub(Need need = Need::CurrentFirmware);
// Ends openHub's hold: the command's exchange is over (runVornHub, when a command returns).
void closeHub();
// kExitOk unless the update lock cannot be looked at (kExitFile) or, with busyFails, another
// program updates the firmware (kExitBusy); says why on standard error.
int checkUpdateLockOrFail(bool busyFails);

// The eight read commands; kExitHubError (with a message naming the first command left
// unanswered) unless every one was answered.
int readAll();
// One read command (a member of CVorn, with its number) that must be answered.
int readOne(bool (CVorn::*read)(), std::uint8_t command);
int readCar();
int readLeds();

// The car of a hub that is there and answers, or nothing; silent either way.
std::optional<int> hubCarIfThere();
// Whether a preset of that name is stored for the car.
bool presetExists(int car, const std::string& name);

class Args;
// The car named by --car (a usage error when the catalogue lacks it), or the hub's, read
// from it.
int chooseCar(const Args& args, const char* command, int& car);

}  // namespace cli
