#pragma once
// The window-sized pictures: the base surface, the connection overlay, the dialog
// background and its alert sign.

#include <QImage>

namespace art {

QImage home(int width, int height);
// The base surface's top rows or left columns alone (width x height from its top-left
// corner): what shows of it beside the connection overlay.
QImage homeEdge(int width, int height);
QImage disconnected(int width, int height);
QImage messageBox(int width, int height);
QImage alert(int width, int height);

}  // namespace art
