/*
 * Tests TCvSpellChecker, built from a dictionary base path and a per-user words file, together
 * with TCvSpellHighlighter on a QPlainTextEdit, which underlines, offers suggestions and corrects
 * slips while typing, and with TfrmSpellCheck::Check for the full modal check. The user's words
 * file sits in a temporary folder, and cleanup removes it after each test, so a word added in one
 * test is unknown in the next. Modal dialogs are worked by TModalDriver callbacks, and closing
 * messages are captured by TScriptedPrompts.
 */
#include "CvSpellChecker.h"
#include "CvSpellHighlighter.h"
#include "fmSpellCheck.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

// Spelling of the notes on a small dictionary of the repository: live underlining with
// suggestions, the user's own words across runs, and the full check.
class TestSpelling : public QObject
{
    Q_OBJECT

    QString m_dictionary;
    QTemporaryDir m_home;

    // The user's own words go to this file; a checker given another file does not see them.
    QString wordsFile() const { return m_home.filePath(QStringLiteral("spelling/CLERK.dic")); }

    // QVERIFY returns from this helper on failure, so a missing button records the failure and
    // nothing is clicked.
    static void press(QWidget* dialog, const char* name)
    {
        auto* button = dialog->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY(button);
        button->click();
    }

private slots:
    // chopped(4) drops ".dic" to give the base path. The checker is given the base path, and the
    // unreadable-dictionary test copies both base + ".aff" and base + ".dic".
    void initTestCase() { m_dictionary = QFINDTESTDATA("spelling/en_test.dic").chopped(4); }
    void cleanup() { QFile::remove(wordsFile()); }

