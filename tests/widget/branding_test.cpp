// The window's icon and logo row, built from image files that a case lays
// out in a fresh working directory: the shipped ones, none, or broken ones.
// Run once per case: branding_tests --case=NAME.

#include "counting_mouse.h"

#include "engine/engine.h"
#include "window/branding.h"
#include "window/window.h"

#include "lanczos_reference.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Set once by main from --case=, before the images are laid out. The transparency test reads it
// again to choose which pixel to look at.
std::string test_case;

// Comes from the source directory set at build time, because main changes the working directory
// before the shipped files are copied.
const fs::path shipped_images = fs::path(PENDRAVEX_SOURCE_DIR) / "images";

void write_file(const fs::path& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are on disk when
    // the function returns. Binary mode keeps line ends as they are given.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The format is passed to save() because a QBuffer has no file name to derive it from. With "JPEG"
// the same helper gives bytes that do not match a .png name.
std::string png_of(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// A PNG whose header claims 60000 by 60000 pixels: decoding it in full would
// take over 13 GB.
std::string absurd_png()
{
    auto crc32 = [](const std::string& data) {
        std::uint32_t crc = 0xFFFFFFFF;
        for (unsigned char byte : data) {
            crc ^= byte;
            // 0 - (crc & 1) is 0xFFFFFFFF when the low bit is set and 0 when it is not, so the
            // polynomial is mixed in only for a set bit.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
        return ~crc;
    };
    // Most significant byte first, as PNG wants it: 60000 is 0x0000EA60 and becomes 00 00 EA 60.
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The length counts the data alone, while the checksum covers the type and the data.
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(std::uint32_t(data.size())) + type + data + be32(crc32(type + data));
    };
    // The braces pick the initializer-list constructor, so these are five single bytes. With the
    // two 4-byte dimensions they make up the 13 bytes of an IHDR.
    std::string header = be32(60000) + be32(60000) + std::string{8, 6, 0, 0, 0};
    std::string idat{'\x78', '\x9c', '\x03', '\x00', '\x00', '\x00', '\x00', '\x01'};
    // Each chunk carries a correct checksum, so a reader cannot turn the file down for a damaged
    // header before it meets the dimensions.
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", "");
}

QImage two_colour_palette_image()
{
    QImage image(30, 20, QImage::Format_Indexed8);
    image.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 0)});
    // On an indexed image setPixel takes a colour table index. The squares are 3 pixels wide: at y
    // = 0, x = 0 to 2 gives index 0, opaque red, and x = 3 to 5 gives index 1, fully transparent
    // blue.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x / 3 + y / 3) % 2);
    return image;
}

// A true-colour logo with detail in every channel, alpha included: stripes,
// a gradient and a half-transparent band, so that each way of resampling
// gives its own pixels.
QImage textured_image()
{
    QImage image(300, 150, QImage::Format_RGBA8888);
    // Green alternates between 40 and 240 every 5 columns, blue runs from 0 in the first row to
    // 255 in row 149, and alpha is 128 in rows 61 to 89.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y,
                                QColor((x * 7 + y * 3) % 256, (x / 5 % 2) * 200 + 40, (y * 255) / 149,
                                       y > 60 && y < 90 ? 128 : 255));
    return image;
}

QImage solid_image(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(20, 120, 60));
    return image;
}

// Lays out the case's images/ and says what the window should then show.
struct Expected {
    // True when the logo label is expected, false when the notice should stand in its place.
    bool logo = false;
    bool icon = false;
};

