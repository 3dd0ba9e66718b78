#include "gui/pages/home_panel.h"

#include <QAccessible>
#include <QColor>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>
#include <cstring>
#include <string>

#include "core/catalogue/function_list.h"
#include "core/device/access_help.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "gui/pages/translate.h"
#include "gui/widgets/backdrop.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/picture_preload.h"

MyLabel* Chome_panel::l[Chome_panel::kLabelCount] = {};
MyLabel* Chome_panel::access_help = nullptr;
bool Chome_panel::hub_busy_elsewhere = false;
QString Chome_panel::lock_problem;
std::uint8_t Chome_panel::unanswered_read = 0;
std::unique_ptr<Ccombobox> Chome_panel::combobox;

namespace {

enum class Font { None, Default, Medium, Normal };

constexpr int kOnWindow = -1;
constexpr int kFitted = 0;  // width 0: sized to the text

struct Element {
    int label;
    int parent;  // kOnWindow or the index of the parent label
    int x, y, w, h;
    const char* picture;
    Font font;
    double points;
    QRgb text;
};

constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kVersionGrey = 0xff868686;

// In creation order: a parent comes before its children.
constexpr Element kLayout[] = {
    {0, kOnWindow, 0, 50, 1200, 650, nullptr, Font::None, 0, kWhite},
    {1, kOnWindow, 1090, 10, 45, 28, kMinimisePictures.normal, Font::None, 0, kWhite},
    {2, kOnWindow, 1145, 10, 45, 28, kClosePictures.normal, Font::None, 0, kWhite},
    {3, kOnWindow, 30, 160, 770, 430, "vorn_hub.png", Font::None, 0, kWhite},
    {4, kOnWindow, 205, 20, 80, 25, nullptr, Font::Medium, 12, kWhite},
    {5, kOnWindow, 300, 20, 50, 25, nullptr, Font::Normal, 12, kVersionGrey},
    {6, 0, 835, 135, 330, 32, nullptr, Font::None, 0, kWhite},
    {7, 6, 0, 0, kFitted, 0, nullptr, Font::Medium, 9, kBlack},
    {8, 0, 835, 40, kFitted, 0, nullptr, Font::Medium, 10.5, kWhite},
    {9, 0, 0, 0, 0, 0, nullptr, Font::None, 0, kWhite},
    {10, 0, 0, 520, kFitted, 0, nullptr, Font::Default, 0, kWhite},
    {11, 0, 0, 540, kFitted, 0, nullptr, Font::Normal, 9, kWhite},
    {12, 0, 0, 0, 0, 0, nullptr, Font::None, 0, kWhite},
    {13, 0, 0, 0, 0, 0, nullptr, Font::None, 0, kWhite},
    {14, kOnWindow, 1, 1, 1210, 700, nullptr, Font::None, 0, kWhite},
    {15, 14, 905, 565, kFitted, 0, nullptr, Font::Medium, 16, kWhite},
    {16, 14, 905, 605, kFitted, 0, nullptr, Font::Normal, 16, kWhite},
};

constexpr int kOverlay = 14;

struct Edge {
    const char* picture;
    QRect area;
};
constexpr Edge kEdges[] = {
    {"home_top.png", {0, 0, 1200, 1}},
    {"home_left.png", {0, 0, 1, 700}},
};

constexpr QPoint kComboPlace{835, 75};
constexpr QSize kComboSize{330, 32};

const QColor kAccent{255, 184, 0};
const QColor kAccentPressed{249, 164, 0};
const QColor kCeoColour{Qt::yellow};

constexpr const char* kTitle = "Vorn-Hub";
constexpr const char* kFirstVersion = "V1";
constexpr const char* kDistributorPrefix = "Distributor\xef\xbc\x9a";  // full-width colon
constexpr const char* kOwnerSuffix = "'s VORN-HUB";
constexpr const char* kCeo = "CEO";

constexpr const char* kDeniedTitle = "Hub found: no permission";
constexpr int kHelpTop = 650;
constexpr const char* kBusyTitle = "Hub busy: firmware update";
constexpr const char* kBusyAction = "Another program is updating it";
constexpr const char* kLockTitle = "Hub left alone: no lock";
constexpr const char* kLockAction = "The lock shared with other programs cannot be taken:";
// Followed by what was not answered: "The hub did not answer (car)".
constexpr const char* kUnanswered = "The hub did not answer";
const QColor kHelpColour{255, 255, 255, 170};

// A name field ends at its first zero byte or at the end of the field.
QString fieldText(const char* field, std::size_t size) {
    const void* end = std::memchr(field, 0, size);
    const std::size_t n =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : size;
    return QString::fromLocal8Bit(field, static_cast<qsizetype>(n));
}

}  // namespace

