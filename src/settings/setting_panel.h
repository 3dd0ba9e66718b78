#pragma once
// The settings page.

#include <QLabel>

class Csetting_panel {
public:
    QLabel* parent = nullptr;
    int updates = 0;

    void Set() {}
    void UpdateSettings() { ++updates; }
};
