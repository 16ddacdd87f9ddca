#pragma once

#include "CvVideoSettingsStorage.h"

// The capture settings of this computer, one SHAREDINI row per value in the group "VideoCapture",
// each identifier ending in the computer's name: "VideoSize (<computer>)".
class TCvVideoSettingsSharedIni : public TCvVideoSettingsStorage
{
public:
    TCvVideoSettingsSharedIni();

    // A stored rotation that is not a whole number reads as the default.
    void Load() override;
    void Save() override;

    QString IniSection = QStringLiteral("VideoCapture");
    QString RotationAngleKey = QStringLiteral("RotationAngle");
    int RotationAngleDefault = 90;
    QString VideoDeviceNameKey = QStringLiteral("VideoDeviceName");
    QString VideoDeviceNameDefault;
    QString VideoInputKey = QStringLiteral("VideoInput");
    QString VideoInputDefault;
    QString VideoSizeKey = QStringLiteral("VideoSize");
    QString VideoSizeDefault = QStringLiteral("640x480");
    QString VideoSubtypeKey = QStringLiteral("VideoSubtype");
    QString VideoSubtypeDefault;
    QString ComputerName;

private:
    QString Ident(const QString& key) const;
};
