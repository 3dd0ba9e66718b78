#pragma once
// The whole tool against the in-process hub: a program folder of its own (a small
// catalogue, the generated pictures), the hub model plugged in, the download off, and the
// real main window driven with QTest input.

#include <QImage>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/device/flash.h"
#include "core/device/hid_data.h"
#include "gui/app/main_window.h"
#include "hub_model.h"
#include "inprocess_link.h"
#include "scripted_link.h"

class Ccombobox;
class Csetting_panel;
class MyLabel;
class QWidget;

struct CarSpec {
    std::string name;
    std::vector<std::pair<int, std::string>> functions;  // code, display name, in list order
};

// Three cars. Their codes differ from their list positions, so a mix-up of the two shows.
// Car 1's name holds "CEO"; car 2's list is short.
std::vector<CarSpec> standardCatalogue();

class StudioRig {
  public:
    // False (with the reason in unusableReason; the tests then fail) when the generated pictures
    // are not there.
    explicit StudioRig(const std::vector<CarSpec>& cars = standardCatalogue(),
                       std::uint16_t release = 0x0400);
    ~StudioRig();
    StudioRig(const StudioRig&) = delete;
    StudioRig& operator=(const StudioRig&) = delete;

    bool usable() const { return usable_; }
    QString unusableReason() const { return skip_; }

    HubModel& model() { return *model_; }
    InProcessHub& hub() { return *hub_; }
    VORN_HUB_STUDIO::VORN_HUB_STUDIO& window() { return *window_; }
    Csetting_panel& page();

    // Builds and shows the window; the hub holds config. With wait, returns once the
    // window has taken the hub's connection and shown its configuration.
    bool open(const SVorn_Flash& config = HubModel::demoConfig(), bool wait = true);
    // Where the window put itself, before open() moved it to the origin.
    QPoint openedAt() const { return openedAt_; }
    // The window has handled a connection whose full read has finished.
    bool waitForRead(int timeoutMs = 5000);

    // Write requests (type 0x12) the hub received since the last clearWrites.
    std::vector<HidData_t> writes() const;
    std::vector<HidData_t> writes(std::uint8_t command) const;
    void clearWrites() { model_->clearReceived(); }

    // Home page to settings page, through "Start Settings".
    void enterSettings();

    static void click(QWidget* w, QPoint at = {}, Qt::MouseButton button = Qt::LeftButton);
    static void press(QWidget* w, QPoint at = {});
    static void release(QWidget* w, QPoint at = {});
    // A pointer move with the left button held, delivered to grabbed (the label that took
    // the press) at the point `at` of `in`, as the implicit grab does.
    static void dragTo(QWidget* grabbed, QWidget* in, QPoint at);
    // Opens the drop-down and releases on the text of row.
    static void pick(Ccombobox& box, int row);

    // A label's picture in a comparable format.
    static QImage pictureOf(const MyLabel* label);
    static QImage comparable(const QImage& image);
    // w lies in front of other: later among their common parent's children.
    static bool inFront(const QWidget* w, const QWidget* other);

  private:
    bool usable_ = false;
    QPoint openedAt_;
    QString skip_;
    QTemporaryDir dir_;
    std::unique_ptr<HubModel> model_;
    std::shared_ptr<InProcessHub> hub_;
    std::unique_ptr<LinkGuard> guard_;
    std::unique_ptr<VORN_HUB_STUDIO::VORN_HUB_STUDIO> window_;
};

// Writes garage.json and one file per car into folder.
void writeCatalogue(const std::string& folder, const std::vector<CarSpec>& cars);
