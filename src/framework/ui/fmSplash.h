#pragma once

#include "utThemeSupport.h"

#include <functional>
#include <memory>
#include <QList>
#include <QObject>

namespace Ui {
class TfrmSplash;
}

// One entry of a creation list: what to create, where to keep it and what the splash says meanwhile.
class TCvCreationItem
{
public:
    using Factory = std::function<QObject*()>;

    TCvCreationItem(QObject** objectRef, Factory objectClass, const QString& caption, bool appCreate)
        : ObjectRef(objectRef), ObjectClass(std::move(objectClass)), Caption(caption), AppCreate(appCreate)
    {
    }

    QObject** ObjectRef;
    Factory ObjectClass;
    QString Caption;
    bool AppCreate; // true: through the application's form factory (the first such form is the main form)
};

// The start-up window: program, module and version lines and a bar that advances with each
// announced step.
class TfrmSplash : public TOrvStartupForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmSplash.html")
public:
    explicit TfrmSplash(QWidget* parent = nullptr);
    ~TfrmSplash() override;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName);
    QString ModuleName() const { return m_moduleName; }
    void SetModuleName(const QString& name);
    QString ProgramGroup() const { return m_programGroup; }
    void SetProgramGroup(const QString& group);
    int MaxSteps() const { return m_maxSteps; }
    void SetMaxSteps(int steps) { m_maxSteps = steps; }

    void PrimaryStepIt(int iMax, const QString& sCaption);
    void PrimaryStepIt(const QString& sCaption) { PrimaryStepIt(m_maxSteps, sCaption); }
    // Shows the step controls, as the start-up sequence does before the first step.
    void ShowProgress();

    // Creates every item in order, optionally behind a splash of its own. When an item fails, the
    // splash goes and the cursor comes back before the exception reaches the caller.
    static void InitializeObjects(const QList<TCvCreationItem>& items, bool showSplash);

    // For tests and the start-up sequence.
    QString PrimaryCaption() const;
    int Progress() const;
    bool HeaderVisible() const;

protected:
    void FormCreate() override;

private:
    std::unique_ptr<Ui::TfrmSplash> ui;
    QString m_fileName;
    QString m_moduleName;
    QString m_programGroup;
    int m_maxSteps = 10;
    int xiPrimaryStepCnt = 0;
};

// The splash of the start-up sequence; the main window frees it before the login.
extern TfrmSplash* frmSplash;
