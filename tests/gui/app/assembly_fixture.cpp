/*
 * Builds a temporary program folder with pictures and a catalogue, then runs the real main window
 * on it against a simulated hub. The constructor lays out the folder and plugs in the hub; open()
 * creates the window, and page() and the input helpers need that window. Requests that reach the
 * hub are recorded by the model, and writes() filters that record. The program folder setting and
 * the window's static labels belong to the whole process, so rigs must not overlap.
 */
#include "gui/app/assembly_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "gui/led/color_slot.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/my_label.h"

namespace fs = std::filesystem;

std::vector<CarSpec> standardCatalogue() {
    return {
        {"Touring Coupe",
         {{0, "No Function"},
          {5, "Horn"},
          {9, "Headlight Flash"},
          {12, "Pit Limiter"},
          {30, "Radio"},
          {47, "DRS"},
          {63, "Wiper"},
          {88, "Launch Control"}}},
        {"Rally CEO Edition", {{3, "Map"}, {7, "Boost"}, {1, "Horn"}}},
        {"Hatch", {{2, "Lights"}, {4, "Wipers"}}},
    };
}

// Names go into the JSON unescaped and also become file and folder names, so they must hold no
// quote or backslash.
void writeCatalogue(const std::string& folder, const std::vector<CarSpec>& cars) {
    fs::create_directories(folder);
    std::ofstream garage(fs::path(folder) / "garage.json");
    garage << "{\"FunctionNo\": " << cars.size() << ", \"Data\": [";
    for (std::size_t i = 0; i < cars.size(); ++i) {
        garage << (i ? "," : "") << "{\"ID\": " << 100 + i << ", \"CarTypeName\": \""
               << cars[i].name << "\"}";
    }
    garage << "]}";
    for (const CarSpec& car : cars) {
        std::ofstream list(fs::path(folder) / (car.name + ".json"));
        list << "{\"FunctionNo\": " << car.functions.size() << ", \"Data\": [";
        for (std::size_t p = 0; p < car.functions.size(); ++p) {
            list << (p ? "," : "") << "{\"SortNo\": " << car.functions[p].first
                 << ", \"CustomizeName\": \"" << car.functions[p].second << "\"}";
        }
        list << "]}";
        fs::create_directories(fs::path(folder) / car.name);
    }
}

// After an early return usable_ is false and model_ and hub_ are still null, so a test must check
// usable() before it touches them.
StudioRig::StudioRig(const std::vector<CarSpec>& cars, std::uint16_t release) {
    const char* images = std::getenv("VORN_TEST_IMAGES");
    if (images == nullptr || !fs::is_regular_file(fs::path(images) / "home.png")) {
        skip_ = "the generated pictures (VORN_TEST_IMAGES) are missing";
        return;
    }
    if (!dir_.isValid()) {
        skip_ = "no temporary folder";
        return;
    }
    const fs::path root = dir_.path().toStdString();
    fs::create_directory_symlink(images, root / "images");
    if (!cars.empty()) writeCatalogue((root / "files").string(), cars);
    // With no cars nothing was written above, not even garage.json; this still leaves an empty
    // folder in place.
    fs::create_directories(root / "files");
    setProgramDir(root);
    // No catalogue server: nothing leaves the machine.
    qputenv("VORN_HUB_SERVER", "");
    resetColorSlots();

    // The hub refers to the model and the guard holds the hub, so they are built in this order and
    // torn down in reverse.
    model_ = std::make_unique<HubModel>(release);
    hub_ = std::make_shared<InProcessHub>(*model_);
    guard_ = std::make_unique<LinkGuard>(hub_);
    usable_ = true;
}

StudioRig::~StudioRig() {
    // The window goes first, while the hub and its model still exist. dir_ is removed only after
    // this body, when the program folder setting no longer points there.
    window_.reset();
    guard_.reset();
    hub_.reset();
    model_.reset();
    setProgramDir({});
}

Csetting_panel& StudioRig::page() { return *window_->setting_panel; }

bool StudioRig::open(const SVorn_Flash& config, bool wait) {
    // Set before the window exists, so that its first read already returns this configuration.
    model_->setConfig(config);
    window_ = std::make_unique<VORN_HUB_STUDIO::VORN_HUB_STUDIO>();
    openedAt_ = window_->pos();
    // At the origin, so that screen positions in the tests are window positions.
    window_->move(0, 0);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    if (!QTest::qWaitForWindowActive(window_.get())) return false;
    return !wait || waitForRead();
}

// Returns at once if the label already reads V4, so a test that replugs must first put another
// text there. The record is cleared even on a timeout.
bool StudioRig::waitForRead(int timeoutMs) {
    // The version is set by the handler that takes the connection, and in the same step
    // the pages are refreshed from the finished read.
    const bool ok = QTest::qWaitFor(
        [] { return Chome_panel::l[5] && Chome_panel::l[5]->text() == QLatin1String("V4"); },
        timeoutMs);
    clearWrites();
    return ok;
}

std::vector<HidData_t> StudioRig::writes() const {
    std::vector<HidData_t> out;
    for (const HidData_t& r : model_->received()) {
        if (r.type == kTypeWrite) out.push_back(r);
    }
    return out;
}

std::vector<HidData_t> StudioRig::writes(std::uint8_t command) const {
    std::vector<HidData_t> out;
    for (const HidData_t& r : writes()) {
        if (r.command == command) out.push_back(r);
    }
    return out;
}

void StudioRig::enterSettings() { click(Chome_panel::l[7]); }

namespace {
// QPoint(0, 0) counts as null, so the top left pixel can't be asked for: it turns into the centre.
QPoint centreOr(QWidget* w, QPoint at) { return at.isNull() ? w->rect().center() : at; }
}  // namespace

void StudioRig::click(QWidget* w, QPoint at, Qt::MouseButton button) {
    QTest::mouseClick(w, button, {}, centreOr(w, at));
}

void StudioRig::press(QWidget* w, QPoint at) {
    QTest::mousePress(w, Qt::LeftButton, {}, centreOr(w, at));
}

void StudioRig::release(QWidget* w, QPoint at) {
    QTest::mouseRelease(w, Qt::LeftButton, {}, centreOr(w, at));
}

void StudioRig::dragTo(QWidget* grabbed, QWidget* in, QPoint at) {
    // The result may lie outside the label: if it sits at (100, 50) in `in`, the point (10, 10)
    // becomes (-90, -40).
    const QPointF local = grabbed->mapFrom(in, at);
    QMouseEvent move(QEvent::MouseMove, local, grabbed->mapToGlobal(local), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grabbed, &move);
}

void StudioRig::pick(Ccombobox& box, int row) {
    click(box.item1.l[1] && box.item1.l[1]->width() > 0 ? box.item1.l[1] : box.item1.l[0]);
    box.scrollToRow(row);
    Citem* shown = box.row(row);
    // A failure here returns from pick() only; the calling test runs on.
    QVERIFY(shown);
    click(shown->l[1]->width() > 0 ? shown->l[1] : shown->l[0]);
}

// QImage treats images of different formats as unequal, so both sides of a comparison go through
// here.
QImage StudioRig::comparable(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage StudioRig::pictureOf(const MyLabel* label) { return comparable(label->picture().toImage()); }

bool StudioRig::inFront(const QWidget* w, const QWidget* other) {
    const QWidget* parent = w->parentWidget();
    if (!parent || parent != other->parentWidget()) return false;
    const QObjectList& order = parent->children();
    return order.indexOf(const_cast<QWidget*>(w)) > order.indexOf(const_cast<QWidget*>(other));
}
