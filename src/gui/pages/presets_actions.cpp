// The presets area of the settings page: the preset list, Save, New, Load and Delete.

#include <QMouseEvent>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/pending_load.h"
#include "core/presets/preset_actions.h"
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

QString headText(const Ccombobox& box) { return box.headText(); }

// The preset a row stands for, or nothing for a label that names no row of the list.
std::optional<std::string> rowName(const Ccombobox& box, const MyLabel* sender) {
    const int r = sender != nullptr ? sender->number() : -1;
    if (r < 0 || r >= box.str.size()) return std::nullopt;
    return narrow(box.str[r]);
}

constexpr const char* kNotSaved = "Preset not saved: %1";
constexpr const char* kNotLoaded = "Preset not loaded: %1";
constexpr const char* kNotDeleted = "Preset not deleted: %1";

}  // namespace

void Csetting_panel::showPresetFailure(const char* what, int error) {
    const QString text =
        QString::fromLatin1(what).arg(QString::fromLocal8Bit(std::strerror(error)));
    vlog::info("%s, in %s", text.toUtf8().constData(), path.c_str());
    if (!preset_note) return;
    preset_note->setText(text);
    preset_note->fitToText();
    preset_note->show();
    preset_note->raise();
}

void Csetting_panel::clearPresetFailure() {
    if (preset_note) preset_note->hide();
}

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
    // A name that cannot be a file of the folder (none yet, "..", a slash) writes nothing;
    // only a folder that refuses the file is worth a word.
    if (savePreset(path, name, flash))
        clearPresetFailure();
    else if (errno != EINVAL)
        showPresetFailure(kNotSaved, errno);
    l[5]->setBackColor(kAccent);
    l[10]->setBackColor(kAccent);
}

void Csetting_panel::OnNew(MyLabel*, QMouseEvent*) {
    {
        Csave_as_form form(l[0] != nullptr ? l[0]->window() : nullptr);
        form.setFolder(path);
        form.showModal();
    }
    if (Csave_as_form::savef) {
        Csave_as_form::savef = false;
        const std::string text = narrow(Csave_as_form::text());
        const std::string name = withoutLineBreaks(text);
        if (newPreset(vorn, path, text, flash)) {
            clearPresetFailure();
            refreshPresets();
        } else if (errno != EINVAL) {
            showPresetFailure(kNotSaved, errno);
        }
        setHead(combobox2, wide(name));
    }
    Csave_as_form::clearText();
}

void Csetting_panel::OnLoad(MyLabel* sender, QMouseEvent*) {
    const std::optional<std::string> name = rowName(combobox2, sender);
    if (!name) return;
    const PresetLoad load = loadPreset(vorn, path, *name, flash, [this, &name](bool sent) {
        setHead(combobox2, wide(*name));
        hideLoadNotice();
        // A Load the hub's going away cut short is completed when the same hub is back.
        noteLoad(flash, sent);
        UpdateSettings();
    });
    if (!load.read)
        showPresetFailure(kNotLoaded, load.error);
    else if (load.stored)
        clearPresetFailure();
    else
        showPresetFailure(kNotSaved, load.error);
}

void Csetting_panel::ShowLoadOutcome(LoadOutcome outcome) {
    if (load_notice == nullptr) return;
    switch (outcome) {
        case LoadOutcome::None:
            break;
        case LoadOutcome::Completed:
            load_notice->hide();
            break;
        case LoadOutcome::NotCompleted:
            load_notice->setText(QString::fromLatin1(kLoadNotFinishedText));
            load_notice->show();
            break;
        case LoadOutcome::EarlierNotCompleted:
            load_notice->setText(QString::fromLatin1(kEarlierLoadNotFinishedText));
            load_notice->show();
            break;
    }
}

void Csetting_panel::hideLoadNotice() {
    if (load_notice != nullptr) load_notice->hide();
}

void Csetting_panel::OnDeleteItem(MyLabel* sender, QMouseEvent*) {
    const std::optional<std::string> name = rowName(combobox2, sender);
    if (!name) return;
    const bool deleted = deletePreset(path, *name);
    const int error = errno;
    refreshPresets();
    if (deleted)
        clearPresetFailure();
    else
        showPresetFailure(kNotDeleted, error);
    // Closes the list; the keys stay on its head.
    if (MyLabel* head = combobox2.item1.l[0])
        head->setFocus(MyLabel::keyboardActivation() ? Qt::TabFocusReason : Qt::OtherFocusReason);
    else
        l[0]->setFocus(Qt::OtherFocusReason);
}
