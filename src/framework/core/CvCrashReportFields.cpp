#include "CvCrashReportFields.h"

TCvCrashReportFields& TCvCrashReportFields::Instance()
{
    // Until the first login the report names an unknown user and agency.
    static TCvCrashReportFields fields{{QStringLiteral("CVUserName"), QStringLiteral("CVAgencyName")},
                                       {QStringLiteral("UNKNOWN"), QStringLiteral("UNKNOWN")},
                                       QString()};
    return fields;
}
