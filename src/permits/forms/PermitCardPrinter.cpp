/*
 * Prints one permit card of the type named in a TPermitCardRequest. PrintPermitCard rereads the
 * configuration and requires a row for the request's agency. By permit type, it then builds one
 * SELECT in the shared qryPrintPermit query and opens it through setText with the request's number
 * and key. It adjusts the photo and address elements of the matching layout on the reports form
 * and prints that layout. The query is closed again at the end, and the result is true only when a
 * card was sent to PrintCard.
 */
#include "PermitCardPrinter.h"

#include "CvBusyCursor.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "dmPermits.h"
#include "fmPermitReports.h"
#include "PermitCardTexts.h"
#include "PermitReportsLink.h"

namespace {
// The person's latest front mugshot, joined so that a person without one keeps the permit row;
// two taken at the same date and time give one row, the one with the greater key.
const QString kMugshotJoin = QStringLiteral(
    "LEFT OUTER JOIN Mni.dbo.Mni_Mug Mug ON Mug.UniqueKey = (SELECT TOP 1 UniqueKey FROM MNI.dbo.MNI_Mug "
    "WHERE IMAGE_TYPE = 'F' AND Ecsoid = P.MNINo ORDER BY [Date] DESC, [Time] DESC, UniqueKey DESC) ");
// Both the permit number and its key must match for a row to print.
const QString kPermitWhere = QStringLiteral("WHERE P.PermitNo = :PermitNo AND P.UniqueKey = :PermitKey ");

void setText(TCvMSQuery* query, const QStringList& lines, const TPermitCardRequest& request)
{
    // Closed before the statement is replaced; the busy cursor shows only during Open and goes
    // away when setText returns.
    query->Close();
    query->SetSQL(lines);
    query->ParamByName(QStringLiteral("PermitNo")).SetAsString(request.PermitNo);
    query->ParamByName(QStringLiteral("PermitKey")).SetAsString(request.PermitKey);
    TCvBusyCursor busy;
    query->Open();
}

bool hasPhoto(TCvMSQuery* query)
{
    // False for an empty result and for a value PermitCardTexts does not take for a picture, so
    // the card then shows its placeholder.
    return !query->IsEmpty() && PermitCardTexts::IsPicture(query->FieldByName(QStringLiteral("IMAGE01")).Value());
}

// Binds the card's photo to IMAGE01, or clears it and shows the "no image" box and its labels.
void showPhoto(TReportLayout& layout, const QString& image, const QStringList& placeholder, bool photo)
{
    layout.Element(image).Field = photo ? QStringLiteral("IMAGE01") : QString();
    for (const QString& name : placeholder)
        layout.Element(name).Visible = !photo;
}

void info(const QString& text)
{
    TCvPrompts::Instance().MessageDlg(text, TMsgDlgType::mtInformation, mbOK);
}
} // namespace

