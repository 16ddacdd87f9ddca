/*
 * An About dialog for the program or the library that owns it. FormCreate points the dialog at the
 * module's own file, and showEvent calls FormShow, which fills the labels from that file's version
 * strings, the ApplicationInfo names and the suite settings file. It also shows the loading
 * program's version when the program is a different file. The File versions tab is built on
 * request from ProcessModules and re-sorted by the clicked column, clicking the same column again
 * to reverse the order. ShowAbout runs the dialog modally, or prints a message to stderr when
 * nothing can display it.
 */
#include "fmAbout.h"

#include "CorvaneCfg.h"
#include "CvApplication.h"
#include "CvApplicationInfo.h"
#include "CvConnectionString.h"
#include "CvExceptions.h"
#include "CvIniFile.h"
#include "CvPaths.h"
#include "CvSystemInfo.h"
#include "CvVersionInfo.h"
#include "CvWidgetPrompts.h"
#include "ui_fmAbout.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cstdio>

namespace {

// Also measured to size the version column, so the text always fits.
const QString kNotAvailable = QStringLiteral("Value Not Available");

QString orNotAvailable(const QString& value)
{
    return value.isEmpty() ? kNotAvailable : value;
}

// The full path as spelled on disk, also where the given spelling differs in case.
QString expandedFileName(const QString& fileName)
{
    // Separators are converted and the path made absolute. FindNoCase looks for an existing file
    // while ignoring case, and if it finds none the absolute spelling is kept.
    const QString absolute = QFileInfo(CvPaths::ToLinuxSeparators(fileName)).absoluteFilePath();
    const QString found = CvPaths::FindNoCase(absolute);
    return found.isEmpty() ? absolute : QFileInfo(found).absoluteFilePath();
}

// The database product the settings file connects to.
QString dataAccessMethod(const QString& settingsFile)
{
    // Any Exception from reading the settings file or parsing its connection string shows as not
    // available.
    try {
        const TCvIniFile ini(settingsFile);
        const TCvConnectionString connection(ini.ReadString(QStringLiteral("DataProvider"), QStringLiteral("ConnStr")));
        // Every provider other than PostgreSQL is reported as SQLite.
        return connection.Provider() == TCvProvider::PostgreSQL ? QStringLiteral("PostgreSQL")
                                                                : QStringLiteral("SQLite");
    } catch (const Exception&) {
        return kNotAvailable;
    }
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmAbout>())
{
    ui->setupUi(this);
    // A dialog frame with a title and close button, but no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QHeaderView* header = ui->lvFileVersions->header();
    header->resizeSection(0, 150);
    // At least 100 pixels, or the width of kNotAvailable plus a 24-pixel margin if that is wider.
    header->resizeSection(1, std::max(100, ui->lvFileVersions->fontMetrics().horizontalAdvance(kNotAvailable) + 24));
    header->resizeSection(2, 385);
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &TfrmAbout::lvFileVersionsColumnClick);
    connect(ui->btnFileVersions, &QPushButton::clicked, this, &TfrmAbout::btnFileVersionsClick);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnVersionsOK, &QPushButton::clicked, this, &TfrmAbout::btnVersionsOKClick);
    AfterConstruction();
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::FormCreate()
{
    // Sorting starts again on column 0, ascending.
    SetFilename(GetOwnModuleFileName());
    ui->pgcAbout->setCurrentWidget(ui->tabAbout);
    iSortColumn = 0;
    bSortDescending = false;
}

void TfrmAbout::SetFilename(const QString& fileName)
{
    FFilename = expandedFileName(fileName);
}

QString TfrmAbout::FileVersionOf(const QString& fileName)
{
    // The version strings are tried first. canonicalFilePath follows symlinks, so a link such as
    // libQt6Core.so.6 matches on the real file's full version; a missing file gives an empty path
    // and therefore kNotAvailable.
    if (const QString version = TCvVersionInfo(fileName).FileVersion(); !version.isEmpty())
        return version;
    // A shared library carries its version in its name: libQt6Core.so.6.4.2.
    static const QRegularExpression soVersion(QStringLiteral("\\.so\\.(\\d+(?:\\.\\d+)*)$"));
    const QRegularExpressionMatch match = soVersion.match(QFileInfo(fileName).canonicalFilePath());
    return match.hasMatch() ? match.captured(1) : kNotAvailable;
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // FormShow runs before the base showEvent so the labels are filled before the dialog appears;
    // the dialog is then centred on the screen's available area each time it is shown.
    FormShow();
    TOrvThemeForm::showEvent(event);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TfrmAbout::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        updateGeometry();
        update();
    }
    return TOrvThemeForm::event(event);
}

