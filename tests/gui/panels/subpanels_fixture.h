#pragma once
// The five control sub-panels on a window of their own, against the in-process hub, with
// a small catalogue and a program folder whose images are the generated ones and whose
// files folder is empty.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/paths.h"
#include "core/catalogue/function_list.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "gui/led/color_slot.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/clutch_panel.h"
#include "gui/panels/knob_panel.h"
#include "gui/panels/multi_switch_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/my_label.h"
#include "inprocess_link.h"
#include "scripted_link.h"

// A car whose list holds (code, name) entries in the given order.
inline CcarsInfo makeCar(const std::string& name,
                         const std::vector<std::pair<int, std::string>>& entries) {
    CcarsInfo car;
    car.name = name;
    for (const auto& [code, item] : entries) {
        car.location_in_list[static_cast<std::size_t>(code)] =
            static_cast<std::int16_t>(car.function.size());
        car.function.push_back(static_cast<std::int16_t>(code));
        car.function_item.push_back(item);
    }
    car.length = static_cast<std::int32_t>(car.function.size());
    return car;
}

inline void setCatalogue(std::vector<CcarsInfo> cars) {
    CfunctionList::carsInfo = std::move(cars);
    CfunctionList::car_number = static_cast<std::int32_t>(CfunctionList::carsInfo.size());
}

class SubpanelRig {
  public:
    HubModel model;
    std::shared_ptr<InProcessHub> hub = std::make_shared<InProcessHub>(model);
    std::unique_ptr<LinkGuard> guard;
    QTemporaryDir folder;
    std::unique_ptr<QWidget> window;
    MyLabel* base = nullptr;

    Cclutch_panel clutch;
    C_3dir_panel knob;
    C_7dir_panel multi;
    Ckeil_panel buttons;
    Ct80a_panel toggles;

    // The program folder, the link, an empty files folder and the built panels.
    bool start() {
        const QByteArray images = qgetenv("VORN_TEST_IMAGES");
        if (images.isEmpty() || !folder.isValid()) return false;
        const std::filesystem::path dir = folder.path().toStdString();
        std::filesystem::create_directory_symlink(images.toStdString(), dir / "images");
        std::filesystem::create_directory(dir / "files");
        setProgramDir(dir);

        guard = std::make_unique<LinkGuard>(hub);
        if (!vorn.GetVornHandle()) return false;
        vorn.opened = 1;
        resetColorSlots();

        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        base = new MyLabel(window.get());
        base->setGeometry(0, 0, 1200, 700);
        base->setBackColor(QColor(20, 20, 20));
        for (auto* panel : {&clutch.parent, &knob.parent, &buttons.parent, &toggles.parent})
            *panel = base;
        C_7dir_panel::parent = base;
        clutch.Set();
        knob.Set();
        multi.Set();
        buttons.Set();
        toggles.Set();
        return true;
    }

    void show() {
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    ~SubpanelRig() {
        window.reset();
        guard.reset();
        CfunctionList::reset();
        resetColorSlots();
        setProgramDir({});
    }

    // Fills every sub-panel from the image's car, as entering the settings page does.
    static void updateAll() {
        const std::vector<std::string>& list = CfunctionList::CreateList(flash.car);
        Cclutch_panel::Update(list);
        C_3dir_panel::Update(list);
        C_7dir_panel::Update(list);
        Ckeil_panel::Update(list);
        Ct80a_panel::Update(list);
    }

    // The write requests the hub has received.
    std::vector<HidData_t> writes() const {
        std::vector<HidData_t> out;
        for (const HidData_t& r : model.received()) {
            if (r.type == kTypeWrite) out.push_back(r);
        }
        return out;
    }

    std::filesystem::path slotFile() const { return filesPath(kColorSlotsFile); }
};