// Writes relative to the working directory, so main must have entered the fresh directory first. A
// file that a case does not write stays missing, which is why the logo-only cases expect no icon.
Expected lay_out_case(const std::string& name)
{
    fs::create_directories("images");
    const fs::path lgfin = "images/lgfin.png";
    const fs::path bond = "images/bond.ico";
    if (name == "shipped") {
        fs::copy_file(shipped_images / "lgfin.png", lgfin);
        fs::copy_file(shipped_images / "bond.ico", bond);
        return {true, true};
    }
    if (name == "missing")
        return {};
    if (name == "directories") {
        // The paths exist but name directories, so a check for existence alone would take them for
        // usable files.
        fs::create_directories(lgfin);
        fs::create_directories(bond);
        return {};
    }
    if (name == "empty") {
        write_file(lgfin, "");
        write_file(bond, "");
        return {};
    }
    if (name == "truncated") {
        std::string logo = read_file(shipped_images / "lgfin.png");
        std::string icon = read_file(shipped_images / "bond.ico");
        // A third of the file keeps the PNG's beginning intact, so the damage shows only when the
        // image is decoded further.
        write_file(lgfin, logo.substr(0, logo.size() / 3));
        write_file(bond, icon.substr(0, 30));
        return {};
    }
    if (name == "not_images") {
        write_file(lgfin, "this is not an image\n");
        write_file(bond, "MZ\x90\x00 nor is this");
        return {};
    }
    if (name == "absurd_dimensions") {
        write_file(lgfin, absurd_png());
        write_file(bond, absurd_png());
        return {};
    }
    if (name == "palette") {
        write_file(lgfin, png_of(two_colour_palette_image()));
        return {true, false};
    }
    if (name == "textured") {
        write_file(lgfin, png_of(textured_image()));
        return {true, false};
    }
    // The name says PNG and the content is JPEG. The logo is still expected, so the content has to
    // decide how the file is decoded.
    if (name == "jpeg_named_png") {
        write_file(lgfin, png_of(solid_image(300, 300), "JPEG"));
        return {true, false};
    }
    if (name == "tiny") {
        write_file(lgfin, png_of(solid_image(1, 1)));
        return {true, false};
    }
    // Stresses both directions at once: for a 128 by 64 logo the width shrinks from 3000 to 128
    // while the height grows from 7 to 64.
    if (name == "wide") {
        write_file(lgfin, png_of(solid_image(3000, 7)));
        return {true, false};
    }
    // ADD_FAILURE records the failure but does not leave the function, so a value must still be
    // returned.
    ADD_FAILURE() << "unknown case " << name;
    return {};
}

// Filled in by main before any test runs. The Lanczos test has a local vector of the same name
// that hides it.
Expected expected;

// Null while no top-level widget exists, since value(0) falls back to a default. The tests rely on
// the control window being the first in the list.
QWidget* root()
{
    return QApplication::topLevelWidgets().value(0);
}

QRect in_root(QWidget* widget)
{
    return QRect(widget->mapTo(root(), QPoint(0, 0)), widget->size());
}

// The screen's scale (QT_SCALE_FACTOR, as a desktop sets it), and a size
// in the window's units in the screen's pixels.
qreal scale()
{
    return root()->devicePixelRatioF();
}

QSize in_pixels(QSize units)
{
    return QSize(qRound(units.width() * scale()), qRound(units.height() * scale()));
}

// Straight RGBA, row by row, as the resamplers take it.
std::vector<std::uint8_t> rgba_of(const QImage& image)
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            rgba.insert(rgba.end(), {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()),
                                     std::uint8_t(c.alpha())});
        }
    return rgba;
}

// Found by its text; null when no label carries it, which the caller asserts against.
QLabel* delay_caption()
{
    for (auto* label : root()->findChildren<QLabel*>())
        if (label->text() == "Delay (ms):")
            return label;
    return nullptr;
}

// Looks for the logo first and falls back to the notice, so the layout test can run in every case.
// Null if neither exists.
QWidget* first_row()
{
    if (auto* logo = root()->findChild<QLabel*>("logo_label"))
        return logo;
    return root()->findChild<QLabel*>("logo_notice");
}

TEST(Branding, TheFirstRowIsTheLogoOrTheNoticeWithItsPadding)
{
    QWidget* row = first_row();
    ASSERT_NE(row, nullptr);
    ASSERT_NE(delay_caption(), nullptr);
    EXPECT_EQ(in_root(row).top(), 10);
    EXPECT_EQ(in_root(row).left(), (root()->width() - row->width()) / 2) << "centred in the window";
    // QRect::bottom() is the last pixel row inside the widget, hence the extra 1. The gap is the
    // first row's 5 below plus the caption's 5 above.
    EXPECT_EQ(in_root(delay_caption()).top() - in_root(row).bottom() - 1, 5 + 5);
    EXPECT_EQ(row->objectName(), expected.logo ? "logo_label" : "logo_notice");
}

