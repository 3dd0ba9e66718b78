#pragma once
// MyTextBox: the borderless, black, multi-line text field of the name dialog. It holds at
// most kMaxLength characters, whether typed, pasted or set by code: what goes beyond is cut
// from the insertion.

#include <QPlainTextEdit>

class QFocusEvent;
class QKeyEvent;

class MyTextBox : public QPlainTextEdit {
    Q_OBJECT

  public:
    static constexpr int kMaxLength = 16;

    explicit MyTextBox(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text) { setPlainText(text); }

    void setTextColor(const QColor& color);
    QColor textColor() const;

    // Called from a keyTyped handler: the key is not processed any further.
    void markKeyHandled() { keyHandled_ = true; }

  signals:
    // Before the key is applied, so a handler sees the text without it.
    void keyTyped(MyTextBox* sender, QKeyEvent* e);
    void focusLost(MyTextBox* sender, QFocusEvent* e);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void limitLength(int position, int charsAdded);

    bool keyHandled_ = false;
};
