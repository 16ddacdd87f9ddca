/*
 * Drives a TCvDateEdit inside a real dialog with simulated keys and mouse clicks, then checks its
 * text, its parsed value, the change signals it emits and the prompts it raises. Each test builds
 * a fresh dialog through showWith, which puts the edit ahead of a plain line edit and an Ok/Cancel
 * box, so Tab has a next widget and Ok can accept. init installs a fixed clock and a scripted
 * prompts object before every test, and cleanup removes them. The tests therefore see a known
 * today and can count refusal messages through m_prompts. Data-driven tests pair a key script with
 * the expected text, value and refusal.
 */
#include "CvClock.h"
#include "CvDateEdit.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include <QVBoxLayout>

// A date field as a clerk uses it: typed key by key into a blank or a filled field, left with
// Tab, finished with Enter in a dialog, or picked from the calendar.
class TestDateEdit : public QObject
{
    Q_OBJECT

    TCvFixedClock m_clock{QDateTime(QDate(2026, 12, 9), QTime(14, 30))};
    // Recreated in init for each test; the size of its messages list is how the tests tell a
    // refused entry from an accepted one.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // Owns the dialog; the edit, line edit and button box are parented to it, so resetting it in
    // cleanup or in the next showWith deletes them all, and m_edit and m_next are valid only until
    // then.
    std::unique_ptr<QDialog> m_dialog;
    TCvDateEdit* m_edit = nullptr;
    // Created after the edit, so it follows it in the default tab order; its gaining focus is how
    // the tests see that leaving the field was allowed.
    QLineEdit* m_next = nullptr;

    // A date is shown as that day at midnight in DateOnly mode; an invalid QDate makes an invalid
    // QDateTime, which the tests use as the blank field.
    void showWith(const QDate& date) { showWith(QDateTime(date, QTime(0, 0)), TCvDateEdit::DateOnly); }
    // The value is set before the dialog is shown, and key clicks start only after the window is
    // active and the edit has focus, since focus changes arrive through the event loop.
    void showWith(const QDateTime& value, TCvDateEdit::TMode mode)
    {
        m_dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(m_dialog.get());
        m_edit = new TCvDateEdit(mode, m_dialog.get());
        m_next = new QLineEdit(m_dialog.get());
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_dialog.get());
        connect(buttons, &QDialogButtonBox::accepted, m_dialog.get(), &QDialog::accept);
        layout->addWidget(m_edit);
        layout->addWidget(m_next);
        layout->addWidget(buttons);
        m_edit->SetDateTime(value);
        m_dialog->show();
        // A failing QVERIFY here returns only from this helper, so the calling test goes on with
        // its own checks.
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        m_edit->setFocus();
        QTRY_VERIFY(m_edit->hasFocus());
    }

    // ^A selects all, < is Backspace, > is End; the field is left with Tab.
    void typeAndLeave(QString keys)
    {
        // Only a leading ^A is read as Ctrl+A; elsewhere the two characters would be typed as they
        // are, e.g. "^A01/05/2027" sends Ctrl+A and then ten characters.
        if (keys.startsWith(QLatin1String("^A"))) {
            QTest::keyClick(m_edit, Qt::Key_A, Qt::ControlModifier);
            keys = keys.mid(2);
        }
        // Each character is sent on its own, so "><<<<2028" over 12/11/2026 goes to End, deletes
        // the four year digits and types 2028, giving 12/11/2028.
        for (const QChar key : keys) {
            if (key == QLatin1Char('<'))
                QTest::keyClick(m_edit, Qt::Key_Backspace);
            else if (key == QLatin1Char('>'))
                QTest::keyClick(m_edit, Qt::Key_End);
            else
                QTest::keyClicks(m_edit, QString(key));
        }
        // Tab is always sent, refused or not; whether focus really moves on is left for the test
        // to check.
        QTest::keyClick(m_edit, Qt::Key_Tab);
    }

