#pragma once

#include <cstdint>
#include <QString>

class TReportDataSource;
class TReportFile;

// The report library's preview: the pages in the print preview window, with its print button and
// an export button that writes the report as PDF, HTML, separated values or text. Returns when
// the window is closed.
void ShowReportViewer(const TReportFile& report, const TReportDataSource& rows, std::uintptr_t parent);
