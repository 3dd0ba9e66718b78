// Renders each drawn widget to a PNG so its look can be checked by eye:
// widget_shots <output folder> [program folder, whose images/ holds the pictures]

#include <QApplication>
#include <QDir>
#include <QWheelEvent>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "core/base/paths.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/fonts.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/my_textbox.h"
#include "gui/widgets/painters.h"
#include "gui/widgets/trackbar.h"

namespace {

const QColor kPanel{28, 28, 28};
const QColor kAccent{255, 184, 0};

// The sheet has no parent, so the returned pointer is its sole owner. Widgets placed on it are
// created with plain new and take it as parent, which is why nothing here deletes them one by one.
std::unique_ptr<QWidget> makeSheet(int width, int height) {
    auto sheet = std::make_unique<QWidget>();
    sheet->resize(width, height);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, kPanel);
    sheet->setPalette(palette);
    sheet->setAutoFillBackground(true);
    return sheet;
}

// Shows a picture at whole-number magnification. Scaling uses Qt's default fast transformation,
// which repeats pixels instead of blending them, so edges stay countable: at zoom 5 a 40 x 20
// picture covers 200 x 100, each source pixel a 5 x 5 block.
MyLabel* place(QWidget* parent, const QImage& picture, QPoint at, int zoom = 1) {
    auto* label = new MyLabel(parent);
    label->setGeometry(QRect(at, picture.size() * zoom));
    label->setPicture(zoom == 1 ? picture : picture.scaled(picture.size() * zoom));
    return label;
}

// Font and text are set before the label is fitted, so on return its width and height can be used
// for alignment, as labelSheet does to centre a caption on a button.
MyLabel* caption(QWidget* parent, const QString& text, QPoint at, VornFace face, double points,
                 QColor colour = Qt::white) {
    auto* label = new MyLabel(parent);
    label->setFont(vornFont(face, points));
    label->setTextColor(colour);
    label->setText(text);
    label->fitToText();
    label->move(at);
    return label;
}

