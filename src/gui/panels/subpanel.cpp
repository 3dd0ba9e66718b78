#include "gui/panels/subpanel.h"

#include "core/device/control_map.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"

namespace subpanel {

namespace {

const QColor kPanelBorder{255, 255, 255, 30};
const QColor kPanelFill{kPanelGrey, kPanelGrey, kPanelGrey};
const QColor kSaveBorder{255, 255, 255, 46};
const QColor kSaveFill{38, 38, 38};
const QColor kTitleColour{255, 255, 255, 79};
constexpr double kTextPoints = 10.5;
constexpr const char* kBackPicture = "back_2.png";
// Two spaces: what an empty drop-down shows in its head.
const QString kNoName = QStringLiteral("  ");

MyLabel* child(QWidget* parent, const QPoint& place, const QSize& size) {
    auto* label = new MyLabel(parent);
    label->setGeometry(QRect(place, size));
    label->show();
    return label;
}

void setFitted(MyLabel* label, const char* text) {
    label->setText(QString::fromUtf8(text));
    label->fitToText();
}

}  // namespace

void buildFrame(MyLabel** l, QWidget* parent, const FrameSlots& frame, const FrameTexts& texts) {
    // The five panels share one frame, painted when the first of them shows.
    l[0] = child(parent, kPlace, kSize);
    l[0]->setDeferredPicture([] {
        return SharedLabelA(1, 1, kSize.width(), kSize.height(), kPanelBorder, kPanelFill,
                            kPanelFill);
    });

    l[frame.back] = child(l[0], kBackPlace, kBackSize);
    l[frame.back]->setPictureFile(kBackPicture);
    l[frame.back]->setControl(QAccessible::PushButton,
                              [] { return QStringLiteral("Back to the settings page"); });

    l[frame.save] = child(l[0], kSavePlace, kSaveSize);
    l[frame.save]->setDeferredPicture([] {
        return SharedLabelA(4, 1, kSaveSize.width(), kSaveSize.height(), kSaveBorder, kSaveFill,
                            kSaveFill);
    });
    // Every pick is sent at once: "Save" only goes back, and says so beside its caption.
    l[frame.save]->setControl(QAccessible::PushButton,
                              [] { return QStringLiteral("Save and back to the settings page"); });

    l[frame.title] = child(l[0], kTitlePlace, {});
    l[frame.title]->setFont(vornFont(VornFace::Normal, kTextPoints));
    l[frame.title]->setTextColor(kTitleColour);

    l[frame.heading] = child(l[0], kHeadingPlace, {});
    l[frame.heading]->setFont(vornFont(VornFace::Medium, kTextPoints));

    l[frame.caption] = child(l[frame.save], {}, {});
    l[frame.caption]->setFont(vornFont(VornFace::Medium, kTextPoints));

    setFrameTexts(l, frame, texts);
}

void setFrameTexts(MyLabel** l, const FrameSlots& frame, const FrameTexts& texts) {
    setFitted(l[frame.title], texts.title);
    setFitted(l[frame.heading], texts.heading);
    MyLabel* caption = l[frame.caption];
    setFitted(caption, texts.save);
    caption->move(kSaveSize.width() / 2 - caption->width() / 2,
                  kSaveSize.height() / 2 - caption->height() / 2);
}

void addPicture(MyLabel** l, const Picture& p) {
    l[p.label] = child(l[0], p.place, p.size);
    l[p.label]->setPictureFile(p.file);
}

void placeCombo(Ccombobox& box, QWidget* parent, const ComboPlace& place) {
    box.parent = parent;
    box.id = place.id;
    box.location = place.place;
    box.size = place.size;
    box.accessible_name = QString::fromUtf8(place.name);
}

QStringList toList(const std::vector<std::string>& names) {
    // Every sub-panel shows the same list: one copy, shared by all their drop-downs, instead
    // of one per panel (a car with thousands of functions would hold several).
    static std::vector<std::string> lastNames;
    static QStringList lastList;
    if (names == lastNames && lastList.size() == static_cast<qsizetype>(names.size()))
        return lastList;
    QStringList list;
    list.reserve(static_cast<int>(names.size()));
    for (const std::string& name : names) list.append(QString::fromStdString(name));
    lastNames = names;
    lastList = list;
    return list;
}

void fill(Ccombobox& box, const QStringList& list, bool build) {
    box.str = list;
    if (build)
        box.Set();
    else
        box.Update();
}

const CcarsInfo* currentCar() {
    const int car = flash.car;
    const bool listed = car < CfunctionList::car_number &&
                        static_cast<std::size_t>(car) < CfunctionList::carsInfo.size();
    if (!listed) return nullptr;
    CfunctionList::waitForLists();
    return &CfunctionList::carsInfo[static_cast<std::size_t>(car)];
}

void showCodes(int controlIndex, Ccombobox* const* boxes, int count) {
    for (int i = 0; i < count; ++i) {
        std::uint8_t* code = control::functionByte(flash, controlIndex, boxes[i]->id);
        if (code == nullptr || *code <= kCodeLimit) continue;
        *code = kCodeLimit;
        vorn.SetFunction(kCodeLimit, static_cast<std::uint8_t>(controlIndex),
                         static_cast<std::uint8_t>(boxes[i]->id));
    }
    const CcarsInfo* car = currentCar();
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* code = control::functionByte(flash, controlIndex, boxes[i]->id);
        const std::string* name = (car && code) ? &car->nameOf(*code) : nullptr;
        boxes[i]->setHeadText(name && !name->empty() ? QString::fromStdString(*name) : kNoName);
    }
}

}  // namespace subpanel
