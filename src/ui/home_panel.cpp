/*
 * Creates the home page's 17 labels and shows or hides label 14 as an overlay; Set must run first,
 * since l starts out null.
 */
#include "ui/home_panel.h"

QLabel* Chome_panel::l[17] = {};

void Chome_panel::Set() {
    for (int i = 0; i < 17; ++i) {
        l[i] = new QLabel(parent);
        l[i]->setObjectName(QString("home_l%1").arg(i));
    }
    l[5]->setGeometry(300, 20, 50, 25);
    l[5]->setText("V1");
    l[14]->setGeometry(1, 1, 1210, 700);
    l[14]->hide();
}

void Chome_panel::Update() {}

void Chome_panel::ShowIntroduction() {
    l[14]->show();
    l[14]->raise();
}

void Chome_panel::HideIntroduction() {
    l[14]->hide();
    l[14]->lower();
}
