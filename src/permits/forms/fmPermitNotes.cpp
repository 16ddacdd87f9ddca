/*
 * Edits one note of the permit module's notes query in a modal dialog. EditPermitNotes builds the
 * editor and, when no note key is given, starts an insert with its creation fields filled. It then
 * shows the note's text and, for a new row, opens the edit at once. BeginNoteEdit puts the row
 * into edit, taking its lock, and makes the editor writable; typing after a save starts the next
 * edit through TextEdited. SaveNote writes the text, modifier and time, posts, refreshes and
 * returns to the same row by its key. Every close goes through done, which saves first and keeps
 * the dialog open when the save fails.
 */
#include "fmPermitNotes.h"

#include "CvClock.h"
#include "CvDataSet.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "CvSpellChecker.h"
#include "CvSpellHighlighter.h"
#include "CvUniqueID.h"
#include "dmAccess.h"
#include "dmPermits.h"
#include "fmSpellCheck.h"
#include "ui_fmPermitNotes.h"

#include <QApplication>
#include <QTextCursor>

namespace {
const QString kFull = QStringLiteral("FA");

// True while the query holds an uncommitted edit or insert, which SaveNote must post.
bool pending(const TCvDataSet* dataSet)
{
    return dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert;
}

// PostgreSQL text cannot hold NUL; every other character is kept as typed.
QString storable(QString text)
{
    // For example "ab\0c" is stored as "abc"; SaveNote compares this stripped text with the stored
    // one.
    text.remove(QChar(u'\0'));
    return text;
}
} // namespace

TfrmPermitNotes::TfrmPermitNotes(QWidget* owner)
    : TOrvThemeForm(owner), ui(std::make_unique<Ui::TfrmPermitNotes>()), m_notes(dtmPermits->qryNotes())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    m_highlighter = new TCvSpellHighlighter(ui->dmmNote, &TCvSpellChecker::Shared());
    connect(ui->btnEdit, &QPushButton::clicked, this, &TfrmPermitNotes::BeginNoteEdit);
    connect(ui->btnSaveSoFar, &QPushButton::clicked, this, &TfrmPermitNotes::SaveSoFar);
    connect(ui->btnSaveDone, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnSpellCheck, &QPushButton::clicked, this, &TfrmPermitNotes::SpellCheck);
    connect(ui->dmmNote, &QPlainTextEdit::textChanged, this, &TfrmPermitNotes::TextEdited);
    // AccessRights is still empty here, so the Edit button starts disabled; EditPermitNotes sets
    // the rights and enables it afterwards.
    SetWritable(false);
    AfterConstruction();
}

TfrmPermitNotes::~TfrmPermitNotes() = default;

QPlainTextEdit* TfrmPermitNotes::Editor() const
{
    return ui->dmmNote;
}

QString TfrmPermitNotes::LoginPerNo()
{
    // Empty without the access module, which leaves the CreatedBy and ModifiedBy stamps empty.
    return dtmAccess ? dtmAccess->GetLoginPERNO(dtmAccess->UserName()) : QString();
}

void TfrmPermitNotes::EditPermitNotes(const QString& PermitNo, const QString& NoteKey, const QString& AccessLevel,
                                      const QString& Comment)
{
    // Lives only for the exec call below; the notes query it works on is the module's shared one.
    TfrmPermitNotes editor(QApplication::activeWindow());
    editor.AccessRights = AccessLevel;
    editor.ui->btnEdit->setEnabled(AccessLevel == kFull);
    TCvMSQuery* notes = editor.m_notes;
    // A key of only spaces counts as empty and starts a new note, but only with "FA".
    if (NoteKey.trimmed().isEmpty()) {
        if (AccessLevel != kFull)
            return; // a note nobody may write cannot be started
        // The inserted row stays pending until SaveNote posts it, so closing the editor writes it.
        notes->Insert();
        const QString perNo = LoginPerNo();
        const QDateTime now = TCvClock::Instance().Now();
        // Created and modified stamps take the same user and time, so a new note starts with both
        // equal.
        notes->FieldByName(QStringLiteral("UniqueKey")).SetValue(NewUniqueKey());
        notes->FieldByName(QStringLiteral("PermitNo")).SetValue(PermitNo);
        notes->FieldByName(QStringLiteral("CreatedBy")).SetValue(perNo);
        notes->FieldByName(QStringLiteral("DateCreated")).SetValue(now);
        notes->FieldByName(QStringLiteral("ModifiedBy")).SetValue(perNo);
        notes->FieldByName(QStringLiteral("LastModified")).SetValue(now);
        notes->FieldByName(QStringLiteral("Comments")).SetValue(Comment);
    }
    editor.ShowNote();
    // A new note opens writable at once; FirstShow calls BeginNoteEdit again when shown, and that
    // call finds the row pending, so it only sets the writable state and moves the focus.
    if (notes->State() == TDataSetState::dsInsert)
        editor.BeginNoteEdit();
    editor.exec();
}

