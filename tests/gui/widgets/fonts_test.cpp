// The window's text face: the bundled cut of Noto Sans CJK SC, found beside the programs,
// drawing the interface's texts exactly as the installed face does; the installed face
// drawing whatever the cut lacks; and no bundled face (missing or broken) leaving the
// installed one to draw everything, as before.

#include "gui/widgets/fonts.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/base/paths.h"
#include "log_capture.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {

const QString kInstalled = QStringLiteral("Noto Sans CJK SC");
const QString kBundled = QStringLiteral(VORN_FONT_FAMILY);
const fs::path kBuiltFace = fs::path(VORN_BIN_DIR) / "fonts" / VORN_FONT_FILE_NAME;

// The code points of the string literals in a C++ source, with \x escapes read as UTF-8
// and \u ones; comments and character literals are skipped (the sources have no raw strings).
std::set<char32_t> literalCharacters(const std::string& source) {
    std::set<char32_t> found;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return k < source.size() ? source[k] : '\0'; };
    while (i < source.size()) {
        const char c = source[i];
        if (c == '/' && at(i + 1) == '/') {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '/' && at(i + 1) == '*') {
            i = source.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (c == '\'') {
            for (++i; i < source.size() && source[i] != '\''; ++i) {
                if (source[i] == '\\') ++i;
            }
            ++i;
        } else if (c == '"') {
            QByteArray bytes;
            for (++i; i < source.size() && source[i] != '"'; ++i) {
                if (source[i] != '\\') {
                    bytes += source[i];
                } else if (at(i + 1) == 'x') {
                    bytes += char(std::stoi(source.substr(i + 2, 2), nullptr, 16));
                    i += 3;
                } else if (at(i + 1) == 'u') {
                    bytes +=
                        QString(QChar(std::stoi(source.substr(i + 2, 4), nullptr, 16))).toUtf8();
                    i += 5;
                } else {
                    ++i;  // \n, \", \\ and the like: ASCII
                }
            }
            ++i;
            for (const char32_t u : QString::fromUtf8(bytes).toUcs4()) found.insert(u);
        } else {
            ++i;
        }
    }
    return found;
}

// text drawn in font on white, as a label draws it.
QImage drawn(const QFont& font, const QString& text) {
    QImage image(QFontMetrics(font).horizontalAdvance(text) + 8, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

QFont installedOnly(const QFont& font) {
    QFont alone = font;
    alone.setFamilies({kInstalled});
    return alone;
}

}  // namespace

class FontsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    // First: a face registered once stays registered.
    void brokenBundledFaceLeavesTheInstalledOne_data();
    void brokenBundledFaceLeavesTheInstalledOne();
    void bundledFaceDrawsTheInterface();
    void bundledFaceDrawsLikeTheInstalledOne_data();
    void bundledFaceDrawsLikeTheInstalledOne();
    void bundledFaceHasEveryCharacterOfTheTexts();
    void charactersItLacksComeFromTheInstalledFace();
};

void FontsTest::initTestCase() {
    if (!QFontDatabase::families().contains(kInstalled)) QFAIL("Noto Sans CJK SC is not installed");
}

void FontsTest::cleanup() { setProgramDir({}); }

void FontsTest::brokenBundledFaceLeavesTheInstalledOne_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QFile built(QString::fromStdString(kBuiltFace.string()));
    QVERIFY2(built.open(QIODevice::ReadOnly), "the bundled face was not built");
    const QByteArray face = built.readAll();
    QTest::newRow("missing") << false << QByteArray();
    QTest::newRow("empty") << true << QByteArray();
    QTest::newRow("not a font") << true << QByteArray(4096, 'x');
    QTest::newRow("cut short") << true << face.left(face.size() / 3);
    QByteArray scrambled = face;
    for (qsizetype i = 12; i < scrambled.size(); i += 7) scrambled[i] = char(scrambled[i] ^ 0x5a);
    QTest::newRow("scrambled tables") << true << scrambled;
}

void FontsTest::brokenBundledFaceLeavesTheInstalledOne() {
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    const Scratch dir("vorn-fonts");
    fs::create_directories(dir.path() / "files");  // a portable folder
    fs::create_directories(dir.path() / "fonts");
    if (present) {
        std::ofstream(dir.path() / "fonts" / VORN_FONT_FILE_NAME, std::ios::binary)
            .write(content.constData(), content.size());
    }
    setProgramDir(dir.path());
    const LogCapture log;
    installVornFonts();

    QVERIFY(bundledVornFamily().isEmpty());
    QCOMPARE(log.matching({"info", VORN_FONT_FILE_NAME, "Noto Sans CJK SC"}).size(), 1u);
    for (const VornFace face : {VornFace::Normal, VornFace::Medium}) {
        const QFont font = vornFont(face, 9);
        QCOMPARE(font.families(), QStringList{kInstalled});
        QCOMPARE(QFontInfo(font).family(), kInstalled);
    }
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Source Han Sans SC Normal"))).family(), kInstalled);
    QCOMPARE(QApplication::font().families(), QStringList{kInstalled});
    const QImage text = drawn(vornFont(VornFace::Normal, 9), QStringLiteral("Start Settings"));
    QCOMPARE(text,
             drawn(installedOnly(vornFont(VornFace::Normal, 9)), QStringLiteral("Start Settings")));
}

