#include "PermitStatusLegend.h"

#include "PermitCodes.h"
#include "fmColorLegend.h"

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
