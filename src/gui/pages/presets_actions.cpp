// The presets area of the settings page: the preset list, Save, New, Load and Delete.

#include <QMouseEvent>
#include <optional>
#include <string>

#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/presets/presets.h"
#include "gui/dialogs/save_as_form.h"
#include "gui/pages/setting_panel.h"
#include "gui/widgets/my_label.h"

namespace {

const QColor kAccent(255, 184, 0);
const QColor kAccentPressed(249, 164, 0);
constexpr const char* kBinPicture = "bin.png";

// Names live in the image and on disk in the narrow encoding.
std::string narrow(const QString& text) { return text.toLocal8Bit().toStdString(); }
QString wide(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void setHead(Ccombobox& box, const QString& text) {
    box.item1.text = text;
    box.setHeadText(text);
}

QString headText(const Ccombobox& box) {
    return box.item1.l[1] ? box.item1.l[1]->text() : box.item1.text;
}

// The preset a row stands for, or nothing for a label that names no row of the list.
std::optional<std::string> rowName(const Ccombobox& box, const MyLabel* sender) {
    const int r = sender != nullptr ? sender->number() : -1;
    if (r < 0 || r >= box.str.size()) return std::nullopt;
    return narrow(box.str[r]);
}

}  // namespace

void Csetting_panel::refreshPresets() {
    combobox2.str.clear();
    for (const std::string& name : listPresets(path)) combobox2.str << wide(name);
    combobox2.Update();

    combobox2.setRowImage(loadPicture(kBinPicture));
    combobox2.connectRowLabels(&context_, Ccombobox::RowSignal::Pressed, {2},
                               [this](MyLabel* s, QMouseEvent* e) { OnDeleteItem(s, e); });
    // The icon is left out: a click on the bin deletes and loads nothing.
    combobox2.connectRowLabels(&context_, Ccombobox::RowSignal::Released, {0, 1},
                               [this](MyLabel* s, QMouseEvent* e) { OnLoad(s, e); });
    combobox2.setHeadText(wide(configName(flash)));
}

void Csetting_panel::OnSaveDown(MyLabel*, QMouseEvent*) {
    l[5]->setBackColor(kAccentPressed);
    l[10]->setBackColor(kAccentPressed);
}

void Csetting_panel::OnSave(MyLabel*, QMouseEvent*) {
    const std::string name = withoutLineBreaks(narrow(headText(combobox2)));
    setHead(combobox2, wide(name));
    // A name that cannot be a file of the folder (none yet, "..", a slash) writes nothing.
    writePreset(path, name, flash);
    l[5]->setBackColor(kAccent);
    l[10]->setBackColor(kAccent);
}

void Csetting_panel::OnNew(MyLabel*, QMouseEvent*) {
    {
        Csave_as_form form(l[0] != nullptr ? l[0]->window() : nullptr);
        form.showModal();
    }
    if (Csave_as_form::savef) {
        Csave_as_form::savef = false;
        const std::string text = narrow(Csave_as_form::text());
        setConfigName(flash, text);
        vorn.SetName();
        // The Enter key's line breaks are part of the hub's name, never of a file name.
        const std::string name = withoutLineBreaks(text);
        if (writePreset(path, name, flash)) refreshPresets();
        l[0]->setFocus(Qt::OtherFocusReason);
        setHead(combobox2, wide(name));
    }
    Csave_as_form::clearText();
}

void Csetting_panel::OnLoad(MyLabel* sender, QMouseEvent*) {
    const std::optional<std::string> name = rowName(combobox2, sender);
    if (!name) return;
    // A preset that cannot be read (deleted meanwhile) changes nothing, and is not made anew.
    if (!readPreset(path, *name, flash)) return;
    setHead(combobox2, wide(*name));
    setLoadedName(flash, *name);
    vorn.SetAll();
    UpdateSettings();
    writePreset(path, *name, flash);
}

void Csetting_panel::OnDeleteItem(MyLabel* sender, QMouseEvent*) {
    const std::optional<std::string> name = rowName(combobox2, sender);
    if (!name) return;
    deletePreset(path, *name);
    refreshPresets();
    l[0]->setFocus(Qt::OtherFocusReason);
}
