#pragma once
// Which painter draws which picture file.

#include <QImage>
#include <string_view>

// The picture for `file` at its table size, or a null image for a name without a painter.
QImage paintPicture(std::string_view file, int width, int height);
