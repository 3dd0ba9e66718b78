// vorn-image-sheet IMAGES_DIR OUTPUT.png: every generated picture on one sheet, on the
// panel grey they are shown on, small ones also enlarged, for looking at them together.

#include <QDir>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "imagegen/paint_kit.h"
#include "imagegen/picture_table.h"
#include "imagegen/wheel_art.h"

namespace {

constexpr int kSheetWidth = 1900;
constexpr int kGap = 16;
constexpr int kCaption = 20;
constexpr int kSmall = 80;  // pictures narrower than this are also shown 4x
constexpr int kZoom = 4;

// size may exceed the image's own; the image is then scaled up when drawn.
struct Tile {
    QString name;
    QImage image;
    QSize size;  // on the sheet
};

// The home page as the window assembles it, with the settings page's markers over the
// wheel (buttons and toggles in sample LED colours), to check that they line up.
QImage pageMock(const QDir& dir) {
    QImage page(dir.filePath(QStringLiteral("home.png")));
    QPainter p(&page);
    art::prepare(p);
    // Marker boxes are relative to the wheel picture, so picture and boxes share this offset: a
    // box at x 100 lands at 130 on the page.
    const QPointF product(30, 160);
    p.drawImage(product, QImage(dir.filePath(QStringLiteral("vorn_hub.png"))));
    p.drawImage(QPointF(1090, 10), QImage(dir.filePath(QStringLiteral("min_normal.png"))));
    p.drawImage(QPointF(1145, 10), QImage(dir.filePath(QStringLiteral("close_enter.png"))));
    const QColor samples[] = {QColor(255, 0, 0),   QColor(0, 170, 255),   QColor(0, 255, 0),
                              QColor(255, 0, 255), QColor(255, 255, 255), QColor(255, 127, 0)};
    int n = 0;
    for (const art::WheelMarker& m : art::kWheelMarkers) {
        const QRectF box = m.box.translated(product);
        // The counter advances for every marker, also for kinds that ignore the colour, so a
        // marker's colour follows from its place in the table.
        const QColor c = samples[n++ % 6];
        // Each outline is inset by half its pen width (pen 4, inset 2), so the stroke's outer edge
        // meets the marker's box and misalignment shows.
        switch (m.kind) {
            case art::Control::Button:
                p.setPen(QPen(Qt::white, 2));
                p.setBrush(c);
                p.drawEllipse(box.adjusted(1, 1, -1, -1));
                break;
            case art::Control::Toggle:
                p.setPen(QPen(c, 4));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(box.adjusted(2, 2, -2, -2));
                break;
            case art::Control::MultiSwitch:
                p.setPen(QPen(Qt::white, 3));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
                break;
            // These get only a faint dashed frame, which leaves the art beneath visible.
            case art::Control::Paddle:
            case art::Control::Knob:
                p.setPen(QPen(QColor(255, 255, 255, 120), 1, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
                break;
        }
    }
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QGuiApplication is constructed, which picks the platform then; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vorn-image-sheet IMAGES_DIR OUTPUT.png\n");
        return 2;
    }
    const QDir dir(args[1]);

    std::vector<Tile> tiles;
    const QImage mock = pageMock(dir);
    tiles.push_back({QStringLiteral("home page with the settings markers"), mock, mock.size()});
    for (const PictureSpec& spec : kPictures) {
        // The length is passed along, so the name need not end in a null character.
        const QString name =
            QString::fromUtf8(spec.file.data(), static_cast<qsizetype>(spec.file.size()));
        QImage image(dir.filePath(name));
        // One unreadable picture ends the run before any sheet is written.
        if (image.isNull()) {
            std::fprintf(stderr, "vorn-image-sheet: cannot read %s\n", qPrintable(name));
            return 1;
        }
        tiles.push_back({name, image, image.size()});
        // A 40x30 picture gets a second tile of 160x120; one exactly 80 wide does not.
        if (image.width() < kSmall)
            tiles.push_back({name + QStringLiteral(" x4"), image, image.size() * kZoom});
    }

    // Lay the tiles out in rows, left to right.
    std::vector<QPoint> places;
    int x = kGap, y = kGap, rowHeight = 0;
    for (const Tile& t : tiles) {
        // Narrow tiles still reserve 120 pixels, the least width their caption is given below.
        const int w = std::max(t.size.width(), 120);
        // Wraps when tile and right gap would pass the edge: at x 1700 a tile of 200 needs 1916,
        // more than 1900, and starts a new row.
        if (x + w + kGap > kSheetWidth) {
            x = kGap;
            // The tallest tile sets the step: a row 100 high puts the next one 136 lower.
            y += rowHeight + kCaption + kGap;
            rowHeight = 0;
        }
        // One place is added per tile, in order, so places[i] belongs to tiles[i] when drawing.
        places.emplace_back(x, y);
        x += w + kGap;
        rowHeight = std::max(rowHeight, t.size.height());
    }
    // The last row never wraps, so its height, caption and gap are added here.
    const int height = y + rowHeight + kCaption + kGap;

    QImage sheet(kSheetWidth, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(18, 18, 18));
    QPainter p(&sheet);
    art::prepare(p);
    p.setFont(art::uiFont(12));
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Tile& t = tiles[i];
        const QRect box(places[i], t.size);
        // The panel colour goes down first and shows through transparent parts of the picture.
        p.fillRect(box, art::kPanel);
        p.drawImage(box, t.image);
        p.setPen(QColor(150, 150, 150));
        // QRect's bottom() is the last row inside the box, so +3 leaves two blank rows; with 16
        // for the text, the caption stays within its 20.
        p.drawText(QRect(box.left(), box.bottom() + 3, std::max(box.width(), 120), kCaption - 4),
                   Qt::AlignLeft | Qt::AlignVCenter, t.name);
    }
    // Painting has to end before the sheet is saved.
    p.end();
    // Creates the output's folder when missing; for a bare file name the path is the current
    // folder.
    QDir().mkpath(QFileInfo(args[2]).path());
    if (!sheet.save(args[2], "PNG")) {
        std::fprintf(stderr, "vorn-image-sheet: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