private slots:
    // Runs before every test function and data row; the fixed clock makes today 12/9/2026, which
    // the blank calendar row expects.
    void init()
    {
        TCvClock::SetInstance(&m_clock);
        m_prompts = std::make_unique<TScriptedPrompts>();
    }
    // The dialog and its edit go first, then the prompts object, then the clock instance is
    // cleared, so no test's widgets outlive the objects installed for it.
    void cleanup()
    {
        m_dialog.reset();
        m_prompts.reset();
        TCvClock::SetInstance(nullptr);
    }

    // Refused rows expect the text left as typed, the date still equal to shown and one prompt,
    // e.g. "two-digit year" keeps 12/11/2026 with 1/5/27 in the field. Accepted rows expect
    // normalised text, so "01/05/2027" shows as "1/5/2027", and the letters row expects letters to
    // be dropped while typing.
    void typedDates_data()
    {
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QString>("keys"); // ^A selects all, < is Backspace, > is End
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("refused");
        const QDate filled(2026, 12, 11);
        QTest::newRow("blank, short") << QDate() << "1/5/2027"
                                      << "1/5/2027" << QDate(2027, 1, 5) << false;
        QTest::newRow("blank, two digits") << QDate() << "01/05/2027"
                                           << "1/5/2027" << QDate(2027, 1, 5) << false;
        QTest::newRow("blank, year end") << QDate() << "12/31/2026"
                                         << "12/31/2026" << QDate(2026, 12, 31) << false;
        QTest::newRow("over a filled date") << filled << "^A01/05/2027"
                                            << "1/5/2027" << QDate(2027, 1, 5) << false;
        QTest::newRow("typing over the year") << filled << "><<<<2028"
                                              << "12/11/2028" << QDate(2028, 12, 11) << false;
        // A blank result is accepted here without a prompt, because blank is allowed unless
        // SetAllowBlank(false) is called.
        QTest::newRow("cleared") << filled << "^A<"
                                 << "" << QDate() << false;
        QTest::newRow("Feb 31") << filled << "^A2/31/2027"
                                << "2/31/2027" << filled << true;
        QTest::newRow("month 13") << QDate() << "13/1/2027"
                                  << "13/1/2027" << QDate() << true;
        QTest::newRow("two-digit year") << filled << "^A1/5/27"
                                        << "1/5/27" << filled << true;
        QTest::newRow("letters are not taken") << QDate() << "1a/5b/2027"
                                               << "1/5/2027" << QDate(2027, 1, 5) << false;
    }
    void typedDates()
    {
        QFETCH(QDate, shown);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QFETCH(bool, refused);
        showWith(shown);
        // The spy is attached after showWith, so the initial SetDateTime is not counted.
        QSignalSpy changes(m_edit, &TCvDateEdit::DateChanged);
        typeAndLeave(keys);
        QCOMPARE(m_edit->text(), text);
        QCOMPARE(m_edit->Date(), date);
        QCOMPARE(m_prompts->messages.size(), refused ? 1 : 0);
        if (refused) {
            // Only the start of the message is compared, with the rejected text quoted exactly as
            // it stays in the field.
            QVERIFY(m_prompts->messages.first().text.startsWith(QStringLiteral("'") + text +
                                                                QStringLiteral("' is not a valid date.")));
            QTRY_VERIFY(m_edit->hasFocus());
            QCOMPARE(changes.size(), 0);
        } else {
            QTRY_VERIFY(m_next->hasFocus());
            // A signal is expected only when the date really changes; "cleared" over 12/11/2026
            // emits once, since the invalid date differs from the shown one.
            QCOMPARE(changes.size(), date == shown ? 0 : 1);
        }
    }

    // Accepted rows show input normalised to h:mm:ss with upper-case AM or PM, 24-hour input such
    // as 15:00 read as 3:00:00 PM, and a date alone read as midnight. Refused rows keep the typed
    // text and the previous value, so "minute 60" leaves 12/9/2026 10:45.
    void typedDateTimes_data()
    {
        QTest::addColumn<QDateTime>("shown");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<bool>("refused");
        const QDateTime filled(QDate(2026, 12, 9), QTime(10, 45));
        const QDateTime typed(QDate(2027, 1, 5), QTime(15, 0));
        QTest::newRow("over a filled value") << filled << "^A01/05/2027 3:00:00 PM"
                                             << "1/5/2027 3:00:00 PM" << typed << false;
        QTest::newRow("no seconds, lower case") << filled << "^A1/5/2027 3:00 pm"
                                                << "1/5/2027 3:00:00 PM" << typed << false;
        QTest::newRow("24 hours") << QDateTime() << "1/5/2027 15:00"
                                  << "1/5/2027 3:00:00 PM" << typed << false;
        QTest::newRow("midnight, 12 AM") << filled << "^A1/5/2027 12:00 AM"
                                         << "1/5/2027 12:00:00 AM" << QDateTime(QDate(2027, 1, 5), QTime(0, 0))
                                         << false;
        QTest::newRow("date alone is midnight")
            << filled << "^A1/5/2027"
            << "1/5/2027 12:00:00 AM" << QDateTime(QDate(2027, 1, 5), QTime(0, 0)) << false;
        QTest::newRow("noon") << QDateTime() << "1/5/2027 12:30:15 PM"
                              << "1/5/2027 12:30:15 PM" << QDateTime(QDate(2027, 1, 5), QTime(12, 30, 15)) << false;
        QTest::newRow("hour 13 PM") << filled << "^A1/5/2027 13:00 PM"
                                    << "1/5/2027 13:00 PM" << filled << true;
        QTest::newRow("minute 60") << filled << "^A1/5/2027 3:60 PM"
                                   << "1/5/2027 3:60 PM" << filled << true;
        QTest::newRow("hour 24") << filled << "^A1/5/2027 24:00"
                                 << "1/5/2027 24:00" << filled << true;
        QTest::newRow("Feb 30 with a time") << filled << "^A2/30/2027 3:00 PM"
                                            << "2/30/2027 3:00 PM" << filled << true;
        QTest::newRow("time alone") << filled << "^A3:00 PM"
                                    << "3:00 PM" << filled << true;
    }
    void typedDateTimes()
    {
        QFETCH(QDateTime, shown);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QDateTime, value);
        QFETCH(bool, refused);
        showWith(shown, TCvDateEdit::DateAndTime);
        QSignalSpy changes(m_edit, &TCvDateEdit::DateTimeChanged);
        typeAndLeave(keys);
        QCOMPARE(m_edit->text(), text);
        QCOMPARE(m_edit->DateTime(), value);
        QCOMPARE(m_prompts->messages.size(), refused ? 1 : 0);
        if (refused) {
            QCOMPARE(
                m_prompts->messages.first().text,
                QStringLiteral("'%1' is not a valid date and time.\r\nType the date and time as M/d/yyyy h:mm:ss AP, "
                               "for example 12/9/2026 2:30:00 PM.")
                    .arg(text));
            QTRY_VERIFY(m_edit->hasFocus());
            QCOMPARE(changes.size(), 0);
        } else {
            QTRY_VERIFY(m_next->hasFocus());
            // Every accepted row has a value different from shown, so exactly one DateTimeChanged
            // is expected each time.
            QCOMPARE(changes.size(), 1);
        }
    }

    // Entered by a click or by Tab, the field's date is selected and typing replaces it; a second
    // click in the field places the cursor for mending.
    void enteringSelectsTheDate_data()
    {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("click") << true;
        QTest::newRow("tab") << false;
    }
    void enteringSelectsTheDate()
    {
        QFETCH(bool, byClick);
        showWith(QDate(2026, 11, 1));
        // Focus is first moved away, so the edit is entered fresh by the click or by Backtab.
        m_next->setFocus();
        QTRY_VERIFY(m_next->hasFocus());
        if (byClick)
            QTest::mouseClick(m_edit, Qt::LeftButton, {}, QPoint(m_edit->width() / 4, m_edit->height() / 2));
        else
            QTest::keyClick(m_next, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(m_edit->hasFocus());
        // The whole date is selected on entry, so typing 12/1/2026 replaces it rather than adding
        // to it.
        QCOMPARE(m_edit->selectedText(), QStringLiteral("11/1/2026"));
        typeAndLeave(QStringLiteral("12/1/2026"));
        QVERIFY(m_prompts->messages.isEmpty());
        QCOMPARE(m_edit->Date(), QDate(2026, 12, 1));
        // Tab left focus on m_next, so the first click re-enters the field and selects; the later
        // single click then clears the selection.
        if (byClick) {
            const QPoint inside(m_edit->width() / 4, m_edit->height() / 2);
            QTest::mouseClick(m_edit, Qt::LeftButton, {}, inside);
            QVERIFY(m_edit->hasSelectedText());
            QTest::qWait(QApplication::doubleClickInterval() + 20); // a click of its own, no double click
            QTest::mouseClick(m_edit, Qt::LeftButton, {}, inside);
            QVERIFY(!m_edit->hasSelectedText());
        }
    }

    // Unlike the "cleared" row of typedDates, with blank disallowed the emptied field is refused:
    // one prompt, the old date kept and focus held in the edit.
    void aRequiredDateIsNotCleared()
    {
        showWith(QDate(2026, 12, 11));
        m_edit->SetAllowBlank(false);
        QTest::keyClick(m_edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_edit, Qt::Key_Delete);
        QTest::keyClick(m_edit, Qt::Key_Tab);
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(m_edit->Date(), QDate(2026, 12, 11));
        QTRY_VERIFY(m_edit->hasFocus());
    }

    void enterWithAWrongDateKeepsTheDialogOpen()
    {
        // Return in a blank field with 2/31/2027 raises one prompt and leaves the dialog shown;
        // after mending to 2/28/2027, Return closes it as Accepted.
        showWith(QDate());
        QTest::keyClicks(m_edit, QStringLiteral("2/31/2027"));
        QTest::keyClick(m_edit, Qt::Key_Return);
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(m_dialog->isVisible());
        QTest::keyClick(m_edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(m_edit, QStringLiteral("2/28/2027"));
        QTest::keyClick(m_edit, Qt::Key_Return);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(m_edit->Date(), QDate(2027, 2, 28));
    }

    // The click that leaves a wrong date is not carried out, also while the message box runs the
    // event loop as a real one does.
    void aClickThatLeavesAWrongDateIsNotCarriedOut()
    {
        showWith(QDate());
        m_prompts->modalMilliseconds = 50;
        QTest::keyClicks(m_edit, QStringLiteral("2/31/2027"));
        // Ok is fetched from the button box, since showWith keeps no pointer to it; the same
        // button is clicked again after mending.
        QPushButton* ok = m_dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(m_dialog->isVisible());
        QVERIFY(m_edit->hasFocus());
        // The refused text stays in the field for mending, and focus is kept in the edit instead
        // of passing to Ok.
        QCOMPARE(m_edit->text(), QStringLiteral("2/31/2027"));
        // Mended, the next click goes through.
        QTest::keyClick(m_edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(m_edit, QStringLiteral("2/28/2027"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(m_edit->Date(), QDate(2027, 2, 28));
    }

    void theCalendarOpensOnTheDateOrToday_data()
    {
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QDate>("opensOn");
        QTest::newRow("blank: today") << QDate() << QDate(2026, 12, 9);
        QTest::newRow("filled: its date") << QDate(2025, 3, 4) << QDate(2025, 3, 4);
    }
    void theCalendarOpensOnTheDateOrToday()
    {
        QFETCH(QDate, shown);
        QFETCH(QDate, opensOn);
        showWith(shown);
        // F4 opens the calendar; Calendar() is checked before use and again after the pick, where
        // it may no longer be there.
        QTest::keyClick(m_edit, Qt::Key_F4);
        QCalendarWidget* calendar = m_edit->Calendar();
        QVERIFY(calendar);
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->selectedDate(), opensOn);
        // The year shown is checked as well as the selection, so the visible page holds the date
        // and not just the selected value.
        QCOMPARE(calendar->yearShown(), opensOn.year());
        // The day after, picked with the keyboard, shows in the short date format.
        auto* days = calendar->findChild<QTableView*>();
        QVERIFY(days);
        // Right then Return picks the next day; for the blank row that is 12/10/2026.
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Return);
        // After the pick the popup may be hidden or gone, and either counts as closed.
        QTRY_VERIFY(!m_edit->Calendar() || !m_edit->Calendar()->isVisible());
        const QDate picked = opensOn.addDays(1);
        QCOMPARE(m_edit->Date(), picked);
        // The expected text is built without zero padding, so 2025-03-05 must read 3/5/2025.
        QCOMPARE(m_edit->text(), QStringLiteral("%1/%2/%3").arg(picked.month()).arg(picked.day()).arg(picked.year()));
        QVERIFY(m_prompts->messages.isEmpty());
    }
};

PR_TEST_MAIN(TestDateEdit)
#include "tst_dateedit.moc"
