/*
 * Computes the largest centred 4:5 box inside a picture of the given size, checks a box against
 * the minimum face-photo size, and builds the status texts for resolution, aspect ratio and
 * compliance.
 */
#include "CvFrontalGuide.h"

#include <cmath>

namespace CvFrontalGuide {

// Example: 1920 x 1080 has ratio 1.78, which is at least 0.8, so the width becomes nearbyint(1080
// * 0.8) = 864, giving the box (528, 0, 864, 1080); a size with no area gives an empty rect.
QRect GetFrontalGuideRect(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    int guideWidth = width;
    int guideHeight = height;
    // Halves round to the even neighbour.
    if (double(width) / height < 0.8)
        guideHeight = int(std::nearbyint(width / 0.8));
    else
        guideWidth = int(std::nearbyint(height * 0.8));
    return QRect((width - guideWidth) / 2, (height - guideHeight) / 2, guideWidth, guideHeight);
}

bool IsCompliant(const QRect& guide)
{
    // Guards the division below; an empty guide is never compliant.
    if (guide.height() <= 0)
        return false;
    return std::abs(double(guide.width()) / guide.height() - 0.8) < 0.01 && guide.width() >= 480 &&
           guide.height() >= 600;
}

QString ResolutionText(int width, int height)
{
    return QStringLiteral(" Resolution: %1x%2").arg(width).arg(height);
}

QString AspectRatioText(int width, int height)
{
    // A zero height prints 0.00 instead of dividing.
    return QStringLiteral(" Aspect Ratio: %1").arg(height > 0 ? double(width) / height : 0.0, 3, 'f', 2);
}

QString CompliantText(const QString& value)
{
    return QStringLiteral(" ANSI/NIST Compliant: %1").arg(value);
}

} // namespace CvFrontalGuide
