/*
 * Drives the start-up splash, which shows the program, module and version lines and a step bar;
 * InitializeObjects creates a list of objects one by one behind a splash of its own. The
 * constructor runs FormCreate through AfterConstruction, and FormCreate resets the step count and
 * the maximum, so a SetMaxSteps call must come after construction. Each PrimaryStepIt call counts
 * one step, updates the caption and the bar, and lets the event loop repaint, because the
 * creations otherwise keep it from running.
 */
#include "fmSplash.h"

#include "CvApplication.h"
#include "CvApplicationInfo.h"
#include "CvSystemInfo.h"
#include "CvVersionInfo.h"
#include "ui_fmSplash.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>

// Null until the start-up sequence assigns it.
TfrmSplash* frmSplash = nullptr;

TfrmSplash::TfrmSplash(QWidget* parent) : TOrvStartupForm(parent), ui(std::make_unique<Ui::TfrmSplash>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint, true);
    AfterConstruction();
}

TfrmSplash::~TfrmSplash() = default;

void TfrmSplash::FormCreate()
{
    ui->pbarPrimary->setValue(0);
    SetFileName(TCvSystemInfo::ProgramFileName());
    m_maxSteps = 10;
    xiPrimaryStepCnt = 0;
}

void TfrmSplash::SetFileName(const QString& fileName)
{
    m_fileName = fileName;
    const TCvVersionInfo version(fileName);
    // The ApplicationInfo names win when ApplicationInfo is set and the name is not empty;
    // otherwise the file's version resource supplies them.
    const bool named = ApplicationInfo != nullptr;
    SetModuleName(named && !ApplicationInfo->LongGroupName().isEmpty() ? ApplicationInfo->LongGroupName()
                                                                       : version.ProductName());
    SetProgramGroup(named && !ApplicationInfo->LongName().isEmpty() ? ApplicationInfo->LongName()
                                                                    : version.FileDescription());
    ui->lblVERSION_NO->setText(QStringLiteral("Version ") + version.FileVersion());
}

void TfrmSplash::SetModuleName(const QString& name)
{
    m_moduleName = name;
    ui->lblMODULE_NAME->setText(name);
}

void TfrmSplash::SetProgramGroup(const QString& group)
{
    m_programGroup = group;
    ui->lblPROGRAM_GROUP->setText(group);
}

void TfrmSplash::ShowProgress()
{
    ui->pbarPrimary->setVisible(true);
    ui->lblPrimaryCaption->setVisible(true);
}

void TfrmSplash::PrimaryStepIt(int iMax, const QString& sCaption)
{
    // The header labels are made visible on the first step only, and repainted at once so they
    // appear before the slow work that follows.
    if (xiPrimaryStepCnt == 0) {
        ui->lblPROGRAM_GROUP->setVisible(true);
        ui->lblMODULE_NAME->setVisible(true);
        ui->lblVERSION_NO->setVisible(true);
        repaint();
    }
    ++xiPrimaryStepCnt;
    ui->lblPrimaryCaption->setText(QStringLiteral("Initializing [") + sCaption.trimmed() + QStringLiteral("]..."));
    ui->lblPrimaryCaption->repaint();
    // The bar shows the share of steps done: with iMax 4, the first step gives 25 and the fourth
    // gives 100. A maximum of zero or less leaves the bar where it is.
    if (iMax > 0)
        ui->pbarPrimary->setValue(static_cast<int>(static_cast<double>(xiPrimaryStepCnt) / iMax * 100.0));
    // Lets the splash paint and react while the caller's work keeps the event loop from running.
    QCoreApplication::processEvents();
}

QString TfrmSplash::PrimaryCaption() const
{
    return ui->lblPrimaryCaption->text();
}

int TfrmSplash::Progress() const
{
    return ui->pbarPrimary->value();
}

bool TfrmSplash::HeaderVisible() const
{
    return !ui->lblPROGRAM_GROUP->isHidden() && !ui->lblMODULE_NAME->isHidden() && !ui->lblVERSION_NO->isHidden();
}

void TfrmSplash::InitializeObjects(const QList<TCvCreationItem>& items, bool showSplash)
{
    if (items.isEmpty())
        return;
    std::unique_ptr<TfrmSplash> splash;
    bool cursorSet = false;
    const auto cleanUp = [&] {
        if (splash)
            splash->hide();
        if (cursorSet)
            QGuiApplication::restoreOverrideCursor();
        splash.reset();
    };
    if (showSplash) {
        splash = std::make_unique<TfrmSplash>();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet = true;
        splash->show();
        splash->ShowProgress();
        // The maximum is one more than the number of items. With 3 items the bar reads 25, 50 and
        // 75 during creation and reaches 100 only with the final step below.
        splash->SetMaxSteps(static_cast<int>(items.size()) + 1);
    }
    try {
        for (const TCvCreationItem& item : items) {
            if (splash)
                splash->PrimaryStepIt(item.Caption);
            QObject* created = item.AppCreate ? TCvApplication::CreateForm(item.ObjectClass)
                                              : TCvApplication::CreateOwned(item.ObjectClass);
            // An item without a reference is still created; only its pointer is not stored.
            if (item.ObjectRef)
                *item.ObjectRef = created;
        }
        if (splash)
            splash->PrimaryStepIt(items.last().Caption);
    } catch (...) {
        // Runs the same clean-up as the normal path, then rethrows the original exception
        // unchanged.
        cleanUp();
        throw;
    }
    cleanUp();
}
