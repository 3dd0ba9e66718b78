#pragma once
// The control sub-panels' diagrams. Each lies between the panel's drop-downs and points at
// the drop-down of every input it shows.

#include <QImage>

namespace art {

QImage clutchDiagram(int width, int height);
QImage knobTop(int width, int height);
QImage knobMiddle(int width, int height);
QImage knobBottom(int width, int height);
QImage multiSwitchPad(int width, int height);
QImage multiSwitchTurnPush(int width, int height);
QImage toggleDiagram(int width, int height);

}  // namespace art
