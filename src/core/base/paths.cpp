/*
 * Works out the folders for the program's data, settings, state and locks. Most answers start from
 * programDir(): a files folder there makes dataMode() Portable and keeps the data beside the
 * program, otherwise shipped data comes from a share folder next to the program's own and user
 * data from the XDG location. The mode is tested afresh on each call, so it follows
 * setProgramDir() and changes on disk. Only makeUserFilesDir() creates anything.
 */
#include "core/base/paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {
std::mutex g_mutex;
// Empty means no override. Guarded by g_mutex.
fs::path g_override;

constexpr const char* kAppFolder = "vorn-hub-studio";
constexpr const char* kCliFolder = "vorn-hub";

fs::path executableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

// $NAME when it is an absolute path (the XDG rule), else HOME/fallback.
fs::path xdgDir(const char* name, const char* fallback) {
    // An empty or relative value counts as unset. With HOME=/home/a and the fallback .config the
    // result is /home/a/.config; without an absolute HOME it is /.config.
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] == '/') return fs::path(value);
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr && home[0] == '/' ? home : "/") / fallback;
}
}  // namespace

fs::path programDir() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_override.empty()) return g_override;
    // Looked up on the first call that finds no override, then kept for the life of the process.
    static const fs::path dir = executableDir();
    return dir;
}

void setProgramDir(const fs::path& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = dir;
}

DataMode dataMode() {
    std::error_code ec;
    // The error_code overload turns a failed lookup into false, hence Installed, instead of an
    // exception.
    return fs::is_directory(programDir() / "files", ec) ? DataMode::Portable : DataMode::Installed;
}

namespace {
// A program in /opt/v/bin gets /opt/v/share/vorn-hub-studio.
fs::path shareDir() { return programDir().parent_path() / "share" / kAppFolder; }
}  // namespace

fs::path shippedFilesDir() {
    return dataMode() == DataMode::Portable ? programDir() / "files" : shareDir() / "files";
}

fs::path imagesDir() {
    return dataMode() == DataMode::Portable ? programDir() / "images" : shareDir() / "images";
}

fs::path fontsDir() {
    return dataMode() == DataMode::Portable ? programDir() / "fonts" : shareDir() / "fonts";
}

fs::path userFilesDir() {
    if (dataMode() == DataMode::Portable) return programDir() / "files";
    return xdgDir("XDG_DATA_HOME", ".local/share") / kAppFolder;
}

std::error_code makeUserFilesDir() {
    std::error_code ec;
    const fs::path dir = userFilesDir();
    if (fs::is_directory(dir, ec)) return {};
    fs::create_directories(dir, ec);
    return ec;
}

std::vector<fs::path> filesSearchDirs() {
    if (dataMode() == DataMode::Portable) return {userFilesDir()};
    return {userFilesDir(), shippedFilesDir()};
}

// When neither copy exists the user's path is returned, so the result may name a file that is not
// there, and an error message built from it points to the user's folder.
fs::path filesPath(const std::string& name) {
    if (name.empty()) return userFilesDir();
    const fs::path user = userFilesDir() / name;
    if (dataMode() == DataMode::Portable) return user;
    std::error_code ec;
    if (fs::exists(user, ec)) return user;
    const fs::path shipped = shippedFilesDir() / name;
    return fs::exists(shipped, ec) ? shipped : user;
}

fs::path imagesPath(const std::string& name) {
    return name.empty() ? imagesDir() : imagesDir() / name;
}

namespace {
// Why folder cannot serve, or nothing when it can.
std::string folderFault(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status)) return "is missing";
    if (!fs::is_directory(status)) return "is not a folder";
    // Listing a folder needs the read right, and opening what is in it needs the search right, so
    // both are asked for.
    if (access(folder.c_str(), R_OK | X_OK) != 0)
        return "cannot be read: " + std::string(std::strerror(errno));
    return {};
}
}  // namespace

std::string runTimeFoldersProblem() {
    std::string problem;
    const std::pair<const char*, fs::path> needed[] = {{"pictures", imagesDir()},
                                                       {"shipped files", shippedFilesDir()}};
    // Both folders are checked before returning, so one message names every fault.
    for (const auto& [what, folder] : needed) {
        const std::string fault = folderFault(folder);
        if (!fault.empty())
            problem += "The folder of its " + std::string(what) + ", " + folder.string() + ", " +
                       fault + ".\n";
    }
    if (problem.empty()) return {};
    return "Vorn-Hub Studio cannot start.\n" + problem +
           "It looks for files/ and images/ beside the program (in " + programDir().string() +
           "), else for them in " + shareDir().string() +
           ". Reinstall the program, or copy it together with its folders.";
}

// This and the two functions below ignore dataMode(): a portable copy shares them with an
// installed one.
fs::path cliConfigDir() { return xdgDir("XDG_CONFIG_HOME", ".config") / kCliFolder; }

fs::path cliStateDir() { return xdgDir("XDG_STATE_HOME", ".local/state") / kCliFolder; }

fs::path runtimeDir() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value != nullptr && value[0] == '/') return fs::path(value);
    // The user id keeps users apart in a shared temporary folder: id 1000 gives vorn-hub-1000.
    return fs::temp_directory_path() / ("vorn-hub-" + std::to_string(getuid()));
}
