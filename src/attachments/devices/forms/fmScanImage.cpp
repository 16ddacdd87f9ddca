/*
 * Runs a dialog that finds a scanner, opens it, lets the user choose settings, scans one page and
 * shows it, then gives the page back as an image or JPEG bytes once accepted. The scanner answers
 * through signals, so the form keeps a state machine in m_state. Each request moves it out of
 * Idle, and the matching handler checks the state, returns it to Idle and takes the next step.
 * m_afterSources records what follows a search for sources. Hooks set through the static setters
 * can replace source picking, the settings dialog and printer setup.
 */
#include "fmScanImage.h"

#include "CvPrompts.h"
#include "CvSaneScanner.h"
#include "fmScanSettings.h"
#include "fmSelectScanSource.h"
#include "ui_fmScanImage.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// These hooks are shared by every instance; while one is empty, the form uses its own dialog.
TfrmScanImage::TSourcePicker sourcePicker;
TfrmScanImage::TSourceUserInterface sourceUserInterface;
TfrmScanImage::TPrinterSetup printerSetup;

// Scanning goes through SANE on this platform.
const QString kNotInstalled =
    QStringLiteral("The scanning library (SANE) is not installed. Ask your administrator to install it.");

} // namespace

void TfrmScanImage::SetSourcePicker(TSourcePicker picker)
{
    sourcePicker = std::move(picker);
}

void TfrmScanImage::SetSourceUserInterface(TSourceUserInterface userInterface)
{
    sourceUserInterface = std::move(userInterface);
}

void TfrmScanImage::SetPrinterSetup(TPrinterSetup setup)
{
    printerSetup = std::move(setup);
}

// A scanner may be passed in; without one, FormCreate makes a SANE scanner.
TfrmScanImage::TfrmScanImage(QWidget* parent, std::unique_ptr<TCvScanner> scanner)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmScanImage>()), FTwain(std::move(scanner))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // The options menu is owned by the form and drops down from the Add button.
    m_scanningOptions = new QMenu(this);
    m_scanningOptions->setObjectName(QStringLiteral("pmScanningOptions"));
    m_scanningOptions->addAction(ui->actSelectScanner);
    m_scanningOptions->addSeparator();
    m_scanningOptions->addAction(ui->actScanImage);
    QMenu* print = m_scanningOptions->addMenu(QStringLiteral("Print Image"));
    print->addAction(ui->actPrintImagePortrait);
    print->addAction(ui->actPrintImageLandscape);
    m_scanningOptions->addSeparator();
    m_scanningOptions->addAction(ui->actCenter);
    m_scanningOptions->addAction(ui->actBestFit);
    ui->tbAdd->setMenu(m_scanningOptions);
    ui->tbCopyPictureToClipboard->setDefaultAction(ui->actCopyPictureToClipboard);
    ui->tbClearImage->setDefaultAction(ui->actClearImage);
    ui->tbSaveImage->setDefaultAction(ui->actSaveImage);
    ui->tbCancel->setDefaultAction(ui->actCancel);

    connect(ui->actSelectScanner, &QAction::triggered, this, &TfrmScanImage::actSelectScannerExecute);
    connect(ui->actScanImage, &QAction::triggered, this, &TfrmScanImage::actScanImageExecute);
    connect(ui->actPrintImagePortrait, &QAction::triggered, this, &TfrmScanImage::actPrintImagePortraitExecute);
    connect(ui->actPrintImageLandscape, &QAction::triggered, this, &TfrmScanImage::actPrintImageLandscapeExecute);
    connect(ui->actCenter, &QAction::triggered, this, &TfrmScanImage::actCenterExecute);
    connect(ui->actBestFit, &QAction::triggered, this, &TfrmScanImage::actBestFitExecute);
    connect(ui->actCopyPictureToClipboard, &QAction::triggered, this, &TfrmScanImage::actCopyPictureToClipboardExecute);
    connect(ui->actClearImage, &QAction::triggered, this, &TfrmScanImage::actClearImageExecute);
    connect(ui->actSaveImage, &QAction::triggered, this, &TfrmScanImage::actSaveImageExecute);
    connect(ui->actCancel, &QAction::triggered, this, &TfrmScanImage::actCancelExecute);
    connect(ui->btnStopScan, &QPushButton::clicked, this, &TfrmScanImage::btnStopScanClick);
    AfterConstruction();
}

TfrmScanImage::~TfrmScanImage()
{
    if (FTwain)
        FTwain->UnloadLibrary();
}

void TfrmScanImage::FormCreate()
{
    if (!FTwain)
        FTwain = std::make_unique<TCvSaneScanner>();
    // The scanner's signals drive each later step, and its progress goes straight to the progress
    // bar.
    connect(FTwain.get(), &TCvScanner::SourcesFound, this, &TfrmScanImage::TwainSourcesFound);
    connect(FTwain.get(), &TCvScanner::SourceLoaded, this, &TfrmScanImage::TwainSourceLoaded);
    connect(FTwain.get(), &TCvScanner::PageAcquired, this, &TfrmScanImage::TwainAcquire);
    connect(FTwain.get(), &TCvScanner::AcquireFailed, this, &TfrmScanImage::TwainAcquireFailed);
    connect(FTwain.get(), &TCvScanner::Progress, ui->ProgressBar, &QProgressBar::setValue);
    // A missing library is said only when the user asks for a scanner.
    if (FTwain->LoadLibrary())
        FindSources(Nothing);
    UpdateCaption();
    UpdateActions();
}

