// What one palette-drag event costs in painting: the cursor disc (23) and the button
// marker (36), each a new bitmap. Goal: under 50 us for the pair.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdint>
#include <cstdlib>

#include "core/colour/colour_math.h"
#include "gui/widgets/my_label.h"
#include "gui/widgets/painters.h"

namespace {

QColor dragColour(int step) {
    std::uint8_t r, g, b;
    HSVtoRGB(&r, &g, &b, step % 360, 100, 100);
    return {r, g, b};
}

void BM_PaintCircleCursor(benchmark::State& state) {
    int step = 0;
    for (auto _ : state) {
        QImage cursor = PaintCircle(23, 2, Qt::white, dragColour(step++));
        benchmark::DoNotOptimize(cursor.constBits());
    }
}
BENCHMARK(BM_PaintCircleCursor);

void BM_PaintCircleMarker(benchmark::State& state) {
    int step = 0;
    for (auto _ : state) {
        QImage marker = PaintCircle(36, 2, Qt::white, dragColour(step++));
        benchmark::DoNotOptimize(marker.constBits());
    }
}
BENCHMARK(BM_PaintCircleMarker);

// The pair, as one drag event paints them.
void BM_DragEventPainting(benchmark::State& state) {
    int step = 0;
    for (auto _ : state) {
        const QColor colour = dragColour(step++);
        QImage cursor = PaintCircle(23, 2, Qt::white, colour);
        QImage marker = PaintCircle(36, 2, Qt::white, colour);
        benchmark::DoNotOptimize(cursor.constBits());
        benchmark::DoNotOptimize(marker.constBits());
    }
}
BENCHMARK(BM_DragEventPainting);

// The whole widget side of a drag event: colour math, both painters, and handing the
// bitmaps to the two labels (the repaint itself happens later, in the event loop).
void BM_DragEventWithLabels(benchmark::State& state) {
    MyLabel cursorLabel;
    cursorLabel.resize(23, 23);
    MyLabel markerLabel;
    markerLabel.resize(36, 36);
    double x = 20;
    for (auto _ : state) {
        double px = x, py = 40, H, S;
        Location2HSV(&px, &py, &H, &S);
        std::uint8_t r, g, b;
        HSVtoRGB(&r, &g, &b, static_cast<int>(H), static_cast<int>(S), 100);
        const QColor colour(r, g, b);
        cursorLabel.setPicture(PaintCircle(23, 2, Qt::white, colour));
        markerLabel.setPicture(PaintCircle(36, 2, Qt::white, colour));
        x = x > 140 ? 20 : x + 1;
    }
}
BENCHMARK(BM_DragEventWithLabels);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
