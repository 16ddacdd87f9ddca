/*
 * Underlines misspelt words in a QPlainTextEdit's document and replaces the editor's context menu
 * with one that offers spelling fixes. The highlighter watches the editor's key presses to
 * autocorrect each finished word, and through Misspelt it asks TCvSpellChecker which spans of a
 * block to mark. highlightBlock and CreateContextMenu use that same list, so the menu offers fixes
 * on the underlined words. Ignoring or adding a word changes the checker and then rehighlights
 * every block.
 */
#include "CvSpellHighlighter.h"

#include "CvPrompts.h"
#include "CvSpellChecker.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

TCvSpellHighlighter::TCvSpellHighlighter(QPlainTextEdit* editor, TCvSpellChecker* checker)
    : QSyntaxHighlighter(editor->document()), m_editor(editor), m_checker(checker)
{
    m_editor->installEventFilter(this);
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QMenu* menu = CreateContextMenu(position);
        // The menu runs modally and is deleted here, because CreateContextMenu leaves freeing it
        // to the caller.
        menu->exec(m_editor->viewport()->mapToGlobal(position));
        delete menu;
    });
}

bool TCvSpellHighlighter::eventFilter(QObject* watched, QEvent* event)
{
    // The word is corrected before the key that ends it goes in, so the key lands after it.
    if (watched == m_editor && event->type() == QEvent::KeyPress && !m_editor->isReadOnly()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // The apostrophe is left out so that typing "don't" does not correct "don" halfway
        // through.
        const bool endsWord =
            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            (text.size() == 1 && (text.at(0).isSpace() || text.at(0).isPunct()) && text.at(0) != QLatin1Char('\''));
        if (endsWord)
            CorrectWordBeforeCursor();
    }
    // The event is passed on, not eaten, so the key is still typed after the correction.
    return QSyntaxHighlighter::eventFilter(watched, event);
}

void TCvSpellHighlighter::CorrectWordBeforeCursor()
{
    QTextCursor cursor = m_editor->textCursor();
    if (cursor.hasSelection())
        return;
    const QString before = cursor.block().text().left(cursor.positionInBlock());
    qsizetype start = before.size();
    while (start > 0 && (before.at(start - 1).isLetter() || before.at(start - 1) == QLatin1Char('\'')))
        --start;
    const QString word = before.mid(start);
    const QString correction = TCvSpellChecker::AutoCorrection(word);
    if (correction.isEmpty())
        return;
    // Moving the position back with KeepAnchor selects the word behind the cursor, and the insert
    // replaces it.
    cursor.setPosition(cursor.position() - int(word.size()), QTextCursor::KeepAnchor);
    cursor.insertText(correction);
}

QList<QPair<int, int>> TCvSpellHighlighter::Misspelt(const QString& text) const
{
    QList<QPair<int, int>> misspelt;
    // Until the checker is ready nothing is marked, and no menu shows suggestions.
    if (!m_checker->IsReady())
        return misspelt;
    for (const auto& [start, length] : TCvSpellChecker::Words(text))
        if (!m_checker->IsCorrect(text.mid(start, length)))
            misspelt.append({start, length});
    return misspelt;
}

void TCvSpellHighlighter::highlightBlock(const QString& text)
{
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    underline.setUnderlineColor(Qt::red);
    for (const auto& [start, length] : Misspelt(text))
        setFormat(start, length, underline);
}

QMenu* TCvSpellHighlighter::CreateContextMenu(const QPoint& position)
{
    QMenu* standard = m_editor->createStandardContextMenu(position);
    QTextCursor cursor = m_editor->cursorForPosition(position);
    const QTextBlock block = cursor.block();
    const int offset = cursor.positionInBlock();
    for (const auto& [start, length] : Misspelt(block.text())) {
        // Both ends count, so a click just after a word's last letter still finds it: a word
        // starting at 4 with length 3 matches offsets 4 to 7.
        if (offset < start || offset > start + length)
            continue;
        const QString word = block.text().mid(start, length);
        auto* menu = new QMenu(m_editor);
        const bool writable = !m_editor->isReadOnly();
        // At most eight suggestions are shown. They are disabled in a read-only editor, while
        // Ignore All and Add to Dictionary, which leave the text alone, stay enabled.
        const QStringList suggestions = m_checker->Suggestions(word).mid(0, 8);
        for (const QString& suggestion : suggestions) {
            QAction* action = menu->addAction(suggestion);
            action->setEnabled(writable);
            connect(action, &QAction::triggered, this, [this, block, start = start, length = length, suggestion] {
                QTextCursor replace(block);
                replace.setPosition(block.position() + start);
                replace.setPosition(block.position() + start + length, QTextCursor::KeepAnchor);
                replace.insertText(suggestion);
            });
        }
        if (suggestions.isEmpty())
            menu->addAction(QStringLiteral("(no suggestions)"))->setEnabled(false);
        menu->addSeparator();
        connect(menu->addAction(QStringLiteral("Ignore All")), &QAction::triggered, this, [this, word] {
            m_checker->IgnoreWord(word);
            rehighlight();
        });
        connect(menu->addAction(QStringLiteral("Add to Dictionary")), &QAction::triggered, this, [this, word] {
            if (!m_checker->AddWord(word))
                TCvPrompts::Instance().MessageDlg(m_checker->Error(), TMsgDlgType::mtWarning, mbOK);
            rehighlight();
        });
        menu->addSeparator();
        const QList<QAction*> actions = standard->actions();
        for (QAction* action : actions) {
            // Reparented so that deleting the standard menu below does not also delete the actions
            // moved into the new one.
            action->setParent(menu);
            menu->addAction(action);
        }
        delete standard;
        return menu;
    }
    return standard;
}
