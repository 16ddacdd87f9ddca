/*
 * Builds the concealed handgun panel and binds its military status list and emergency check box to
 * the permit.
 */
#include "faConcealedPanel.h"

#include "CvDataSet.h"
#include "CvFieldBinding.h"
#include "ui_faConcealedPanel.h"

TfraConcealedPanel::TfraConcealedPanel(QWidget* parent)
    : TfraPermitTypePanel(parent), ui(std::make_unique<Ui::TfraConcealedPanel>())
{
    ui->setupUi(this);
}

TfraConcealedPanel::~TfraConcealedPanel() = default;

void TfraConcealedPanel::BindFields(TCvFieldBinding* fields)
{
    // The combo shows the words and stores their numbers, so Reserve is stored as 2 and N/A as 4.
    fields->BindItems(ui->dbcbMilitaryStatus, QStringLiteral("MilitaryStatus"),
                      {{QStringLiteral("Active"), 1},
                       {QStringLiteral("Reserve"), 2},
                       {QStringLiteral("Discharged"), 3},
                       {QStringLiteral("N/A"), 4}});
    fields->BindBoolean(ui->chkIsEmergency, QStringLiteral("IsEmergency"));
}
