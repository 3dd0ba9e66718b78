#pragma once
// The two faces the interface names, and their sizes. The layouts assume 96 DPI, so sizes
// are given in points and turned into pixels (9 pt = 12 px): pages then look the same on
// every screen.

#include <QFont>
#include <thread>

enum class VornFace {
    Medium,  // "Source Han Sans SC Medium"
    Normal,  // "Source Han Sans SC Normal"
};

// The stand-in for the face, at points * 96 / 72 pixels (rounded): the bundled face (the
// interface's characters cut out of the installed stand-in) once installVornFonts() has
// registered it, the installed one drawing every character the bundled one lacks; else the
// installed one alone.
QFont vornFont(VornFace face, double points);

// The pixel size that vornFont uses for a point size.
int vornPixelSize(double points);

// Registers the bundled face (fonts/ among the shipped data; while it is missing or
// unreadable the installed stand-in draws everything, and a later call tries again), maps
// the two Source Han Sans SC names to the stand-in, so a QFont that names them by family
// also finds it, and makes Normal 9 pt the application's default font (what labels without
// a font of their own inherit). Call after the QApplication exists.
void installVornFonts();

// The family the bundled face registered as; empty while it is not registered.
QString bundledVornFamily();

// Reads fontconfig's configuration on a helper thread, started before the QApplication:
// it is most of filling Qt's font database, the longest step before the first text can be
// measured, and needs no QApplication. installVornFonts() waits for the helper, so the
// window thread's first text only lists the fonts and never reads the configuration twice.
class FontConfigPreload {
  public:
    FontConfigPreload();
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;

    // Returns once the configuration has been read (at once without a preload).
    static void wait();

  private:
    std::thread thread_;
};
