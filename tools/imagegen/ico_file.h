#pragma once
// Writes a Windows icon container around PNG images (the ICO form Vista and later read,
// and what Qt's own reader and every desktop's icon loader accept).

#include <QByteArray>
#include <QImage>
#include <vector>

// One ICONDIR, one ICONDIRENTRY per image (square, 1..256 pixels), then each image's PNG
// bytes in the same order. Returns an empty array if an image cannot be encoded.
QByteArray icoFromImages(const std::vector<QImage>& images);
