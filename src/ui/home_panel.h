#pragma once
// The home page and the window's frame: title, version, window buttons, connection overlay.

#include <QLabel>

class Chome_panel {
public:
    QLabel* parent = nullptr;

    static QLabel* l[17];

    void Set();
    static void Update();
    void ShowIntroduction();
    void HideIntroduction();
};
