#pragma once

#include "fmCfgImage.h"

// The agency's image printed on permit cards (PERMITCONFIG.AgencyImage).
class TfrmCfgLogoImage : public TfrmCfgImage
{
    Q_OBJECT
public:
    explicit TfrmCfgLogoImage(QWidget* parent = nullptr);
};

// The instance while it is shown.
extern TfrmCfgLogoImage* frmCfgLogoImage;