Chome_panel::Chome_panel() {
    if (!combobox) combobox = std::make_unique<Ccombobox>();
}

Chome_panel::~Chome_panel() {
    // The labels go with the window; nothing may reach them through the statics after.
    for (MyLabel*& label : l) label = nullptr;
    access_help = nullptr;
    unanswered_read = 0;
    combobox.reset();
}

void Chome_panel::Set() {
    for (const Element& e : kLayout) {
        QWidget* owner = e.parent == kOnWindow ? static_cast<QWidget*>(parent) : l[e.parent];
        // The home body is a page: it covers the settings page beneath it. The overlay
        // covers the page: nothing under it is painted while it is up, and its own picture
        // is the whole window's ground, so the surface is not drawn beneath it either.
        MyLabel* label = e.label == 0          ? new BackdropLabel(parent, owner)
                         : e.label == kOverlay ? new BackdropLabel(nullptr, owner)
                                               : new MyLabel(owner);
        l[e.label] = label;
        label->setObjectName(QStringLiteral("home_l%1").arg(e.label));
        label->setGeometry(e.x, e.y, e.w, e.h);
        if (e.picture) label->setPicture(loadPicture(e.picture));
        switch (e.font) {
            case Font::Medium:
                label->setFont(vornFont(VornFace::Medium, e.points));
                break;
            case Font::Normal:
                label->setFont(vornFont(VornFace::Normal, e.points));
                break;
            case Font::Default:
            case Font::None:
                break;
        }
        label->setTextColor(QColor::fromRgba(e.text));
        label->show();
    }
    // The surface's one-pixel edge the overlay leaves open, from pictures of its own: the
    // surface's picture is read only once the overlay first comes down (HideIntroduction).
    // Above the home body, which would show the surface there.
    for (const Edge& e : kEdges) {
        auto* edge = new MyLabel(parent);
        edge->setGeometry(e.area);
        edge->setPicture(loadPicture(e.picture));
        edge->setAttribute(Qt::WA_TransparentForMouseEvents);  // the surface drags the window
    }
    l[4]->setText(kTitle);
    l[5]->setText(kFirstVersion);
    l[6]->setBackColor(kAccent);
    for (int i : {15, 16}) setFittedText(l[i], texts::of(texts::kHome, i));

    l[1]->setControl(QAccessible::PushButton, [] { return QStringLiteral("Minimise"); });
    l[2]->setControl(QAccessible::PushButton, [] { return QStringLiteral("Close"); });
    l[6]->setControl(QAccessible::PushButton);
    // The overlay stands for the window's state: its lines are read as one status.
    l[14]->setStatus([] {
        QStringList lines;
        for (const QObject* o : l[14]->children()) {
            const auto* line = qobject_cast<const MyLabel*>(o);
            if (line && !line->isHidden() && !line->text().trimmed().isEmpty())
                lines << line->text().trimmed();
        }
        return lines.join(QLatin1Char(' '));
    });

    for (MyLabel* button : {l[6], l[7]})
        QObject::connect(button, &MyLabel::mousePressed, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnPress(s, e); });

    QObject::connect(l[1], &MyLabel::mouseEntered, &context_,
                     [this](MyLabel* s, QEnterEvent* e) { OnMinEnter(s, e); });
    QObject::connect(l[1], &MyLabel::mouseLeft, &context_,
                     [this](MyLabel* s, QEvent* e) { OnMinLeave(s, e); });
    QObject::connect(l[1], &MyLabel::mousePressed, &context_,
                     [this](MyLabel* s, QMouseEvent* e) { OnMinPressed(s, e); });
    QObject::connect(l[1], &MyLabel::mouseReleased, &context_,
                     [this](MyLabel* s, QMouseEvent* e) { OnMin(s, e); });
    QObject::connect(l[2], &MyLabel::mouseEntered, &context_,
                     [this](MyLabel* s, QEnterEvent* e) { OnCloseEnter(s, e); });
    QObject::connect(l[2], &MyLabel::mouseLeft, &context_,
                     [this](MyLabel* s, QEvent* e) { OnCloseLeave(s, e); });
    QObject::connect(l[2], &MyLabel::mousePressed, &context_,
                     [this](MyLabel* s, QMouseEvent* e) { OnClosePressed(s, e); });
    QObject::connect(l[2], &MyLabel::mouseReleased, &context_,
                     [this](MyLabel* s, QMouseEvent* e) { OnClose(s, e); });

    for (MyLabel* surface : {parent, l[14]}) {
        if (!surface) continue;
        QObject::connect(surface, &MyLabel::mousePressed, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnMouseDown(s, e); });
        QObject::connect(surface, &MyLabel::mouseMoved, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnMouseMove(s, e); });
        QObject::connect(surface, &MyLabel::mouseReleased, &context_,
                         [this](MyLabel* s, QMouseEvent* e) { OnMouseUp(s, e); });
    }

    combobox->parent = l[0];
    combobox->accessible_name = QStringLiteral("Car");
    combobox->location = kComboPlace;
    combobox->size = kComboSize;

    l[14]->hide();
}

