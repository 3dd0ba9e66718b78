// presets, apply, save, export, import, backup and restore: the window's preset store and
// Load/Save/New, plus readable preset and backup files.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/cli.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/config_json.h"
#include "cli/hub_session.h"
#include "core/base/zfile.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/presets/preset_actions.h"
#include "core/presets/presets.h"

namespace cli {

namespace {

// An empty path from presetFolder() means the car has none. The failure is reported here, so
// callers only pass the code on and can use folder once they see kExitOk.
int folderOf(int car, std::filesystem::path& folder) {
    folder = presetFolder(car);
    if (folder.empty())
        return fail(kExitFile, "car %d has no preset folder (it is not in the catalogue)", car);
    return kExitOk;
}

int readDocument(const std::string& file, std::string& text) {
    std::string error;
    if (!readDocumentText(file, text, error)) return fail(kExitFile, "%s", error.c_str());
    return kExitOk;
}

// The whole text is built in memory before the target is touched. A file name of "-" prints it;
// anything else goes to replaceFile(), and errno is read straight after that fails.
int writeDocument(const std::string& file, const Json& doc) {
    const std::string text = dumpJson(doc) + "\n";
    if (file == "-") return printResult(text) ? kExitOk : kExitFile;
    if (!replaceFile(file, text.data(), text.size()))
        return fail(kExitFile, "cannot write %s: %s", file.c_str(), std::strerror(errno));
    return kExitOk;
}

// Guards a name about to be given to a preset: save, import and the new name of a rename come
// through here. size() counts bytes, so a UTF-8 name with accented letters reaches kNameSize with
// fewer characters. Names that only look up a stored preset are tested with presetFileName()
// alone, without the length limit or the reserved name.
int checkPresetName(const char* command, const std::string& name) {
    if (name.size() > kNameSize)
        return usageError(command, "the name is " + std::to_string(name.size()) +
                                       " bytes long; the hub holds " + std::to_string(kNameSize));
    if (!presetFileName(withoutLineBreaks(name)) || name == kReservedPresetName)
        return usageError(command, "\"" + name + "\" cannot be a preset's name");
    return kExitOk;
}

std::string shownName(const SVorn_Flash& image) { return withoutLineBreaks(configName(image)); }

}  // namespace

namespace {

// p[0] is the word delete, so exactly two words are wanted. An unquoted name such as Wet Race
// arrives as three and is refused, rather than deleting a preset called Wet.
int deleteNamed(const Args& args) {
    const std::vector<std::string>& p = args.positional();
    if (p.size() != 2)
        return usageError("presets", "presets delete NAME (quote a name with spaces)");
    if (!presetFileName(p[1]))
        return usageError("presets", "\"" + p[1] + "\" cannot be a preset's name");
    int car = -1;
    if (int rc = chooseCar(args, "presets", car); rc != kExitOk) return rc;
    std::filesystem::path folder;
    if (int rc = folderOf(car, folder); rc != kExitOk) return rc;
    if (deletePreset(folder, p[1])) return kExitOk;
    if (errno == ENOENT)
        return fail(kExitFile, "no preset \"%s\" for %s", p[1].c_str(), carName(car).c_str());
    return fail(kExitFile, "the preset \"%s\" could not be deleted: %s", p[1].c_str(),
                std::strerror(errno));
}

// The old name only has to be a possible file name, while the new one must pass checkPresetName().
// Both are checked before the car is chosen.
int renameNamed(const Args& args) {
    const std::vector<std::string>& p = args.positional();
    if (p.size() != 3)
        return usageError("presets", "presets rename OLD NEW (quote names with spaces)");
    if (!presetFileName(p[1]))
        return usageError("presets", "\"" + p[1] + "\" cannot be a preset's name");
    if (int rc = checkPresetName("presets", p[2]); rc != kExitOk) return rc;
    int car = -1;
    if (int rc = chooseCar(args, "presets", car); rc != kExitOk) return rc;
    std::filesystem::path folder;
    if (int rc = folderOf(car, folder); rc != kExitOk) return rc;
    if (renamePreset(folder, p[1], p[2])) return kExitOk;
    if (errno == ENOENT)
        return fail(kExitFile, "no preset \"%s\" for %s", p[1].c_str(), carName(car).c_str());
    if (errno == EEXIST)
        return fail(kExitFile, "preset %s exists: delete or rename it first", p[2].c_str());
    return fail(kExitFile, "the preset \"%s\" could not be renamed: %s", p[1].c_str(),
                std::strerror(errno));
}

}  // namespace

int runPresets(const Argv& argv) {
    const Args args(argv, {"--json"}, {"--car"});
    if (args.help()) return printCommandHelp("presets");
    if (!args.ok()) return usageError("presets", args.error());
    const std::vector<std::string>& p = args.positional();
    if (!p.empty() && p[0] == "delete") return deleteNamed(args);
    if (!p.empty() && p[0] == "rename") return renameNamed(args);
    if (!p.empty())
        return usageError("presets", "unknown presets command '" + p[0] + "' (delete, rename)");
    int car = -1;
    if (int rc = chooseCar(args, "presets", car); rc != kExitOk) return rc;
    // A car without a preset folder gives an empty list here and not an error: the JSON form
    // prints an empty array, the plain form nothing.
    const std::filesystem::path folder = presetFolder(car);
    const std::vector<std::string> names =
        folder.empty() ? std::vector<std::string>{} : listPresets(folder);
    std::string out;
    if (args.has("--json")) {
        out = dumpJson(Json{{"car", {{"id", car}, {"name", carName(car)}}}, {"presets", names}}) +
              "\n";
    } else {
        for (const std::string& n : names) out += n + "\n";
    }
    return printResult(out) ? kExitOk : kExitFile;
}

// The name is checked without the hub, then readAll() fills flash, and only flash.car tells which
// folder to look in. loadPreset() gets the same flash, so it must not run before the configuration
// was read.
int runApply(const Argv& argv) {
    const Args args(argv, {}, {});
    if (args.help()) return printCommandHelp("apply");
    if (!args.ok()) return usageError("apply", args.error());
    if (args.positional().size() != 1) return usageError("apply", "apply NAME");
    const std::string& name = args.positional()[0];
    if (!presetFileName(name))
        return usageError("apply", "\"" + name + "\" cannot be a preset's name");
    if (int rc = openHub(); rc != kExitOk) return rc;
    if (int rc = readAll(); rc != kExitOk) return rc;
    std::filesystem::path folder;
    if (int rc = folderOf(flash.car, folder); rc != kExitOk) return rc;
    const PresetLoad load = loadPreset(vorn, folder, name, flash);
    // The results are tested in the order of the steps. A failed read or send ends the command
    // with an error; a failed store only gives a note, because the hub already has the preset by
    // then.
    if (!load.read)
        return fail(kExitFile, "no preset \"%s\" for %s", name.c_str(), carName(flash.car).c_str());
    if (!load.sent) return fail(kExitHubError, "the hub went away while the preset was sent");
    if (!load.stored)
        note("the preset \"%s\" was loaded, but could not be stored back: %s", name.c_str(),
             std::strerror(load.error));
    return kExitOk;
}

// With NAME the preset is stored under a new name that also goes to the hub; without it the name
// in the hub's configuration is used. Both go to the folder of the hub's car.
int runSave(const Argv& argv) {
    const Args args(argv, {}, {});
    if (args.help()) return printCommandHelp("save");
    if (!args.ok()) return usageError("save", args.error());
    const std::vector<std::string>& p = args.positional();
    if (p.size() > 1) return usageError("save", "save [NAME] (quote a name with spaces)");
    if (p.size() == 1)
        if (int rc = checkPresetName("save", p[0]); rc != kExitOk) return rc;
    if (int rc = openHub(); rc != kExitOk) return rc;
    if (int rc = readAll(); rc != kExitOk) return rc;
    std::filesystem::path folder;
    if (int rc = folderOf(flash.car, folder); rc != kExitOk) return rc;
    if (p.size() == 1) {
        // New: the name goes to the hub, and the preset is stored under it.
        if (!newPreset(vorn, folder, p[0], flash))
            return fail(kExitFile, "cannot write the preset \"%s\" in %s", p[0].c_str(),
                        folder.c_str());
        return kExitOk;
    }
    // This name comes from the hub, so the check at the top did not cover it. If it cannot become
    // a file name, the user is asked for one.
    const std::string name = shownName(flash);
    if (!presetFileName(name))
        return fail(kExitUsage,
                    "the hub's configuration has no name a preset can take: "
                    "give one, 'vorn-hub save NAME'");
    if (!savePreset(folder, configName(flash), flash))
        return fail(kExitFile, "cannot write the preset \"%s\" in %s", name.c_str(),
                    folder.c_str());
    return kExitOk;
}

int runExport(const Argv& argv) {
    const Args args(argv, {"--current"}, {"--car"});
    if (args.help()) return printCommandHelp("export");
    if (!args.ok()) return usageError("export", args.error());
    const std::vector<std::string>& p = args.positional();
    const bool current = args.has("--current");
    // With --current the only word is FILE, as in export --current out.json; otherwise NAME comes
    // first, as in export Wet out.json. FILE is last in both, so p.back() finds it.
    if (p.size() != (current ? 1u : 2u)) return usageError("export", "export NAME|--current FILE");
    const std::string& file = p.back();
    if (current) {
        if (int rc = openHub(); rc != kExitOk) return rc;
        if (int rc = readAll(); rc != kExitOk) return rc;
        return writeDocument(file, presetDocument(kPresetFormat, shownName(flash), flash));
    }
    const std::string& name = p[0];
    if (!presetFileName(name))
        return usageError("export", "\"" + name + "\" cannot be a preset's name");
    int car = -1;
    if (int rc = chooseCar(args, "export", car); rc != kExitOk) return rc;
    std::filesystem::path folder;
    if (int rc = folderOf(car, folder); rc != kExitOk) return rc;
    // The image starts out filled, so bytes the preset does not supply keep the values of
    // initialFlash(). The car is set from the one chosen, since presetDocument() is given the
    // whole image.
    SVorn_Flash image = initialFlash();
    image.car = static_cast<std::uint8_t>(car);
    const std::optional<std::size_t> n = readPreset(folder, name, image);
    if (!n) return fail(kExitFile, "no preset \"%s\" for %s", name.c_str(), carName(car).c_str());
    // A shorter file would leave an image that is part preset and part initial values, so nothing
    // but exactly kPresetSize bytes is exported.
    if (*n != kPresetSize)
        return fail(kExitFile, "the preset \"%s\" is %zu bytes, not %zu: it is damaged",
                    name.c_str(), *n, kPresetSize);
    return writeDocument(file, presetDocument(kPresetFormat, name, image));
}

// The file, the name and the car are checked before the hub is opened, and the preset is written
// only after the hub's car was compared. --apply then loads the copy just stored, as runApply()
// does.
int runImport(const Argv& argv) {
    const Args args(argv, {"--apply", "--force"}, {"--as"});
    if (args.help()) return printCommandHelp("import");
    if (!args.ok()) return usageError("import", args.error());
    if (args.positional().size() != 1)
        return usageError("import", "import FILE [--as NAME] [--apply] [--force]");
    const bool force = args.has("--force");
    std::string text;
    if (int rc = readDocument(args.positional()[0], text); rc != kExitOk) return rc;
    PresetFile preset;
    std::string error;
    if (!parsePreset(text, args.positional()[0], kPresetFormat, force, preset, error))
        return fail(kExitFile, "%s", error.c_str());
    // --as wins over the name in the file. The result is checked either way, and --force does not
    // lift the rules for names.
    const std::string name = args.value("--as").value_or(preset.name);
    if (int rc = checkPresetName("import", name); rc != kExitOk) return rc;
    if (!force && carName(preset.car).empty())
        return fail(kExitFile,
                    "the preset's car %d is not in the catalogue (--force imports it anyway)",
                    preset.car);
    // The number alone is not enough: if car 12 has one name in the file and another in this
    // catalogue, the same number may stand for different cars.
    if (!force && carName(preset.car) != preset.carName)
        return fail(kExitFile,
                    "the preset's car %d is \"%s\", but here car %d is \"%s\" "
                    "(--force imports it anyway)",
                    preset.car, preset.carName.c_str(), preset.car, carName(preset.car).c_str());

    if (int rc = openHub(); rc != kExitOk) return rc;
    // Storing needs no more than the car, for the comparison and the folder. --apply also changes
    // the hub's configuration, so all of it is read into flash first.
    if (int rc = args.has("--apply") ? readAll() : readCar(); rc != kExitOk) return rc;
    if (!force && flash.car != preset.car)
        return fail(kExitFile,
                    "the preset is for car %d (%s), the hub's car is %d (%s) "
                    "(--force imports it anyway)",
                    preset.car, preset.carName.c_str(), flash.car, carName(flash.car).c_str());
    std::filesystem::path folder;
    // The folder is that of the hub's car, not the file's. With --force a preset made for car 12
    // is stored among those of car 7 if the hub holds car 7.
    if (int rc = folderOf(flash.car, folder); rc != kExitOk) return rc;
    std::error_code ec;
    // symlink_status() does not follow links, so a link whose target is gone still counts as an
    // existing preset. An error other than not found gives another type too, and so also refuses
    // without --force.
    if (!force && std::filesystem::symlink_status(folder / *presetFileName(name), ec).type() !=
                      std::filesystem::file_type::not_found)
        return fail(kExitFile, "preset %s exists: use --force to replace it", name.c_str());
    if (!savePreset(folder, name, preset.image))
        return fail(kExitFile, "cannot write the preset \"%s\" in %s", name.c_str(),
                    folder.c_str());
    if (!args.has("--apply")) return kExitOk;
    const PresetLoad load = loadPreset(vorn, folder, withoutLineBreaks(name), flash);
    if (!load.read) return fail(kExitFile, "cannot read the preset \"%s\" back", name.c_str());
    if (!load.sent) return fail(kExitHubError, "the hub went away while the preset was sent");
    return kExitOk;
}

int runBackup(const Argv& argv) {
    const Args args(argv, {}, {});
    if (args.help()) return printCommandHelp("backup");
    if (!args.ok()) return usageError("backup", args.error());
    if (args.positional().size() != 1) return usageError("backup", "backup FILE");
    if (int rc = openHub(); rc != kExitOk) return rc;
    if (int rc = readAll(); rc != kExitOk) return rc;
    return writeDocument(args.positional()[0],
                         presetDocument(kBackupFormat, shownName(flash), flash));
}

// Unlike import, this stores nothing in the preset folders and does not compare the car with the
// hub's, because the backup brings its own car along.
int runRestore(const Argv& argv) {
    const Args args(argv, {"--force"}, {});
    if (args.help()) return printCommandHelp("restore");
    if (!args.ok()) return usageError("restore", args.error());
    if (args.positional().size() != 1) return usageError("restore", "restore FILE");
    const bool force = args.has("--force");
    std::string text;
    if (int rc = readDocument(args.positional()[0], text); rc != kExitOk) return rc;
    PresetFile backup;
    std::string error;
    if (!parsePreset(text, args.positional()[0], kBackupFormat, force, backup, error))
        return fail(kExitFile, "%s", error.c_str());
    if (!force && carName(backup.car).empty())
        return fail(kExitFile,
                    "the backup's car %d is not in the catalogue (--force restores it anyway)",
                    backup.car);
    if (!force && carName(backup.car) != backup.carName)
        return fail(kExitFile,
                    "the backup's car %d is \"%s\", but here car %d is \"%s\" "
                    "(--force restores it anyway)",
                    backup.car, backup.carName.c_str(), backup.car, carName(backup.car).c_str());
    if (int rc = openHub(); rc != kExitOk) return rc;
    // The car as the window's car pick sends it, the tail as its Load, the effect as its pick.
    flash.car = backup.image.car;
    // Only the kPresetSize bytes from kPresetOffset on are copied; the car is assigned on its own.
    // Both must be in flash before the requests below are sent.
    std::memcpy(flashBytes(flash) + kPresetOffset, flashBytes(backup.image) + kPresetOffset,
                kPresetSize);
    vorn.SetCar(flash.car);
    vorn.SetAll();
    // The results of SetCar() and SetAll() are not kept, so vorn.opened is tested as well as this
    // last result, to notice a hub lost during the earlier requests.
    const bool ok = vorn.SetAnimation(flash.animation);
    if (!ok || vorn.opened == 0)
        return fail(kExitHubError, "the hub went away while the backup was sent");
    return kExitOk;
}

}  // namespace cli
