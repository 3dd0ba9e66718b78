/*
 * Runs a plain text editor that cuts insertions to a length limit once they are in the document,
 * and that shows keys to keyTyped handlers first, so that a handler can stop one with
 * markKeyHandled().
 */
#include "gui/widgets/my_textbox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "gui/widgets/fonts.h"

MyTextBox::MyTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(vornFont(VornFace::Normal, 9));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(1);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Window, Qt::black);
    // White rather than the toolkit's black, which would be invisible on the black ground.
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int charsAdded) { limitLength(position, charsAdded); });
}

void MyTextBox::setTextColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    setPalette(colours);
}

QColor MyTextBox::textColor() const { return palette().color(QPalette::Text); }

void MyTextBox::limitLength(int position, int charsAdded) {
    const int excess = static_cast<int>(toPlainText().size()) - kMaxLength;
    if (excess <= 0 || charsAdded <= 0) return;
    // Cut the tail of what was just inserted, as a length limit on input does.
    const int end = std::min(position + charsAdded, document()->characterCount() - 1);
    // With 14 characters and 5 more pasted at 3, the excess is 3 and the end 8, so 5 to 8 goes and
    // two pasted characters stay.
    const int start = std::max(position, end - excess);
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // This raises contentsChange again, with nothing added, so the nested call returns at once.
    cursor.removeSelectedText();
}

void MyTextBox::keyPressEvent(QKeyEvent* e) {
    // Cleared first, so a mark made outside a handler cannot swallow this key.
    keyHandled_ = false;
    // Keys without text, such as the arrows, go straight to the editor.
    if (!e->text().isEmpty()) emit keyTyped(this, e);
    if (keyHandled_) {
        keyHandled_ = false;
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void MyTextBox::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    emit focusLost(this, e);
}
