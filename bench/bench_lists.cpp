// Drop-down lists that grow with their data: the real window against the in-process hub,
// its one car holding a function list of 100, 1,000 and 10,000 entries. For each size, in a
// process of its own: the resident memory with the settings page open, and the time from
// the click on a sub-panel's head to its open list painted (median of 15). Goals: the list
// of 10,000 opens in at most 10 ms; the memory grows by at most 5 MiB from 100 to 10,000.
//
//   bench_lists              runs every size and prints the figures
//   bench_lists --rows N     one size (what the first form starts)

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "core/device/hid_transport.h"
#include "gui/app/main_window.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"
#include "hub_model.h"
#include "inprocess_link.h"
#include "resident_memory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSizes[] = {100, 1000, 10000};
constexpr int kOpens = 15;

// A program folder whose one car has `rows` functions, beside the build's pictures.
fs::path makeFolder(int rows) {
    std::string tmpl = (fs::temp_directory_path() / "vorn-bench-lists-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return {};
    const fs::path dir(tmpl);
    std::error_code ec;
    fs::create_directory_symlink(fs::path(VORN_BIN_DIR) / "images", dir / "images", ec);
    fs::create_directory(dir / "files", ec);
    std::ofstream(dir / "files" / "garage.json")
        << R"({"Result": true, "FunctionNo": 1, "Data": [{"ID": 1, "CarTypeName": "Bench Car"}]})";
    std::ofstream list(dir / "files" / "Bench Car.json");
    list << "{\"Result\": true, \"FunctionNo\": " << rows << ", \"Data\": [\n";
    for (int i = 0; i < rows; ++i) {
        list << (i ? ",\n" : "") << "{\"SortNo\": " << i % 100 << ", \"CustomizeName\": \"Function "
             << i << "\"}";
    }
    list << "\n]}\n";
    return dir;
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

int measure(int argc, char** argv, int rows) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qputenv("VORN_HUB_SERVER", "");
    QApplication app(argc, argv);
    const fs::path dir = makeFolder(rows);
    if (dir.empty()) return 1;
    setProgramDir(dir);
    HubModel model;
    auto hub = std::make_shared<InProcessHub>(model);
    setHidTransport(hub);
    int status = 0;
    {
        VORN_HUB_STUDIO::VORN_HUB_STUDIO window;
        window.show();
        if (!QTest::qWaitFor([] { return Chome_panel::l[5]->text() == QLatin1String("V4"); },
                             10000)) {
            std::fprintf(stderr, "the simulated hub was not read\n");
            status = 1;
        } else {
            click(Chome_panel::l[7]);            // Start Settings
            click(window.setting_panel->l[15]);  // a button: its sub-panel in front
            QTest::qWait(100);
            const long rss = residentKiB();

            Ccombobox& box = *Ckeil_panel::combobox;
            std::vector<double> opens;
            for (int k = 0; k < kOpens; ++k) {
                const auto start = std::chrono::steady_clock::now();
                click(box.item1.l[0]);
                QCoreApplication::processEvents();
                opens.push_back(std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
                if (!box.isOpen() || box.rowCount() != rows) status = 1;
                click(window.setting_panel->l[0]);
                QCoreApplication::processEvents();
            }
            std::sort(opens.begin(), opens.end());
            std::printf("%d %.3f %ld\n", rows, opens[opens.size() / 2], rss);
        }
        window.vorn_worker->stopAndWait();
    }
    vorn.reset();
    setHidTransport(nullptr);
    hub.reset();
    fs::remove_all(dir);
    return status;
}

struct Figures {
    int rows = 0;
    double openMs = 0;
    long rssKiB = 0;
};

bool runChild(const char* self, int rows, Figures& out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string path(self), flag("--rows"), count = std::to_string(rows);
    char* argv[] = {path.data(), flag.data(), count.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    char line[256] = {};
    std::size_t got = 0;
    ssize_t n = 0;
    while (got < sizeof line - 1 && (n = read(fds[0], line + got, sizeof line - 1 - got)) > 0)
        got += static_cast<std::size_t>(n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(line, "%d %lf %ld", &out.rows, &out.openMs, &out.rssKiB) == 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--rows") == 0)
        return measure(argc, argv, std::atoi(argv[2]));

    std::vector<Figures> all;
    for (int rows : kSizes) {
        Figures f;
        if (!runChild(argv[0], rows, f)) {
            std::fprintf(stderr, "the run with %d rows failed\n", rows);
            return 1;
        }
        all.push_back(f);
        std::printf(
            "%6d rows: list opens in %.2f ms (median of %d), resident %.1f MiB with the "
            "settings page open\n",
            f.rows, f.openMs, kOpens, f.rssKiB / 1024.0);
    }
    const Figures& few = all.front();
    const Figures& many = all.back();
    std::printf(
        "10,000 rows: opens in %.2f ms (goal <= 10); resident memory grows %.2f MiB from "
        "100 rows (goal <= 5)\n",
        many.openMs, (many.rssKiB - few.rssKiB) / 1024.0);
    return 0;
}
