#pragma once

#include "utThemeSupport.h"

#include <memory>

namespace Ui {
class TfrmPermitNotes;
}
class QPlainTextEdit;
class TCvSpellHighlighter;
class TCvMSQuery;

// The note editor: one note of the permit module's qryNotes, written with the full access level
// and shown read-only with any other. A note being written holds its row's lock until it is
// saved; closing the editor in any way saves it, so a note is never left with changes unsaved.
// Misspelt words are underlined as they are typed.
class TfrmPermitNotes : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmPermitNotes.html")
public:
    explicit TfrmPermitNotes(QWidget* owner = nullptr);
    ~TfrmPermitNotes() override;

    // Opens the editor modally. An empty (after trimming) noteKey starts a new note of the permit
    // whose text is comment; otherwise the note on which qryNotes stands is shown. "FA" writes.
    static void EditPermitNotes(const QString& PermitNo, const QString& NoteKey, const QString& AccessLevel,
                                const QString& Comment = QString());

    // Makes the note writable and starts its edit (taking the row's lock); nothing without "FA".
    void BeginNoteEdit();
    // Saves a note being written; false, after the error is shown, when it could not be saved.
    bool SaveNote();
    QPlainTextEdit* Editor() const;
    TCvSpellHighlighter* Highlighter() const { return m_highlighter; }

public slots:
    void done(int result) override;
    // Escape closes the editor, as "Save / Done" does.
    void reject() override;

protected:
    void FirstShow() override;

private:
    void ShowNote();
    void SetWritable(bool writable);
    void TextEdited();
    void SaveSoFar();
    void SpellCheck();
    static QString LoginPerNo();

    std::unique_ptr<Ui::TfrmPermitNotes> ui;
    TCvSpellHighlighter* m_highlighter = nullptr;
    TCvMSQuery* m_notes = nullptr;
    QString AccessRights;
    bool m_showing = false;
};
