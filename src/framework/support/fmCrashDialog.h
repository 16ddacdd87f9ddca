#pragma once

#include "CvCrashDialogRequest.h"
#include "utThemeSupport.h"

#include <QTimer>

#include <memory>

namespace Ui {
class TfrmCrashDialog;
}

// The crash dialog: what went wrong, the report behind a details button, whether to send it and
// with a screenshot, a line on what the user was doing, and, from a repeated error on, a button
// that ends the program. Left alone, it closes by itself and the program goes on; once the user
// touches it, it waits for them.
class TfrmCrashDialog : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmCrashDialog.html")
public:
    explicit TfrmCrashDialog(const TCvCrashDialogRequest& request, QWidget* parent = nullptr);
    ~TfrmCrashDialog() override;

    TCvCrashDialogAnswer Answer() const;
    int SecondsLeft() const { return m_secondsLeft; }

    // Shows the dialog modally and returns the answer.
    static TCvCrashDialogAnswer Execute(const TCvCrashDialogRequest& request);

public slots:
    void btnDetailsClick();
    void btnContinueClick();
    void btnTerminateClick();

private:
    void CountDown();
    void StopCountDown();
    void UpdateContinueCaption();

    std::unique_ptr<Ui::TfrmCrashDialog> ui;
    TCvCrashDialogRequest m_request;
    QTimer m_countDown;
    int m_secondsLeft = 0;
    bool m_terminate = false;
};