    // Misspelt gives (start, length) pairs. Only "teh" at 0 with length 3 is flagged, since "12B"
    // holds digits, so exactly one underline range is laid out.
    void misspeltWordIsUnderlinedWithSuggestions()
    {
        TCvSpellChecker checker(m_dictionary, wordsFile());
        QVERIFY2(checker.IsReady(), qPrintable(checker.Error()));
        QPlainTextEdit editor;
        TCvSpellHighlighter highlighter(&editor, &checker);
        editor.setPlainText(QStringLiteral("teh permit 12B was denied"));
        QCOMPARE(highlighter.Misspelt(editor.toPlainText()), (QList<QPair<int, int>>{{0, 3}}));
        const QList<QTextLayout::FormatRange> formats = editor.document()->firstBlock().layout()->formats();
        QCOMPARE(formats.size(), 1);
        QCOMPARE(formats.first().format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);
        QVERIFY(checker.Suggestions(QStringLiteral("teh")).contains(QStringLiteral("the")));

        // The context menu on the word offers "the" first; choosing it corrects the text.
        const QPoint onWord = editor.cursorRect(editor.document()->find(QStringLiteral("teh"))).center();
        // The caller owns the menu the highlighter builds, so unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(highlighter.CreateContextMenu(onWord));
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("the"));
        menu->actions().first()->trigger();
        QCOMPARE(editor.toPlainText(), QStringLiteral("the permit 12B was denied"));
    }

    // Common slips are corrected as the word is finished, in the letter case typed; a slip not yet
    // finished, a word in a selection or a read-only note is left alone.
    void slipsAreCorrectedAsOneTypes_data()
    {
        // A slip is corrected only when a following blank or punctuation mark ends it. "the teh"
        // stays as typed because nothing follows the last word, and "tehran" is a different word.
        // A read-only editor takes no keys, so its text stays empty.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blank ends the word") << "I saw teh car" << false << "I saw the car";
        QTest::newRow("punctuation ends it") << "recieved, adn filed." << false << "received, and filed.";
        QTest::newRow("capital kept") << "Teh holder" << false << "The holder";
        QTest::newRow("all capitals kept") << "TEH HOLDER" << false << "THE HOLDER";
        QTest::newRow("not finished yet") << "the teh" << false << "the teh";
        QTest::newRow("apostrophe inside") << "dont go" << false << "don't go";
        QTest::newRow("other words alone") << "Smyth tehran" << false << "Smyth tehran";
        QTest::newRow("read-only") << "teh car" << true << "";
    }
    void slipsAreCorrectedAsOneTypes()
    {
        QFETCH(QString, typed);
        QFETCH(bool, readOnly);
        QFETCH(QString, shown);
        TCvSpellChecker checker(m_dictionary, wordsFile());
        QPlainTextEdit editor;
        editor.setReadOnly(readOnly);
        TCvSpellHighlighter highlighter(&editor, &checker);
        QTest::keyClicks(&editor, typed);
        QCOMPARE(editor.toPlainText(), shown);
        // Return also ends the last word, so afterwards no "teh" remains, except inside "tehran"
        // in the row that types it.
        if (!readOnly) {
            QTest::keyClick(&editor, Qt::Key_Return);
            QVERIFY(!editor.toPlainText().contains(QLatin1String("teh"), Qt::CaseSensitive) ||
                    typed.contains(QLatin1String("tehran")));
        }
    }

    // The inner scope destroys the first checker, so "again" can know the word only from the words
    // file written by AddWord.
    void addedWordIsKnownAfterARestart()
    {
        {
            TCvSpellChecker checker(m_dictionary, wordsFile());
            QVERIFY(!checker.IsCorrect(QStringLiteral("Corvane")));
            QVERIFY(checker.AddWord(QStringLiteral("Corvane")));
            QVERIFY(checker.IsCorrect(QStringLiteral("Corvane")));
        }
        TCvSpellChecker again(m_dictionary, wordsFile());
        QVERIFY(again.IsCorrect(QStringLiteral("Corvane")));
        TCvSpellChecker otherUser(m_dictionary, m_home.filePath(QStringLiteral("spelling/OTHER.dic")));
        QVERIFY(!otherUser.IsCorrect(QStringLiteral("Corvane")));
    }

    // A checker without a dictionary is not ready and reports every word correct, so nothing is
    // flagged.
    void missingOrUnreadableDictionaryChecksNothing()
    {
        TCvSpellChecker missing(m_home.filePath(QStringLiteral("none/en_US")), wordsFile());
        QVERIFY(!missing.IsReady());
        QVERIFY(missing.Error().contains(QStringLiteral("was not found")));
        QVERIFY(missing.IsCorrect(QStringLiteral("teh")));

        const QString copy = m_home.filePath(QStringLiteral("locked"));
        QVERIFY(QFile::copy(m_dictionary + QStringLiteral(".aff"), copy + QStringLiteral(".aff")));
        QVERIFY(QFile::copy(m_dictionary + QStringLiteral(".dic"), copy + QStringLiteral(".dic")));
        // Removes all permissions from the .dic copy; if it still opens, the account reads any
        // file and the case cannot be shown.
        QFile::setPermissions(copy + QStringLiteral(".dic"), QFileDevice::Permissions());
        if (QFile(copy + QStringLiteral(".dic")).open(QIODevice::ReadOnly))
            QSKIP("running with rights that read any file");
        TCvSpellChecker unreadable(copy, wordsFile());
        QVERIFY(!unreadable.IsReady());
        QVERIFY(unreadable.Error().contains(QStringLiteral("cannot be read")));
    }

    // The driver's callback runs once the dialog is up. Each press moves to the next misspelt
    // word, and the word edit's text is recorded before each press. Change takes the first
    // suggestion, Ignore leaves the word and Add stores it for the user.
    void fullCheckChangesIgnoresAndAdds()
    {
        TScriptedPrompts prompts;
        TCvSpellChecker checker(m_dictionary, wordsFile());
        QPlainTextEdit editor;
        editor.setPlainText(QStringLiteral("teh holder\nwass Zork"));
        TModalDriver driver;
        QStringList shown;
        driver.Then([&](QWidget* dialog) {
            auto* word = dialog->findChild<QLineEdit*>(QStringLiteral("edtWord"));
            shown << word->text();
            press(dialog, "btnChange"); // teh -> the, the first suggestion
            shown << word->text();
            press(dialog, "btnIgnore"); // wass
            shown << word->text();
            press(dialog, "btnAdd"); // Zork
        });
        // Check returns true when the check ran through. A finished check shows exactly the
        // CompleteText message, and a cancelled one shows none.
        QVERIFY(TfrmSpellCheck::Check(&editor, &checker));
        QCOMPARE(shown, (QStringList{QStringLiteral("teh"), QStringLiteral("wass"), QStringLiteral("Zork")}));
        QCOMPARE(editor.toPlainText(), QStringLiteral("the holder\nwass Zork"));
        QVERIFY(checker.IsCorrect(QStringLiteral("Zork")));
        QCOMPARE(prompts.Texts(), QStringList{TfrmSpellCheck::CompleteText});

        // Cancelled: no closing message, nothing changed.
        prompts.messages.clear();
        driver.Then([](QWidget* dialog) { press(dialog, "btnCancel"); });
        QVERIFY(!TfrmSpellCheck::Check(&editor, &checker));
        QCOMPARE(editor.toPlainText(), QStringLiteral("the holder\nwass Zork"));
        QVERIFY(prompts.messages.isEmpty());
    }

    // Words gives (start, length) pairs for words with no digits. "12B" and the "9" of "cab-9" are
    // left out, the apostrophe stays inside "driver's" (9, 8), the hyphen ends "cab" at 18, and
    // "Zoë" counts as a word at 24.
    void wordsLeaveOutNumbers()
    {
        QCOMPARE(TCvSpellChecker::Words(QStringLiteral("Tag 12B, driver's cab-9 Zoë")),
                 (QList<QPair<int, int>>{{0, 3}, {9, 8}, {18, 3}, {24, 3}}));
    }
};

PR_TEST_MAIN(TestSpelling)
#include "tst_spelling.moc"
