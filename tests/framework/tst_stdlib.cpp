/*
 * Tests free helper routines: text-length limits in line edits, age from date strings read in the
 * regional short date format, padding and justifying, report-number parsing, list splitting and
 * joining, file-name checks, and widget enabling. Helpers that would show a message are checked
 * through TScriptedPrompts, which records each message created while it exists. cleanup runs after
 * every test function and restores the M/d/yyyy short date format. That matters because one test
 * changes the shared TCvRegionalSettings instance, and later age tests depend on the format.
 */
#include "_stdlib.h"
#include "CvControlRoutines.h"
#include "CvExceptions.h"
#include "CvRegionalSettings.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QtTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// Items are read as UTF-8, so rows such as the non-ASCII type code keep their letters.
QStringList strings(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}
} // namespace

class TestStdlib : public QObject
{
    Q_OBJECT

private slots:
    // The length limit counts UTF-16 units, and a surrogate pair uses two of them.
    void editLimitKeepsCharactersWhole()
    {
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        QLineEdit edit;
        edit.setMaxLength(3);
        // The limit of 3 leaves room for "a" plus the pair. "ab" plus the pair is 4 units, so the
        // whole character is dropped instead of cut in half.
        KeepCharactersWhole(&edit);
        edit.setText(QStringLiteral("ab") + emoji); // the limit would keep half the pair
        QCOMPARE(edit.text(), QStringLiteral("ab"));
        edit.setText(QStringLiteral("a") + emoji);
        QCOMPARE(edit.text(), QStringLiteral("a") + emoji);
        edit.clear();
        QTest::keyClicks(&edit, QStringLiteral("xy"));
        // Text typed first and then extended past the limit keeps what was typed and loses the
        // whole inserted character.
        edit.insert(emoji); // a paste past the limit
        QCOMPARE(edit.text(), QStringLiteral("xy"));
        // A lone low surrogate is removed even when the text is within the limit.
        edit.setText(QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("y"));
        QCOMPARE(edit.text(), QStringLiteral("xy"));
    }

    // Runs after each test function, so a format changed by one test does not leak into the next.
    void cleanup() { TCvRegionalSettings::Instance().ShortDateFormat = QStringLiteral("M/d/yyyy"); }

    void ageInYears_data()
    {
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("asOf");
        QTest::addColumn<int>("age");
        // A leap-day birthday is reached only on the day after the 28th in a common year, so the
        // age stays 17 until then.
        QTest::newRow("leap birthday, day before") << "2/29/2000"
                                                   << "2/28/2018" << 17;
        QTest::newRow("leap birthday, day after") << "2/29/2000"
                                                  << "3/1/2018" << 18;
        QTest::newRow("birthday reached on the day") << "6/15/1980"
                                                     << "6/15/2020" << 40;
        QTest::newRow("same day") << "6/15/1980"
                                  << "6/15/1980" << 0;
        // An as-of date before the birth gives 0, not a negative age.
        QTest::newRow("as-of before birth") << "6/15/1980"
                                            << "6/14/1980" << 0;
        QTest::newRow("later month, earlier day") << "1/31/1990"
                                                  << "2/1/2000" << 10;
        // A time part is accepted. It is still the day before the birthday, so the age stays 9.
        QTest::newRow("with a time") << "1/31/1990"
                                     << "1/30/2000 11:59:59 PM" << 9;
    }
    void ageInYears()
    {
        QFETCH(QString, birth);
        QFETCH(QString, asOf);
        QFETCH(int, age);
        QCOMPARE(AgeInYears(birth, asOf), age);
    }

    void ageInYearsReadsTheRegionalFormat()
    {
        // With a day-first format, the slash-separated date no longer parses and raises
        // EConvertError.
        TCvRegionalSettings::Instance().ShortDateFormat = QStringLiteral("d.M.yyyy");
        QCOMPARE(AgeInYears(QStringLiteral("29.2.2000"), QStringLiteral("1.3.2018")), 18);
        QVERIFY_THROWS_EXCEPTION(EConvertError, AgeInYears(QStringLiteral("2/29/2000"), QStringLiteral("1.3.2018")));
    }

    void ageInYearsRejectsWhatIsNoDate_data()
    {
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("asOf");
        // Under M/d/yyyy, 31 is no month, and the other rows fail through an empty text, a word or
        // a day that does not exist. Each one raises rather than returning an age.
        QTest::newRow("day first") << "31/12/2000"
                                   << "1/1/2020";
        QTest::newRow("empty") << ""
                               << "1/1/2020";
        QTest::newRow("words") << "1/1/2000"
                               << "today";
        QTest::newRow("no such day") << "2/30/2000"
                                     << "1/1/2020";
    }
    void ageInYearsRejectsWhatIsNoDate()
    {
        QFETCH(QString, birth);
        QFETCH(QString, asOf);
        QVERIFY_THROWS_EXCEPTION(EConvertError, AgeInYears(birth, asOf));
    }

