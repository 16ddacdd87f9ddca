#pragma once

#include <QString>

// Where the capture window keeps its choice of device, input, size, subtype and rotation.
class TCvVideoSettingsStorage
{
public:
    virtual ~TCvVideoSettingsStorage() = default;
    virtual void Load() = 0;
    virtual void Save() = 0;

    int RotationAngle = 0;
    QString VideoDeviceName;
    QString VideoInputName;
    QString VideoSizeName;
    QString VideoSubtypeName;
};
