#pragma once
// The settings page.

#include <QLabel>

class MyLabel;
class QMouseEvent;

class Csetting_panel {
public:
    QLabel* parent = nullptr;
    int updates = 0;

    void Set() {}
    void UpdateSettings() { ++updates; }

    // Presets, defined in settings/presets_actions.cpp.
    void OnSaveDown(MyLabel* sender, QMouseEvent* e);
    void OnSave(MyLabel* sender, QMouseEvent* e);
    void OnNew(MyLabel* sender, QMouseEvent* e);
    void OnLoad(MyLabel* sender, QMouseEvent* e);
    void OnDeleteItem(MyLabel* sender, QMouseEvent* e);
    // The preset-list refresh shared by Update, OnNew and OnDeleteItem.
    void refreshPresets();
};