void TfrmScanImage::showEvent(QShowEvent* event)
{
    // Every show sets the size back to 800 by 600 before the base handler runs.
    resize(800, 600);
    TOrvThemeForm::showEvent(event);
}

void TfrmScanImage::UpdateCaption()
{
    // An index of -1 or one the scanner does not hold gives no source, and the title then shows
    // NONE for both manufacturer and model.
    const TCvScanSource* source = FTwain ? FTwain->Source(FSelectedSource) : nullptr;
    const QString none = QStringLiteral("NONE");
    setWindowTitle(QStringLiteral("Scan Image - [ Selected Scanner: %1 - Model: %2 ]")
                       .arg(source ? source->Manufacturer : none, source ? source->ProductName : none));
}

void TfrmScanImage::UpdateActions()
{
    const bool idle = m_state == Idle;
    const bool picture = ui->imgScannedImage->HasPicture();
    ui->actSelectScanner->setEnabled(idle);
    // Scanning also needs a source that the selected index still finds.
    ui->actScanImage->setEnabled(idle && FTwain && FTwain->Source(FSelectedSource));
    ui->actPrintImagePortrait->setEnabled(idle);
    ui->actPrintImageLandscape->setEnabled(idle);
    ui->actCopyPictureToClipboard->setEnabled(idle && picture);
    ui->actClearImage->setEnabled(idle && picture);
    ui->actSaveImage->setEnabled(idle && picture);
}

void TfrmScanImage::SetState(TState state, const QString& text)
{
    m_state = state;
    ui->pnlProgress->setVisible(state != Idle);
    ui->lblProgress->setText(text);
    // Looking for and opening a scanner take an unknown time; reading a page counts up.
    ui->ProgressBar->setRange(0, state == Acquiring ? 100 : 0);
    ui->ProgressBar->setValue(0);
    ui->btnStopScan->setVisible(state == Acquiring);
    ui->btnStopScan->setEnabled(true);
    // The busy cursor is pushed only if none is set, so moving between busy states keeps one
    // cursor, and the return to Idle removes it.
    if (state == Idle)
        QApplication::restoreOverrideCursor();
    else if (!QApplication::overrideCursor())
        QApplication::setOverrideCursor(Qt::BusyCursor);
    UpdateActions();
}

bool TfrmScanImage::LibraryLoaded()
{
    if (FTwain->LoadLibrary())
        return true;
    TCvPrompts::Instance().ShowError(kNotInstalled);
    return false;
}

void TfrmScanImage::FindSources(TAfterSources next)
{
    // The follow-up is stored before the search starts, because TwainSourcesFound reads it when
    // the scanner reports.
    m_afterSources = next;
    SetState(FindingSources, QStringLiteral("Looking for scanners..."));
    FTwain->FindSources();
}

void TfrmScanImage::actSelectScannerExecute()
{
    // The list is read again, so that a scanner plugged in since the dialog opened is offered.
    if (m_state == Idle && LibraryLoaded())
        FindSources(PickSource);
}

void TfrmScanImage::TwainSourcesFound()
{
    // A report that arrives outside a search, such as one after the dialog closed, is ignored.
    if (m_state != FindingSources)
        return;
    const TAfterSources next = m_afterSources;
    // The follow-up is cleared and the state set to Idle before the picker opens, so the dialog
    // runs without the busy cursor.
    m_afterSources = Nothing;
    SetState(Idle);
    if (next != Nothing) {
        const QList<TCvScanSource>& sources = FTwain->Sources();
        FSelectedSource = sourcePicker ? sourcePicker(this, sources, FSelectedSource)
                                       : TfrmSelectScanSource::Execute(this, sources, FSelectedSource);
        // A pick that the source list does not hold becomes -1, meaning no scanner.
        if (!FTwain->Source(FSelectedSource))
            FSelectedSource = -1;
    }
    UpdateCaption();
    UpdateActions();
    // Only a scan request continues past the pick, and only when the pick left a scanner selected.
    if (next == PickSourceThenScan && FSelectedSource >= 0)
        LoadSelectedSource();
}

void TfrmScanImage::actScanImageExecute()
{
    if (m_state != Idle || !LibraryLoaded())
        return;
    // With no scanner chosen, a scan first searches and asks for one, then opens it.
    if (FSelectedSource == -1)
        FindSources(PickSourceThenScan);
    else
        LoadSelectedSource();
}

