#pragma once

#include <QPrintPreviewDialog>

// The print preview window of the program's reports, cards and lists.
class TReportPreviewDialog : public QPrintPreviewDialog
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "printing.html")
public:
    using QPrintPreviewDialog::QPrintPreviewDialog;
};