void Chome_panel::Update() {
    if (!l[0]) return;
    if (CfunctionList::car_number > 0 && flash.car > CfunctionList::car_number - 1)
        flash.car = static_cast<std::uint8_t>(CfunctionList::car_number - 1);

    if (combobox && combobox->item1.l[1]) {
        // With no catalogue there is no car to name: the head stays as an empty list shows it.
        if (flash.car < CfunctionList::car_number) {
            const std::string& name = CfunctionList::carsInfo[flash.car].name;
            combobox->setHeadText(QString::fromStdString(name));
            const bool ceo = name.find(kCeo) != std::string::npos;
            combobox->item1.l[1]->setTextColor(ceo ? kCeoColour : QColor(Qt::white));
        }
    }

    l[10]->setText(QString::fromUtf8(kDistributorPrefix) +
                   fieldText(flash.distributor_name, sizeof flash.distributor_name));
    l[10]->fitToText();
    l[11]->setText(fieldText(flash.user_name, sizeof flash.user_name) +
                   QString::fromUtf8(kOwnerSuffix));
    l[11]->fitToText();
    alignInfoLines();
}

void Chome_panel::alignInfoLines() {
    for (int i : {10, 11}) {
        if (l[i]) l[i]->move(kInfoRight - l[i]->width(), l[i]->y());
    }
}

void Chome_panel::showAccessState(bool denied) {
    if (!l[14] || !l[15] || !l[16]) return;
    // The lock first: while it cannot be taken the hub is not even opened.
    const bool locked = !lock_problem.isEmpty();
    denied = denied && !locked;
    // What to do depends on whether the udev rule is installed: asked once per denial.
    const AccessHelp advice = denied ? accessHelp(vorn.deniedNode()) : AccessHelp{};
    QStringList commands;
    for (const std::string& c : advice.commands) commands << QString::fromStdString(c);
    const QString help = locked ? lock_problem : commands.join('\n');
    if ((denied || locked) && (!access_help || access_help->text() != help)) {
        if (!access_help) {
            access_help = new MyLabel(l[14]);
            access_help->setObjectName(QStringLiteral("home_access_help"));
            access_help->setFont(vornFont(VornFace::Normal, 9));
            access_help->setTextColor(kHelpColour);
        }
        access_help->setText(help);
        access_help->fitToText();
        access_help->move(kInfoRight - access_help->width(), kHelpTop);
    }
    if (access_help) access_help->setVisible(denied || locked);
    // Called on every report while no hub is open: only a change of state repaints.
    const bool busy = !denied && !locked && hub_busy_elsewhere;
    const bool unanswered = !denied && !locked && !busy && unanswered_read != 0;
    const std::string title =
        locked       ? kLockTitle
        : denied     ? kDeniedTitle
        : busy       ? kBusyTitle
        : unanswered ? std::string(kUnanswered) + " (" + readCommandName(unanswered_read) + ")"
                     : texts::of(texts::kHome, 15);
    if (l[15]->text() == QString::fromStdString(title)) return;
    setFittedText(l[15], title.c_str());
    // The one line says it all: the window asks again by itself.
    setFittedText(l[16], locked       ? kLockAction
                         : denied     ? advice.action.c_str()
                         : busy       ? kBusyAction
                         : unanswered ? ""
                                      : texts::of(texts::kHome, 16));
    l[14]->announceChange();
}

