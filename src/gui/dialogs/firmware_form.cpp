#include "gui/dialogs/firmware_form.h"

#include <QCloseEvent>
#include <QDir>
#include <QMouseEvent>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <utility>

#include "core/base/log.h"
#include "core/device/cvorn.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/transparent.h"

namespace Nfirmware_form {

namespace {
// message_box.png draws the dialog with corners of 8 pixels.
constexpr int kCornerRadius = 8;

const QColor kAccent(255, 184, 0);
const QColor kButtonBusy(82, 82, 82);
const QColor kTrack(53, 53, 53);

constexpr const char* kTitle = "Firmware Update";
constexpr const char* kAsk = "New Firmware is required";
constexpr const char* kUpdating = "Updating";
constexpr const char* kWaiting = "Waiting for the hub to restart";
constexpr const char* kUpdate = "Update";
constexpr const char* kFinished = "Finished";
constexpr const char* kExit = "Exit";

constexpr int kMessageTop = 125;
constexpr int kMessageTopUpdating = 100;
constexpr unsigned long kProgressMs = 10;

constexpr int kFoldersTop = 45;  // under the title: the alert gives way to the folder lines

// A folder under the home folder as "~/...", so that it fits the dialog.
QString shownFolder(const std::filesystem::path& folder) {
    const QString text = QString::fromStdString(folder.string());
    const QString home = QDir::homePath();
    if (home.size() > 1 && text.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + text.mid(home.size());
    return text;
}

QString failureMessage(const firmware::Result& result) {
    QStringList lines;
    for (const std::string& line : firmware::failureLines(
             result, [](const auto& folder) { return shownFolder(folder).toStdString(); }))
        lines << QString::fromStdString(line);
    return lines.join(QLatin1Char('\n'));
}

// Auto-sized to its text and centred horizontally in its parent, at `top`.
void centre(MyLabel* label, int parentWidth, int top) {
    label->fitToText();
    label->move((parentWidth - label->width()) / 2, top);
}

void centreCaption(MyLabel* caption, const MyLabel* button) {
    caption->fitToText();
    caption->move((button->width() - caption->width()) / 2,
                  (button->height() - caption->height()) / 2);
}

}  // namespace

MyLabel* Cfirmware_form::l[9] = {};

Cfirmware_form::Cfirmware_form(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      FramelessDrag(QPoint(1, 1)),
      transfer_(vorn) {
    setObjectName("Cfirmware_form");
    setFixedSize(kWidth, kHeight);
    Transparent(this, kCornerRadius);
    // Sample images are for the simulator; only there may they go out.
    transfer_.setAllowSampleImages(simulatorLink());

    l[0] = new MyLabel(this);
    for (int k = 1; k < 9; ++k) l[k] = new MyLabel(l[0]);
    l[6]->setParent(l[5]);
    l[8]->setParent(l[7]);

    l[0]->setGeometry(0, 0, kWidth, kHeight);
    l[0]->setPicture(loadPicture("message_box.png"));
    connect(l[0], &MyLabel::mousePressed, this,
            [this](MyLabel*, QMouseEvent* e) { OnMouseDown(e); });
    connect(l[0], &MyLabel::mouseMoved, this, [this](MyLabel*, QMouseEvent* e) { OnMouseMove(e); });
    connect(l[0], &MyLabel::mouseReleased, this, [this](MyLabel*, QMouseEvent*) { OnMouseUp(); });

    l[1]->setFont(vornFont(VornFace::Normal, 9));
    l[1]->setText(kTitle);
    l[1]->fitToText();
    l[1]->move(15, 10);

    l[2]->setGeometry(275, 10, 45, 28);
    showButtonLook(l[2], kClosePictures, ButtonLook::Normal);
    connect(l[2], &MyLabel::mouseEntered, this, [this] { OnCloseEnter(); });
    connect(l[2], &MyLabel::mouseLeft, this, [this] { OnCloseLeave(); });
    connect(l[2], &MyLabel::mousePressed, this, [this] { OnClosePressed(); });
    connect(l[2], &MyLabel::mouseReleased, this, [this] { OnClose(); });
    l[2]->setControl(QAccessible::PushButton, [] { return QStringLiteral("Close"); });
    l[2]->setAvailableSource([this] { return closable(); });

    l[3]->resize(98, 85);
    l[3]->move((kWidth - 98) / 2, 25);
    l[3]->setPicture(loadPicture("alert.png"));

    l[4]->setFont(vornFont(VornFace::Medium, 9));
    l[4]->setText(kAsk);
    centre(l[4], kWidth, kMessageTop);

    l[5]->setGeometry(15, 165, 300, 32);
    l[5]->setBackColor(kAccent);
    l[6]->setFont(vornFont(VornFace::Medium, 9));
    l[6]->setText(kUpdate);
    l[6]->setTextColor(Qt::black);
    centreCaption(l[6], l[5]);
    connect(l[5], &MyLabel::mousePressed, this, [this] { OnUpdate(); });
    connect(l[6], &MyLabel::mousePressed, this, [this] { OnUpdate(); });
    // While the update runs the button is grey and does nothing: no control is offered.
    l[5]->setControl(QAccessible::PushButton);
    l[5]->setAvailableSource(
        [this] { return !transfer_thread_.joinable() || l[5]->backColor() == kAccent; });
    // Enter asks for the update: the dialog opens with the keys on its one button.
    l[5]->setFocus(Qt::OtherFocusReason);

    l[7]->setGeometry(15, 125, kTrackWidth, 10);
    l[7]->setBackColor(kTrack);
    l[7]->hide();
    l[8]->setGeometry(0, 0, 1, 10);
    l[8]->setBackColor(kAccent);
}

Cfirmware_form::~Cfirmware_form() {
    // The worker reads the transfer's progress: it stops before the transfer goes.
    if (firmware_worker != nullptr) firmware_worker->stopAndWait();
    if (transfer_thread_.joinable()) transfer_thread_.join();
    std::fill(std::begin(l), std::end(l), nullptr);
}

void Cfirmware_form::OnUpdate() {
    // The first press; the alert comes back after a failure, so it cannot tell that.
    if (!transfer_thread_.joinable()) {
        l[3]->hide();
        l[7]->show();
        l[4]->setText(kUpdating);
        centre(l[4], kWidth, kMessageTopUpdating);
        l[6]->setText(kFinished);
        l[6]->setTextColor(Qt::white);
        centreCaption(l[6], l[5]);
        l[5]->setBackColor(kButtonBusy);

        transfer_thread_ = std::thread([this] { FirmwareUpdate(); });

        firmware_worker = new BackgroundWorker(this);
        firmware_worker->WorkerReportsProgress = true;
        firmware_worker->DoWork = [this](BackgroundWorker& w) { FirmwareDoWork(w); };
        connect(firmware_worker, &BackgroundWorker::ProgressChanged, this,
                &Cfirmware_form::FirmwareProgressChanged, Qt::QueuedConnection);
        firmware_worker->start();
        return;  // the first press has just turned the button grey
    }
    if (l[5]->backColor() == kAccent) closeDialog();
}

// The transfer thread. It raises its own priority and lowers its own timer slack
// (firmware::Transfer::FirmwareUpdate), since on Linux both belong to the thread.
void Cfirmware_form::FirmwareUpdate() { transfer_.FirmwareUpdate(); }

void Cfirmware_form::FirmwareDoWork(BackgroundWorker& worker) {
    const firmware::Progress& progress = transfer_.progress();
    int count = 0;
    // A failed update leaves running true; the transfer having ended stops the reports too.
    while (progress.running && !progress.finished && !worker.CancellationPending()) {
        worker.ReportProgress(0, QString::number(++count));
        QThread::msleep(kProgressMs);
    }
    worker.ReportProgress(0, QString::number(++count));
}

void Cfirmware_form::FirmwareProgressChanged(int, const QString&) {
    const firmware::Progress& progress = transfer_.progress();
    const std::uint64_t packetnum = std::max(progress.packetnum.load(), 1u);
    const std::uint64_t width = std::uint64_t{kTrackWidth} * progress.packet / packetnum;
    // The read-back counts 613 blocks against fewer packets: the fill stops at the track's end.
    l[8]->resize(static_cast<int>(std::min<std::uint64_t>(width, kTrackWidth)), 10);
    l[7]->update();
    // While the restarted hub is searched for, the message says so; then back to updating.
    const bool waiting = progress.running && progress.waiting;
    const QString message = QString::fromLatin1(waiting ? kWaiting : kUpdating);
    if (!failed_ && l[4]->text() != message) {
        l[4]->setText(message);
        centre(l[4], kWidth, kMessageTopUpdating);
    }
    if (!progress.running) {
        l[5]->setBackColor(kAccent);
        l[6]->setTextColor(Qt::black);
    } else if (progress.finished && !failed_) {
        showFailure(transfer_.result());
    }
}

void Cfirmware_form::showFailure(const firmware::Result& result) {
    failed_ = true;
    l[7]->hide();
    l[4]->setText(failureMessage(result));
    const bool folders = !result.searched.empty();
    l[3]->setVisible(!folders);
    centre(l[4], kWidth, folders ? kFoldersTop : kMessageTop);
    if (folders) {
        std::string list;
        for (const std::filesystem::path& folder : result.searched) list += " " + folder.string();
        vlog::info("firmware image %s not found; looked in%s", result.file.c_str(), list.c_str());
    }
    l[6]->setText(kExit);
    l[6]->setTextColor(Qt::black);
    centreCaption(l[6], l[5]);
    l[5]->setBackColor(kAccent);
}

bool Cfirmware_form::closable() const { return vorn.updating == 0 || failed_; }

void Cfirmware_form::closeDialog() {
    if (!closable()) return;
    OnCloseLeave();
    accept();
}

void Cfirmware_form::OnClose() { closeDialog(); }

void Cfirmware_form::OnCloseEnter() { showButtonLook(l[2], kClosePictures, ButtonLook::Enter); }

void Cfirmware_form::OnCloseLeave() { showButtonLook(l[2], kClosePictures, ButtonLook::Normal); }

void Cfirmware_form::OnClosePressed() { showButtonLook(l[2], kClosePictures, ButtonLook::Pressed); }

void Cfirmware_form::OnMouseDown(QMouseEvent* e) { dragPress(l[0], e); }

void Cfirmware_form::OnMouseMove(QMouseEvent* e) { dragMove(l[0], e); }

void Cfirmware_form::OnMouseUp() { dragRelease(); }

void Cfirmware_form::closeEvent(QCloseEvent* e) {
    if (!closable()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Escape and the window manager's close follow the close button.
void Cfirmware_form::reject() {
    if (closable()) QDialog::reject();
}

}  // namespace Nfirmware_form

namespace {
std::function<void(QWidget*)>& runnerOverride() {
    static std::function<void(QWidget*)> runner;
    return runner;
}
}  // namespace

void setFirmwareDialogRunner(std::function<void(QWidget*)> runner) {
    runnerOverride() = std::move(runner);
}

void runFirmwareDialog(QWidget* parent) {
    if (runnerOverride()) {
        runnerOverride()(parent);
        return;
    }
    const FocusReturn focusBack;
    Nfirmware_form::Cfirmware_form form(parent);
    form.exec();
}
