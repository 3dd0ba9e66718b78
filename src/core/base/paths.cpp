#include "core/base/paths.h"

#include <mutex>
#include <system_error>

namespace {
std::mutex g_mutex;
std::filesystem::path g_override;

std::filesystem::path executableDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}
}  // namespace

std::filesystem::path programDir() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_override.empty()) return g_override;
    static const std::filesystem::path dir = executableDir();
    return dir;
}

void setProgramDir(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = dir;
}

std::filesystem::path filesPath(const std::string& name) {
    return name.empty() ? programDir() / "files" : programDir() / "files" / name;
}

std::filesystem::path imagesPath(const std::string& name) {
    return name.empty() ? programDir() / "images" : programDir() / "images" / name;
}