TEST(Branding, TheLogoIsShownAt128By64)
{
    auto* logo = root()->findChild<QLabel*>("logo_label");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(128, 64)) << "in the window's units";
    EXPECT_EQ(logo->pixmap().size(), in_pixels({128, 64})) << "in the screen's pixels, at scale " << scale();
    EXPECT_EQ(logo->pixmap().devicePixelRatio(), scale());
    EXPECT_EQ(in_root(logo).left(), (320 - 128) / 2);
    EXPECT_TRUE(logo->text().isEmpty());
}

TEST(Branding, TheNoticeIsRedInTheDefaultFont)
{
    auto* notice = root()->findChild<QLabel*>("logo_notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "[/images/lgfin.png not found]");
    EXPECT_EQ(notice->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(notice->font(), QApplication::font());
}

TEST(Branding, TheIconIsSetOnlyFromAUsableFile)
{
    // Icon and logo are judged apart: the logo-only cases must leave the window icon null although
    // the logo is shown.
    EXPECT_EQ(root()->windowIcon().isNull(), !expected.icon);
    if (expected.icon) {
        auto sizes = root()->windowIcon().availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(16, 16)));
        EXPECT_TRUE(sizes.contains(QSize(256, 256)));
    }
}

TEST(Branding, TransparentPartsOfTheLogoShowTheWindowBackground)
{
    auto* logo = root()->findChild<QLabel*>("logo_label");
    ASSERT_NE(logo, nullptr);
    QImage shown = logo->grab().toImage();
    QColor background = root()->palette().color(QPalette::Window);
    // The shipped logo's top-right corner is transparent; so is the second
    // square of the palette checkerboard.
    QPoint corner = test_case == "shipped" ? QPoint(shown.width() - 2, 1) : QPoint(qRound(14 * scale()), 1);
    EXPECT_EQ(shown.pixelColor(corner).rgb(), background.rgb());
}

TEST(Branding, PaletteLogosAreResampledByNearestNeighbour)
{
    QImage img = root()->findChild<QLabel*>("logo_label")->pixmap().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            colours.insert(img.pixel(x, y));
    // Any blending would add colours between the two. The transparent blue is expected as all
    // zeros, because multiplying by an alpha of 0 loses its colour.
    EXPECT_EQ(colours, (std::set<QRgb>{qRgba(255, 0, 0, 255), qRgba(0, 0, 0, 0)}));
}

// Compared with Lanczos-3 written out again independently: a true-colour
// logo must not take the palette images' nearest-neighbour path.
TEST(Branding, TrueColourLogosAreResampledByLanczos3)
{
    QImage source = textured_image();
    QSize size = in_pixels({128, 64});
    std::vector<std::uint8_t> expected =
        reference_resize(rgba_of(source), source.width(), source.height(), size.width(), size.height());
    QImage shown = root()
                       ->findChild<QLabel*>("logo_label")
                       ->pixmap()
                       .toImage()
                       .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(shown.size(), size);
    int off = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            for (int c = 0; c < 4; ++c)
                off += std::abs(shown.constScanLine(y)[x * 4 + c] -
                                expected[(std::size_t(y) * size.width() + x) * 4 + c]) > 2;
    EXPECT_EQ(off, 0) << "channels off by more than 2 from Lanczos-3 at " << size.width() << " by "
                      << size.height();
}

// How far what the window draws of the shipped logo lies from a Lanczos-3
// of the source made straight at its size at the window's scale, over the
// window's background: the mean difference per channel.
double shipped_logo_difference(QSize& size)
{
    QImage source(PENDRAVEX_SOURCE_DIR "/images/lgfin.png");
    size = in_pixels({128, 64});
    std::vector<std::uint8_t> reference =
        reference_resize(rgba_of(source), source.width(), source.height(), size.width(), size.height());
    QImage shown =
        root()->findChild<QLabel*>("logo_label")->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (source.isNull() || shown.size() != size)
        return -1;
    QColor background = root()->palette().color(QPalette::Window);
    double difference = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const std::uint8_t* p = &reference[(std::size_t(y) * size.width() + x) * 4];
            QColor drawn = shown.pixelColor(x, y);
            int under[3] = {background.red(), background.green(), background.blue()};
            int got[3] = {drawn.red(), drawn.green(), drawn.blue()};
            for (int c = 0; c < 3; ++c)
                difference += std::abs(got[c] - (p[c] + under[c] * (255 - p[3]) / 255.0));
        }
    return difference / (size.width() * size.height() * 3);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
