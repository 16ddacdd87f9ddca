/*
 * Runs the permit report form. Depending on which flag the caller set, it asks either for one
 * permit holder or for a date range, plus a permit type. It then builds the matching SQL on
 * tblAllPermits and hands the opened query and a list layout to the shared previewer. The holder
 * combo reads its names page by page from one TPermitHolderList, while a second list, narrowed to
 * what is typed, feeds the completer. The type combo mirrors qryReportPermits row for row, and
 * TypeFilter reads the chosen type from that query's current record. PrintCard is a separate path
 * that fills a copy of a card layout from qryPrintPermit and previews it.
 */
#include "fmPermitReports.h"

#include "CvApplication.h"
#include "CvBusyCursor.h"
#include "CvClock.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvRegionalSettings.h"
#include "CvRunHandler.h"
#include "CvSqlDialect.h"
#include "PermitCardLayouts.h"
#include "PermitCardTexts.h"
#include "PermitListLayouts.h"
#include "ReportPreviewer.h"
#include "ReportRecord.h"
#include "ui_fmPermitReports.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QCloseEvent>
#include <QCompleter>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShowEvent>

// Set by whoever creates the form; the destructor clears it only while it still points at this
// instance.
TfrmPermitReports* frmPermitReports = nullptr;

namespace {
// The type codes subject to access checks; TypeFilter offers only those whose access level is not
// "XX", and bbPrintClick blocks those that are.
const QStringList kTypeCodes{QStringLiteral("AD"), QStringLiteral("BI"), QStringLiteral("CH"), QStringLiteral("TC"),
                             QStringLiteral("WP")};

// Left joins keep a permit whose status or type has no matching row; its STATUSNAME or DESCRIPTION
// then comes back null.
const QString kListJoins = QStringLiteral(
    "FROM PERMITS LEFT JOIN PERMITSTATUS ON PERMITS.PERMITSTATUS = PERMITSTATUS.STATUSCODE LEFT JOIN PERMITTYPES ON "
    "PERMITS.PERMITTYPE = PERMITTYPES.CODE ");
// UPPER runs before REPLACE, so the search text must be uppercase too. Example: "Bicycle Permit"
// becomes "BICYCLE PERMIT" and then "BICYCLE".
const QString kDescription = QStringLiteral("REPLACE(UPPER(PERMITTYPES.PERMITTYPE), ' PERMIT', '') AS DESCRIPTION ");
} // namespace

