#pragma once

#include <QRect>
#include <QString>

// The frontal face guide: the largest centred box of aspect 4:5 in a picture, and whether a face
// photo cut to it is large enough.
namespace CvFrontalGuide {
QRect GetFrontalGuideRect(int width, int height);
// Within 0.01 of 4:5 and at least 480 x 600.
bool IsCompliant(const QRect& guide);
QString ResolutionText(int width, int height);
QString AspectRatioText(int width, int height);
QString CompliantText(const QString& value);
} // namespace CvFrontalGuide
