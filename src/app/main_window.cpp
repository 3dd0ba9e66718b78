/*
 * Builds the frameless window and keeps its panels in step with the hub. The constructor creates
 * the base surface and both panels, then starts a background worker that repeats monitorCycle over
 * the shared vorn state and handoff_. Reports come back as a queued signal, so
 * ZlinkProgressChanged runs on the window's thread, where it switches the introduction, starts the
 * firmware dialog and refreshes the panels. The destructor stops the worker before it deletes
 * them.
 */
#include "app/main_window.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <chrono>
#include <thread>

#include "app/paths.h"
#include "device/cvorn.h"
#include "device/firmware_form.h"
#include "settings/setting_panel.h"
#include "ui/home_panel.h"

namespace VORN_HUB_STUDIO {

namespace {
QString imageFile(const char* name) { return QString::fromStdString(imagesPath(name).string()); }
}  // namespace

VORN_HUB_STUDIO::VORN_HUB_STUDIO(const QStringList& /*args*/)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window), data_ready(handoff_.data_ready) {
    data_ready = false;
    vorn_worker = new BackgroundWorker(this);

    InitializeComponent();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window: for a 1920 x 1080 area at the origin, center() is (959, 539), so the
        // top left corner goes to (359, 89).
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }

    base = new QLabel(this);
    base->setObjectName("base");
    base->setGeometry(0, 0, kWidth, 700);
    base->setPixmap(QPixmap(imageFile("home.png")));
    base->setScaledContents(true);

    panel_home = new Chome_panel();
    panel_home->parent = base;
    panel_home->Set();
    setting_panel = new Csetting_panel();
    setting_panel->parent = base;
    setting_panel->Set();

    startMonitor();
}

VORN_HUB_STUDIO::~VORN_HUB_STUDIO() {
    // The monitor must not touch the panels once they are gone.
    vorn_worker->stopAndWait();
    // base is a child widget and still exists here; QWidget's own destructor removes it after this
    // body.
    delete setting_panel;
    delete panel_home;
}

void VORN_HUB_STUDIO::InitializeComponent() {
    setObjectName("VORN_HUB_STUDIO");
    setWindowTitle("VORN_HUB_STUDIO");
    setWindowIcon(QIcon(imageFile("VORN HUB.ico")));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(28, 28, 28));
    setPalette(p);
}

void VORN_HUB_STUDIO::startMonitor() {
    vorn_worker->WorkerReportsProgress = true;
    vorn_worker->DoWork = [this](BackgroundWorker& w) { ZlinkDoWork(w); };
    // Connected before start(), so that no early report is missed.
    connect(vorn_worker, &BackgroundWorker::ProgressChanged, this,
            &VORN_HUB_STUDIO::ZlinkProgressChanged, Qt::QueuedConnection);
    vorn_worker->start();
}

void VORN_HUB_STUDIO::ZlinkDoWork(BackgroundWorker& worker) {
    while (!worker.CancellationPending()) {
        monitorCycle(vorn, handoff_);
        if (vorn.updating == 0)
            worker.ReportProgress(0, QString::number(handoff_.cycles.load()));
        std::this_thread::sleep_for(std::chrono::milliseconds(kCycleMs));
    }
}

void VORN_HUB_STUDIO::ZlinkProgressChanged(int /*percent*/, const QString& /*state*/) {
    if (vorn.opened == 1) {
        panel_home->HideIntroduction();
    } else {
        panel_home->ShowIntroduction();
    }
    if (!connectEventPending(vorn, handoff_)) return;

    vorn.connected = 0;
    vorn.lost = 0;
    // The release shown is the revision without its low byte: 0x0400 >> 8 gives "V4".
    Chome_panel::l[5]->setText("V" + QString::number(vorn.revision >> 8));

    if (vorn.revision != kCurrentRevision && vorn.updating == 0) {
        // Set before the dialog opens, because ZlinkDoWork sends no reports while updating is
        // nonzero.
        vorn.updating = 1;
        runFirmwareDialog(this);
        if (vorn.acked == 0) {
            close();
            return;
        }
    }
    if (data_ready) {
        // Lowered before the panels redraw, so that a read finishing meanwhile can raise it again.
        data_ready = false;
        Chome_panel::Update();
        setting_panel->UpdateSettings();
    }
}

}  // namespace VORN_HUB_STUDIO
