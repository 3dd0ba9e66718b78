#include "gui/dialogs/save_as_form.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <system_error>
#include <utility>

#include "core/base/log.h"
#include "core/presets/presets.h"
#include "gui/widgets/access.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/frameless_window.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/my_textbox.h"
#include "gui/widgets/transparent.h"

namespace {
// message_box.png draws the dialog with corners of 8 pixels.
constexpr int kCornerRadius = 8;

const QColor kAccent(255, 184, 0);
const QColor kAccentPressed(249, 164, 0);
const QColor kGrey(96, 96, 96);
const QColor kRefusedColour(Qt::red);

constexpr const char* kTitle = "Create a New Configuration";
constexpr const char* kOk = "OK";

constexpr QRect kCloseButton(275, 10, 45, 28);
constexpr QRect kOkButton(15, 165, 300, 32);
constexpr QRect kFrame(15, 85, 300, 32);
constexpr QRect kField(2, 8, 296, 28);
constexpr QPoint kTitlePlace(15, 10);

std::function<void(Csave_as_form&)>& nextDriver() {
    static std::function<void(Csave_as_form&)> driver;
    return driver;
}

// Length of the field's text with every line break counted as its two characters.
int nameLength(const QString& plain) {
    return static_cast<int>(plain.size() + plain.count(QLatin1Char('\n')));
}

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

bool isPlaceholderText(const QString& name) {
    return name == Csave_as_form::kPlaceholder || name == Csave_as_form::kPlaceholderChinese;
}

// The folder, or the nearest folder above it that exists (New makes the rest), can take a
// new file.
bool canWriteInto(std::filesystem::path folder) {
    std::error_code ec;
    while (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return folder.empty() || ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

MyTextBox* Csave_as_form::textbox = nullptr;
MyLabel* Csave_as_form::noticel = nullptr;
MyLabel* Csave_as_form::basel = nullptr;
bool Csave_as_form::savef = false;

void Csave_as_form::ensureSharedWidgets() {
    if (basel != nullptr) return;
    basel = new MyLabel;
    basel->resize(kFrame.size());
    basel->setBackColor(Qt::black);

    textbox = new MyTextBox(basel);
    textbox->setObjectName(QStringLiteral("textbox"));
    textbox->setGeometry(kField);

    noticel = new MyLabel(basel);
    // A click on the placeholder hands the focus to the field; the label must not keep it.
    noticel->setObjectName(QLatin1String(MyLabel::kManualHide));
    noticel->setGeometry(kField);
    noticel->setFont(vornFont(VornFace::Normal, 9));
    noticel->setBackColor(Qt::black);
    noticel->setTextColor(kGrey);
    noticel->setText(kPlaceholder);
    // The placeholder lies over the field: for the pointer and screen readers it is the field.
    a11y::setStandsFor(noticel, textbox);
    textbox->setAccessibleName(kPlaceholder);
    textbox->setTabChangesFocus(true);
}

Csave_as_form::Csave_as_form(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), FramelessDrag(QPoint(1, 1)) {
    setObjectName(QStringLiteral("Csave_as_form"));
    setFixedSize(kWidth, kHeight);
    Transparent(this, kCornerRadius);

    l[0] = new MyLabel(this);
    for (int k = 1; k < kLabelCount; ++k) l[k] = new MyLabel(l[0]);
    l[4]->setParent(l[3]);

    l[0]->setGeometry(0, 0, kWidth, kHeight);
    l[0]->setPicture(loadPicture("message_box.png"));
    connect(l[0], &MyLabel::mousePressed, this, &Csave_as_form::OnMouseDown);
    connect(l[0], &MyLabel::mouseMoved, this, &Csave_as_form::OnMouseMove);
    connect(l[0], &MyLabel::mouseReleased, this, &Csave_as_form::OnMouseUp);

    l[1]->setFont(vornFont(VornFace::Normal, 9));
    l[1]->setText(kTitle);
    l[1]->fitToText();
    l[1]->move(kTitlePlace);

    l[2]->setObjectName(QStringLiteral("close"));
    l[2]->setGeometry(kCloseButton);
    showButtonLook(l[2], kClosePictures, ButtonLook::Normal);
    connect(l[2], &MyLabel::mouseEntered, this, &Csave_as_form::OnCloseEnter);
    connect(l[2], &MyLabel::mouseLeft, this, &Csave_as_form::OnCloseLeave);
    connect(l[2], &MyLabel::mousePressed, this, &Csave_as_form::OnClosePressed);
    connect(l[2], &MyLabel::mouseReleased, this, &Csave_as_form::OnClose);
    l[2]->setControl(QAccessible::PushButton, [] { return QStringLiteral("Close"); });

    l[3]->setObjectName(QStringLiteral("ok"));
    l[3]->setGeometry(kOkButton);
    l[3]->setBackColor(kAccent);
    l[4]->setFont(vornFont(VornFace::Normal, 9));
    l[4]->setText(kOk);
    l[4]->setTextColor(Qt::black);
    l[4]->fitToText();
    l[4]->move(l[3]->width() / 2 - l[4]->width() / 2, l[3]->height() / 2 - l[4]->height() / 2);
    l[3]->setControl(QAccessible::PushButton);
    for (MyLabel* ok : {l[3], l[4]}) {
        connect(ok, &MyLabel::mousePressed, this, &Csave_as_form::OnConfirmDown);
        connect(ok, &MyLabel::mouseReleased, this, &Csave_as_form::OnConfirm);
    }

    ensureSharedWidgets();
    basel->setParent(l[0]);
    basel->move(kFrame.topLeft());
    basel->show();
    noticel->raise();
    connect(textbox, &MyTextBox::keyTyped, this, &Csave_as_form::OnKeyPress);
    connect(textbox, &MyTextBox::focusLost, this, &Csave_as_form::OnLostFocus);
    connect(noticel, &MyLabel::mousePressed, this, &Csave_as_form::HideNoticel);
    // Its title names it for screen readers, as a framed dialog's title would.
    setAccessibleName(QString::fromUtf8(kTitle));
    // The field has the keys when the dialog opens; Qt would give them to the first button.
    textbox->setFocus(Qt::OtherFocusReason);

    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) move(screen->geometry().center() - QPoint(kWidth / 2, kHeight / 2));
}

Csave_as_form::~Csave_as_form() {
    // The shared widgets outlive this dialog; its own children go with it.
    textbox->disconnect(this);
    noticel->disconnect(this);
    if (basel->parentWidget() != l[0]) return;  // a newer dialog holds them already
    basel->hide();
    basel->setParent(nullptr);
}

void Csave_as_form::showModal() {
    const FocusReturn focusBack;
    std::function<void(Csave_as_form&)> driver = std::exchange(nextDriver(), nullptr);
    if (!driver) {
        exec();
        return;
    }
    show();
    driver(*this);
    hide();
}

void Csave_as_form::setNextDriver(std::function<void(Csave_as_form&)> driver) {
    nextDriver() = std::move(driver);
}

QString Csave_as_form::text() {
    if (textbox == nullptr) return {};
    QString name = textbox->text();
    name.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return name;
}

void Csave_as_form::clearText() {
    if (textbox != nullptr) textbox->clear();
}

bool Csave_as_form::refuses(const QString& name) const {
    if (name.isEmpty() || name == kReservedName) return true;
    // Names live on disk in the narrow encoding, as New writes them.
    if (!presetFileName(name.toLocal8Bit().toStdString())) return true;
    if (!folder_.empty() && !canWriteInto(folder_)) {
        vlog::info("new preset: %s cannot be written", folder_.c_str());
        return true;
    }
    return false;
}

void Csave_as_form::refuse() {
    textbox->clear();
    textbox->setTextColor(kRefusedColour);
    textbox->setText(kRefused);
    // A placeholder left in front would hide the refusal.
    noticel->lower();
}

void Csave_as_form::OnKeyPress(MyTextBox*, QKeyEvent* e) {
    // Typing goes into the field, so the field must be in view, also when it got the focus
    // without a click on the placeholder.
    noticel->lower();
    if (!isEnter(e)) {
        textbox->setTextColor(Qt::white);
        return;
    }
    // The key is handled here: a refused Enter leaves no line break, which would scroll
    // the refusal out of the one-line field.
    textbox->markKeyHandled();
    if (refuses(text())) {
        refuse();
        return;
    }
    if (nameLength(textbox->text()) + 2 <= MyTextBox::kMaxLength)
        textbox->insertPlainText(QStringLiteral("\n"));
    savef = true;
    accept();
}

void Csave_as_form::OnConfirmDown(MyLabel*, QMouseEvent*) {
    l[3]->setBackColor(kAccentPressed);
    l[4]->setBackColor(kAccentPressed);
}

void Csave_as_form::OnConfirm(MyLabel*, QMouseEvent*) {
    const QString name = text();
    if (refuses(name)) {
        refuse();
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (isPlaceholderText(name)) {
        textbox->setTextColor(kGrey);
        return;
    }
    confirm();
}

void Csave_as_form::confirm() {
    l[3]->setBackColor(kAccent);
    l[4]->setBackColor(kAccent);
    savef = true;
    accept();
}

void Csave_as_form::HideNoticel(MyLabel*, QMouseEvent*) {
    noticel->lower();
    textbox->setFocus(Qt::MouseFocusReason);
}

void Csave_as_form::OnLostFocus(MyTextBox*, QFocusEvent*) {
    if (textbox->text().isEmpty()) noticel->raise();
}

void Csave_as_form::OnCloseEnter(MyLabel*, QEnterEvent*) {
    showButtonLook(l[2], kClosePictures, ButtonLook::Enter);
}

void Csave_as_form::OnCloseLeave(MyLabel*, QEvent*) {
    showButtonLook(l[2], kClosePictures, ButtonLook::Normal);
}

void Csave_as_form::OnClosePressed(MyLabel*, QMouseEvent*) {
    showButtonLook(l[2], kClosePictures, ButtonLook::Pressed);
}

void Csave_as_form::OnClose(MyLabel*, QMouseEvent*) {
    showButtonLook(l[2], kClosePictures, ButtonLook::Normal);
    reject();
}

void Csave_as_form::OnMouseDown(MyLabel* sender, QMouseEvent* e) { dragPress(sender, e); }

void Csave_as_form::OnMouseMove(MyLabel* sender, QMouseEvent* e) { dragMove(sender, e); }

void Csave_as_form::OnMouseUp(MyLabel*, QMouseEvent*) { dragRelease(); }
