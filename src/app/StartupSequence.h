#pragma once

#include <QObject>
#include <QStringList>

class TfrmSplash;

// Start-up in its fixed order: the splash, then five steps that each create their global modules
// and forms, then the message loop while a main form is open.
class TStartupSequence
{
public:
    static QStringList StepNames();

    // Returns the message loop's exit code; exceptions from any step reach the caller.
    int Run();
};
