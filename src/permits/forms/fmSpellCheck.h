#pragma once

#include "utThemeSupport.h"

#include <memory>

namespace Ui {
class TfrmSpellCheck;
}
class QPlainTextEdit;
class TCvSpellChecker;

// The full spelling check of an editor's text: one misspelt word after another, selected in the
// editor, with the dictionary's suggestions; the clerk changes it, ignores it, adds it to the
// dictionary or cancels the check. A check that runs to its end says so.
class TfrmSpellCheck : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmSpellCheck.html")
public:
    static const QString CompleteText;

    TfrmSpellCheck(QPlainTextEdit* editor, TCvSpellChecker* checker, QWidget* owner = nullptr);
    ~TfrmSpellCheck() override;

    // Runs the check modally; false when it was cancelled.
    static bool Check(QPlainTextEdit* editor, TCvSpellChecker* checker);

    QString CurrentWord() const { return m_word; }

private:
    // Moves to the next misspelt word from the cursor; closes the dialog when there is none.
    void FindNext();
    void ChangeWord();
    void IgnoreWord();
    void AddWord();

    std::unique_ptr<Ui::TfrmSpellCheck> ui;
    QPlainTextEdit* m_editor;
    TCvSpellChecker* m_checker;
    int m_position = 0; // where the search goes on, in the editor's document
    int m_wordStart = -1;
    QString m_word;
};
