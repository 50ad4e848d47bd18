// The icon and the logo, decoded by Qt's image readers and resized by our own
// resampler. A file that exists but cannot be used is treated as missing:
// the default icon, or the red notice.

#include "branding.h"
#include "layout.h"
#include "window_qt.h"

#include "engine/texts.h"
#include "resources/resize.h"
#include "resources/resources.h"

#include <system_error>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

namespace {

constexpr int max_icon_sizes = 16;

// Decodes up to max_count images from the file, recognising the format from
// the content.
QList<QImage> read_images(const std::filesystem::path& path, int max_count)
{
    QList<QImage> images;
    QImageReader reader(QFile::decodeName(path.c_str()));
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(decode_limit_mb);
    while (images.size() < max_count) {
        QImage image = reader.read();
        if (image.isNull())
            break;
        images.append(image);
        if (!reader.jumpToNextImage())
            break;
    }
    return images;
}

// The logo at 128 by 64 of the window's units, resampled from the source
// straight to that size in the screen's pixels: at 150 % 192 by 96, never
// stretched by the toolkit. It is resampled again when it is next painted
// on a screen of another scale (the window moved, or the desktop's scale
// changed), which a paint always follows.
class logo_label final : public QLabel {
  public:
    explicit logo_label(const QImage& decoded)
        : few_colours(decoded.format() == QImage::Format_Indexed8 ||
                      decoded.format() == QImage::Format_Mono || decoded.format() == QImage::Format_MonoLSB),
          straight(decoded.convertToFormat(QImage::Format_RGBA8888))
    {
        setObjectName("logo_label");
        setFixedSize(logo_width, logo_height);
        show_at(devicePixelRatioF());
    }

  protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The ratio is kept here rather than read back from the label:
        // Qt 6.11's label hands back its pixmap at the application's ratio,
        // not the one it was given, which would resample at every paint.
        if (shown_ratio != devicePixelRatioF())
            show_at(devicePixelRatioF());
        QLabel::paintEvent(event);
    }

  private:
    void show_at(qreal ratio)
    {
        int width = qRound(logo_width * ratio);
        int height = qRound(logo_height * ratio);
        auto resize = few_colours ? resize_nearest : resize_lanczos3;
        std::vector<std::uint8_t> pixels =
            resize(straight.constBits(), straight.width(), straight.height(),
                   static_cast<std::size_t>(straight.bytesPerLine()), width, height);
        QImage img(width, height, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < height; ++y)
            std::copy_n(&pixels[static_cast<std::size_t>(y) * width * 4], width * 4, img.scanLine(y));
        // The label keeps its own copy of the pixmap for as long as it lives.
        QPixmap logo = QPixmap::fromImage(img);
        logo.setDevicePixelRatio(ratio);
        setPixmap(logo);
        shown_ratio = ratio;
    }

    bool few_colours; // palette and one-bit images: nearest neighbour
    QImage straight;  // the source, kept to resample from
    qreal shown_ratio = 0;
};

} // namespace

void set_window_icon()
{
    auto icon_path = resource_path(icon_relative_path);
    if (!something_exists_at(icon_path))
        return;
    QIcon icon;
    for (const QImage& image : read_images(icon_path, max_icon_sizes))
        icon.addPixmap(QPixmap::fromImage(image));
    if (!icon.isNull())
        window_root()->setWindowIcon(icon);
}

void add_logo_row()
{
    auto lgfin_path = resource_path(lgfin_relative_path);
    QList<QImage> decoded;
    if (something_exists_at(lgfin_path))
        decoded = read_images(lgfin_path, 1);
    if (decoded.isEmpty()) {
        QLabel* notice = create_notice(missing_logo_notice);
        notice->setObjectName("logo_notice");
        add_row(notice, logo_padding);
        return;
    }
    add_row(new logo_label(decoded.first()), logo_padding);
}
