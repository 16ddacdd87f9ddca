#pragma once

#include <QSyntaxHighlighter>

class QMenu;
class QPlainTextEdit;
class TCvSpellChecker;

// Live spelling on a plain-text editor: misspelt words are underlined in red as they are typed,
// a common typing slip is corrected when the word is finished (a blank, a punctuation mark or a new
// line typed after it), and the editor's context menu offers, on a misspelt word, the dictionary's suggestions and
// "Ignore All" and "Add to Dictionary" above the usual commands.
class TCvSpellHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    TCvSpellHighlighter(QPlainTextEdit* editor, TCvSpellChecker* checker);

    // The misspelt words of a block as start and length (what the underline marks).
    QList<QPair<int, int>> Misspelt(const QString& text) const;
    // The context menu for a point of the editor (the caller shows and frees it).
    QMenu* CreateContextMenu(const QPoint& position);

protected:
    void highlightBlock(const QString& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CorrectWordBeforeCursor();

    QPlainTextEdit* m_editor;
    TCvSpellChecker* m_checker;
};
