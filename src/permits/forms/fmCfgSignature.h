#pragma once

#include "fmCfgImage.h"

// The signature printed on permit cards (PERMITCONFIG.Signature).
class TfrmCfgSignature : public TfrmCfgImage
{
    Q_OBJECT
public:
    explicit TfrmCfgSignature(QWidget* parent = nullptr);
};

// The instance while it is shown.
extern TfrmCfgSignature* frmCfgSignature;
