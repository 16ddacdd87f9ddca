/*
 * Builds the three letter-size permit lists: by person, by issue date and by expiry date. Each one
 * comes from a column table passed through one builder. The builder puts the title, page
 * description, an optional second line, the column titles and a rule in the page header. It puts
 * one clipped value per column in the detail band and the print time in the footer. The Fill
 * functions set the text of second-line labels by element name once a layout is built, so those
 * names must match the ones given here.
 */
#include "PermitListLayouts.h"

#include "CvClock.h"
#include "CvRegionalSettings.h"
#include "PermitCardTexts.h"

using namespace ReportDecl;

namespace PermitListLayouts {
namespace {
// 215.9 less two 6.35 margins gives 203.2.
constexpr double kWidth = 203.2; // letter width less the margins
// The column titles at 31.2 sit above this rule. The header is 1.3 taller than the rule's top,
// 37.0 in all.
constexpr double kRuleTop = 35.7;
constexpr double kTitlesTop = 31.2;

struct Column
{
    QString title;
    // The empty-field case is handled in list(), which binds a calculated holder name instead of a
    // plain field.
    QString field; // empty: the holder name
    TReportFormat format = TReportFormat::Plain;
};

// lefts needs at least as many entries as columns, because each column reads lefts.at(i).
TReportLayout list(const QString& name, const QString& title, const QList<Column>& columns, const QList<double>& lefts,
                   const QList<TReportElement>& secondLine)
{
    TReportLayout layout;
    layout.Name = name;
    layout.PageSize = QSizeF(215.9, 279.4);
    layout.Margin = 6.35;

    TReportBand header;
    header.Kind = TReportBandKind::PageHeader;
    header.Height = kRuleTop + 1.3;
    header.Elements = {
        Aligned(Label(title, 0, 0, Font(16, true), QStringLiteral("ppLblTitle")), kWidth, Qt::AlignHCenter),
        Aligned(SystemText(TReportElementKind::PageDescription, kWidth - 50, 0, Font(10)), 50, Qt::AlignRight)};
    header.Elements += secondLine;
    TReportBand detail;
    detail.Kind = TReportBandKind::Detail;
    detail.Height = 4.2;
    for (int i = 0; i < columns.size(); ++i) {
        const Column& column = columns.at(i);
        header.Elements.append(Label(column.title, lefts.at(i), kTitlesTop, Font(8, true)));
        // A column with no field prints ListHolderName through a calculated element, and every
        // other column prints its field in its format.
        TReportElement value = column.field.isEmpty() ? Calculated(QStringLiteral("ppVariable3"), lefts.at(i), 0.4,
                                                                   Font(8), PermitCardTexts::ListHolderName)
                                                      : Field(column.field, lefts.at(i), 0.4, Font(8), column.format);
        // Each value runs to the next column's left edge, or to kWidth for the last, less a 0.5
        // gap. For ByPerson the first column gives 41.3 − 1.2 − 0.5 = 39.6, and the last gives
        // 203.2 − 184.1 − 0.5 = 18.6.
        const double right = i + 1 < lefts.size() ? lefts.at(i + 1) : kWidth;
        value.Rect.setWidth(right - lefts.at(i) - 0.5);
        // Clipping keeps long values inside their column instead of spilling into the next.
        value.Clip = true;
        detail.Elements.append(value);
    }
    TReportElement rule = HLine(0, kRuleTop, kWidth, 0);
    rule.PenWidth = 0.3;
    header.Elements.append(rule);

    TReportBand footer;
    footer.Kind = TReportBandKind::PageFooter;
    footer.Height = 8;
    footer.Elements = {Label(QStringLiteral("Printed On:"), 0, 3, Font(8)),
                       SystemText(TReportElementKind::PrintDateTime, 16.5, 3, Font(8))};
    layout.Bands = {header, detail, footer};
    return layout;
}

QList<Column> byDateColumns(const Column& date)
{
    // The date column passed in comes first. The empty field in the Name column selects the
    // holder-name text.
    return {date,
            {QStringLiteral("Permit Type"), QStringLiteral("DESCRIPTION")},
            {QStringLiteral("Name"), QString()},
            {QStringLiteral("Permit Number"), QStringLiteral("PERMITNO")},
            {QStringLiteral("State Number"), QStringLiteral("STATENO")},
            {QStringLiteral("Agency Number"), QStringLiteral("AGENCYNO")},
            {QStringLiteral("Status"), QStringLiteral("STATUSNAME")}};
}

// There are seven edges, one for each of the seven columns that byDateColumns returns.
const QList<double> kByDateLefts{1.3, 18.8, 57.9, 105.6, 134.9, 161.9, 189.2};

QList<TReportElement> dateRangeLine()
{
    // Left empty here, FillDateRange sets it by its element name, lblDates.
    return {Aligned(Label(QString(), 0, 9, Font(10), QStringLiteral("lblDates")), kWidth, Qt::AlignHCenter)};
}
} // namespace

TReportLayout ByPerson()
{
    const QList<Column> columns{{QStringLiteral("Permit Type"), QStringLiteral("DESCRIPTION")},
                                {QStringLiteral("Permit Number"), QStringLiteral("PERMITNO")},
                                {QStringLiteral("Apply Date"), QStringLiteral("APPLYDATE"), TReportFormat::Date},
                                {QStringLiteral("Issue Date"), QStringLiteral("ISSUEDATE"), TReportFormat::Date},
                                {QStringLiteral("Expire Date"), QStringLiteral("EXPIREDATE"), TReportFormat::Date},
                                {QStringLiteral("State Number"), QStringLiteral("STATENO")},
                                {QStringLiteral("Agency Number"), QStringLiteral("AGENCYNO")},
                                {QStringLiteral("Status"), QStringLiteral("STATUSNAME")}};
    return list(
        QStringLiteral("rptByPerson"), QStringLiteral("INDIVIDUAL PERMITS "), columns,
        {1.2, 41.3, 73.6, 91.5, 109.8, 129.9, 160.3, 184.1},
        {Aligned(Label(QString(), 0, 9, Font(12), QStringLiteral("ppVarName")), kWidth, Qt::AlignHCenter),
         Aligned(Label(QString(), 0, 15, Font(12, true), QStringLiteral("ppLblPrintDate")), kWidth, Qt::AlignHCenter)});
}

TReportLayout ByIssDate()
{
    return list(QStringLiteral("rptByIssDate"), QStringLiteral("PERMITS BY ISSUE DATE"),
                byDateColumns({QStringLiteral("Issue Date"), QStringLiteral("ISSUEDATE"), TReportFormat::Date}),
                kByDateLefts, dateRangeLine());
}

TReportLayout ByExpDate()
{
    return list(QStringLiteral("rptByExpDate"), QStringLiteral("PERMITS BY EXPIRATION DATE"),
                byDateColumns({QStringLiteral("Expire Date"), QStringLiteral("EXPIREDATE"), TReportFormat::Date}),
                kByDateLefts, dateRangeLine());
}

void FillByPerson(TReportLayout& layout, const QString& holderName)
{
    // This expects a layout from ByPerson, the only one built here with these two labels.
    layout.Element(QStringLiteral("ppVarName")).Text = holderName;
    // This prints today's date in regional format, not the print time that the footer shows.
    layout.Element(QStringLiteral("ppLblPrintDate")).Text =
        TCvRegionalSettings::Instance().FormatDate(TCvClock::Instance().Today());
}

void FillDateRange(TReportLayout& layout, const QString& begin, const QString& end)
{
    // This expects a layout from ByIssDate or ByExpDate, which carry lblDates.
    layout.Element(QStringLiteral("lblDates")).Text = PermitCardTexts::DateRangeText(begin, end);
}
} // namespace PermitListLayouts
