#pragma once

#include <array>
#include <QString>

// A user's right to one section of a module, in increasing order of what it allows.
enum TCvAccessLevel
{
    salNone,
    salLimited,
    salFull
};

// The level codes as AccessV4 stores them, indexed by TCvAccessLevel.
inline const std::array<QLatin1String, 3> CvAccessLevelCodes{QLatin1String("XX"), QLatin1String("LA"),
                                                             QLatin1String("FA")};

inline QString AccessLevelCode(TCvAccessLevel level)
{
    return CvAccessLevelCodes[static_cast<size_t>(level)];
}

// Any code other than "FA" or "LA" (missing, blank, unknown) reads as no access.
inline TCvAccessLevel AccessLevelFromCode(const QString& code)
{
    if (code == CvAccessLevelCodes[salFull])
        return salFull;
    if (code == CvAccessLevelCodes[salLimited])
        return salLimited;
    return salNone;
}