    void rightJustify_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("justified");
        // The text is trimmed, then padded with blanks on the left, or cut down to its last
        // `width` characters. For example, "  ab  " trims to "ab" and pads to "  ab" at width 4.
        QTest::newRow("padded on the left") << "ab" << 5 << "   ab";
        QTest::newRow("keeps the last characters") << "abcdef" << 3 << "def";
        QTest::newRow("surrounding blanks removed") << "  ab  " << 4 << "  ab";
        QTest::newRow("exact width") << "abc" << 3 << "abc";
        // A width of zero or below gives an empty string.
        QTest::newRow("width zero") << "abc" << 0 << "";
        QTest::newRow("negative width") << "abc" << -2 << "";
    }
    void rightJustify()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, justified);
        QCOMPARE(RightJustify(text, width), justified);
    }

    void countsBelowOne()
    {
        QCOMPARE(Blanks(3), QStringLiteral("   "));
        // Blanks never returns fewer than one blank, even for zero or a negative count.
        QCOMPARE(Blanks(0), QStringLiteral(" "));
        QCOMPARE(Blanks(-4), QStringLiteral(" "));
        QCOMPARE(RepeatString(QStringLiteral("ab"), 3), QStringLiteral("ababab"));
        // A negative count gives an empty string from both RepeatString and LeftChars, and
        // LeftChars does not go past the text's length.
        QCOMPARE(RepeatString(QStringLiteral("ab"), -1), QString());
        QCOMPARE(LeftChars(QStringLiteral("abc"), 2), QStringLiteral("ab"));
        QCOMPARE(LeftChars(QStringLiteral("abc"), 9), QStringLiteral("abc"));
        QCOMPARE(LeftChars(QStringLiteral("abc"), -1), QString());
    }

    // A report number is one to four letters of agency, a two-digit year, at least three letters
    // of type code (which may be any letters), and an optional sequence. sequenceStart is 1-based,
    // so "XY21PMT123" gives 8. It is 0 when there is no sequence and -1 when the number is
    // invalid.
    void reportNumbers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("agency");
        QTest::addColumn<int>("sequenceStart");
        QTest::addColumn<QStringList>("parts"); // year, type code, sequence; empty when invalid
        QTest::addColumn<QString>("normalized");
        QTest::newRow("with sequence") << "XY21PMT123"
                                       << "XY" << 8 << strings({"21", "PMT", "123"}) << "XY21PMT000123";
        QTest::newRow("without sequence") << "XY21PMT"
                                          << "XY" << 0 << strings({"21", "PMT", ""}) << "XY21PMT000000";
        // The agency comes back in the case it was given, but the normalized form is upper case.
        QTest::newRow("small letters") << "xy21pmt12"
                                       << "xy" << 8 << strings({"21", "pmt", "12"}) << "XY21PMT000012";
        // The normalized sequence keeps its leading capital in front and zero-pads the rest to six
        // characters, A00005.
        QTest::newRow("letters lead the sequence") << "ABCD21PMTa5"
                                                   << "ABCD" << 10 << strings({"21", "PMT", "a5"}) << "ABCD21PMTA00005";
        QTest::newRow("long sequence kept") << "X21PMT1234567"
                                            << "X" << 7 << strings({"21", "PMT", "1234567"}) << "X21PMT1234567";
        QTest::newRow("any letter in the type code") << "XY21ÄÖÜ1"
                                                     << "XY" << 8 << strings({"21", "ÄÖÜ", "1"}) << "XY21ÄÖÜ000001";
        QTest::newRow("no prefix") << "21PMT123"
                                   << "" << -1 << QStringList() << "21PMT123";
        // An agency is returned only when one to four letters come before a digit. Five letters or
        // none give an empty agency.
        QTest::newRow("prefix too long") << "ABCDE21PMT1"
                                         << "" << -1 << QStringList() << "ABCDE21PMT1";
        // A number can still report its agency while being invalid, as this row and the
        // one-digit-year row show.
        QTest::newRow("type code too short") << "XY21PM"
                                             << "XY" << -1 << QStringList() << "XY21PM";
        QTest::newRow("one-digit year") << "X1Y21PMT"
                                        << "X" << -1 << QStringList() << "X1Y21PMT";
        QTest::newRow("digit in type code") << "XY21P1T9"
                                            << "XY" << -1 << QStringList() << "XY21P1T9";
        QTest::newRow("no digit at all") << "ABC"
                                         << "" << -1 << QStringList() << "ABC";
        QTest::newRow("empty") << ""
                               << "" << -1 << QStringList() << "";
    }
    void reportNumbers()
    {
        QFETCH(QString, number);
        QFETCH(QString, agency);
        QFETCH(int, sequenceStart);
        QFETCH(QStringList, parts);
        QFETCH(QString, normalized);
        // Validity is derived from the expected start, so the -1 rows double as the invalid cases.
        const bool valid = sequenceStart >= 0;

        QCOMPARE(GetReportNumberAgency(number), agency);
        QCOMPARE(ReportNumberSequenceStart(number), sequenceStart);
        QCOMPARE(IsValidReportNumber(number), valid);
        QCOMPARE(GetReportNumberSequence(number), valid ? parts.at(2) : QString());
        QCOMPARE(NormalizeReportNumber(number), normalized);

        // The sentinel shows that SplitReportNumber leaves every output as it was when the number
        // is invalid.
        const QString untouched = QStringLiteral("untouched");
        QString prefix = untouched, year = untouched, typeCode = untouched, sequence = untouched;
        QCOMPARE(SplitReportNumber(number, prefix, year, typeCode, sequence), valid);
        const QStringList split = valid ? QStringList{agency} + parts : QStringList(4, untouched);
        QCOMPARE((QStringList{prefix, year, typeCode, sequence}), split);
    }

    void zeroPadNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("padded");
        // ZeroPadNumber works in place. Leading capitals stay in front and zeros are inserted
        // after them until the text reaches the width.
        QTest::newRow("digits") << "12" << 6 << "000012";
        QTest::newRow("after leading capitals") << "A5" << 6 << "A00005";
        QTest::newRow("only capitals") << "AB" << 4 << "AB00";
        // Lower-case letters do not count as a prefix, so the zeros go in front of them.
        QTest::newRow("small letters are no prefix") << "a5" << 4 << "00a5";
        // Text longer than the width is left as it is.
        QTest::newRow("longer than width") << "1234567" << 6 << "1234567";
        QTest::newRow("empty") << "" << 6 << "000000";
        QTest::newRow("empty, width zero") << "" << 0 << "";
    }
    void zeroPadNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, padded);
        ZeroPadNumber(text, width);
        QCOMPARE(text, padded);
    }

    void splitToList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiters");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<int>("caseMode");
        QTest::addColumn<QStringList>("items");
        // Empty pieces are kept, except that a trailing delimiter adds no empty last piece.
        // caseMode 0 keeps the case, 1 upper-cases and 2 lower-cases.
        QTest::newRow("empty middle piece") << "a,,b"
                                            << "," << false << 0 << strings({"a", "", "b"});
        QTest::newRow("no empty last piece") << "a,b,"
                                             << "," << false << 0 << strings({"a", "b"});
        QTest::newRow("empty first piece") << ",a"
                                           << "," << false << 0 << strings({"", "a"});
        QTest::newRow("empty text") << ""
                                    << "," << false << 0 << QStringList();
        QTest::newRow("blanks kept") << " a , b"
                                     << "," << false << 0 << strings({" a ", " b"});
        QTest::newRow("several delimiters, trimmed, upper") << " a ;b , c"
                                                            << ",;" << true << 1 << strings({"A", "B", "C"});
        QTest::newRow("lower") << "Name ASC,Date DESC"
                               << "," << false << 2 << strings({"name asc", "date desc"});
    }
    void splitToList()
    {
        QFETCH(QString, text);
        QFETCH(QString, delimiters);
        QFETCH(bool, trim);
        QFETCH(int, caseMode);
        QFETCH(QStringList, items);
        // The list starts non-empty to show that SplitToList clears it first. The return value is
        // the item count.
        QStringList list{QStringLiteral("left over")};
        QCOMPARE(SplitToList(text, delimiters, list, trim, caseMode), int(items.size()));
        QCOMPARE(list, items);
    }

    void joinList_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("joined");
        // A separator is added only once the result is non-empty. So "" adds nothing, "x" gives
        // "x", the next "" adds a separator giving "x,", and "y" gives "x,,y".
        QTest::newRow("leading empty item adds nothing") << strings({"", "x", "", "y"}) << ","
                                                         << "x,,y";
        QTest::newRow("trailing empty item") << strings({"x", ""}) << ","
                                             << "x,";
        QTest::newRow("longer separator") << strings({"a", "b"}) << ", "
                                          << "a, b";
        QTest::newRow("none") << QStringList() << ","
                              << "";
    }
    void joinList()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, separator);
        QFETCH(QString, joined);
        QCOMPARE(JoinList(items, separator), joined);
    }

    void removeChars_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chars");
        QTest::addColumn<QString>("result");
        // Removal ignores case, so "A" also removes each lower-case a.
        QTest::newRow("either case") << "Banana"
                                     << "A"
                                     << "Bnn";
        QTest::newRow("several") << "(555) 123-4567"
                                 << "() -"
                                 << "5551234567";
        QTest::newRow("nothing to remove") << "abc"
                                           << ""
                                           << "abc";
    }
    void removeChars()
    {
        QFETCH(QString, text);
        QFETCH(QString, chars);
        QFETCH(QString, result);
        QCOMPARE(RemoveChars(text, chars), result);
    }

    // Upper-casing covers accented letters as well as ASCII.
    void upperCaseText() { QCOMPARE(UpperCaseText(QStringLiteral("xy21pmt é")), QStringLiteral("XY21PMT É")); }

    void hasInvalidFileNameChars_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("invalid");
        QTest::newRow("plain") << "report.pdf" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks and dashes") << "my report - 2021.pdf" << false;
        // Each forbidden character gets its own row, and all of them are ASCII, so toLatin1 can
        // name the rows.
        const QString invalidChars = QStringLiteral("\\/:*?\"<>|");
        for (const QChar c : invalidChars)
            QTest::addRow("with %c", c.toLatin1())
                << QString(QStringLiteral("a") + c + QStringLiteral("b.pdf")) << true;
        QTest::newRow("several at once") << "a:b*c?.pdf" << true;
    }
    void hasInvalidFileNameChars()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, invalid);
        // The prompts object must exist before the call so it can record the error message instead
        // of showing a dialog.
        TScriptedPrompts prompts;
        QCOMPARE(HasInvalidFileNameChars(fileName), invalid);
        if (!invalid) {
            QVERIFY(prompts.messages.isEmpty());
            return;
        }
        // An invalid name produces exactly one error message with only an OK button. A valid name
        // produces none.
        QCOMPARE(prompts.messages.size(), 1);
        const TCvPrompts::Message& message = prompts.messages.first();
        QCOMPARE(message.text, QStringLiteral("A filename cannot contain any of the following characters: \n\r\t"
                                              "\\ / : * ? \" < > | "));
        QCOMPARE(message.type, TMsgDlgType::mtError);
        QCOMPARE(message.buttons, TMsgDlgButtons(mbOK));
        // The test also requires nothing recorded in the prompts' unexpected list.
        QVERIFY(prompts.unexpected.isEmpty());
    }

    void setControlTreeEnabled()
    {
        QWidget form;
        auto* group = new QGroupBox(&form);
        auto* edit = new QLineEdit(group);
        auto* check = new QCheckBox(group);
        auto* layout = new QVBoxLayout(group);
        layout->addWidget(edit);
        layout->addWidget(check);
        // The check box starts disabled, to show that enabling the tree also re-enables a child
        // that was disabled on its own.
        check->setEnabled(false);

        SetControlTreeEnabled(group, true);
        QVERIFY(group->isEnabled() && edit->isEnabled() && check->isEnabled());

        SetControlTreeEnabled(group, false);
        // Each one is disabled in its own right, not only through its parent.
        for (QWidget* widget :
             {static_cast<QWidget*>(group), static_cast<QWidget*>(edit), static_cast<QWidget*>(check)})
            QVERIFY(widget->testAttribute(Qt::WA_Disabled));
        // Only the given widget and its descendants change. The form above it stays enabled.
        QVERIFY(form.isEnabled());

        // A null root is passed and nothing is checked afterwards. The call only has to return.
        SetControlTreeEnabled(nullptr, true);
    }

    void showTimedMessageWithoutDisplay()
    {
        TScriptedPrompts prompts;
        // With no display, the timed message goes to the prompts, and its timeout in seconds is
        // stored in milliseconds: 5 becomes 5000.
        ShowTimedMessage(QStringLiteral("Login"), QStringLiteral("Invalid Login Attempt"), 5);
        QCOMPARE(prompts.messages.size(), 1);
        const TCvPrompts::Message& message = prompts.messages.first();
        QCOMPARE(message.caption, QStringLiteral("Login"));
        QCOMPARE(message.text, QStringLiteral("Invalid Login Attempt"));
        QCOMPARE(message.timeoutMs, 5000);
        QVERIFY(prompts.unexpected.isEmpty());
    }
};

// This file creates widgets, so it uses PR_TEST_MAIN rather than the GUI-less variant.
PR_TEST_MAIN(TestStdlib)
#include "tst_stdlib.moc"
