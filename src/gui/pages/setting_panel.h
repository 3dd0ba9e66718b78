#pragma once
// The settings page: markers over the hub picture that select a control and bring its
// sub-panel to the front, the start-up effect, the two brightness sliders and the presets
// area. Every edit goes into the image first and then to the hub as one request.
//
// The selection (index, H, S, V, color) is kept by led_editor, which this page and the
// main window's palette and colour-slot handlers go through; the fields of those names
// here read it.

#include <QColor>
#include <QObject>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/device/pending_load.h"
#include "gui/led/led_editor.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/trackbar.h"

class MyLabel;
class QEnterEvent;
class QEvent;
class QMouseEvent;

class Csetting_panel {
  public:
    static constexpr int kLabelCount = 30;
    static constexpr int kMarkerFirst = 14;  // l[14]..l[27] stand for control indexes 14..27
    static constexpr int kRingFirst = 28;    // l[28], l[29]: rings of markers 26, 27
    static constexpr int kMarkerLast = 29;
    static constexpr int kEffectCount = 5;

    // The window's base surface; set before Set.
    MyLabel* parent = nullptr;

    // 0 the page; 1 back arrow; 2, 3 day and night icons; 4 "New" and 5 "Save" buttons;
    // 6..8 headings; 9, 10 button captions; 11, 12 slider labels; 13 the note;
    // 14..29 the markers (children of the home panel's hub picture).
    std::array<MyLabel*, kLabelCount> l{};
    Ccombobox combobox1;  // start-up light effect
    Ccombobox combobox2;  // presets of the current car
    Ctrackbar day_light;
    Ctrackbar night_light;

    // The LED being edited, and the selection it keeps.
    LedEditor led_editor{[this](int m, const QColor& c) { showSelectedMarker(m, c); }};
    const std::int32_t& index = led_editor.selection().index;  // 0 before the first
    const double& H = led_editor.selection().H;
    const double& S = led_editor.selection().S;
    const double& V = led_editor.selection().V;
    const QColor& color = led_editor.selection().color;  // ledRgb(H, S, V)
    // Folder of the current car's presets: path / name is a preset file. Set on every
    // entry into the page; empty before the first.
    std::filesystem::path path;
    // Under the preset buttons: shown when a Load the hub's going away cut short could not
    // be completed; hidden until then and by the next Load.
    MyLabel* load_notice = nullptr;
    static constexpr const char* kLoadNotFinishedText =
        "The Load did not finish: load the preset again";
    // A Load cut in an earlier run: which preset it was is not on the page any more.
    static constexpr const char* kEarlierLoadNotFinishedText =
        "The last Load did not finish: the hub may hold a mix";

    Csetting_panel() = default;
    Csetting_panel(const Csetting_panel&) = delete;
    Csetting_panel& operator=(const Csetting_panel&) = delete;

    void Set();
    void Update();
    void UpdateSettings();
    void Back2Home();
    // After a full read: what became of a cut Load, for the notice.
    void ShowLoadOutcome(LoadOutcome outcome);
    void hideLoadNotice();

    void OnConfirm(MyLabel* sender, QMouseEvent* e);
    void OnBackEnter(MyLabel* sender, QEnterEvent* e);
    void OnBackLeave(MyLabel* sender, QEvent* e);
    void OnBackPressed(MyLabel* sender, QMouseEvent* e);
    void OnBack(MyLabel* sender, QMouseEvent* e);
    void OnSet(MyLabel* sender, QMouseEvent* e);
    void OnBack2Setting(MyLabel* sender, QMouseEvent* e);
    void OnToggleLight(MyLabel* sender, QMouseEvent* e);
    void SetFunction(MyLabel* sender, QMouseEvent* e);
    void OnSetAnimation(MyLabel* sender, QMouseEvent* e);
    void OnSetCar(MyLabel* sender, QMouseEvent* e);
    void OnDayLightMove(MyLabel* sender, QMouseEvent* e);
    void OnNightLightMove(MyLabel* sender, QMouseEvent* e);
    void OnDayLightAdd(MyLabel* sender, QMouseEvent* e);
    void OnNightLightAdd(MyLabel* sender, QMouseEvent* e);
    void OnDayLightMinus(MyLabel* sender, QMouseEvent* e);
    void OnNightLightMinus(MyLabel* sender, QMouseEvent* e);

    // Presets, defined in settings/presets_actions.cpp.
    void OnSaveDown(MyLabel* sender, QMouseEvent* e);
    void OnSave(MyLabel* sender, QMouseEvent* e);
    void OnNew(MyLabel* sender, QMouseEvent* e);
    void OnLoad(MyLabel* sender, QMouseEvent* e);
    void OnDeleteItem(MyLabel* sender, QMouseEvent* e);
    // The preset-list refresh shared by Update, OnNew and OnDeleteItem.
    void refreshPresets();
    // The line under the presets that says why a preset could not be saved, loaded or
    // deleted (error: the errno of the failure); hidden again by the next success.
    MyLabel* preset_note = nullptr;
    void showPresetFailure(const char* what, int error);
    void clearPresetFailure();

    // Paints button or toggle marker m (14..21) in its normal or selected look with the
    // LED colour stored in the image.
    void paintMarker(int m, bool selected);
    // The page is open (entered by OnConfirm, left by Back2Home).
    bool pageShown() const;
    // What a screen reader calls marker m (14..27): its control and the functions it sends.
    static QString markerName(int m);

  private:
    void storeBrightness(Ctrackbar& slider, bool day);
    void showSelectedMarker(int m, const QColor& colour);
    void connectRowsTo(Ccombobox& box, void (Csetting_panel::*handler)(MyLabel*, QMouseEvent*));

    QObject context_;  // ends the connections to other panels' labels with this panel
    std::unique_ptr<QObject> escape_;  // Escape on the open page goes back
};