TfrmPermitReports::TfrmPermitReports(const TPermitReportSources& sources, QWidget* parent)
    : TOrvThemeForm(parent), rptADPermit(PermitCardLayouts::ADPermit()), rptBIPermit(PermitCardLayouts::BIPermit()),
      rptTCSmallPermit(PermitCardLayouts::TCSmallPermit()), rptTCLargePermit(PermitCardLayouts::TCLargePermit()),
      rptCHPermit(PermitCardLayouts::CHPermit()), rptWPPermit(PermitCardLayouts::WPPermit()),
      rptCWPermit(PermitCardLayouts::CWPermit()), ui(std::make_unique<Ui::TfrmPermitReports>()), m_sources(sources)
{
    ui->setupUi(this);
    // The holders are read as the list is scrolled and as a name is typed, never all at once.
    m_holders = new TPermitHolderList(this);
    m_matches = new TPermitHolderList(this);
    // The completer's list is not paged by the views; it reads its next page only when the popup's
    // scrollbar reaches the bottom, as the connection below does.
    m_matches->SetFetchedByViews(false);
    ui->wwDBtblAllPermits->setModel(m_holders);
    auto* completer = new QCompleter(m_matches, this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    QScrollBar* matchesBar = completer->popup()->verticalScrollBar();
    // Fires at every scroll step, but reads more only when the value equals the maximum, that is,
    // when the last loaded row comes into view.
    connect(matchesBar, &QScrollBar::valueChanged, m_matches, [this, matchesBar](int value) {
        if (value == matchesBar->maximum())
            m_matches->ReadNextPage();
    });
    // Before the combo's own handler, which looks the name up among the rows it holds.
    connect(completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            &TfrmPermitReports::HolderCompleted);
    ui->wwDBtblAllPermits->setCompleter(completer);
    // textEdited comes only from user typing, so setting the combo's text in code does not
    // re-query the matches.
    connect(ui->wwDBtblAllPermits->lineEdit(), &QLineEdit::textEdited, m_matches, &TPermitHolderList::SetBeginning);
    connect(ui->wwDBtblAllPermits->lineEdit(), &QLineEdit::returnPressed, this, &TfrmPermitReports::HolderTyped);
    connect(ui->bbPrint, &QPushButton::clicked, this, &TfrmPermitReports::bbPrintClick);
    connect(ui->bbCancel, &QPushButton::clicked, this, &TfrmPermitReports::bbCancelClick);
    connect(ui->dbcbPermitType, &QComboBox::currentIndexChanged, this, &TfrmPermitReports::dbcbPermitTypeChanged);
    AfterConstruction();
}

TfrmPermitReports::~TfrmPermitReports()
{
    if (frmPermitReports == this)
        frmPermitReports = nullptr;
}

QLabel* TfrmPermitReports::lblDateRange() const
{
    return ui->lblDateRange;
}

void TfrmPermitReports::showEvent(QShowEvent* event)
{
    TOrvThemeForm::showEvent(event);
    // Spontaneous show events come from the window system, for example when a window is restored.
    // Only a show the program asks for reloads the lists and dates.
    if (!event->spontaneous()) {
        // Made at start-up without an owner: it centres on the main window.
        auto* mainForm = qobject_cast<QWidget*>(TCvApplication::MainForm());
        if (parentWidget())
            CentreOnOwner();
        else if (mainForm && mainForm != this)
            move(mainForm->geometry().center() - rect().center());
        FormShow();
    }
}

void TfrmPermitReports::closeEvent(QCloseEvent* event)
{
    FormClose();
    TOrvThemeForm::closeEvent(event);
}

void TfrmPermitReports::FormShow()
{
    // The two modes share one form: person mode shows the holder picker, and date mode shows the
    // range label and both date edits.
    for (QWidget* widget : {static_cast<QWidget*>(ui->lblPermit), static_cast<QWidget*>(ui->wwDBtblAllPermits)})
        widget->setVisible(xbIndividual);
    for (QWidget* widget :
         {static_cast<QWidget*>(ui->lblDateRange), static_cast<QWidget*>(ui->lblBegin),
          static_cast<QWidget*>(ui->dtBegin), static_cast<QWidget*>(ui->lblEnd), static_cast<QWidget*>(ui->dtEnd)})
        widget->setVisible(!xbIndividual);

    if (xbIndividual) {
        OpenNameList();
    } else {
        // The default range runs from the first day of the current year through today.
        const QDate today = TCvClock::Instance().Today();
        ui->dtBegin->SetDate(QDate(today.year(), 1, 1));
        ui->dtEnd->SetDate(today);
    }

    TCvMSQuery* types = m_sources.qryReportPermits;
    types->Close();
    types->Open();
    // The blocker keeps clear and addItem from firing dbcbPermitTypeChanged while the combo and
    // query are rebuilt. First() then sets the query to the record that combo row 0 stands for,
    // because setCurrentIndex(0) is silenced here too.
    const QSignalBlocker block(ui->dbcbPermitType);
    ui->dbcbPermitType->clear();
    const TDataSetReportSource rows(types);
    // Items are added in query row order, so combo row i always stands for query record i + 1.
    for (int row = 0; row < rows.RowCount(); ++row)
        ui->dbcbPermitType->addItem(rows.Value(row, QStringLiteral("Description")).toString());
    if (!types->IsEmpty()) {
        types->First();
        ui->dbcbPermitType->setCurrentIndex(0);
    }
}

void TfrmPermitReports::FormClose()
{
    m_sources.qryReportPermits->Close();
}

void TfrmPermitReports::dbcbPermitTypeChanged(int index)
{
    // Records are counted from 1 and combo rows from 0. A cleared combo (-1) or a closed query
    // moves nothing.
    if (index >= 0 && m_sources.qryReportPermits->Active())
        m_sources.qryReportPermits->SetRecNo(index + 1);
}

void TfrmPermitReports::OpenNameList()
{
    // Both holder lists read through the permit table's connection, so they always see the same
    // database as the report query.
    TCvSQLDatabase* connection = m_sources.tblAllPermits->Connection();
    m_holders->SetConnection(connection);
    m_matches->SetConnection(connection);
    m_matches->Clear();
    const QSignalBlocker block(ui->wwDBtblAllPermits);
    // An empty beginning lists every holder from the top.
    m_holders->SetBeginning(QString());
    // No holder is chosen after opening; PrintByPerson refuses to print until one is.
    ui->wwDBtblAllPermits->setCurrentIndex(-1);
}

void TfrmPermitReports::ShowHolder(const TPermitHolder& holder)
{
    // The main list is restarted at the holder's own name so the holder is among the loaded rows
    // before Find looks for it.
    m_holders->SetBeginning(holder.FullName());
    ui->wwDBtblAllPermits->setCurrentIndex(m_holders->Find(holder));
}

void TfrmPermitReports::HolderCompleted(const QModelIndex& index)
{
    // The completer hands over an index into its filtered model; mapping it back through the proxy
    // gives a row of m_matches.
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(ui->wwDBtblAllPermits->completer()->completionModel());
    const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
    if (source.isValid() && source.model() == m_matches)
        ShowHolder(m_matches->Holder(source.row()));
}

void TfrmPermitReports::HolderTyped()
{
    // A whole name typed and confirmed chooses that holder, as choosing it from the list does.
    const QString typed = ui->wwDBtblAllPermits->currentText();
    // The typed text already names the chosen holder, ignoring case, so nothing changes.
    if (ui->wwDBtblAllPermits->currentIndex() >= 0 &&
        m_holders->Holder(ui->wwDBtblAllPermits->currentIndex()).FullName().compare(typed, Qt::CaseInsensitive) == 0)
        return;
    // The matches are re-read only when the typed text differs from their beginning, which saves a
    // query after each completer step.
    if (m_matches->Beginning() != typed)
        m_matches->SetBeginning(typed);
    // Only rows already loaded are searched. If no name matches exactly, including
    // case-insensitively, the choice is left as it was.
    for (int row = 0; row < m_matches->rowCount(); ++row)
        if (m_matches->Holder(row).FullName().compare(typed, Qt::CaseInsensitive) == 0) {
            ShowHolder(m_matches->Holder(row));
            return;
        }
}

QString TfrmPermitReports::TypeFilter() const
{
    const TCvMSQuery* types = m_sources.qryReportPermits;
    // A closed or empty query counts as no chosen type, just like a row whose PermitType is blank.
    const QString type = types->Active() && !types->IsEmpty()
                             ? types->FieldByName(QStringLiteral("PermitType")).AsString().trimmed()
                             : QString();
    if (!type.isEmpty())
        return QStringLiteral("PERMITS.PERMITTYPE = ") + TCvSqlDialect::QuotedString(type);
    // Example: with access "XX" for CH and TC and no single type chosen, the result is
    // PERMITS.PERMITTYPE IN ('$$','AD','BI','WP').
    QString filter = QStringLiteral("PERMITS.PERMITTYPE IN ('$$'");
    for (const QString& code : kTypeCodes)
        if (m_sources.TypeAccess(code) != QLatin1String("XX"))
            filter += QStringLiteral(",'") + code + QLatin1Char('\'');
    return filter + QLatin1Char(')');
}

void TfrmPermitReports::bbPrintClick()
{
    TCvMSQuery* types = m_sources.qryReportPermits;
    if (types->Active() && !types->IsEmpty()) {
        const QString type = types->FieldByName(QStringLiteral("PermitType")).AsString().trimmed();
        // Only the known codes are checked; a type outside kTypeCodes is let through, and
        // TypeFilter still limits it to itself.
        if (kTypeCodes.contains(type) && m_sources.TypeAccess(type) == QLatin1String("XX")) {
            TCvPrompts::Instance().MessageDlg(QStringLiteral("You Do Not Have Rights to View ") +
                                                  types->FieldByName(QStringLiteral("Description")).AsString() +
                                                  QStringLiteral(" Information! Contact your System Administrator."),
                                              TMsgDlgType::mtInformation, mbOK);
            return;
        }
    }
    // Inside RunHandler, errors from opening the query or previewing go to the program's handler.
    // If none of the three flags is set, nothing is printed.
    RunHandler([this] {
        if (xbIndividual)
            PrintByPerson();
        else if (xbIssueDate || xbExpireDate)
            PrintByDate(xbExpireDate);
    });
}

void TfrmPermitReports::PrintByPerson()
{
    TCvMSQuery* table = m_sources.tblAllPermits;
    const int chosen = ui->wwDBtblAllPermits->currentIndex();
    // Both checks are needed: text may be typed without a match (index -1), or the index may still
    // point at a row after the text was erased.
    if (ui->wwDBtblAllPermits->currentText().trimmed().isEmpty() || chosen < 0) {
        TCvPrompts::Instance().MessageDlg(QStringLiteral("Unable to print report - name must be selected."),
                                          TMsgDlgType::mtInformation, mbOK);
        return;
    }
    const TPermitHolder holder = m_holders->Holder(chosen);
    const QString& last = holder.LastName;
    const QString& first = holder.FirstName;
    const QString& middle = holder.MiddleName;
    table->Close();
    // The list shows one entry for the names its columns hold alike (trimmed, case ignored), so
    // every permit under any of them is the person's.
    table->Connection()->Connect();
    const TCvSqlDialect& dialect = table->Connection()->Dialect();
    // Builds a condition such as the dialect's case-insensitive form of TRIM(COALESCE(LNAME, ''))
    // = :LName. COALESCE makes a null name equal an empty one.
    const auto sameName = [&dialect](const QString& column, const QString& param) -> QString {
        return dialect.CaseInsensitiveText(QStringLiteral("TRIM(COALESCE(") + column + QStringLiteral(", ''))")) +
               QStringLiteral(" = :") + param;
    };
    // The second part of the SQL is the type filter, kept separate from the name conditions; the
    // values are bound as parameters, never joined into the text.
    table->SetSQL({QStringLiteral("SELECT PERMITS.PERMITTYPE, PERMITNO, PERMITSTATUS, APPLYDATE, ISSUEDATE, "
                                  "EXPIREDATE,COMMENTS, LNAME, FNAME, MNAME, TITLE, STATENO, AGENCYNO, STATUSNAME, ") +
                       kDescription + kListJoins + QStringLiteral("WHERE ") +
                       sameName(QStringLiteral("LNAME"), QStringLiteral("LName")) + QStringLiteral(" AND ") +
                       sameName(QStringLiteral("FNAME"), QStringLiteral("FName")) + QStringLiteral(" AND ") +
                       sameName(QStringLiteral("MNAME"), QStringLiteral("MName")),
                   QStringLiteral(" AND ") + TypeFilter(),
                   QStringLiteral(" ORDER BY PERMITTYPES.PERMITTYPE, STATUSNAME")});
    table->ParamByName(QStringLiteral("LName")).SetAsString(last);
    table->ParamByName(QStringLiteral("FName")).SetAsString(first);
    table->ParamByName(QStringLiteral("MName")).SetAsString(middle);
    {
        TCvBusyCursor busy;
        table->Open();
    }
    TReportLayout layout = PermitListLayouts::ByPerson();
    // Example: holder Smith, John, A gives the heading "Smith, John A". An empty middle name
    // leaves a trailing space.
    PermitListLayouts::FillByPerson(layout, last + QStringLiteral(", ") + first + QLatin1Char(' ') + middle);
    // Afterwards the combo shows the same person again.
    const auto showAgain = qScopeGuard([this, &holder] { ShowHolder(holder); });
    TReportPreviewer::Instance().Preview(layout, TDataSetReportSource(table), {}, this);
}

void TfrmPermitReports::PrintByDate(bool byExpiry)
{
    // A date still being typed (Enter, a shortcut) is taken first; a wrong one stops here.
    if (!TCvDateEdit::CommitAll(this))
        return;
    const QDate begin = ui->dtBegin->Date();
    const QDate end = ui->dtEnd->Date();
    if (!begin.isValid() || !end.isValid()) {
        TCvPrompts::Instance().MessageDlg(
            QStringLiteral("Unable to print report - begin and end dates must be selected."),
            TMsgDlgType::mtInformation, mbOK);
        return;
    }
    TCvMSQuery* table = m_sources.tblAllPermits;
    table->Close();
    // The ORDER BY comes with the SQL below, so any ordering left on the table is cleared first.
    table->SetOrderBy(QString());
    const QString column = byExpiry ? QStringLiteral("EXPIREDATE") : QStringLiteral("ISSUEDATE");
    QStringList sql{QStringLiteral("SELECT PERMITS.PERMITTYPE, PERMITNO, PERMITSTATUS,ISSUEDATE, EXPIREDATE,FNAME, "
                                   "LNAME, MNAME, STATENO, AGENCYNO, STATUSNAME, ") +
                    kDescription + kListJoins};
    // The range is bound as dates: the whole of the end day counts.
    QString where = QStringLiteral("WHERE ") + column + QStringLiteral(" >= :BeginDate AND ") + column +
                    QStringLiteral(" <= :EndDate");
    // A flag never set is no tick, as the details form shows it.
    if (byExpiry)
        where += QStringLiteral(" AND (PermitStatus = 1 OR PermitStatus = 4) AND COALESCE(NoExpiration, 0) <> 1 ");
    // The parts are the select list with its joins, the date and status conditions, the type
    // filter, and the ordering by name and then permit number.
    sql << where << QStringLiteral(" AND ") + TypeFilter() << QStringLiteral(" ORDER BY LNAME, FNAME, MNAME, PERMITNO");
    table->SetSQL(sql);
    table->ParamByName(QStringLiteral("BeginDate")).Value = TCvSqlDialect::ToDatabase(begin.startOfDay());
    table->ParamByName(QStringLiteral("EndDate")).Value =
        TCvSqlDialect::ToDatabase(QDateTime(end, QTime(23, 59, 59, 999)));
    {
        TCvBusyCursor busy;
        table->Open();
    }
    TReportLayout layout = byExpiry ? PermitListLayouts::ByExpDate() : PermitListLayouts::ByIssDate();
    // The heading shows the dates as the edits display them, not as they are bound to the query.
    PermitListLayouts::FillDateRange(layout, ui->dtBegin->text(), ui->dtEnd->text());
    TReportPreviewer::Instance().Preview(layout, TDataSetReportSource(table), {}, this);
}

void TfrmPermitReports::bbCancelClick()
{
    close();
}

QString TfrmPermitReports::StatusName(int code) const
{
    // A null STATUSCODE converts to 0, so the null check stops it from matching code 0. With no
    // match, the result is empty.
    const TDataSetReportSource rows(m_sources.tblStatus);
    for (int row = 0; row < rows.RowCount(); ++row)
        if (rows.Value(row, QStringLiteral("STATUSCODE")).toInt() == code &&
            !rows.Value(row, QStringLiteral("STATUSCODE")).isNull())
            return rows.Value(row, QStringLiteral("STATUSNAME")).toString();
    return QString();
}

QString TfrmPermitReports::EmployeeName(const QString& perNo) const
{
    // The employee source is optional; without it, every clerk name comes back empty.
    if (!m_sources.tblEmpMast)
        return QString();
    const TDataSetReportSource rows(m_sources.tblEmpMast);
    // Only the stored PERNO is trimmed; perNo is compared as given, so a padded argument never
    // matches.
    for (int row = 0; row < rows.RowCount(); ++row)
        if (rows.Value(row, QStringLiteral("PERNO")).toString().trimmed() == perNo)
            return rows.Value(row, QStringLiteral("NAME")).toString();
    return QString();
}

void TfrmPermitReports::PrintCard(const TReportLayout& card)
{
    // The copy gets the filled texts, so the member layouts stay unfilled for the next card.
    TReportLayout layout = card;
    TCvMSQuery* print = m_sources.qryPrintPermit;
    RunHandler([&] {
        // The card is built from the first row even if the query was left positioned elsewhere; an
        // empty or closed query is left as it is.
        if (print->Active() && !print->IsEmpty())
            print->First();
        const TPermitCardLookups lookups{[this](int code) { return StatusName(code); },
                                         [this](const QString& perNo) { return EmployeeName(perNo); }};
        // FillCard can throw, for example on a picture that cannot be loaded. RunHandler then
        // takes the error and no preview opens.
        PermitCardLayouts::FillCard(layout, TDataSetCurrentRecord(print), TDataSetCurrentRecord(m_sources.tblConfig),
                                    lookups);
        TReportPreviewOptions options;
        // The weapon-purchase form opens in the window state the preview starts in.
        options.Maximised = layout.Name != QLatin1String("rptWPPermit");
        TReportPreviewer::Instance().Preview(layout, TDataSetReportSource(print), options, this);
    });
}
