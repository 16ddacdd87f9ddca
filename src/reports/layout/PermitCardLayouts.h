#pragma once

#include "ReportLayout.h"

#include <functional>
#include <QString>

class TReportRecord;

// What the weapon-purchase forms look up beyond their print row.
struct TPermitCardLookups
{
    std::function<QString(int code)> StatusName;            // PERMITSTATUS.STATUSNAME
    std::function<QString(const QString& perNo)> ClerkName; // EMPMAST.NAME
};

// The permit cards and forms, one layout per permit type (two for taxicab drivers), and the hook
// that fills each one's texts from the print row and the agency's configuration row.
namespace PermitCardLayouts {
TReportLayout ADPermit();
TReportLayout BIPermit();
TReportLayout TCSmallPermit();
TReportLayout TCLargePermit();
TReportLayout CHPermit();
TReportLayout WPPermit();
TReportLayout CWPermit();

// The layout of that name ("rptADPermit" ...); raises EReportError for an unknown one.
TReportLayout ByName(const QString& name);

// Sets the layout's agency, title, name, address and other computed texts, pictures and visible
// items from the first print row and the configuration row, as its preview opens. Raises
// EReportError when a column is missing or a picture file named in the configuration cannot be read.
void FillCard(TReportLayout& layout, const TReportRecord& print, const TReportRecord& config,
              const TPermitCardLookups& lookups = {});
} // namespace PermitCardLayouts
