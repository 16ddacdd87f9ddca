/*
 * Checks the SANE parameters of a page's frames and copies their samples line by line into a
 * QImage. Build checks every frame with CheckFrame and uses the smallest height among them. It
 * picks a grey format only for a single grey frame; any other page becomes RGB, where each red,
 * green or blue frame fills one channel and an RGB frame fills all three. Samples of every depth
 * go through sample16 at 16 bits and are cut to 8 when the image is 8-bit.
 */
#include "CvSaneImage.h"

#include <cstring>

namespace {

int linesOf(const TCvSaneImage::Frame& frame)
{
    const SANE_Parameters& p = frame.parameters;
    // A negative count means the height is not known yet; for example, 3,000 bytes received at 100
    // bytes per line gives 30 lines.
    if (p.lines >= 0)
        return p.lines;
    // Hand scanners learn the height only at the end of the page.
    return p.bytes_per_line > 0 ? int(frame.data.size() / p.bytes_per_line) : 0;
}

bool singleChannel(SANE_Frame format)
{
    return format == SANE_FRAME_GRAY || format == SANE_FRAME_RED || format == SANE_FRAME_GREEN ||
           format == SANE_FRAME_BLUE;
}

// One sample of a line, scaled to 16 bits. A 1-bit grey sample of 1 is black; a 1-bit colour
// sample of 1 is the full channel.
quint16 sample16(const uchar* line, int index, int depth, bool inverted)
{
    switch (depth) {
    case 1: {
        // Bits are packed most significant first, so index 10 is in byte 1 at shift 5.
        const bool set = (line[index / 8] >> (7 - index % 8)) & 1;
        return (set != inverted) ? 0xFFFF : 0;
    }
    case 8:
        // Multiplying by 257 stretches 0..255 to 0..65535: 255 gives 0xFFFF and 128 gives 32896.
        return quint16(line[index] * 257);
    default: {
        quint16 value;
        std::memcpy(&value, line + 2 * index, 2); // SANE sends 16-bit samples in the machine's order
        return value;
    }
    }
}

} // namespace

QString TCvSaneImage::TooLargeText()
{
    return QStringLiteral(
        "The scanned page is larger than 100 megapixels. Scan a smaller area or at a lower resolution.");
}

bool TCvSaneImage::CheckFrame(const SANE_Parameters& p, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB && p.format != SANE_FRAME_RED &&
        p.format != SANE_FRAME_GREEN && p.format != SANE_FRAME_BLUE)
        return fail(QStringLiteral("The scanner sends pages in a format this program cannot read."));
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        return fail(QStringLiteral("The scanner sends %1 bits per sample; only 1, 8 and 16 can be read.").arg(p.depth));
    const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    // The fewest whole bytes a line can take: 100 pixels need 13 bytes at 1-bit grey and 300 bytes
    // at 8-bit RGB.
    const qint64 minBytes = (qint64(p.pixels_per_line) * channels * p.depth + 7) / 8;
    if (p.pixels_per_line <= 0 || p.bytes_per_line < minBytes)
        return fail(QStringLiteral("The scanner reported an empty or inconsistent page."));
    // A frame whose height is unknown passes here; Build checks the area again once the lines are
    // counted.
    if (p.lines > 0 && qint64(p.pixels_per_line) * p.lines > MaxPixels)
        return fail(TooLargeText());
    return true;
}

QImage TCvSaneImage::Build(const QList<Frame>& frames, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QImage();
    };
    if (frames.isEmpty())
        return fail(QStringLiteral("The scanner sent no page."));
    for (const Frame& frame : frames)
        if (!CheckFrame(frame.parameters, error))
            return QImage();

    const SANE_Parameters& first = frames.first().parameters;
    const int width = first.pixels_per_line;
    int height = linesOf(frames.first());
    for (const Frame& frame : frames) {
        if (frame.parameters.pixels_per_line != width)
            return fail(QStringLiteral("The scanner sent frames of different widths."));
        // The frames of a separate-channel page may arrive with different line counts, so only the
        // lines present in every frame are used.
        height = qMin(height, linesOf(frame));
    }
    if (height <= 0)
        return fail(QStringLiteral("The scanner sent an empty page."));
    if (qint64(width) * height > MaxPixels)
        return fail(TooLargeText());

    const bool grey = frames.size() == 1 && first.format == SANE_FRAME_GRAY;
    const bool wide = first.depth == 16;
    QImage image(width, height,
                 grey ? (wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8)
                      : (wide ? QImage::Format_RGBX64 : QImage::Format_RGB888));
    if (image.isNull())
        return fail(QStringLiteral("There is not enough memory for the scanned page."));
    // Filling first means that channels no frame supplies stay zero instead of holding
    // uninitialised memory.
    if (!grey)
        image.fill(Qt::black);

    for (const Frame& frame : frames) {
        const SANE_Parameters& p = frame.parameters;
        const int depth = p.depth;
        // Which of red, green, blue this frame fills; -1 for all three interleaved.
        int channel = -1;
        if (p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GRAY)
            channel = 0;
        else if (p.format == SANE_FRAME_GREEN)
            channel = 1;
        else if (p.format == SANE_FRAME_BLUE)
            channel = 2;
        // Only 1-bit grey is inverted, because there a set bit means black in sample16.
        const bool inverted = p.format == SANE_FRAME_GRAY && depth == 1;
        if (!grey && p.format == SANE_FRAME_GRAY)
            return fail(QStringLiteral("The scanner mixed grey and colour frames in one page."));
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const uchar*>(frame.data.constData()) + qint64(y) * p.bytes_per_line;
            if (grey) {
                uchar* out = image.scanLine(y);
                for (int x = 0; x < width; ++x) {
                    const quint16 value = sample16(line, x, depth, inverted);
                    if (wide)
                        reinterpret_cast<quint16*>(out)[x] = value;
                    else
                        out[x] = uchar(value >> 8);
                }
                continue;
            }
            uchar* out = image.scanLine(y);
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    if (channel >= 0 && c != channel)
                        continue;
                    // A separate-channel frame holds one sample per pixel, while an RGB frame
                    // interleaves three, so the green of pixel 5 is sample 16.
                    const int index = singleChannel(p.format) ? x : x * 3 + c;
                    const quint16 value = sample16(line, index, depth, false);
                    // RGBX64 keeps four 16-bit values per pixel, and RGB888 keeps three bytes.
                    if (wide)
                        reinterpret_cast<quint16*>(out)[x * 4 + c] = value;
                    else
                        out[x * 3 + c] = uchar(value >> 8);
                }
            }
        }
    }
    return image;
}