// Showing the sheet and letting pending events run comes before the grab, so that the children are
// laid out and visible in the picture. The folder must exist already, since saving does not create
// it; main sees to that. A failed write is printed and returned as false.
bool save(QWidget* sheet, const QDir& dir, const char* name) {
    sheet->show();
    QApplication::processEvents();
    const QString path = dir.filePath(QString::fromLatin1(name));
    const bool ok = sheet->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool paintersSheet(const QDir& dir) {
    auto sheet = makeSheet(760, 420);
    const QColor white(255, 255, 255);
    const QColor transparent(0, 0, 0, 0);
    const QColor led(0, 170, 255);
    place(sheet.get(),
          PaintLabelA(4, 1, 330, 32, QColor(255, 255, 255, 46), QColor(38, 38, 38),
                      QColor(38, 38, 38)),
          {10, 10});
    place(sheet.get(), PaintLabelA(4, 0, 330, 32, white, QColor(40, 40, 40), QColor(40, 40, 40)),
          {10, 50});
    place(sheet.get(), PaintLabelA(4, 0, 330, 32, white, QColor(53, 53, 53), QColor(53, 53, 53)),
          {10, 90});
    place(sheet.get(), PaintLabelA(8, 2, 330, 40, kAccent, QColor(90, 90, 90), QColor(20, 20, 20)),
          {10, 130});
    place(sheet.get(),
          PaintLabelA(1, 1, 180, 220, QColor(255, 255, 255, 30), QColor(28, 28, 28),
                      QColor(28, 28, 28)),
          {10, 180});

    const QImage discs[] = {
        PaintCircle(23, 2, white, led),         PaintCircle(26, 1, white, led),
        PaintCircle(36, 1, white, transparent), PaintCircle(14, 1, Qt::black, white),
        PaintCircle(36, 0, led, led),           PaintCircle(36, 2, white, led),
        PaintCircle(24, 4, led, transparent),   PaintDonut(24, 4, 2, led, white, transparent),
        PaintCircle(60, 3, white, transparent),
    };
    int x = 360;
    // Each disc starts 10 pixels after the right edge of the previous one, whatever its width, so
    // entries can be added without working out positions.
    for (const QImage& disc : discs) {
        place(sheet.get(), disc, {x, 10});
        x += disc.width() + 10;
    }
    // Zoomed, to see the geometry pixel by pixel.
    place(sheet.get(), PaintCircle(23, 2, white, led), {360, 90}, 6);
    place(sheet.get(), PaintDonut(24, 4, 2, led, white, transparent), {510, 90}, 6);
    place(sheet.get(), PaintCircle(36, 1, white, transparent), {360, 240}, 4);
    place(sheet.get(), PaintLabelA(4, 1, 40, 20, white, QColor(38, 38, 38), QColor(38, 38, 38)),
          {530, 260}, 5);
    return save(sheet.get(), dir, "painters.png");
}

bool labelSheet(const QDir& dir) {
    auto sheet = makeSheet(420, 200);
    caption(sheet.get(), QStringLiteral("Starting Light Effect"), {10, 10}, VornFace::Medium, 10.5);
    caption(sheet.get(), QStringLiteral("Daytime"), {10, 40}, VornFace::Medium, 9);
    caption(sheet.get(), QStringLiteral("Most cars are supported"), {120, 40}, VornFace::Medium, 9,
            QColor(255, 255, 255, 92));
    caption(sheet.get(), QStringLiteral("Create a New Configuration  默认设置"), {10, 70},
            VornFace::Normal, 9);
    caption(sheet.get(), QStringLiteral("Vorn-Hub Studio"), {10, 95}, VornFace::Medium, 16);
    auto* button = new MyLabel(sheet.get());
    button->setGeometry(10, 140, 215, 32);
    button->setBackColor(kAccent);
    // The caption starts at the button's own corner and is centred once its fitted size is known;
    // its coordinates are relative to the button, not the sheet. This local name hides the save
    // function, hence the ::save at the end.
    MyLabel* save = caption(button, QStringLiteral("Save"), {}, VornFace::Medium, 9, Qt::black);
    save->move(button->width() / 2 - save->width() / 2, button->height() / 2 - save->height() / 2);
    auto* missing = new MyLabel(sheet.get());
    // Sized by hand, not from the picture, so the label keeps its 32 x 32 place whatever
    // loadPicture returns for this name.
    missing->setGeometry(240, 140, 32, 32);
    missing->setPicture(loadPicture("no_such_picture.png"));

    auto* frame = new MyLabel(sheet.get());
    frame->setGeometry(290, 100, 120, 32);
    frame->setBackColor(Qt::black);
    auto* box = new MyTextBox(frame);
    // Relative to the frame: 2 pixels stay free at the left and right (2 + 116 + 2 = 120), 4 at
    // the top and none at the bottom (4 + 28 = 32).
    box->setGeometry(2, 4, 116, 28);
    box->setText(QStringLiteral("Rain setup 2"));
    return ::save(sheet.get(), dir, "labels.png");
}

bool trackbarSheet(const QDir& dir) {
    auto sheet = makeSheet(370, 130);
    Ctrackbar sliders[3];
    // Both ends of the range and its middle: (10 + 255) / 2 is 132.5, taken as 132.
    const int values[3] = {10, 132, 255};
    for (int i = 0; i < 3; ++i) {
        sliders[i].parent = sheet.get();
        sliders[i].location = QPoint(10, 10 + 40 * i);
        sliders[i].min = 10;
        sliders[i].max = 255;
        sliders[i].value = values[i];
        sliders[i].Set();
    }
    return save(sheet.get(), dir, "trackbar.png");
}

QStringList functionNames(int n) {
    QStringList names;
    for (int i = 0; i < n; ++i) names << QStringLiteral("Function %1").arg(i + 1);
    return names;
}

bool comboboxSheets(const QDir& dir) {
    auto sheet = makeSheet(720, 270);
    // Declared after the sheet, so these are destroyed before it, and all are still alive when the
    // sheet is grabbed.
    Ccombobox closed, open, shortList;
    closed.parent = open.parent = shortList.parent = sheet.get();
    closed.size = open.size = shortList.size = QSize(330, 32);
    closed.location = QPoint(10, 10);
    closed.str = functionNames(20);
    closed.Set();
    shortList.location = QPoint(10, 60);
    shortList.str = QStringList{QStringLiteral("Effect 1"), QStringLiteral("Effect 2"),
                                QStringLiteral("Effect 3")};
    shortList.Set();
    shortList.base->show();
    shortList.base->raise();
    open.location = QPoint(370, 10);
    open.str = functionNames(20);
    open.Set();
    open.base->show();
    open.base->raise();
    // One wheel notch downwards, as Qt counts 120 units to a notch. sendEvent delivers it at once
    // and does not take ownership, so the event can live on the stack.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(open.base, &wheel);
    // Calls the row's enter handler directly, so the pointer's real position plays no part; it
    // runs after the wheel event has been handled.
    open.row(4)->OnEnter(nullptr, nullptr);
    return save(sheet.get(), dir, "combobox.png");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    installVornFonts();
    // Replaces the desktop's own setting, so the scrolled list does not vary with the machine's
    // preferences.
    QApplication::setWheelScrollLines(3);
    if (argc > 2) setProgramDir(argv[2]);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1])
                            : QStringLiteral("screenshots/widgets"));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    // The single & evaluates all four calls even when one fails, where && would skip the remaining
    // sheets. The order of evaluation is unspecified, which does no harm because each function
    // builds its own sheet and writes its own file.
    const bool ok = paintersSheet(dir) & labelSheet(dir) & trackbarSheet(dir) & comboboxSheets(dir);
    return ok ? 0 : 1;
}
