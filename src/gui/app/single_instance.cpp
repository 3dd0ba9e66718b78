#include "gui/app/single_instance.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/base/log.h"

namespace fs = std::filesystem;

int endOtherInstances() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        vlog::info("other copies not looked for, the program's own path is unknown: %s",
                   ec.message().c_str());
        return 0;
    }
    const pid_t me = getpid();
    const uid_t uid = getuid();
    int ended = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long pid = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || *end != '\0' || pid <= 0 || pid == me) continue;
        struct stat st {};
        if (stat(entry.path().c_str(), &st) != 0 || st.st_uid != uid) continue;
        std::error_code exeError;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", exeError);
        if (exeError || exe != self) continue;
        if (kill(static_cast<pid_t>(pid), SIGTERM) == 0) {
            vlog::info("ended the running copy %ld", pid);
            ++ended;
        } else if (errno != ESRCH) {  // ESRCH: it ended by itself meanwhile
            vlog::info("copy %ld not ended: %s", pid, vlog::errnoText(errno).c_str());
        }
    }
    if (ec) vlog::info("other copies not all looked for: /proc: %s", ec.message().c_str());
    return ended;
}
