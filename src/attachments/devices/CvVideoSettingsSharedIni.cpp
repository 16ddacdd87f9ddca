/*
 * Loads and saves this computer's capture choices through the shared TdtmMastCfg configuration.
 * Load reads each value from IniSection under its key followed by the computer's name in
 * parentheses, passing each default along to the read. Save writes each value through
 * WorkstationSettingWrite with the key and the computer's name given separately. The configuration
 * object is created on first use and reused after that.
 */
#include "CvVideoSettingsSharedIni.h"

#include "CvApplication.h"
#include "CvSystemInfo.h"
#include "dmMastCfg.h"

namespace {
// Returns the global dtmMastCfg, creating it through TCvApplication::CreateOwned only while it is
// still null, so every Load and Save after the first shares one object.
TdtmMastCfg& MastCfg()
{
    if (!dtmMastCfg)
        dtmMastCfg = static_cast<TdtmMastCfg*>(TCvApplication::CreateOwned([] { return new TdtmMastCfg; }));
    return *dtmMastCfg;
}
} // namespace

TCvVideoSettingsSharedIni::TCvVideoSettingsSharedIni()
{
    // An empty name would end every identifier in "()"; with "unknown" they read like "VideoSize
    // (unknown)".
    ComputerName = TCvSystemInfo::ComputerName();
    if (ComputerName.isEmpty())
        ComputerName = QStringLiteral("unknown");
}

QString TCvVideoSettingsSharedIni::Ident(const QString& key) const
{
    // For example, key "VideoSize" on computer "DESK1" gives "VideoSize (DESK1)".
    return QStringLiteral("%1 (%2)").arg(key, ComputerName);
}

void TCvVideoSettingsSharedIni::Load()
{
    TdtmMastCfg& cfg = MastCfg();
    bool ok = false;
    // The default goes in as text, so a missing row is parsed like a stored one. Spaces are
    // trimmed first, so " 270 " reads as 270, while "90.5" or an empty value fails toInt and falls
    // back to RotationAngleDefault.
    RotationAngle = cfg.SharedIniReadString(IniSection, Ident(RotationAngleKey), QString::number(RotationAngleDefault))
                        .trimmed()
                        .toInt(&ok);
    if (!ok)
        RotationAngle = RotationAngleDefault;
    VideoDeviceName = cfg.SharedIniReadString(IniSection, Ident(VideoDeviceNameKey), VideoDeviceNameDefault);
    VideoInputName = cfg.SharedIniReadString(IniSection, Ident(VideoInputKey), VideoInputDefault);
    VideoSizeName = cfg.SharedIniReadString(IniSection, Ident(VideoSizeKey), VideoSizeDefault);
    VideoSubtypeName = cfg.SharedIniReadString(IniSection, Ident(VideoSubtypeKey), VideoSubtypeDefault);
}

void TCvVideoSettingsSharedIni::Save()
{
    TdtmMastCfg& cfg = MastCfg();
    // Save passes the plain key and the computer name as separate arguments rather than the
    // combined Ident text that Load reads.
    cfg.WorkstationSettingWrite(RotationAngleKey, ComputerName, QString::number(RotationAngle));
    cfg.WorkstationSettingWrite(VideoDeviceNameKey, ComputerName, VideoDeviceName);
    cfg.WorkstationSettingWrite(VideoInputKey, ComputerName, VideoInputName);
    cfg.WorkstationSettingWrite(VideoSizeKey, ComputerName, VideoSizeName);
    cfg.WorkstationSettingWrite(VideoSubtypeKey, ComputerName, VideoSubtypeName);
}