void tell_windows_of_new_ratio()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        QWindowSystemInterface::handleWindowDevicePixelRatioChanged<
            QWindowSystemInterface::SynchronousDelivery>(window);
}
#else
void tell_windows_of_new_ratio() {} // a window reads its screen's ratio when asked
#endif

// The screen's scale changed while the window is up, as when the window
// moves to a screen of another scale or the user changes the scale: the
// screen's own factor set as QT_SCREEN_SCALE_FACTORS sets it, and the
// window told, as its platform tells it (from Qt 6.6 a window keeps its
// ratio until then; Qt's offscreen platform passes on no change of its
// screen's ratio to the windows, 6.4 to 6.11).
void change_screen_scale(qreal factor)
{
    QScreen* screen = root()->screen();
    ASSERT_NE(screen, nullptr);
    QHighDpiScaling::setScreenFactor(screen, factor);
    tell_windows_of_new_ratio();
}

// What the window draws of the shipped logo, at the screen's scale, is a
// Lanczos-3 of the source made straight at that size, over the window's
// background: not a smaller one stretched.
TEST(Branding, TheShippedLogoIsDrawnSharpAtTheScreensScale)
{
    QSize size;
    double mean = shipped_logo_difference(size);
    EXPECT_GE(mean, 0) << "the logo was not drawn at " << size.width() << " by " << size.height();
    EXPECT_LT(mean, 0.5) << "mean difference from Lanczos-3 at " << size.width() << " by " << size.height();
}

// And when the scale changes while the window is up: resampled from its
// source at the new size, not the old one stretched.
TEST(Branding, TheShippedLogoIsResampledWhenTheScaleChanges)
{
    qreal before = scale();
    ASSERT_NO_FATAL_FAILURE(change_screen_scale(2.0));
    root()->update();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(scale(), before * 2.0) << "the window did not take the new scale";
    QSize size;
    double mean = shipped_logo_difference(size);
    // Judged by what is drawn: Qt 6.11's label hands back its pixmap at the
    // application's ratio, whatever it was given.
    EXPECT_GE(mean, 0) << "the logo was not drawn at " << size.width() << " by " << size.height();
    EXPECT_LT(mean, 0.5) << "mean difference from Lanczos-3 at " << size.width() << " by " << size.height();
    change_screen_scale(1.0);
}

TEST(Branding, TheRestOfTheWindowWorks)
{
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    // Every button that is not Start is taken for Stop, which works as long as the window has just
    // these two.
    for (auto* button : root()->findChildren<QPushButton*>())
        (button->text() == "Start (F5)" ? start : stop) = button;
    ASSERT_TRUE(start && stop);
    // The counter is never reset, so the test compares with its value before the start.
    int before = counted_clicks();
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counted_clicks() > before; }, 5000));
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_FALSE(is_clicking());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--case=", 7) == 0)
            test_case = argv[i] + 7;
    fs::path dir =
        fs::temp_directory_path() / ("pendravex-branding-" + test_case + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    expected = lay_out_case(test_case);
    // Each case runs only the tests that apply to it, so that nothing is
    // skipped and counted as passed.
    std::string inapplicable;
    inapplicable +=
        expected.logo ? ":Branding.TheNoticeIsRedInTheDefaultFont" : ":Branding.TheLogoIsShownAt128By64";
    if (test_case != "shipped" && test_case != "palette")
        inapplicable += ":Branding.TransparentPartsOfTheLogoShowTheWindowBackground";
    if (test_case != "palette")
        inapplicable += ":Branding.PaletteLogosAreResampledByNearestNeighbour";
    if (test_case != "textured")
        inapplicable += ":Branding.TrueColourLogosAreResampledByLanczos3";
    if (test_case != "shipped")
        inapplicable += ":Branding.TheShippedLogoIsDrawnSharpAtTheScreensScale"
                        ":Branding.TheShippedLogoIsResampledWhenTheScaleChanges";
    GTEST_FLAG_SET(filter, "-" + inapplicable.substr(1));

    create_window();
    set_window_icon();
    add_logo_row();
    add_notice_row();
    add_control_rows();
    root()->show();
    if (!QTest::qWaitForWindowExposed(root()))
        return 1;
    int failed = RUN_ALL_TESTS();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return failed;
}
