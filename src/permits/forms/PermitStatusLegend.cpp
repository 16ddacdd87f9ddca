/*
 * Creates the legend on the first call, with one row per status from psProcessing through
 * psExpired, then shows, raises and activates it on every call.
 */
#include "PermitStatusLegend.h"

#include "fmColorLegend.h"
#include "PermitCodes.h"

void ShowPermitStatusLegend(QWidget* mainWindow)
{
    if (!frmColorLegend) {
        frmColorLegend = new TfrmColorLegend(mainWindow);
        for (int status = TPermitCodes::psProcessing; status <= TPermitCodes::psExpired; ++status)
            frmColorLegend->AddItem(TPermitCodes::StatusName(status), TPermitCodes::StatusColor(status));
    }
    frmColorLegend->show();
    frmColorLegend->raise();
    frmColorLegend->activateWindow();
}