void TfrmScanImage::LoadSelectedSource()
{
    // A stale index is ignored without a message.
    if (!FTwain->Source(FSelectedSource))
        return;
    SetState(LoadingSource, QStringLiteral("Opening the scanner..."));
    FTwain->LoadSource(FSelectedSource);
}

void TfrmScanImage::TwainSourceLoaded(bool loaded, const QList<TCvScanOption>& settings)
{
    if (m_state != LoadingSource)
        return;
    SetState(Idle);
    if (!loaded) {
        const TCvScanSource* source = FTwain->Source(FSelectedSource);
        TCvPrompts::Instance().ShowError(QStringLiteral("The source \"") + (source ? source->ProductName : QString()) +
                                         QStringLiteral("\" could not be loaded"));
        return;
    }
    // The settings dialog edits a copy of the offered options. Giving it up leaves the form idle
    // with no scan.
    QList<TCvScanOption> chosen = settings;
    const bool scan = sourceUserInterface ? sourceUserInterface(this, chosen) : TfrmScanSettings::Execute(this, chosen);
    if (!scan)
        return;
    SetState(Acquiring, QStringLiteral("Scanning..."));
    FTwain->Acquire(chosen);
}

void TfrmScanImage::TwainAcquire(const QImage& page)
{
    if (m_state != Acquiring)
        return;
    // The page replaces any picture shown before.
    ui->imgScannedImage->SetPicture(page);
    SetState(Idle);
}

void TfrmScanImage::TwainAcquireFailed(const QString& message, bool cancelled)
{
    if (m_state != Acquiring)
        return;
    SetState(Idle);
    // A cancelled scan ends silently; any other failure shows the scanner's message.
    if (!cancelled)
        TCvPrompts::Instance().ShowError(message);
}

void TfrmScanImage::btnStopScanClick()
{
    if (m_state != Acquiring)
        return;
    // The state stays Acquiring until the scanner reports a cancelled failure, which returns it to
    // Idle. Meanwhile the button stays disabled and the label reads Stopping.
    ui->btnStopScan->setEnabled(false);
    ui->lblProgress->setText(QStringLiteral("Stopping..."));
    FTwain->CancelAcquire();
}

void TfrmScanImage::PrintImage(bool landscape)
{
    if (!ui->imgScannedImage->HasPicture()) {
        TCvPrompts::Instance().ShowMessage(QStringLiteral("No image to print"));
        return;
    }
    // Either the hook or the standard print dialog must confirm; otherwise nothing prints.
    QPrinter printer(QPrinter::HighResolution);
    bool chosen = false;
    if (printerSetup) {
        chosen = printerSetup(this, printer);
    } else {
        QPrintDialog dialog(&printer, this);
        chosen = dialog.exec() == QDialog::Accepted;
    }
    if (!chosen)
        return;
    const QImage picture = ui->imgScannedImage->Picture();
    // The orientation is set after the dialog, so the menu item's choice overrides one made there.
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(QStringLiteral("Scanned Image"));
    QPainter painter;
    if (!painter.begin(&printer))
        return; // a job that cannot start is given up without a message
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(TCvScannedImageView::PlaceImage(picture.size(), painter.viewport(), true, true), picture);
    // A page that fails to finish aborts the whole job.
    if (!painter.end())
        printer.abort();
}

void TfrmScanImage::actCenterExecute()
{
    ui->imgScannedImage->SetCenter(ui->actCenter->isChecked());
}

void TfrmScanImage::actBestFitExecute()
{
    ui->imgScannedImage->SetProportional(ui->actBestFit->isChecked());
}

void TfrmScanImage::actCopyPictureToClipboardExecute()
{
    if (ui->imgScannedImage->HasPicture())
        QApplication::clipboard()->setImage(ui->imgScannedImage->Picture());
}

void TfrmScanImage::actClearImageExecute()
{
    ui->imgScannedImage->Clear();
    UpdateActions();
}

void TfrmScanImage::actSaveImageExecute()
{
    // Saving closes the dialog as accepted; the caller then reads Picture or JPEGImage.
    if (ui->imgScannedImage->HasPicture() && m_state == Idle)
        accept();
}

void TfrmScanImage::actCancelExecute()
{
    reject();
}

void TfrmScanImage::done(int result)
{
    // Closing during a scan gives the page up.
    if (m_state == Acquiring)
        FTwain->CancelAcquire();
    // The follow-up is dropped and the state set to Idle, which restores the cursor. A late
    // scanner signal then finds the form idle and is ignored.
    m_afterSources = Nothing;
    if (m_state != Idle)
        SetState(Idle);
    TOrvThemeForm::done(result);
}

QImage TfrmScanImage::Picture() const
{
    return ui->imgScannedImage->Picture();
}

QByteArray TfrmScanImage::JPEGImage() const
{
    QImage picture = ui->imgScannedImage->Picture();
    // No picture gives an empty array.
    if (picture.isNull())
        return {};
    // A 16-bit grey page is cut to 8 bits before saving; other formats are saved as they are, at
    // quality 90.
    if (picture.format() == QImage::Format_Grayscale16)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return bytes;
}