void TfrmPermitNotes::ShowNote()
{
    // Guards TextEdited, which setPlainText fires, so loading text is not taken for typing and
    // starts no edit.
    m_showing = true;
    // A closed query, or an empty one without a pending row, shows a blank editor.
    const TField* comments = m_notes->Active() && (!m_notes->IsEmpty() || pending(m_notes))
                                 ? m_notes->FindField(QStringLiteral("Comments"))
                                 : nullptr;
    ui->dmmNote->setPlainText(comments ? comments->AsString() : QString());
    m_showing = false;
}

void TfrmPermitNotes::SetWritable(bool writable)
{
    ui->btnSpellCheck->setEnabled(writable);
    ui->btnSaveSoFar->setEnabled(writable);
    ui->btnSaveDone->setEnabled(writable);
    // The Edit button is offered only while the note is read-only, and only with "FA".
    ui->btnEdit->setEnabled(!writable && AccessRights == kFull);
    ui->dmmNote->setReadOnly(!writable);
    ui->pnlNote->setEnabled(writable);
}

void TfrmPermitNotes::FirstShow()
{
    CentreOnOwner();
    if (ui->btnEdit->isEnabled())
        ui->btnEdit->setFocus();
    if (m_notes->State() == TDataSetState::dsInsert)
        BeginNoteEdit();
}

void TfrmPermitNotes::BeginNoteEdit()
{
    if (AccessRights != kFull)
        return;
    // A row already pending, new or being written, already holds its lock and is not put into edit
    // again.
    if (!pending(m_notes)) {
        if (!m_notes->Active() || m_notes->IsEmpty())
            return;
        try {
            m_notes->Edit();
        } catch (...) {
            // Someone else is writing this note: it stays on view, unchanged.
            SetWritable(false);
            ShowOrReportCurrentException();
            return;
        }
        // Shows the row's text as it stands once the edit has begun.
        ShowNote();
    }
    SetWritable(true);
    // Focus is moved only once the dialog is visible; FirstShow repeats the call when it is shown.
    if (isVisible()) {
        ui->dmmNote->setFocus();
        ui->dmmNote->moveCursor(QTextCursor::End);
    }
}

void TfrmPermitNotes::TextEdited()
{
    // Loading, a read-only editor and a row already in edit need no new edit.
    if (m_showing || ui->dmmNote->isReadOnly() || pending(m_notes))
        return;
    // Typing after a save starts the next edit; should the lock be refused, the text stays in
    // the editor and is saved once the lock can be had.
    RunHandler([&] { m_notes->Edit(); });
}

bool TfrmPermitNotes::SaveNote()
{
    // RunHandler shows any error and returns false, which done uses to keep the dialog open.
    return RunHandler([this] {
        const QString text = storable(ui->dmmNote->toPlainText());
        // Example: a note opened read-only, or left with its text as stored and not in edit, is
        // not changed and returns below without writing.
        const bool changed = !ui->dmmNote->isReadOnly() && m_notes->Active() &&
                             (pending(m_notes) || !m_notes->IsEmpty()) &&
                             text != m_notes->FieldByName(QStringLiteral("Comments")).AsString();
        if (!pending(m_notes)) {
            if (!changed)
                return;
            // A changed note whose previous edit was posted takes the lock again here.
            m_notes->Edit();
        }
        // The key is read before Post and Refresh so that Locate can put the cursor back on this
        // note after the query is re-read.
        const QString key = m_notes->FieldByName(QStringLiteral("UniqueKey")).AsString();
        if (changed)
            m_notes->FieldByName(QStringLiteral("Comments")).SetValue(text);
        // A pending row is stamped even when its text is unchanged, as for a new note posted with
        // its starting comment.
        m_notes->FieldByName(QStringLiteral("ModifiedBy")).SetValue(LoginPerNo());
        m_notes->FieldByName(QStringLiteral("LastModified")).SetValue(TCvClock::Instance().Now());
        m_notes->Post();
        m_notes->Refresh();
        m_notes->Locate(QStringLiteral("UniqueKey"), key);
    });
}

void TfrmPermitNotes::SaveSoFar()
{
    SaveNote();
    ui->dmmNote->setFocus();
    ui->dmmNote->moveCursor(QTextCursor::End);
}

void TfrmPermitNotes::SpellCheck()
{
    if (ui->dmmNote->isReadOnly())
        return;
    TCvSpellChecker& checker = TCvSpellChecker::Shared();
    if (!checker.IsReady()) {
        TCvPrompts::Instance().MessageDlg(checker.Error() + QStringLiteral("\nThe spelling cannot be checked."),
                                          TMsgDlgType::mtWarning, mbOK);
        return;
    }
    if (!pending(m_notes)) {
        // The checker rewrites the text, so the row must be in edit first; a refused lock stops
        // the check.
        if (!RunHandler([&] { m_notes->Edit(); }))
            return;
    }
    TfrmSpellCheck::Check(ui->dmmNote, &checker);
    // Redraws the underlines after the checker's corrections.
    m_highlighter->rehighlight();
}

void TfrmPermitNotes::reject()
{
    // Escape closes as accepted and so passes through the save in done.
    done(QDialog::Accepted);
}

void TfrmPermitNotes::done(int result)
{
    if (!SaveNote())
        return; // the note stays open with the clerk's text
    // A rejected close is reported as accepted, since the note was saved either way.
    TOrvThemeForm::done(result == QDialog::Rejected ? QDialog::Accepted : result);
}
