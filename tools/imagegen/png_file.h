#pragma once
// Writes PNG files that decode at the speed of a copy: no row filters and deflate's stored
// blocks. The tool decodes its largest pictures while it starts; compressed, they cost it
// several milliseconds each.

#include <QByteArray>
#include <QImage>

// The image as an 8-bit RGBA PNG (straight alpha, as Qt's own writer stores ARGB32).
QByteArray uncompressedPng(const QImage& image);
