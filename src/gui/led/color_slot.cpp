/*
 * Holds the colour-slot table in memory, copies it to and from its file as one raw block, and
 * builds the widgets that show a single slot. Set makes a frame, a disc inside it and a popup menu
 * for each of the two, then Update draws the record that slot_data holds under the slot's number.
 * The widgets do not watch the table, so a changed record shows only after an Update. Mouse
 * releases only open and close the menus here; adding, picking and deleting are connected from
 * outside.
 */
#include "gui/led/color_slot.h"

#include <QMouseEvent>
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/zfile.h"
#include "core/colour/colour_math.h"
#include "gui/pages/translate.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"

namespace {

// A zeroed record has empty == 0 and so counts as filled. The loop therefore starts at 1: slot 0
// stays filled with H, S and V at 0, and slots 1..13 get their flag.
std::array<Sslot, kColorSlots> builtInSlots() {
    std::array<Sslot, kColorSlots> table{};
    for (std::size_t k = 1; k < table.size(); ++k) table[k].empty = 1;
    return table;
}

constexpr const char* kFramePicture = "slot.png";
const QColor kMenuColour{64, 64, 64};
const QColor kItemColour{44, 44, 44};
constexpr double kItemPoints = 9;
constexpr int kMenuMargin = 2;
constexpr int kItemHeight = 24;
constexpr int kItemPadding = 12;  // left of the text, and its least right margin
constexpr int kItemMinWidth = 80;

}  // namespace

std::array<Sslot, kColorSlots> slot_data = builtInSlots();
std::int32_t color_id = 0;

void resetColorSlots() {
    slot_data = builtInSlots();
    color_id = 0;
}

void readColorSlots() {
    // Read into a local table first, so a short read cannot leave slot_data half replaced.
    std::array<Sslot, kColorSlots> read{};
    const std::size_t n = readBlock(filesPath(kColorSlotsFile), read.data(), kColorSlotsFileSize);
    if (n == kColorSlotsFileSize) {
        slot_data = read;
    } else if (n > 0) {
        vlog::info("colour slots: %s holds %zu of %zu bytes; the slots in memory stay",
                   filesPath(kColorSlotsFile).c_str(), n, kColorSlotsFileSize);
    }
}

// The records go out as raw bytes, so the packed layout of Sslot is the file format: changing a
// field changes what existing files mean.
bool writeColorSlots() {
    // Always the user's copy: the shipped folder of an installed program is not ours to write.
    if (const std::error_code ec = makeUserFilesDir()) {
        vlog::info("colour slots not saved: cannot create %s: %s", userFilesDir().c_str(),
                   ec.message().c_str());
        return false;
    }
    // A failed write logs its step and reason.
    return replaceFile(userFilesDir() / kColorSlotsFile, slot_data.data(), kColorSlotsFileSize);
}

// Order matters: the frame is the disc's parent, both own a menu, and setMenuTexts needs the items
// that buildMenu creates.
void Ccolor_slot::Set() {
    const QString name = QString::number(number);
    base = new MyLabel(parent);
    base->setObjectName(name);
    base->setGeometry(location.x(), location.y(), kBaseSize, kBaseSize);
    base->show();
    slot = new MyLabel(base);
    slot->setObjectName(name);
    slot->setGeometry(kDiscPlace.x(), kDiscPlace.y(), kDiscSize, kDiscSize);
    // One control per slot: a click at its centre lands on the disc when it is filled.
    base->setControl(QAccessible::PushButton, [this] {
        // Number is zero-based, so slot 0 is announced as "Colour slot 1". The callback holds
        // this, so the object must stay at its address for as long as base can call it.
        const QString what = number >= 0 && number < kColorSlots &&
                                     slot_data[static_cast<std::size_t>(number)].empty == 0
                                 ? color.name()
                                 : QStringLiteral("empty");
        return QStringLiteral("Colour slot %1: %2").arg(number + 1).arg(what);
    });

    menu_add = buildMenu(item_add, base);
    menu_delete = buildMenu(item_delete, slot);
    setMenuTexts(QString::fromUtf8(texts::kAdd), QString::fromUtf8(texts::kDelete));

    // Every frame starts plain, filled or not; the selected slot trades it for the ring.
    showPlainFrame();
    // Update leaves the frame alone for a filled record, which is why the plain frame is drawn
    // before it.
    Update();
}

