#pragma once

#include <sane/sane.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// Turns the frames a SANE scanner delivers for one page into an image: grey or colour, in one
// pass or as separate red, green and blue frames, at 1, 8 or 16 bits per sample.
class TCvSaneImage
{
public:
    struct Frame
    {
        SANE_Parameters parameters{};
        QByteArray data;
    };

    // A page over this many pixels is refused before it is read into memory.
    static constexpr qint64 MaxPixels = 100'000'000;
    static QString TooLargeText();

    // False, with the reason in error, for a frame no image can be made from.
    static bool CheckFrame(const SANE_Parameters& parameters, QString* error);
    // The page from its frames; a null image, with the reason in error, when they do not fit.
    static QImage Build(const QList<Frame>& frames, QString* error);
};
