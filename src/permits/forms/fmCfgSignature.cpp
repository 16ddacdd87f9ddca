/*
 * Signature variant of the configuration picture window, passing TfrmCfgImage the Signature field
 * with its own caption, remove label and prompts.
 */
#include "fmCfgSignature.h"

TfrmCfgSignature* frmCfgSignature = nullptr;

TfrmCfgSignature::TfrmCfgSignature(QWidget* parent)
    : TfrmCfgImage({QStringLiteral("Signature (JPG IMAGE 400x300)"), QStringLiteral("Signature"),
                    QStringLiteral("&Remove Signature"), QStringLiteral("Remove The Signature Image?"),
                    QStringLiteral("Picture of has been removed.")},
                   parent)
{
}
