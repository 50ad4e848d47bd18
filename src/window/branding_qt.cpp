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

QImage resize_to_logo(const QImage& decoded)
{
    bool few_colours = decoded.format() == QImage::Format_Indexed8 ||
                       decoded.format() == QImage::Format_Mono || decoded.format() == QImage::Format_MonoLSB;
    QImage straight = decoded.convertToFormat(QImage::Format_RGBA8888);
    auto resize = few_colours ? resize_nearest : resize_lanczos3;
    std::vector<std::uint8_t> pixels =
        resize(straight.constBits(), straight.width(), straight.height(),
               static_cast<std::size_t>(straight.bytesPerLine()), logo_width, logo_height);
    QImage img(logo_width, logo_height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < logo_height; ++y)
        std::copy_n(&pixels[static_cast<std::size_t>(y) * logo_width * 4], logo_width * 4, img.scanLine(y));
    return img;
}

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
    // The label keeps its own copy of the pixmap for as long as it lives.
    QPixmap logo_img = QPixmap::fromImage(resize_to_logo(decoded.first()));
    auto* logo_label = new QLabel;
    logo_label->setPixmap(logo_img);
    logo_label->setObjectName("logo_label");
    add_row(logo_label, logo_padding);
}