void TfrmAbout::FormShow()
{
    const TCvVersionInfo version(FFilename);
    // The ApplicationInfo name is preferred, then the version's product name, then kNotAvailable.
    const QString group = ApplicationInfo && !ApplicationInfo->LongGroupName().isEmpty()
                              ? ApplicationInfo->LongGroupName()
                              : orNotAvailable(version.ProductName());
    const QString module = ApplicationInfo && !ApplicationInfo->LongName().isEmpty()
                               ? ApplicationInfo->LongName()
                               : orNotAvailable(version.FileDescription());
    setWindowTitle(QStringLiteral("About ") + module);
    ui->lblPROGRAM_GROUP->setText(group);
    ui->lblMODULE_NAME->setText(module);
    ui->lblVERSION_NO->setText(QFileInfo(FFilename).fileName() + QLatin1Char(' ') +
                               orNotAvailable(version.FileVersion()));

    // The program's version strings name no data access method of their own: the back end is the
    // one the settings file connects to.
    try {
        // If the settings file cannot be located, the exception's message takes the place of its
        // path.
        const QString settingsFile = TCorvaneIni::LocateSettingsFile(FFilename);
        ui->lblCorvaneIni->setText(settingsFile);
        ui->lblDBAccessTypes->setText(dataAccessMethod(settingsFile));
    } catch (const Exception& error) {
        ui->lblCorvaneIni->setText(error.Message());
        ui->lblDBAccessTypes->setText(kNotAvailable);
    }

    // Normalises the text loaded from the form: the notice is trimmed, and the warning is joined
    // into one centred paragraph.
    ui->mmoNotice->setPlainText(ui->mmoNotice->toPlainText().trimmed());
    ui->mmoWarning->setPlainText(
        ui->mmoWarning->toPlainText().replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
    ui->mmoWarning->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));

    // A library's about box names the program that loaded it.
    const QString program = expandedFileName(TCvSystemInfo::ProgramFileName());
    // File names are compared without regard to case; a different name means this module is a
    // library, and the program that loaded it is shown.
    if (QFileInfo(program).fileName().compare(QFileInfo(FFilename).fileName(), Qt::CaseInsensitive) != 0) {
        ui->lblParentAppInfo->setText(QFileInfo(program).fileName() + QLatin1Char(' ') + FileVersionOf(program));
        ui->pnlParentAppInfo->setVisible(true);
    } else {
        ui->pnlParentAppInfo->setVisible(false);
    }
}

void TfrmAbout::btnFileVersionsClick()
{
    const QList<TCvModuleEntry> modules = ProcessModules();
    // With no modules to list, the dialog stays on the About tab.
    if (modules.isEmpty()) {
        ui->pgcAbout->setCurrentWidget(ui->tabAbout);
        return;
    }
    ui->lvFileVersions->clear();
    for (const TCvModuleEntry& module : modules) {
        // A module without a path gets an empty version instead of a lookup.
        const QString path = GetModuleFileNameOfHandle(module.Handle);
        // Creating the item with the tree as its parent adds it as a top-level row.
        auto* item = new QTreeWidgetItem(ui->lvFileVersions);
        item->setText(0, module.ModuleName);
        item->setText(1, path.isEmpty() ? QString() : FileVersionOf(path));
        item->setText(2, path);
    }
    SortFileVersions();
    ui->pgcAbout->setCurrentWidget(ui->tabFileVersions);
}

void TfrmAbout::btnVersionsOKClick()
{
    ui->pgcAbout->setCurrentWidget(ui->tabAbout);
}

void TfrmAbout::lvFileVersionsColumnClick(int column)
{
    // Clicking the same column reverses the order; clicking a new column sorts it ascending.
    if (column == iSortColumn) {
        bSortDescending = !bSortDescending;
    } else {
        iSortColumn = column;
        bSortDescending = false;
    }
    SortFileVersions();
}

void TfrmAbout::SortFileVersions()
{
    QTreeWidget* list = ui->lvFileVersions;
    QList<QTreeWidgetItem*> items;
    // All rows are taken out, sorted, and put back. The sort is stable, so rows with equal text
    // keep their earlier order, and the previously sorted column acts as a secondary key.
    while (list->topLevelItemCount() > 0)
        items.append(list->takeTopLevelItem(0));
    const int column = iSortColumn;
    const bool descending = bSortDescending;
    std::stable_sort(items.begin(), items.end(), [column, descending](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        // Swapping the arguments reverses the order while keeping the comparison a strict
        // ordering.
        if (descending)
            std::swap(a, b);
        return a->text(column).compare(b->text(column), Qt::CaseInsensitive) < 0;
    });
    list->addTopLevelItems(items);
}

void ShowAbout()
{
    // With no display to answer a prompt, only a message on stderr is given.
    if (TCvWidgetPrompts::NobodyCanAnswer()) {
        std::fprintf(stderr, "%s\n", "About: there is no display to show the about box.");
        return;
    }
    // The dialog has no parent when the main form is not a QWidget.
    TfrmAbout about(qobject_cast<QWidget*>(TCvApplication::MainForm()));
    about.exec();
}
