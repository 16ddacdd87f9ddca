#pragma once

#include "ReportLayout.h"

#include <QString>

// The three permit lists: by holder, by issue date and by expiration date, on letter paper with a
// page header of title, second line, page description and column titles, one line per permit,
// and "Printed On:" in the footer.
namespace PermitListLayouts {
TReportLayout ByPerson();  // rptByPerson
TReportLayout ByIssDate(); // rptByIssDate
TReportLayout ByExpDate(); // rptByExpDate

// The by-person list's header: the holder's name and the date of printing.
void FillByPerson(TReportLayout& layout, const QString& holderName);
// The date lists' header: "Date Range: begin - end".
void FillDateRange(TReportLayout& layout, const QString& begin, const QString& end);
} // namespace PermitListLayouts
