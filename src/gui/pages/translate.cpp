#include "gui/pages/translate.h"

#include "gui/widgets/my_label.h"

void setFittedText(MyLabel* label, const char* text) {
    if (!label) return;
    label->setText(QString::fromUtf8(text));
    label->fitToText();
}
