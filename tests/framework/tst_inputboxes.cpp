/*
 * Drives the one-line input box the way a user would. TModalDriver's Then registers a callback
 * that receives the dialog while it runs modally. The callback types into the edit, reads the
 * caption and focus, and closes the box by button, key or window close. The checks read what
 * InputBoxGeneric or InputBoxSimple returned: true when OK is clicked or Enter is pressed on it,
 * false on Escape or window close. Either way the text comes back cut and blank-padded to the
 * maximum length, along with the global search flag.
 */
#include "fmInputBoxGeneric.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The one-line input box as a user answers it.
class TestInputBoxes : public QObject
{
    Q_OBJECT

    TScriptedPrompts m_prompts; // the dialogs are answered by the test, not refused for want of a display

    // Look the controls up by object name; each returns null if the name is not found.
    static QLineEdit* edit(QWidget* dialog) { return dialog->findChild<QLineEdit*>(QStringLiteral("edtInput")); }
    static QCheckBox* globalSearch(QWidget* dialog)
    {
        return dialog->findChild<QCheckBox*>(QStringLiteral("ckGlobalSearch"));
    }

private slots:
    // The answer is the typed text cut to maxLength and padded with blanks to it: abc with 10
    // gives abc and seven blanks. U upper-cases and L lower-cases what is typed, while lower-case
    // u leaves it as typed. A maxLength of 0 gives an empty answer whatever was typed.
    void answerIsBlankFilledToMaxLength_data()
    {
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("charCase");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("filled with blanks") << 10 << QString() << QStringLiteral("abc") << QStringLiteral("abc       ");
        QTest::newRow("no length, no answer") << 0 << QString() << QStringLiteral("abc") << QString();
        QTest::newRow("the edit stops at the length")
            << 5 << QString() << QStringLiteral("abcdefgh") << QStringLiteral("abcde");
        QTest::newRow("U forces upper case")
            << 4 << QStringLiteral("U") << QStringLiteral("aBc") << QStringLiteral("ABC ");
        QTest::newRow("L forces lower case")
            << 3 << QStringLiteral("L") << QStringLiteral("aBc") << QStringLiteral("abc");
        QTest::newRow("u is normal case") << 3 << QStringLiteral("u") << QStringLiteral("aBc") << QStringLiteral("aBc");
    }
    void answerIsBlankFilledToMaxLength()
    {
        QFETCH(int, maxLength);
        QFETCH(QString, charCase);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        TModalDriver driver;
        QString caption;
        QString message;
        QString focused;
        // Caption, message and focus are read before typing, while the box is as it opened.
        driver.Then([&](QWidget* dialog) {
            caption = dialog->windowTitle();
            message = dialog->findChild<QLabel*>(QStringLiteral("lblMsg"))->text();
            focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
            QTest::keyClicks(edit(dialog), typed);
            dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        // The answer replaces this value rather than being appended to it.
        QString value = QStringLiteral("before");
        bool global = false;
        QVERIFY(InputBoxGeneric(value, global, QStringLiteral("Bicycle Search"), QStringLiteral("Serial number?"),
                                charCase, QString(), maxLength, QStringLiteral("Partial numbers are fine"), false));
        QCOMPARE(value, expected);
        QVERIFY(global); // ticked unless cleared, also while hidden
        QCOMPARE(caption, QStringLiteral("Bicycle Search"));
        QCOMPARE(message, QStringLiteral("Serial number?"));
        QCOMPARE(focused, QStringLiteral("edtInput"));
        QVERIFY(driver.Done());
        // The global dialog pointer is cleared once the box has closed.
        QCOMPARE(frmInputBoxGeneric, nullptr);
    }

    void keyboard()
    {
        TModalDriver driver;
        QStringList focus;
        driver.Then([&](QWidget* dialog) {
            QTest::keyClicks(edit(dialog), QStringLiteral("r2"));
            // Return in the edit moves the focus to OK instead of closing the box. Enter on OK
            // then accepts, and r2 comes back padded to 4.
            QTest::keyClick(edit(dialog), Qt::Key_Return);
            focus << dialog->focusWidget()->objectName();
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Enter);
        });
        QString value;
        bool global = false;
        QVERIFY(InputBoxGeneric(value, global, QStringLiteral("c"), QStringLiteral("m"), QString(), QString(), 4,
                                QString(), true));
        QCOMPARE(focus, QStringList({QStringLiteral("btnOk")}));
        QCOMPARE(value, QStringLiteral("r2  "));
    }

    void escapeCancelsButDeliversTheText()
    {
        TModalDriver driver;
        driver.Then([](QWidget* dialog) {
            QTest::keyClicks(edit(dialog), QStringLiteral("typed"));
            globalSearch(dialog)->setChecked(false);
            // Escape makes the call return false, yet the padded text and the cleared check box
            // still come back.
            QTest::keyClick(edit(dialog), Qt::Key_Escape);
        });
        QString value;
        bool global = true;
        QVERIFY(!InputBoxGeneric(value, global, QStringLiteral("c"), QStringLiteral("m"), QString(), QString(), 6,
                                 QString(), true));
        QCOMPARE(value, QStringLiteral("typed "));
        QVERIFY(!global);
    }

    void windowCloseIsCancel()
    {
        TModalDriver driver;
        driver.Then([](QWidget* dialog) {
            QTest::keyClicks(edit(dialog), QStringLiteral("ab"));
            dialog->close(); // as the window manager's close button does
        });
        QString value;
        bool global = false;
        // Closing the window counts as cancel; ab is still returned, padded to 3.
        QVERIFY(!InputBoxGeneric(value, global, QStringLiteral("c"), QStringLiteral("m"), QString(), QString(), 3,
                                 QString(), true));
        QCOMPARE(value, QStringLiteral("ab "));
    }

    void globalSearchSwitchAndHeight()
    {
        TModalDriver driver;
        bool visible = false;
        int height = 0;
        QString mask;
        driver.Then([&](QWidget* dialog) {
            visible = globalSearch(dialog)->isVisible();
            height = dialog->height();
            mask = edit(dialog)->inputMask();
            dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        QString value;
        bool global = false;
        // The mask given to InputBoxGeneric lands on the edit. With the global search box shown,
        // the dialog is 105 high.
        InputBoxGeneric(value, global, QStringLiteral("c"), QStringLiteral("m"), QString(), QStringLiteral("999"), 3,
                        QString(), true);
        QVERIFY(visible);
        QCOMPARE(height, 105);
        QCOMPARE(mask, QStringLiteral("999"));

        // The same driver takes a second callback for the next box.
        driver.Then([&](QWidget* dialog) {
            visible = globalSearch(dialog)->isVisible();
            height = dialog->height();
            QTest::keyClicks(edit(dialog), QStringLiteral("x"));
            QTest::keyClick(edit(dialog), Qt::Key_Escape);
        });
        value.clear();
        // The simple box hides the global search check box and is 75 high.
        InputBoxSimple(value, QStringLiteral("c"), QStringLiteral("m"), QString(), QString(), 3, QString());
        QVERIFY(!visible);
        QCOMPARE(height, 75);
        QCOMPARE(value, QStringLiteral("x  ")); // a cancelled simple box still hands back the text
    }
};

PR_TEST_MAIN(TestInputBoxes)
#include "tst_inputboxes.moc"
