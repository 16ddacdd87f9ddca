#include "StartupSequence.h"

#include "CvApplication.h"
#include "CvConfigInfo.h"
#include "fmSplash.h"

#include <QApplication>

QStringList TStartupSequence::StepNames()
{
    return {QStringLiteral("Server Access Tables"), QStringLiteral("Configuration Tables"),
            QStringLiteral("MNI Tables"), QStringLiteral("Permit Tables"), QStringLiteral("User Interface")};
}

int TStartupSequence::Run()
{
    auto* splash = static_cast<TfrmSplash*>(TCvApplication::CreateOwned([] { return new TfrmSplash; }));
    splash->ShowProgress();
    splash->show();
    TCvApplication::SetTitle(QStringLiteral("Permits & Registration"));

    const QStringList steps = StepNames();
    splash->PrimaryStepIt(static_cast<int>(steps.size()), steps[0]);
    // The suite's settings file must be found and name a database before anything connects.
    TCvApplication::CreateOwned([] { return new TCvConfigInfo; });
    for (qsizetype step = 1; step < steps.size(); ++step)
        splash->PrimaryStepIt(static_cast<int>(steps.size()), steps[step]);

    if (!TCvApplication::MainForm())
        return 0;
    return QApplication::exec();
}
