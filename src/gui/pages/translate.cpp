#include "gui/pages/translate.h"

#include "gui/app/main_window.h"
#include "gui/led/led_panel.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/clutch_panel.h"
#include "gui/panels/knob_panel.h"
#include "gui/panels/multi_switch_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/my_label.h"

void setFittedText(MyLabel* label, const char* text) {
    if (!label) return;
    label->setText(QString::fromUtf8(text));
    label->fitToText();
}

namespace {

template <std::size_t N>
subpanel::FrameTexts frameTexts(const LabelText (&table)[N], const subpanel::FrameSlots& frame) {
    return {texts::of(table, frame.title), texts::of(table, frame.heading),
            texts::of(table, frame.caption)};
}

template <class Panel, std::size_t N>
void translateSubPanel(const LabelText (&table)[N]) {
    // setFrameTexts centres the caption on its button both ways.
    subpanel::setFrameTexts(Panel::l.data(), Panel::kFrame, frameTexts(table, Panel::kFrame));
}

void translateLedPanel(Cled_panel& panel) {
    panel.setTexts(QString::fromUtf8(texts::kLed), QString::fromUtf8(texts::kAdd),
                   QString::fromUtf8(texts::kDelete));
}

}  // namespace

namespace VORN_HUB_STUDIO {

void VORN_HUB_STUDIO::Translate() {
    for (const LabelText& t : texts::kHome) setFittedText(Chome_panel::l[t.label], t.text);
    centreHorizontally(Chome_panel::l[7]);

    translateSubPanel<Cclutch_panel>(texts::kClutch);
    translateSubPanel<C_3dir_panel>(texts::kKnob);
    translateSubPanel<C_7dir_panel>(texts::kMultiSwitch);
    translateSubPanel<Ckeil_panel>(texts::kButtons);
    translateLedPanel(Ckeil_panel::led_panel);
    translateSubPanel<Ct80a_panel>(texts::kToggles);
    translateLedPanel(Ct80a_panel::led_panel);

    Csetting_panel& page = *setting_panel;
    for (const LabelText& t : texts::kSettings)
        setFittedText(page.l[static_cast<std::size_t>(t.label)], t.text);
    centreHorizontally(page.l[9]);
    centreHorizontally(page.l[10]);
    alignNote(page.l[13]);
}

}  // namespace VORN_HUB_STUDIO
