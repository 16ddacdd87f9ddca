/*
 * Logo variant of the configuration picture window, passing TfrmCfgImage the AgencyImage field
 * with its own caption, remove label and prompts.
 */
#include "fmCfgLogoImage.h"

TfrmCfgLogoImage* frmCfgLogoImage = nullptr;

TfrmCfgLogoImage::TfrmCfgLogoImage(QWidget* parent)
    : TfrmCfgImage({QStringLiteral("Agency Logo (JPG IMAGE 400x300)"), QStringLiteral("AgencyImage"),
                    QStringLiteral("&Remove Logo"), QStringLiteral("Remove The Logo?"),
                    QStringLiteral("Picture has been removed.")},
                   parent)
{
}
