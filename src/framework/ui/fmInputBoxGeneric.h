#pragma once

#include "utThemeSupport.h"

#include <memory>

namespace Ui {
class TfrmInputBoxGeneric;
}

// Asks for one line of text: optional edit mask, maximum length, forced case, an instruction
// line and, on request, the "Perform Global Search" switch.
class TfrmInputBoxGeneric : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmInputBoxGeneric.html")
public:
    explicit TfrmInputBoxGeneric(QWidget* parent = nullptr);
    ~TfrmInputBoxGeneric() override;

    void SetMessage(const QString& message);
    void SetInstruction(const QString& instruction);
    void SetMaxLength(int maxLength); // 0 or less: no limit
    void SetEditMask(const QString& editMask);
    // "U" forces upper case, "L" lower case; anything else leaves the case alone.
    void SetCharCase(const QString& charCase);
    void SetShowGlobal(bool showGlobal);

    QString Text() const;
    bool GlobalSearch() const;

public slots:
    void btnOKClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    // Returns true when the key was the form's to handle.
    bool FormKeyPress(int key);
    void ApplyCharCase(const QString& text);

    std::unique_ptr<Ui::TfrmInputBoxGeneric> ui;
    QString m_charCase;
};

extern TfrmInputBoxGeneric* frmInputBoxGeneric;

// Value comes back blank-filled to exactly maxLength characters (empty for 0 or less), also after
// a cancel, as does globalSearch. True unless the dialog was cancelled.
bool InputBoxGeneric(QString& value, bool& globalSearch, const QString& caption, const QString& message,
                     const QString& charCase, const QString& editMask, int maxLength, const QString& instruction,
                     bool showGlobal);
// Without the global-search switch; a caller learns only the (blank-filled) text, so an answer
// that is empty after trimming means "do nothing".
void InputBoxSimple(QString& value, const QString& caption, const QString& message, const QString& charCase,
                    const QString& editMask, int maxLength, const QString& instruction);