bool PrintPermitCard(const TPermitCardRequest& request)
{
    // What the administrator saved on any workstation since this program started is printed.
    dtmPermits->ReadConfigAgain();
    TCvMSTable* config = dtmPermits->tblConfig();
    // The configuration row is found by agency abbreviation, and without it nothing is queried or
    // printed. Locate also leaves tblConfig on that row, which is where the taxicab branch reads
    // TCRptSize.
    if (!config->Locate(QStringLiteral("RPTAGENCY_ABBREV"), request.PermitNoAgency)) {
        info(QStringLiteral("No permit configuration has been set up for this agency [") + request.PermitNoAgency +
             QStringLiteral("]! \r\nPlease set up configuration before printing."));
        return false;
    }
    TCvMSQuery* query = dtmPermits->qryPrintPermit();
    // Created at start-up; a caller running without the start-up steps gets it here.
    if (!frmPermitReports)
        CreatePermitReportsForm();
    TfrmPermitReports* reports = frmPermitReports;
    bool printed = false;
    const QString& type = request.PermitType;

    // Each type reads from Permits joined to its own detail table; an unknown type prints nothing
    // and returns false with no message.
    if (type == QLatin1String("AD")) {
        setText(query,
                {QStringLiteral("SELECT P.PermitNo, P.LName, P.FName, P.MName, P.Title, P.IssueDate, P.ExpireDate, "
                                "P.MNINo, P.STATENO, P.AGENCYNO, A.JobPosition, A.StageName, M.Race, M.Sex, M.DOB, "
                                "Mug.Image01 FROM Permits P LEFT OUTER JOIN AdultEnt A ON A.PermitNo = P.PermitNo "
                                "LEFT OUTER JOIN Mni.dbo.Mni M ON M.Ecsoid = P.MNINo "),
                 kMugshotJoin, kPermitWhere},
                request);
        showPhoto(reports->rptADPermit, QStringLiteral("ppDBImage1"),
                  {QStringLiteral("ppShpNoImage2"), QStringLiteral("ppLblImage2"), QStringLiteral("ppLblNotAvail2")},
                  hasPhoto(query));
        reports->PrintCard(reports->rptADPermit);
        printed = true;
    } else if (type == QLatin1String("BI")) {
        // The bicycle card has no photo; its colours, the seller's business and the issuing
        // officer come from lookups in other databases.
        setText(query,
                {QStringLiteral(
                     "SELECT P.PermitNo, P.LName, P.FName, P.MName, P.Title, P.IssueDate, P.ExpireDate, P.STATENO, "
                     "P.AGENCYNO, B.Make, Paint.Descript AS PaintColor, MBI.Business, P.StreetNum, P.StreetDir, "
                     "P.Street, P.AptLot, P.City, P.State, P.Zip, Frame.Descript AS FrameColor, Fender.Descript AS "
                     "FenderColor, B.SerialNo, B.OAN, B.RegisterFee, B.AmountPaid, B.ReceiptNo, Emp.LName AS "
                     "OffLast, Emp.FName AS OffFirst FROM Permits P LEFT OUTER JOIN Bicycles B ON B.PermitNo = "
                     "P.PermitNo LEFT OUTER JOIN MBI.dbo.MBI MBI ON MBI.ECSOBID = B.PurchasedFrom LEFT OUTER JOIN "
                     "CFG.dbo.VehClr Paint ON Paint.Code = B.OriginalPaint LEFT OUTER JOIN CFG.dbo.VehClr Frame ON "
                     "Frame.Code = B.FrameColor LEFT OUTER JOIN CFG.dbo.VehClr Fender ON Fender.Code = "
                     "B.FenderColor LEFT OUTER JOIN EmpMast.dbo.EmpMast Emp ON Emp.PerNo = B.IssueOfficer "),
                 kPermitWhere},
                request);
        // A permit that is gone prints an empty card without the address lines.
        for (const char* name : {"pplblBIStreet", "pplblBICity"})
            reports->rptBIPermit.Element(QLatin1String(name)).Visible = !query->IsEmpty();
        reports->PrintCard(reports->rptBIPermit);
        printed = true;
    } else if (type == QLatin1String("CH")) {
        // The hair colour is the description when that is at most eight characters and the code
        // otherwise, so a ten-character description prints as M.Hair. This card's photo binding is
        // left as the layout has it.
        setText(query,
                {QStringLiteral("SELECT P.PermitNo, P.LName, P.FName, P.MName, P.Title, P.IssueDate, P.ExpireDate, "
                                "P.StreetNum, P.StreetDir, P.Street, P.AptLot, P.City, P.State, P.Zip, P.MNINo, "
                                "P.STATENO, P.AGENCYNO,  P.Signature, P.NoExpiration, M.Height, M.Weight, M.DOB, "
                                "M.Hair, Mug.Image01, CASE WHEN LENGTH(Hair.Descript) > 8 THEN M.Hair ELSE "
                                "Hair.Descript END AS HairColor, Eyes.Descript AS EyeColor FROM Permits P LEFT "
                                "OUTER JOIN Mni.dbo.Mni M ON M.Ecsoid = P.MNINo "),
                 kMugshotJoin, QStringLiteral("LEFT OUTER JOIN Cfg.dbo.CfgEyes Eyes ON Eyes.Code = M.Eyes "),
                 QStringLiteral("LEFT OUTER JOIN Cfg.dbo.CfgHair Hair ON Hair.Code = M.Hair "), kPermitWhere},
                request);
        reports->PrintCard(reports->rptCHPermit);
        printed = true;
    } else if (type == QLatin1String("TC")) {
        // The statement is cleared and the small layout's photo rebound before the size is read,
        // so the earlier query's rows are gone and an unknown size leaves nothing open.
        query->Close();
        query->SetSQL({});
        const QStringList smallPlaceholder{QStringLiteral("ppShpNoImage"), QStringLiteral("ppLblImage"),
                                           QStringLiteral("ppLblNotAvail")};
        showPhoto(reports->rptTCSmallPermit, QStringLiteral("ppDBImage2"), smallPlaceholder, true);
        // Only the trimmed sizes 3.5x2 and 4x6 print; an empty size gets a message, and any other
        // value returns false with no message.
        const QString size = config->FieldByName(QStringLiteral("TCRptSize")).AsString().trimmed();
        const QString select = QStringLiteral(
            "SELECT P.PermitNo, P.MNINo, P.LName, P.FName, P.MName, P.Title, P.STATENO, P.AGENCYNO, M.Race, M.Sex, "
            "M.DOB, P.IssueDate, P.ExpireDate, T.EmployerName, Mug.Image01");
        const QString joins = QStringLiteral("FROM Permits P LEFT OUTER JOIN TaxiCabs T ON T.PermitNo = P.PermitNo "
                                             "LEFT OUTER JOIN Mni.dbo.Mni M ON M.Ecsoid = P.MNINo ");
        // A space is appended to the select list, which ends without one, before the joins.
        if (size == QLatin1String("3.5x2")) {
            setText(query, {select + QLatin1Char(' '), joins, kMugshotJoin, kPermitWhere}, request);
            showPhoto(reports->rptTCSmallPermit, QStringLiteral("ppDBImage2"), smallPlaceholder, hasPhoto(query));
            reports->PrintCard(reports->rptTCSmallPermit);
            printed = true;
        } else if (size == QLatin1String("4x6")) {
            // The large card always shows the address lines and adds the address columns; its
            // photo binding is not changed here.
            for (const char* name : {"pplblTCPermitStreet", "pplblTCPermitCity"})
                reports->rptTCLargePermit.Element(QLatin1String(name)).Visible = true;
            setText(query,
                    {select + QStringLiteral(", P.StreetNum, P.StreetDir, P.Street, P.AptLot, P.City, P.State, P.Zip "),
                     joins, kMugshotJoin, kPermitWhere},
                    request);
            reports->PrintCard(reports->rptTCLargePermit);
            printed = true;
        } else if (size.isEmpty()) {
            info(QStringLiteral("No Taxicab permit size has been set up for this agency [") + request.PermitNoAgency +
                 QStringLiteral("]! \r\nPlease set up size configuration before printing."));
            return false;
        } else {
            return false;
        }
    } else if (type == QLatin1String("WP")) {
        TCvMSQuery* weapons = dtmPermits->tblWeapons();
        // A weapon being edited or inserted is posted first, so the card's query, which reads the
        // WEAPONS table, sees it.
        if (weapons->State() == TDataSetState::dsEdit || weapons->State() == TDataSetState::dsInsert)
            weapons->Post();
        setText(query,
                {QStringLiteral("SELECT P.PermitNo, P.LName, P.FName, P.MName, P.Title, P.IssueDate, P.ExpireDate, "
                                "P.PermitStatus, P.ApplyDate, P.MNINo, P.Clerk, P.Comments, P.STATENO, "
                                "P.AGENCYNO, P.StreetNum, P.StreetDir, P.Street, P.AptLot, P.City, P.State, P.Zip, "
                                "W.* FROM Permits P LEFT OUTER JOIN WEAPONS W ON W.PermitNo = P.PermitNo "),
                 kPermitWhere},
                request);
        reports->PrintCard(reports->rptWPPermit);
        printed = true;
    }
    // Reached by every branch that printed and by an unknown type; the taxicab failures returned
    // after their own Close above.
    query->Close();
    return printed;
}
