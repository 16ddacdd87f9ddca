/*
 * Tests the permit details form's status rules and its notes editor against a freshly built test
 * database, with scripted prompts and a fixed clock. Before each test, init creates two users, an
 * intel caption row, four people M1 to M4 with different flags and alerts, and five permits. Each
 * test opens a permit through the details fixture and drives the status combo and buttons. Queued
 * answers settle any prompt, and TModalDriver callbacks work the modal note editor while it is
 * shown. The test then closes the form, which posts the record, and reads the stored rows back
 * with SQL.
 */
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "CvSpellChecker.h"
#include "DetailsFormFixture.h"
#include "dmPermits.h"
#include "fmPermitMain.h"
#include "fmPermitNotes.h"
#include "fmViewPermit.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "PermitStatusRules.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"
#include "utMniIntelFlags.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The status rules of the permit details form (the intel-flag warning, the "No Expiration"
// conflict, the reason notes) and the permit notes with their editor, offscreen.
class TestStatusNotes : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    // Replaced in every init. It supplies queued answers to prompts and records the task dialogs
    // and messages that were shown, which the tests then compare.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TDetailsFormFixture> m_details;
    // Set to 10:30 on 2026-12-09 in init; that date decides which alerts count as in force, and
    // saveSoFarTwiceWritesOneRow moves it forward.
    std::unique_ptr<TCvFixedClock> m_clock;
    // A temporary directory that lives for the whole run and serves as XDG_DATA_HOME, so per-user
    // data files land there.
    QTemporaryDir m_dataHome;

    void exec(const QString& catalog, const QString& sql, const QVariantList& values = {})
    {
        m_data->Exec(catalog, sql, values);
    }
    // Always queries the PERMITS catalog, so note and permit checks need no catalog argument.
    QVariant scalar(const QString& sql, const QVariantList& values = {})
    {
        return m_data->Scalar(QStringLiteral("PERMITS"), sql, values);
    }

    // Each permit starts at status 0 with NoExpiration unset and a holder named BETTY ROSS. An
    // empty mniNo is stored as NULL, as for the AD permit, which has no holder.
    void addPermit(const QString& number, const QString& type, const QString& mniNo)
    {
        exec(QStringLiteral("PERMITS"),
             QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, NoExpiration, MNINO, "
                            "LNAME, FNAME) VALUES (?, ?, ?, 0, 0, ?, 'ROSS', 'BETTY')"),
             {NewUniqueKey(), number, type, mniNo.isEmpty() ? QVariant() : QVariant(mniNo)});
    }

    // Each flag is spliced in as a column name and set to 1, so every entry must be an existing
    // MNI column such as I_VIOLENT.
    void addPerson(const QString& mniNo, const QStringList& flags)
    {
        exec(QStringLiteral("MNI"),
             QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME) VALUES (?, ?, 'ROSS', 'BETTY')"),
             {NewUniqueKey(), mniNo});
        for (const QString& flag : flags)
            exec(QStringLiteral("MNI"), QStringLiteral("UPDATE MNI SET %1 = 1 WHERE ECSOID = ?").arg(flag), {mniNo});
    }

    // setCurrentIndex alone does not emit activated, which is the signal user selection raises, so
    // it is emitted by hand to reach the form's status handler. A text missing from the list fails
    // with that text as the message; QVERIFY2 returns only from this helper.
    void chooseStatus(const QString& text)
    {
        auto* combo = m_details->Child<QComboBox>("dbcbPermitStatus");
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Reads the posted value from the database, not the combo, so it shows what a close or post
    // actually wrote.
    QVariant storedStatus(const QString& permitNo)
    {
        return scalar(QStringLiteral("SELECT PERMITSTATUS FROM PERMITS WHERE PERMITNO = :No"), {permitNo});
    }

    int noteCount(const QString& permitNo)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM Permit_Notes WHERE PermitNo = :No"), {permitNo}).toInt();
    }

    // Fails unless the named button exists and is enabled, so a disabled button cannot be clicked
    // silently.
    static void press(QWidget* dialog, const char* button)
    {
        auto* widget = dialog->findChild<QPushButton*>(QLatin1String(button));
        QVERIFY(widget);
        QVERIFY(widget->isEnabled());
        widget->click();
    }

