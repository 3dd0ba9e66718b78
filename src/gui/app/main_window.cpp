#include "gui/app/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

#include "core/base/paths.h"
#include "core/catalogue/download.h"
#include "core/catalogue/function_list.h"
#include "core/device/cvorn.h"
#include "core/device/pending_load.h"
#include "gui/dialogs/firmware_form.h"
#include "gui/led/led_handlers.h"
#include "gui/led/led_panel.h"
#include "gui/pages/home_panel.h"
#include "gui/pages/setting_panel.h"
#include "gui/pages/translate.h"
#include "gui/panels/button_panel.h"
#include "gui/panels/clutch_panel.h"
#include "gui/panels/knob_panel.h"
#include "gui/panels/multi_switch_panel.h"
#include "gui/panels/toggle_panel.h"
#include "gui/widgets/file_icon.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/frameless_window.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/picture_preload.h"
#include "gui/widgets/transparent.h"

namespace VORN_HUB_STUDIO {

namespace {
// home.png and disconnected.png draw the window with corners of 10 pixels.
constexpr int kCornerRadius = 10;
constexpr const char* kTitle = "VORN_HUB_STUDIO";
constexpr const char* kIcon = "VORN HUB.ico";

// What the first frames show (the connection overlay, the home page beneath it, and the
// surface's edge beside it), the largest first. The pictures of the pages and panels hidden at
// start are read when they first show.
const std::vector<std::string> kStartPictures = {
    Chome_panel::kOverlayPicture,
    Chome_panel::kSurfacePicture,
    "vorn_hub.png",
    kMinimisePictures.normal,
    kClosePictures.normal,
    "unfold.png",
    "home_top.png",
    "home_left.png",
};

// Creates a panel on the base surface, registers it and builds it.
template <class Panel>
void addPanel(std::unique_ptr<Panel>& field, std::size_t slot, MyLabel* surface) {
    field = std::make_unique<Panel>();
    CCommon::PanelPtrs[slot] = field.get();
    field->parent = surface;
    field->Set();
}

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

VORN_HUB_STUDIO::VORN_HUB_STUDIO(const QStringList& /*args*/, Assembly assembly)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window), data_ready(handoff_.data_ready) {
    data_ready = false;
    vorn_worker = new BackgroundWorker(this);
    pictures_ = std::make_unique<PicturePreload>(kStartPictures);

    InitializeComponent();

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(openingPosition(screen->availableGeometry(), size(), kTitleBarHeight));
    Transparent(this, kCornerRadius);

    CCommon::PanelPtrs.assign(CCommon::kPanelCount, CCommon::PanelRef{});

    pictures_->install(kStartPictures);
    base = new MyLabel(this);
    base->setObjectName("base");
    base->setGeometry(0, 0, kWidth, kSurfaceHeight);
    // Its picture is given when the connection overlay first comes down: until then only
    // its edge shows, which the home page draws from pictures of its own.

    addPanel(panel_home, CCommon::Home, base);
    // No hub is open yet: the first frame says so, and nothing it would only cover is
    // painted. The monitor takes it down once a hub's full read is complete.
    panel_home->ShowIntroduction();
    // Before the monitor's first full read, which completes it.
    resumePendingLoad();
    if (assembly == Assembly::Whole) completeAssembly();
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == nullptr || now->window() == this) keepFocusSoon(Qt::TabFocusReason);
    });
}

VORN_HUB_STUDIO::~VORN_HUB_STUDIO() {
    // The widgets going below move the focus: nothing here may answer that any more.
    disconnect(focusWatch_);
    // The monitor must not touch the panels once they are gone.
    vorn_worker->stopAndWait();
    vorn.flush();
    vorn.queueWhenBusy(false);
    releaseDownload();
    CCommon::PanelPtrs.clear();
    setting_panel.reset();
    t80a_panel.reset();
    keil_panel.reset();
    _7dir_panel.reset();
    _3dir_panel.reset();
    clutch_panel.reset();
    panel_home.reset();
}

void VORN_HUB_STUDIO::InitializeComponent() {
    setObjectName(kTitle);
    setWindowTitle(kTitle);
    setFixedSize(kWidth, kHeight);

    // Last: its substitutions wait for the font database while it is being filled.
    installVornFonts();
}

