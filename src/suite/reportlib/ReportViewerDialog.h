#pragma once

#include <QPrintPreviewDialog>

// The report library's preview window; F1 there opens the program's page on printing.
class TReportViewerDialog : public QPrintPreviewDialog
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "printing.html")
public:
    using QPrintPreviewDialog::QPrintPreviewDialog;
};