void Chome_panel::SetPageTexts() {
    for (int i : {7, 8}) setFittedText(l[i], texts::of(texts::kHome, i));
    centreOnParent(l[7]);
}

void Chome_panel::ShowIntroduction() {
    overlayWanted_ = true;
    showAccessState(vorn.access_denied != 0);
    // Already up: raising it again would repaint the whole window for nothing.
    if (!l[14]->isHidden()) return;
    if (!l[14]->hasPicture()) {
        // Without its picture the overlay would show the page through it: it looks again
        // shortly while the picture is still being decoded.
        if (!PicturePreload::ready(kOverlayPicture)) {
            QTimer::singleShot(kOverlayRetryMs, &context_, [this] {
                if (overlayWanted_) ShowIntroduction();
            });
            return;
        }
        l[14]->setPaintedPictureFile(kOverlayPicture);
    }
    const bool appearing = l[14]->isHidden();
    l[14]->show();
    l[14]->raise();
    l[1]->raise();
    l[2]->raise();
    if (appearing && QAccessible::isActive()) {
        QAccessibleEvent alert(l[14], QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void Chome_panel::HideIntroduction() {
    overlayWanted_ = false;
    if (parent && parent->picture().isNull()) parent->setPicture(loadPicture(kSurfacePicture));
    if (l[14]->isHidden()) return;
    l[14]->hide();
    l[14]->lower();
}

void Chome_panel::OnPress(MyLabel*, QMouseEvent*) {
    l[6]->setBackColor(kAccentPressed);
    l[7]->setBackColor(kAccentPressed);
}

void Chome_panel::OnMinEnter(MyLabel*, QEnterEvent*) {
    showButtonLook(l[1], kMinimisePictures, ButtonLook::Enter);
}
void Chome_panel::OnMinLeave(MyLabel*, QEvent*) {
    showButtonLook(l[1], kMinimisePictures, ButtonLook::Normal);
}
void Chome_panel::OnMinPressed(MyLabel*, QMouseEvent*) {
    showButtonLook(l[1], kMinimisePictures, ButtonLook::Pressed);
}

void Chome_panel::OnMin(MyLabel*, QMouseEvent*) {
    showButtonLook(l[1], kMinimisePictures, ButtonLook::Normal);
    if (parent) parent->window()->showMinimized();
}

void Chome_panel::OnCloseEnter(MyLabel*, QEnterEvent*) {
    showButtonLook(l[2], kClosePictures, ButtonLook::Enter);
}
void Chome_panel::OnCloseLeave(MyLabel*, QEvent*) {
    showButtonLook(l[2], kClosePictures, ButtonLook::Normal);
}
void Chome_panel::OnClosePressed(MyLabel*, QMouseEvent*) {
    showButtonLook(l[2], kClosePictures, ButtonLook::Pressed);
}

void Chome_panel::OnClose(MyLabel*, QMouseEvent*) {
    showButtonLook(l[2], kClosePictures, ButtonLook::Normal);
    if (parent) parent->window()->close();
}

// The window follows the pointer exactly, whichever label was grabbed.
void Chome_panel::OnMouseDown(MyLabel* sender, QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) dragPress(sender, e);
}

void Chome_panel::OnMouseMove(MyLabel* sender, QMouseEvent* e) { dragMove(sender, e); }

void Chome_panel::OnMouseUp(MyLabel*, QMouseEvent*) { dragRelease(); }