bool VORN_HUB_STUDIO::event(QEvent* e) {
    // A window newly shown or activated: its control has the focus, without a mark until a
    // key moves it.
    if (e->type() == QEvent::WindowActivate) keepFocusSoon(Qt::ActiveWindowFocusReason);
    return QWidget::event(e);
}

void VORN_HUB_STUDIO::keepFocusSoon(Qt::FocusReason reason) {
    // Queued: a page change or a dialog hands the focus on within the same event.
    QMetaObject::invokeMethod(
        this, [this, reason] { keepFocus(reason); }, Qt::QueuedConnection);
}

// The focus is lost when its control hides (a page or sub-panel goes) and nothing in Tab's
// order is left to take it, and a newly shown window has none: the keys would be dead until
// a click. A label a click gave the focus keeps it (that is how a list is closed).
void VORN_HUB_STUDIO::keepFocus(Qt::FocusReason reason) {
    if (!isVisible() || !isActiveWindow()) return;
    const QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && focused != this &&
        (focused->window() != this || focused->isVisible()))
        return;
    ensureFocus(this, reason, Chome_panel::l[6]);  // "Start Settings" where it shows
}

void VORN_HUB_STUDIO::paintEvent(QPaintEvent*) {
    if (painted_) return;
    painted_ = true;
    // Queued: it runs once this frame has been painted and flushed.
    QMetaObject::invokeMethod(this, &VORN_HUB_STUDIO::releaseDownload, Qt::QueuedConnection);
    // The pages the first frame does not show are built once it is on screen.
    QMetaObject::invokeMethod(this, &VORN_HUB_STUDIO::completeAssembly, Qt::QueuedConnection);
    // Given to the window system on creation, the icon would be read then, and reading an
    // .ico loads every image format plugin: after the first frame instead.
    QMetaObject::invokeMethod(
        this,
        [this] {
            setWindowIcon(fileIconOnDemand(QString::fromStdString(imagesPath(kIcon).string())));
        },
        Qt::QueuedConnection);
}

void VORN_HUB_STUDIO::releaseDownload() {
    if (downloadReleased_) return;
    downloadReleased_ = true;
    firstFrame_.set_value();
}

void VORN_HUB_STUDIO::completeAssembly() {
    if (assembled_) return;
    assembled_ = true;
    // The home page's car list and the settings page need the catalogue; the first frame
    // does not. Asked for this late, a large one has been parsed on its helper meanwhile.
    CfunctionList::GetCarInfo();
    // It takes the loaded car count with it.
    StartDownload(firstFrame_.get_future().share());
    buildPanels();
    wireColourSlots();
    translatePages();
    // Last: the pages read the hub's image as they are built, and the monitor fills it.
    startMonitor();
}

void VORN_HUB_STUDIO::buildPanels() {
    addPanel(clutch_panel, CCommon::Clutch, base);
    addPanel(_3dir_panel, CCommon::Knob, base);
    addPanel(_7dir_panel, CCommon::MultiSwitch, base);
    addPanel(keil_panel, CCommon::Buttons, base);
    addPanel(t80a_panel, CCommon::Toggles, base);
    // Last: it wires the other panels' labels and reads the colour slots file.
    addPanel(setting_panel, CCommon::Settings, base);
}

void VORN_HUB_STUDIO::wireColourSlots() {
    const auto bind = [this](void (VORN_HUB_STUDIO::*h)(MyLabel*, QMouseEvent*)) {
        return [this, h](MyLabel* sender, QMouseEvent* e) { (this->*h)(sender, e); };
    };
    const led::Handlers handlers{
        bind(&VORN_HUB_STUDIO::AddColor), bind(&VORN_HUB_STUDIO::DeleteColor),
        bind(&VORN_HUB_STUDIO::PickColor), bind(&VORN_HUB_STUDIO::OnCursorMove),
        bind(&VORN_HUB_STUDIO::OnPaletteDown)};
    // Toggle switches first, then buttons: color_id ends at 13.
    led::wireLedPanel(Ct80a_panel::led_panel, this, handlers);
    led::wireLedPanel(Ckeil_panel::led_panel, this, handlers);
}