void FontsTest::bundledFaceDrawsTheInterface() {
    // The build tree is a portable folder: the face is found beside the programs.
    setProgramDir(VORN_BIN_DIR);
    const LogCapture log;
    installVornFonts();
    QCOMPARE(bundledVornFamily(), kBundled);
    QVERIFY(log.matching({"fonts:"}).empty());

    const bool mediumInstalled =
        QFontDatabase::styles(kInstalled).contains(QStringLiteral("Medium"), Qt::CaseInsensitive);
    QCOMPARE(vornFont(VornFace::Normal, 9).families(), QStringList{kBundled});
    QCOMPARE(QFontInfo(vornFont(VornFace::Normal, 10.5)).family(), kBundled);
    // The cut is of the Regular face: an installed Medium one draws Medium text itself.
    QCOMPARE(QFontInfo(vornFont(VornFace::Medium, 9)).family(),
             mediumInstalled ? kInstalled : kBundled);
    QCOMPARE(QFontInfo(QApplication::font()).family(), kBundled);
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Source Han Sans SC Normal"))).family(), kBundled);
    QCOMPARE(QFontInfo(QApplication::font()).pixelSize(), 12);

    // Once registered it stays: another call neither registers it again nor drops it.
    const int registered = QFontDatabase::families().count(kBundled);
    installVornFonts();
    QCOMPARE(QFontDatabase::families().count(kBundled), registered);
    QCOMPARE(bundledVornFamily(), kBundled);
}

void FontsTest::bundledFaceDrawsLikeTheInstalledOne_data() {
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("text");
    const QString latin = QStringLiteral(
        "Start Settings: AVAILABLE, Distributor\uFF1A Vorn-Hub (v1.0.4) \"fi\" 'fl' @#$%&*[]{}|~");
    const QString more = QStringLiteral(
        "\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF\u00E9\u00E8"
        "\u00E7\u00F1 \u00D7 \u2026 \u2013 \u2014 \u201C\u201D "
        "\u2018\u2019 \u2022 \u00A9 \u00B0");
    for (const double points : {9.0, 10.5, 12.0, 20.0}) {
        QTest::addRow("ASCII %g pt", points) << points << latin;
        QTest::addRow("Latin-1 and punctuation %g pt", points) << points << more;
        QTest::addRow("Chinese %g pt", points)
            << points
            << QStringLiteral(
                   "\u975E\u6CD5\u8F93\u5165 \u8BF7\u8F93\u5165\u81EA"
                   "\u5B9A\u4E49\u540D\u79F0");
    }
}

void FontsTest::bundledFaceDrawsLikeTheInstalledOne() {
    QFETCH(double, points);
    QFETCH(QString, text);
    setProgramDir(VORN_BIN_DIR);
    installVornFonts();
    QCOMPARE(bundledVornFamily(), kBundled);
    const QFont font = vornFont(VornFace::Normal, points);
    // Same glyphs, same hints, same metrics: the same pixels.
    QCOMPARE(QFontMetricsF(font).horizontalAdvance(text),
             QFontMetricsF(installedOnly(font)).horizontalAdvance(text));
    QCOMPARE(QFontMetrics(font).height(), QFontMetrics(installedOnly(font)).height());
    QCOMPARE(drawn(font, text), drawn(installedOnly(font), text));
}

void FontsTest::bundledFaceHasEveryCharacterOfTheTexts() {
    const QRawFont face(QString::fromStdString(kBuiltFace.string()), 12);
    QVERIFY(face.isValid());
    std::set<char32_t> used;
    for (char32_t c = 0x20; c < 0x7f; ++c) used.insert(c);
    used.insert(U'\u2026');  // what a shortened text ends with
    int sources = 0;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(VORN_SOURCE_DIR) / "src/gui")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), {});
        for (const char32_t c : literalCharacters(source)) used.insert(c);
        ++sources;
    }
    QVERIFY(sources > 20);
    QVERIFY(used.count(U'\uFF1A'));  // "Distributor：", written as \x escapes
    QStringList lacking;
    for (const char32_t c : used) {
        if (c >= 0x20 && !face.supportsCharacter(uint(c)))
            lacking << QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    }
    QVERIFY2(lacking.isEmpty(),
             qPrintable(QStringLiteral("add to tools/fontsubset/characters.txt: ") +
                        lacking.join(QLatin1Char(' '))));
}

void FontsTest::charactersItLacksComeFromTheInstalledFace() {
    setProgramDir(VORN_BIN_DIR);
    installVornFonts();
    QCOMPARE(bundledVornFamily(), kBundled);
    const QRawFont cut(QString::fromStdString(kBuiltFace.string()), 12);
    const QString text = QStringLiteral("\u6F22\u5B57 Test");  // 漢字: not in the cut
    QVERIFY(!cut.supportsCharacter(text.at(0)) && !cut.supportsCharacter(text.at(1)));

    // A car named by the user: each character from the first face that has it, the installed
    // face first among the fallbacks whatever the locale (under a C locale fontconfig alone
    // would pick the JP one).
    QLabel label(text);
    label.setFont(vornFont(VornFace::Normal, 9));
    QTextLayout layout(text, label.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList runs;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) QVERIFY(glyph != 0);
        runs << run.rawFont().familyName() + QLatin1Char(':') +
                    QString::number(run.glyphIndexes().size());
    }
    runs.sort();
    QCOMPARE(runs,
             (QStringList{kInstalled + QStringLiteral(":2"), kBundled + QStringLiteral(":5")}));

    // And the label draws the same as with the installed face alone.
    label.adjustSize();
    const QImage mixed = label.grab().toImage();
    label.setFont(installedOnly(label.font()));
    QCOMPARE(mixed, label.grab().toImage());
}

QTEST_MAIN(FontsTest)
#include "fonts_test.moc"
