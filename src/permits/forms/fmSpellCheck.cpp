/*
 * Walks an editor's document word by word from a stored position, selecting each word the checker
 * rejects and offering its suggestions. Change, Ignore and Add each move that position past the
 * current word and call FindNext again. FindNext clears the current word first, so an empty word
 * means the text has been checked to its end. It accepts the dialog only while the dialog is
 * visible, which lets Check run the first search before exec and skip the dialog entirely when
 * nothing is wrong.
 */
#include "fmSpellCheck.h"

#include "CvPrompts.h"
#include "CvSpellChecker.h"
#include "ui_fmSpellCheck.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

const QString TfrmSpellCheck::CompleteText = QStringLiteral("The spelling check is complete.");

TfrmSpellCheck::TfrmSpellCheck(QPlainTextEdit* editor, TCvSpellChecker* checker, QWidget* owner)
    : TOrvThemeForm(owner), ui(std::make_unique<Ui::TfrmSpellCheck>()), m_editor(editor), m_checker(checker)
{
    ui->setupUi(this);
    connect(ui->btnChange, &QPushButton::clicked, this, &TfrmSpellCheck::ChangeWord);
    connect(ui->btnIgnore, &QPushButton::clicked, this, &TfrmSpellCheck::IgnoreWord);
    connect(ui->btnAdd, &QPushButton::clicked, this, &TfrmSpellCheck::AddWord);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Choosing a suggestion copies it into the replacement box, which ChangeWord reads.
    connect(ui->lstSuggestions, &QListWidget::currentTextChanged, ui->edtChangeTo, &QLineEdit::setText);
    // The double click first makes the item current, so the box already holds its text when the
    // word is changed.
    connect(ui->lstSuggestions, &QListWidget::itemDoubleClicked, this, &TfrmSpellCheck::ChangeWord);
    AfterConstruction();
}

TfrmSpellCheck::~TfrmSpellCheck() = default;

bool TfrmSpellCheck::Check(QPlainTextEdit* editor, TCvSpellChecker* checker)
{
    TfrmSpellCheck dialog(editor, checker, editor->window());
    // m_position starts at 0, so the first search begins at the top of the document.
    dialog.FindNext();
    // A text without a misspelt word needs no dialog.
    const bool completed = dialog.m_word.isEmpty() || dialog.exec() == QDialog::Accepted;
    // True both when no word was wrong and when FindNext accepted the dialog after the last word;
    // Cancel rejects, so a cancelled check shows no message.
    if (completed)
        TCvPrompts::Instance().MessageDlg(CompleteText, TMsgDlgType::mtInformation, mbOK);
    return completed;
}

void TfrmSpellCheck::FindNext()
{
    QTextDocument* document = m_editor->document();
    // The search starts in the block holding m_position; words of that block that begin before it
    // are skipped below.
    QTextBlock block = document->findBlock(m_position);
    m_word.clear();
    for (; block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (const auto& [start, length] : TCvSpellChecker::Words(text)) {
            // Example: a block at 40 with a word at start 3 gives 43, which is skipped while
            // m_position is 45.
            if (block.position() + start < m_position)
                continue;
            const QString word = text.mid(start, length);
            if (m_checker->IsCorrect(word))
                continue;
            m_wordStart = block.position() + start;
            m_word = word;
            QTextCursor cursor(document);
            cursor.setPosition(m_wordStart);
            cursor.setPosition(m_wordStart + length, QTextCursor::KeepAnchor);
            m_editor->setTextCursor(cursor);
            m_editor->ensureCursorVisible();
            ui->edtWord->setText(word);
            ui->lstSuggestions->clear();
            const QStringList suggestions = m_checker->Suggestions(word);
            ui->lstSuggestions->addItems(suggestions);
            // Falls back to the word itself when the checker has no suggestion.
            ui->edtChangeTo->setText(suggestions.value(0, word));
            if (!suggestions.isEmpty())
                ui->lstSuggestions->setCurrentRow(0);
            return;
        }
    }
    // Before exec the dialog is hidden, so the first search never closes it; Check sees the empty
    // word instead.
    if (isVisible())
        accept();
}

void TfrmSpellCheck::ChangeWord()
{
    // Nothing is left to change once the search has reached the end.
    if (m_word.isEmpty())
        return;
    const QString replacement = ui->edtChangeTo->text();
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(m_wordStart);
    cursor.setPosition(m_wordStart + int(m_word.size()), QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    // The search resumes after the replacement, so the new text is not checked again: a word at 10
    // of length 5 replaced by 7 characters resumes at 17.
    m_position = m_wordStart + int(replacement.size());
    FindNext();
}

void TfrmSpellCheck::IgnoreWord()
{
    // Nothing is recorded, so the same word further on is flagged again.
    m_position = m_wordStart + int(m_word.size());
    FindNext();
}

void TfrmSpellCheck::AddWord()
{
    // A word the dictionary refuses is reported, and the check still moves past it.
    if (!m_checker->AddWord(m_word))
        TCvPrompts::Instance().MessageDlg(m_checker->Error(), TMsgDlgType::mtWarning, mbOK);
    m_position = m_wordStart + int(m_word.size());
    FindNext();
}