// Hands the item back through the reference and the menu as the result. Neither has its final size
// until setMenuTexts has run.
MyLabel* Ccolor_slot::buildMenu(MyLabel*& item, MyLabel* owner) {
    auto* menu = new MyLabel(owner);
    menu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    menu->setBackColor(kMenuColour);
    item = new MyLabel(menu);
    // The item takes its owner's name, so a handler finds the same slot number whether the frame,
    // the disc or an item sent the event.
    item->setObjectName(owner->objectName());
    item->setBackColor(kItemColour);
    item->move(kMenuMargin, kMenuMargin);
    item->setControl(QAccessible::MenuItem);
    auto* text = new MyLabel(item);
    // Releases must reach the item, which carries the connections, and not the text lying on it.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->setFont(vornFont(VornFace::Normal, kItemPoints));

    QObject::connect(owner, &MyLabel::mouseReleased, menu, [menu](MyLabel* s, QMouseEvent* e) {
        if (e->button() != Qt::RightButton) return;
        menu->move(s->mapToGlobal(e->position().toPoint()));
        menu->show();
        // Opened by a key, the menu's item takes the keys (Enter picks, Escape closes).
        if (MyLabel::keyboardActivation()) {
            if (auto* first = menu->findChild<MyLabel*>(QString(), Qt::FindDirectChildrenOnly))
                first->setFocus(Qt::ShortcutFocusReason);
        }
    });
    // Connected before wireLedPanel adds its handlers, so the menu is already hidden when they
    // run.
    QObject::connect(item, &MyLabel::mouseReleased, menu,
                     [menu](MyLabel*, QMouseEvent*) { menu->hide(); });
    return menu;
}

void Ccolor_slot::setMenuTexts(const QString& add, const QString& del) {
    const std::pair<MyLabel*, const QString*> items[] = {{item_add, &add}, {item_delete, &del}};
    for (const auto& [item, text] : items) {
        if (item == nullptr) continue;
        auto* label = item->findChild<MyLabel*>(QString(), Qt::FindDirectChildrenOnly);
        label->setText(*text);
        label->fitToText();
        // A 50 pixel text needs 50 + 24 = 74 and gets the minimum of 80; a 70 pixel text gets 94,
        // and its menu 98 x 28.
        const int width = std::max(kItemMinWidth, label->width() + 2 * kItemPadding);
        item->resize(width, kItemHeight);
        label->move(kItemPadding, kItemHeight / 2 - label->height() / 2);
        item->parentWidget()->resize(width + 2 * kMenuMargin, kItemHeight + 2 * kMenuMargin);
    }
}

// A filled record changes only the disc, so a highlight ring on the frame survives the redraw.
void Ccolor_slot::Update() {
    if (base == nullptr || number < 0 || number >= kColorSlots) return;
    const Sslot& record = slot_data[static_cast<std::size_t>(number)];
    if (record.empty != 0) {
        slot->hide();
        showPlainFrame();
        return;
    }
    std::uint8_t r = 0, g = 0, b = 0;
    HSVtoRGB(&r, &g, &b, record.H, record.S, record.V);
    color = QColor(r, g, b);
    slot->setPicture(PaintCircle(kDiscSize, 1, Qt::white, color));
    slot->show();
}

void Ccolor_slot::showPlainFrame() {
    if (base) base->setPictureFile(kFramePicture);
}

// Ring and plain frame are both base's picture, so showing one replaces the other.
void Ccolor_slot::showHighlight() {
    if (base) base->setPicture(PaintCircle(kBaseSize, 1, Qt::white, Qt::transparent));
}