void VORN_HUB_STUDIO::startMonitor() {
    // Edits from this thread never wait behind the monitor's exchanges.
    vorn.queueWhenBusy(true);
    vorn_worker->WorkerReportsProgress = true;
    vorn_worker->DoWork = [this](BackgroundWorker& w) { ZlinkDoWork(w); };
    vorn_worker->OnCancel = [] { hidTransport().interruptWait(); };
    connect(vorn_worker, &BackgroundWorker::ProgressChanged, this,
            &VORN_HUB_STUDIO::ZlinkProgressChanged, Qt::QueuedConnection);
    vorn_worker->start();
}

void VORN_HUB_STUDIO::ZlinkDoWork(BackgroundWorker& worker) {
    while (!worker.CancellationPending()) {
        // The window thread wakes only when there is something for it.
        if (monitorCycle(vorn, handoff_))
            worker.ReportProgress(0, QString::number(handoff_.cycles.load()));
        if (worker.CancellationPending()) break;
        monitorRest(vorn, handoff_);
    }
}

void VORN_HUB_STUDIO::ZlinkProgressChanged(int /*percent*/, const QString& /*state*/) {
    Chome_panel::hub_busy_elsewhere = handoff_.other_updating;
    Chome_panel::lock_problem = QString::fromStdString(handoff_.lockProblem());
    Chome_panel::unanswered_read = handoff_.unanswered;
    // A hub whose full read is still running may yet leave it unanswered: the overlay
    // stays as it is until the read is complete.
    if (vorn.opened == 1 && handoff_.published) {
        panel_home->HideIntroduction();
    } else if (vorn.opened == 0) {
        panel_home->ShowIntroduction();
    }
    SVorn_Flash fresh{};
    // A connection's own full read is newer than a fresh read taken before it.
    if (handoff_.takeRefresh(fresh) && !connectEventPending(vorn, handoff_)) {
        // Another program changed the hub: show what it holds now.
        flash = fresh;
        Chome_panel::Update();
        setting_panel->UpdateSettings();
    }
    if (!connectEventPending(vorn, handoff_)) return;

    vorn.connected = 0;
    vorn.lost = 0;
    Chome_panel::l[5]->setText("V" + QString::number(vorn.revision >> 8));

    if (!isCurrentFirmware(vorn.revision) && vorn.updating == 0) {
        vorn.updating = 1;
        runFirmwareDialog(this);
        if (vorn.acked == 0) {
            close();
            return;
        }
    }
    if (SVorn_Flash read{}; handoff_.takeConnection(read)) {
        flash = read;
        Chome_panel::Update();
        setting_panel->UpdateSettings();
        setting_panel->ShowLoadOutcome(takeLoadOutcome());
    }
}

void VORN_HUB_STUDIO::AddColor(MyLabel* sender, QMouseEvent* e) {
    if (setting_panel) led::addColor(setting_panel->led_editor, sender, e);
}

void VORN_HUB_STUDIO::DeleteColor(MyLabel* sender, QMouseEvent* e) {
    if (setting_panel) led::deleteColor(setting_panel->led_editor, sender, e);
}

void VORN_HUB_STUDIO::PickColor(MyLabel* sender, QMouseEvent* e) {
    if (setting_panel) led::pickColor(setting_panel->led_editor, sender, e);
}

void VORN_HUB_STUDIO::OnCursorMove(MyLabel* sender, QMouseEvent* e) {
    if (setting_panel) led::cursorMove(setting_panel->led_editor, sender, e);
}

void VORN_HUB_STUDIO::OnPaletteDown(MyLabel* sender, QMouseEvent* e) {
    if (setting_panel) led::paletteDown(setting_panel->led_editor, sender, e);
}

void VORN_HUB_STUDIO::Translate() {
    // The overlay's two lines; the rest of the home page with the other pages.
    for (const LabelText& t : texts::kHome) {
        if (Chome_panel::l[t.label]->parentWidget() == Chome_panel::l[14])
            setFittedText(Chome_panel::l[t.label], t.text);
    }
    completeAssembly();
    translatePages();
}

void VORN_HUB_STUDIO::translatePages() {
    panel_home->SetPageTexts();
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
