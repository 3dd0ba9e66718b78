#pragma once
// A /proc look-alike in a temporary folder: one folder per process with the cmdline,
// environ and stat files the scan reads, owned by the given user.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

class ProcFixture {
  public:
    ProcFixture() {
        // tmpfs, like /proc, never hands a new folder the inode of one just removed.
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string tmpl = (base / "vorn-proc-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = tmpl;
    }
    ~ProcFixture() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ProcFixture(const ProcFixture&) = delete;
    ProcFixture& operator=(const ProcFixture&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // A process that started startTicks clock ticks after boot.
    void add(int pid, const std::vector<std::string>& args,
             const std::vector<std::string>& env = {}, unsigned long long startTicks = 100,
             uid_t owner = getuid()) {
        const std::filesystem::path dir = root_ / std::to_string(pid);
        std::filesystem::create_directories(dir);
        write(dir / "cmdline", joinNul(args));
        write(dir / "environ", joinNul(env));
        // The name in parentheses holds a space and a ')' as real ones may.
        std::string stat = std::to_string(pid) + " (odd) name) S";
        for (int field = 4; field < 22; ++field) stat += " " + std::to_string(field);
        stat += " " + std::to_string(startTicks) + " 4096 0\n";
        write(dir / "stat", stat);
        if (owner != getuid() && chown(dir.c_str(), owner, owner) != 0)
            throw std::runtime_error("chown needs root");
    }
    // The process execs another program: same folder, new command line.
    void exec(int pid, const std::vector<std::string>& args) {
        write(root_ / std::to_string(pid) / "cmdline", joinNul(args));
    }
    // One file of the process as given (damaged, cut short, huge).
    void put(int pid, const std::string& name, const std::string& bytes) {
        write(root_ / std::to_string(pid) / name, bytes);
    }
    void end(int pid) { std::filesystem::remove_all(root_ / std::to_string(pid)); }
    // Files of /proc that are not processes.
    void addOther(const std::string& name) { std::filesystem::create_directories(root_ / name); }

  private:
    static std::string joinNul(const std::vector<std::string>& words) {
        std::string out;
        for (const std::string& w : words) out += w + '\0';
        return out;
    }
    static void write(const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::filesystem::path root_;
};