private slots:
    // Runs once for the whole class. chopped(4) strips ".dic", leaving the dictionary base path
    // that SetDefaultDictionary takes.
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
        TCvSpellChecker::SetDefaultDictionary(QFINDTESTDATA("spelling/en_test.dic").chopped(4));
    }

    // Qt calls this before every test function and before every data row, so each row starts from
    // new data, a new form and an empty prompt queue.
    void init()
    {
        m_details = std::make_unique<TDetailsFormFixture>();
        m_clock = std::make_unique<TCvFixedClock>(QDateTime(QDate(2026, 12, 9), QTime(10, 30)));
        TCvClock::SetInstance(m_clock.get());
        ClearIntelFlagList();
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        // The ini text enables Windows authentication and turns off all-agency access; if creation
        // fails, the test reports the data's error text.
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=0\n")),
                 qPrintable(m_data->Error()));
        m_data->AddOsUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QStringLiteral("XY"),
                          TLoginTestData::PermitRights());
        // LIMITED keeps the default permit rights except ADULTENTERTAIN, which becomes "LA". With
        // that, viewOnlyOpensNotesReadOnly expects view-only access on the AD permit.
        QHash<QString, QString> limited = TLoginTestData::PermitRights();
        limited.insert(QStringLiteral("ADULTENTERTAIN"), QStringLiteral("LA"));
        m_data->AddOsUser(QStringLiteral("LIMITED"), QStringLiteral("1003"), QStringLiteral("XY"), limited);
        // I_OTHER01 gets the caption "Informant" and I_OTHER02 an empty one. M2 carries both
        // flags, yet the expected warning lists only "Informant".
        exec(QStringLiteral("CFG"),
             QStringLiteral("INSERT INTO CfgIntel (UniqueKey, I_OTHER01, I_OTHER02) VALUES (?, ?, ?)"),
             {NewUniqueKey(), QStringLiteral("Informant"), QString()});
        // M1's two fixed flags are expected back as "Gang Member\nViolent", in sorted order rather
        // than insertion order.
        addPerson(QStringLiteral("M1"), {QStringLiteral("I_VIOLENT"), QStringLiteral("I_GANGMEM")});
        addPerson(QStringLiteral("M2"), {QStringLiteral("I_OTHER01"), QStringLiteral("I_OTHER02")});
        addPerson(QStringLiteral("M3"), {});
        addPerson(QStringLiteral("M4"), {});
        // M3 has an active warrant, a field-interview request in force and a trespass warning in
        // force beside one that has ended; M4 only ended or cancelled ones.
        exec(QStringLiteral("ARREST"),
             QStringLiteral("INSERT INTO ARR_PER (UNIQUEKEY, ARRESTNO, ECSOID, SHOWCODE) VALUES (?, 'A1', 'M3', 'S')"),
             {NewUniqueKey()});
        // An invalid end date is stored as NULL, meaning the alert has no end; start and end are
        // stored as midnight date-times.
        const auto alert = [this](const QString& table, const QString& mniNo, const QDate& start, const QDate& end,
                                  int cancelled) {
            exec(QStringLiteral("OFFENSE"),
                 QStringLiteral(
                     "INSERT INTO %1 (UNIQUEKEY, MNINO, STARTDATE, ENDDATE, CANCELLED) VALUES (?, ?, ?, ?, ?)")
                     .arg(table),
                 {NewUniqueKey(), mniNo, QDateTime(start, QTime()),
                  end.isValid() ? QVariant(QDateTime(end, QTime())) : QVariant(), cancelled});
        };
        alert(QStringLiteral("FI_REQUEST"), QStringLiteral("M3"), QDate(2026, 1, 1), QDate(), 0);
        // Ends on the clock's own date, 2026-12-09, and M3's expected warning still lists trespass
        // warnings, so an end on today still counts as in force.
        alert(QStringLiteral("TRESPASS_WARNING"), QStringLiteral("M3"), QDate(2026, 6, 1), QDate(2026, 12, 9), 0);
        alert(QStringLiteral("TRESPASS_WARNING"), QStringLiteral("M3"), QDate(2025, 1, 1), QDate(2025, 6, 1), 0);
        // Ended on 2026-12-08, one day before the clock date, so it no longer counts.
        alert(QStringLiteral("FI_REQUEST"), QStringLiteral("M4"), QDate(2026, 1, 1), QDate(2026, 12, 8), 0);
        alert(QStringLiteral("TRESPASS_WARNING"), QStringLiteral("M4"), QDate(2026, 1, 1), QDate(), 1);
        // Starts on 2026-12-10, one day after the clock date, so M4's expected empty warning also
        // shows that future alerts are left out.
        alert(QStringLiteral("FI_REQUEST"), QStringLiteral("M4"), QDate(2026, 12, 10), QDate(), 0);
        // Creates permits XY26PMT0000M1 to XY26PMT0000M4 of type CH, each held by the person whose
        // number ends its permit number.
        for (const char* mni : {"M1", "M2", "M3", "M4"})
            addPermit(QStringLiteral("XY26PMT0000") + QLatin1String(mni), QStringLiteral("CH"), QLatin1String(mni));
        addPermit(QStringLiteral("XY26PMT0000AD"), QStringLiteral("AD"), QString());
    }

    // The form fixture is released before the data and prompts it used. The clock instance is
    // cleared here, while m_clock itself is replaced in the next init.
    void cleanup()
    {
        m_details.reset();
        m_data.reset();
        m_prompts.reset();
        TCvClock::SetInstance(nullptr);
    }

    // Each row pairs a holder with the exact warning body expected; an empty body means no warning
    // dialog at all.
    void approvalWarnsOfTheHoldersAlerts_data()
    {
        QTest::addColumn<QString>("mniNo");
        QTest::addColumn<QString>("content");
        QTest::newRow("fixed flags, sorted") << "M1"
                                             << "Gang Member\nViolent";
        QTest::newRow("custom flag with a caption") << "M2"
                                                    << "Informant";
        QTest::newRow("warrant, interview request, trespass warning")
            << "M3"
            << "Active Field Interview Requests\nActive Trespass Warnings\nActive Warrants/Wants";
        QTest::newRow("nothing in force") << "M4"
                                          << "";
    }
    void approvalWarnsOfTheHoldersAlerts()
    {
        QFETCH(QString, mniNo);
        QFETCH(QString, content);
        const QString permitNo = QStringLiteral("XY26PMT0000") + mniNo;
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        // Queued before the choice so the warning dialog, if shown, answers Approve; for M4 no
        // dialog appears and the answer is never taken.
        m_prompts->QueueAnswer(TPermitStatusRules::ApproveResult);
        chooseStatus(QStringLiteral("APPROVED"));
        if (content.isEmpty()) {
            QVERIFY(m_prompts->taskDialogs.isEmpty());
        } else {
            QCOMPARE(m_prompts->taskDialogs.size(), 1);
            const TCvPrompts::TaskDialog& dialog = m_prompts->taskDialogs.first();
            QCOMPARE(dialog.caption, QStringLiteral("Intel Flags"));
            QCOMPARE(dialog.instruction, QStringLiteral("BETTY ROSS has intel flags set in MNI"));
            QCOMPARE(dialog.content, content);
            // The first command must return ApproveResult, which is the answer queued above, so
            // choosing it keeps the APPROVED status.
            QCOMPARE(dialog.commands.first().first, TPermitStatusRules::ApproveResult);
            QCOMPARE(dialog.commands.first().second, QStringLiteral("Approve permit"));
            QCOMPARE(dialog.commands.last().second, QStringLiteral("Do not approve permit"));
        }
        // Green band right after approving, before any post; after close, APPROVED is stored as 1.
        QCOMPARE(m_details->Form()->BandColor(), QColor(0, 128, 0));
        QVERIFY(m_details->Form()->close());
        QCOMPARE(storedStatus(permitNo).toInt(), 1);
    }

    void refusingTheApprovalRestoresTheStoredStatus_data()
    {
        QTest::addColumn<int>("answer");
        // Both refusing the warning and escaping from it are expected to undo the change.
        QTest::newRow("do not approve") << int(mrNo);
        QTest::newRow("escape") << int(mrCancel);
    }
    void refusingTheApprovalRestoresTheStoredStatus()
    {
        QFETCH(int, answer);
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000M1"));
        // No answer is queued for REVOKED. After the refusal below, the status falls back to the
        // stored 0 (PROCESSING), not to this REVOKED choice.
        chooseStatus(QStringLiteral("REVOKED"));
        m_prompts->QueueAnswer(answer);
        chooseStatus(QStringLiteral("APPROVED"));
        // The dataset field is checked alongside the combo, so both the shown text and the value
        // to be posted are rolled back.
        QCOMPARE(dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PermitStatus")).AsInteger(), 0);
        QCOMPARE(m_details->Child<QComboBox>("dbcbPermitStatus")->currentText(), QStringLiteral("PROCESSING"));
        // Yellow band for PROCESSING. The empty unexpected list shows that no prompt appeared
        // beyond the one answer queued.
        QCOMPARE(m_details->Form()->BandColor(), QColor(255, 255, 0));
        QVERIFY(m_details->Form()->close());
        QCOMPARE(storedStatus(QStringLiteral("XY26PMT0000M1")).toInt(), 0);
        QVERIFY(m_prompts->unexpected.isEmpty());
    }

    void noExpirationConflictIsPointedOutInEitherOrder()
    {
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000M4"));
        // Ticking No Expiration while the status is still PROCESSING raises nothing; the conflict
        // needs both settings at once.
        m_details->Child<QCheckBox>("cbNoExpiration")->click();
        QVERIFY(m_prompts->messages.isEmpty());
        chooseStatus(QStringLiteral("EXPIRED"));
        QCOMPARE(m_prompts->Texts(), QStringList{TPermitStatusRules::ExpirationConflictText});
        m_details->Child<QCheckBox>("cbNoExpiration")->click(); // unticked: no conflict
        m_details->Child<QCheckBox>("cbNoExpiration")->click();
        // Unticking adds no message and ticking again adds one, for two in total. Both times the
        // text only informs, and EXPIRED is stored as 4.
        QCOMPARE(m_prompts->Texts(), QStringList(2, TPermitStatusRules::ExpirationConflictText));
        // Nothing is changed: both stay as chosen.
        QVERIFY(m_details->Form()->close());
        QCOMPARE(storedStatus(QStringLiteral("XY26PMT0000M4")).toInt(), 4);
    }

    void deniedAsksForAReasonNoteBeforeThePost()
    {
        const QString permitNo = QStringLiteral("XY26PMT0000M4");
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        chooseStatus(QStringLiteral("DENIED"));
        // Then registers a callback that runs on the modal editor when it opens; Shown counts how
        // many editors appeared.
        TModalDriver driver;
        QVariant statusWhileWriting;
        driver.Then([&](QWidget* editor) {
            // Read while the editor is up; the expected 0 shows the DENIED status is posted only
            // after the reason note is dealt with.
            statusWhileWriting = storedStatus(permitNo);
            auto* note = editor->findChild<QPlainTextEdit*>(QStringLiteral("dmmNote"));
            QCOMPARE(note->toPlainText(), TPermitStatusRules::DeniedReasonText);
            // The cursor sits after the prefilled text, so typing continues the sentence; the
            // stored note is that text plus "of a record.".
            QCOMPARE(note->textCursor().position(), int(TPermitStatusRules::DeniedReasonText.size()));
            QTest::keyClicks(note, QStringLiteral("of a record."));
            // Escape still stores what was typed, as the stored Comments check after close shows.
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        QVERIFY(m_details->Form()->close());
        QCOMPARE(driver.Shown(), 1);
        QCOMPARE(statusWhileWriting.toInt(), 0);
        QCOMPARE(storedStatus(permitNo).toInt(), 2);
        QCOMPARE(
            scalar(QStringLiteral("SELECT Comments FROM Permit_Notes WHERE PermitNo = :No"), {permitNo}).toString(),
            TPermitStatusRules::DeniedReasonText + QStringLiteral("of a record."));
        // Posted: a second close finds nothing new to explain.
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        QVERIFY(m_details->Form()->close());
        QCOMPARE(driver.Shown(), 1);
        // Reopening and closing without a status change shows no editor and adds no second note.
        QCOMPARE(noteCount(permitNo), 1);
    }

    void reasonNotesFollowTheAgencySettings_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("text");
        QTest::newRow("revoked") << "REVOKED"
                                 << "" << TPermitStatusRules::RevokedReasonText;
        // A SHAREDINI value of '0' under Permits for DeniedReason or RevokedReason turns off the
        // reason note for that status.
        QTest::newRow("denied, no reason wanted") << "DENIED"
                                                  << "DeniedReason"
                                                  << "";
        QTest::newRow("revoked, no reason wanted") << "REVOKED"
                                                   << "RevokedReason"
                                                   << "";
        // An empty status means DENIED followed by PROCESSING; the expected empty text shows no
        // note is asked for once the status is taken back.
        QTest::newRow("denied and back") << ""
                                         << ""
                                         << "";
    }
    void reasonNotesFollowTheAgencySettings()
    {
        QFETCH(QString, status);
        QFETCH(QString, setting);
        QFETCH(QString, text);
        if (!setting.isEmpty())
            exec(QStringLiteral("CFG"),
                 QStringLiteral("INSERT INTO SHAREDINI (UniqueKey, VariableGroup, VariableId, VariableValue) VALUES "
                                "(?, 'Permits', ?, '0')"),
                 {NewUniqueKey(), setting});
        const QString permitNo = QStringLiteral("XY26PMT0000M4");
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        if (status.isEmpty()) {
            chooseStatus(QStringLiteral("DENIED"));
            chooseStatus(QStringLiteral("PROCESSING"));
        } else {
            chooseStatus(status);
        }
        TModalDriver driver;
        QString opening;
        driver.Then([&](QWidget* editor) {
            opening = editor->findChild<QPlainTextEdit*>(QStringLiteral("dmmNote"))->toPlainText();
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        QVERIFY(m_details->Form()->close());
        // When no editor opens, the callback never runs and opening stays empty, which the
        // comparison with an empty text relies on.
        QCOMPARE(opening, text);
        QCOMPARE(noteCount(permitNo), text.isEmpty() ? 0 : 1);
    }

    void addThenEscapeStoresOneNoteOfTheUser()
    {
        const QString permitNo = QStringLiteral("XY26PMT0000M4");
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        auto* add = m_details->Child<QPushButton>("btnAddNote");
        QVERIFY(add->isEnabled());
        // Edit is disabled while the permit has no notes.
        QVERIFY(!m_details->Child<QPushButton>("btnEditNote")->isEnabled());
        TModalDriver driver;
        // Escape right away still stores a note, with empty Comments, as the checks below expect.
        driver.Then([](QWidget* editor) { QTest::keyClick(editor, Qt::Key_Escape); });
        add->click();
        QCOMPARE(driver.Shown(), 1);
        QCOMPARE(noteCount(permitNo), 1);
        // "1001" is the id given to CLERK in init, so both creator and modifier are the signed-in
        // user.
        QCOMPARE(scalar(QStringLiteral("SELECT CreatedBy FROM Permit_Notes")).toString(), QStringLiteral("1001"));
        QCOMPARE(scalar(QStringLiteral("SELECT ModifiedBy FROM Permit_Notes")).toString(), QStringLiteral("1001"));
        // The creation date comes from the fixed clock, 2026-12-09, not from the system time.
        QCOMPARE(TField::ToDateTime(scalar(QStringLiteral("SELECT DateCreated FROM Permit_Notes"))).date(),
                 QDate(2026, 12, 9));
        QVERIFY(scalar(QStringLiteral("SELECT Comments FROM Permit_Notes")).toString().isEmpty());
        QVERIFY(m_details->Child<QPushButton>("btnEditNote")->isEnabled());
        QVERIFY(m_details->Child<QPushButton>("btnDeleteNote")->isEnabled());

        // Deleting asks first; the last note gone, Edit and Delete are too.
        m_prompts->QueueAnswer(mrNo);
        // Answered No, the note stays and the count is still 1; the second click, answered Yes,
        // removes it.
        m_details->Child<QPushButton>("btnDeleteNote")->click();
        QCOMPARE(noteCount(permitNo), 1);
        m_prompts->QueueAnswer(mrYes);
        m_details->Child<QPushButton>("btnDeleteNote")->click();
        // Both clicks asked the same question, so two identical texts are recorded.
        QCOMPARE(m_prompts->Texts(), QStringList(2, QStringLiteral("Are you sure you want to delete this note?")));
        QCOMPARE(noteCount(permitNo), 0);
        QVERIFY(!m_details->Child<QPushButton>("btnEditNote")->isEnabled());
        QVERIFY(!m_details->Child<QPushButton>("btnDeleteNote")->isEnabled());
    }

    void saveSoFarTwiceWritesOneRow()
    {
        const QString permitNo = QStringLiteral("XY26PMT0000M4");
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        TModalDriver driver;
        QVariant firstSave;
        driver.Then([&](QWidget* editor) {
            QTest::keyClicks(editor->findChild<QPlainTextEdit*>(QStringLiteral("dmmNote")),
                             QStringLiteral("Seen at the desk."));
            press(editor, "btnSaveSoFar");
            firstSave = scalar(QStringLiteral("SELECT LastModified FROM Permit_Notes"));
            // Moved from 10:30 to 11:00 between the two saves, so a second write would show in
            // LastModified.
            m_clock->SetNow(QDateTime(QDate(2026, 12, 9), QTime(11, 0)));
            press(editor, "btnSaveSoFar");
            // Unchanged, so the second Save So Far with no new text wrote nothing; the note keeps
            // its first time, 10:30.
            QCOMPARE(scalar(QStringLiteral("SELECT LastModified FROM Permit_Notes")), firstSave);
            press(editor, "btnSaveDone");
        });
        m_details->Child<QPushButton>("btnAddNote")->click();
        QCOMPARE(noteCount(permitNo), 1);
        QCOMPARE(TField::ToDateTime(firstSave).time(), QTime(10, 30));
        QCOMPARE(scalar(QStringLiteral("SELECT Comments FROM Permit_Notes")).toString(),
                 QStringLiteral("Seen at the desk."));
    }

    void viewOnlyOpensNotesReadOnly()
    {
        // The note is dated 2026-01-02 and was modified by '9', another user, so any rewrite would
        // change its date.
        exec(QStringLiteral("PERMITS"),
             QStringLiteral("INSERT INTO Permit_Notes (UniqueKey, PermitNo, Comments, LastModified, ModifiedBy) "
                            "VALUES (?, 'XY26PMT0000AD', 'Kept as it is.', ?, '9')"),
             {NewUniqueKey(), QDateTime(QDate(2026, 1, 2), QTime(8, 0))});
        m_details->Open(QStringLiteral("LIMITED"), QStringLiteral("XY26PMT0000AD"));
        QVERIFY(m_details->Form()->ViewOnlyAccess());
        QVERIFY(!m_details->Child<QPushButton>("btnAddNote")->isEnabled());
        QVERIFY(!m_details->Child<QPushButton>("btnDeleteNote")->isEnabled());
        auto* edit = m_details->Child<QPushButton>("btnEditNote");
        // In view-only mode the button still reads "Edit"; the editor itself opens read-only.
        QCOMPARE(edit->text(), QStringLiteral("Edit"));
        TModalDriver driver;
        driver.Then([](QWidget* editor) {
            QVERIFY(!editor->findChild<QPushButton*>(QStringLiteral("btnEdit"))->isEnabled());
            auto* note = editor->findChild<QPlainTextEdit*>(QStringLiteral("dmmNote"));
            QCOMPARE(note->toPlainText(), QStringLiteral("Kept as it is."));
            QVERIFY(note->isReadOnly());
            // Typing into the read-only editor is ignored; the unchanged Comments and date after
            // the editor closes confirm nothing was written.
            QTest::keyClicks(note, QStringLiteral("more"));
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        edit->click();
        QCOMPARE(driver.Shown(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT Comments FROM Permit_Notes")).toString(),
                 QStringLiteral("Kept as it is."));
        QCOMPARE(TField::ToDateTime(scalar(QStringLiteral("SELECT LastModified FROM Permit_Notes"))).date(),
                 QDate(2026, 1, 2));
    }

    void anyTextIsStoredAndShownBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QString big;
        for (int i = 0; big.size() < 100000; ++i)
            big += QStringLiteral("Line %1 of a long statement.\n").arg(i);
        QTest::newRow("100,000 characters") << big.left(100000);
        // Tab, raw control bytes, an escape sequence and trailing spaces and newlines must all
        // round-trip unchanged.
        QTest::newRow("control characters") << QStringLiteral("tab\there\x01\x1b[0m\x7f bell\x07 end  \n\n");
        // Accented letters, CJK text, a character outside the Basic Multilingual Plane and a
        // right-to-left override must all survive storage.
        QTest::newRow("unicode") << QStringLiteral("Zoë Ñúñez 北京 🚕 — «ok» \u202Eright-to-left");
    }
    void anyTextIsStoredAndShownBackUnchanged()
    {
        QFETCH(QString, text);
        const QString permitNo = QStringLiteral("XY26PMT0000M4");
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        TModalDriver driver;
        driver.Then([&](QWidget* editor) {
            auto* note = editor->findChild<QPlainTextEdit*>(QStringLiteral("dmmNote"));
            note->setPlainText(text);
            press(editor, "btnSaveDone");
        });
        m_details->Child<QPushButton>("btnAddNote")->click();
        QCOMPARE(scalar(QStringLiteral("SELECT Comments FROM Permit_Notes")).toString(), text);
        // A second callback handles the edit editor, which reopens the stored note; Shown then
        // totals 2 across both clicks.
        driver.Then([&](QWidget* editor) {
            QCOMPARE(editor->findChild<QPlainTextEdit*>(QStringLiteral("dmmNote"))->toPlainText(), text);
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        m_details->Child<QPushButton>("btnEditNote")->click();
        QCOMPARE(driver.Shown(), 2);
    }

    void aNoteSomeoneElseWritesStaysOnView()
    {
        const QString key = NewUniqueKey();
        exec(QStringLiteral("PERMITS"),
             QStringLiteral(
                 "INSERT INTO Permit_Notes (UniqueKey, PermitNo, Comments) VALUES (?, 'XY26PMT0000M4', 'Original.')"),
             {key});
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000M4"));
        TCvSQLDatabase other;
        other.SetConnectString(m_data->Database().ConnectionString(QStringLiteral("PERMITS")));
        // Another connection locks the note row, so this form's attempt to edit it is expected to
        // fail.
        QVERIFY(LockRow(&other, QStringLiteral("Permit_Notes"), key));
        TModalDriver driver;
        driver.Then([&](QWidget* editor) {
            auto* edit = editor->findChild<QPushButton*>(QStringLiteral("btnEdit"));
            // The failed lock leaves the note read-only but keeps Edit enabled, and shows exactly
            // one message carrying the database's lock error.
            edit->click();
            QVERIFY(editor->findChild<QPlainTextEdit*>(QStringLiteral("dmmNote"))->isReadOnly());
            QVERIFY(edit->isEnabled());
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        m_details->Child<QPushButton>("btnEditNote")->click();
        QCOMPARE(driver.Shown(), 1);
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY2(m_prompts->messages.first().text.contains(QStringLiteral("The requested lock could not be granted.")),
                 qPrintable(m_prompts->messages.first().text));
        // Released before the row is read back; the Comments stay "Original." because the editor
        // never became writable.
        UnlockRow(&other, QStringLiteral("Permit_Notes"), key);
        QCOMPARE(scalar(QStringLiteral("SELECT Comments FROM Permit_Notes")).toString(), QStringLiteral("Original."));
    }

    void spellCheckWithoutDictionarySaysWhy()
    {
        // Points at a dictionary that does not exist, so the spell check reports why it cannot
        // run.
        TCvSpellChecker::SetDefaultDictionary(QStringLiteral("/nonexistent/en_XX"));
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000M4"));
        TModalDriver driver;
        driver.Then([&](QWidget* editor) {
            auto* note = editor->findChild<QPlainTextEdit*>(QStringLiteral("dmmNote"));
            QTest::keyClicks(note, QStringLiteral("tyh note"));
            press(editor, "btnSpellCheck");
            press(editor, "btnSaveDone");
        });
        m_details->Child<QPushButton>("btnAddNote")->click();
        // Restored right after the click; initTestCase sets the dictionary only once, so later
        // tests depend on this.
        TCvSpellChecker::SetDefaultDictionary(QFINDTESTDATA("spelling/en_test.dic").chopped(4));
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY2(m_prompts->messages.first().text.contains(QStringLiteral("was not found")),
                 qPrintable(m_prompts->messages.first().text));
        // The failed spell check does not stop Save & Done; the misspelled text is stored as
        // typed.
        QCOMPARE(scalar(QStringLiteral("SELECT Comments FROM Permit_Notes")).toString(), QStringLiteral("tyh note"));
    }
};

PR_TEST_MAIN(TestStatusNotes)
#include "tst_db_statusnotes.moc"
