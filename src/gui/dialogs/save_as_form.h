#pragma once
// The name dialog of "New": a frameless 330 x 210 dialog with a one-line name field, its
// placeholder, an OK button and a close button, dragged by its background.
//
// The field, its frame and placeholder, and the flag savef are shared by every dialog of
// the run: each new dialog takes them in, and hands them back when it goes, so the caller
// reads the name and savef after the dialog has closed. The field keeps its text colour
// from one dialog to the next.

#include <QDialog>
#include <QPoint>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>

#include "core/presets/presets.h"
#include "gui/widgets/frameless_window.h"

class MyLabel;
class MyTextBox;
class QEnterEvent;
class QEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;

class Csave_as_form : public QDialog, public FramelessDrag {
    Q_OBJECT

  public:
    static constexpr int kWidth = 330;
    static constexpr int kHeight = 210;
    static constexpr int kLabelCount = 5;

    static inline const QString kRefused = QStringLiteral("非法输入");
    static inline const QString kReservedName = QString::fromUtf8(kReservedPresetName);
    static inline const QString kPlaceholder = QStringLiteral("Enter Name");
    static inline const QString kPlaceholderChinese = QStringLiteral("请输入自定义名称");

    static MyTextBox* textbox;
    static MyLabel* noticel;
    static MyLabel* basel;
    static bool savef;

    // 0 background (parent of the rest), 1 title, 2 close button, 3 OK button, 4 its caption.
    std::array<MyLabel*, kLabelCount> l{};

    explicit Csave_as_form(QWidget* parent = nullptr);
    ~Csave_as_form() override;

    // Shows the dialog modally and returns when it has closed. A driver set by a test
    // takes the place of the wait: it gets the shown dialog and acts on its widgets.
    void showModal();
    static void setNextDriver(std::function<void(Csave_as_form&)> driver);

    // The folder the name becomes a file in: a name is refused like an empty one when it
    // cannot be a file there (a slash, a leading dot, too long) or the folder cannot be
    // written. Without a folder only the name is checked.
    void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

    // The field's text as the name: every line break in it is a carriage return and a
    // line feed, as the Enter key leaves them.
    static QString text();
    static void clearText();

    void OnKeyPress(MyTextBox* sender, QKeyEvent* e);
    void OnConfirmDown(MyLabel* sender, QMouseEvent* e);
    void OnConfirm(MyLabel* sender, QMouseEvent* e);
    void HideNoticel(MyLabel* sender, QMouseEvent* e);
    void OnLostFocus(MyTextBox* sender, QFocusEvent* e);
    void OnCloseEnter(MyLabel* sender, QEnterEvent* e);
    void OnCloseLeave(MyLabel* sender, QEvent* e);
    void OnClosePressed(MyLabel* sender, QMouseEvent* e);
    void OnClose(MyLabel* sender, QMouseEvent* e);
    void OnMouseDown(MyLabel* sender, QMouseEvent* e);
    void OnMouseMove(MyLabel* sender, QMouseEvent* e);
    void OnMouseUp(MyLabel* sender, QMouseEvent* e);

  private:
    static void ensureSharedWidgets();
    // Empties the field and shows the refusal in red, in front of the placeholder.
    static void refuse();
    bool refuses(const QString& name) const;
    void confirm();

    std::filesystem::path folder_;
};
