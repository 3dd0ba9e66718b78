#pragma once
// A decoded copy of a picture beside its PNG, mapped straight from the file. The build
// writes one for every picture it draws; the tool maps it instead of decoding the PNG,
// which on a two-core machine took most of its start-up.
//
// The copy records the size, the modification time in whole seconds (what cmake --install,
// dpkg and cp -p keep) and a hash of the bytes of the PNG it was made from. It is current
// when the size matches and either the time or the bytes do, so an installed or plainly
// copied folder keeps its copies in use, and a PNG that was changed or replaced afterwards is
// decoded again and its stale copy ignored.
// A missing, short or damaged copy is ignored too: the PNG stays the picture.

#include <QImage>
#include <QString>

// Where the copy of the PNG at pngPath lives: the same path with ".argb32" added.
QString mappedPicturePath(const QString& pngPath);

// The twice-size drawing of the picture at pngPath, for screens at a device pixel ratio
// above 1: NAME@2x.png beside NAME.png (the name Qt's own readers give ratio 2).
QString twiceSizePath(const QString& pngPath);

// 2 for a twice-size picture's path, else 1.
int pictureScale(const QString& pngPath);

// Writes the copy of image (converted to premultiplied ARGB32) for the PNG at pngPath,
// which must already be written. False when it cannot be written.
bool writeMappedPicture(const QImage& image, const QString& pngPath);

// The picture of the PNG at pngPath as premultiplied ARGB32 over the mapped copy (read
// only; the mapping lives as long as the image data), or a null image when there is no
// current, well-formed copy.
QImage mapPicture(const QString& pngPath);
