/*
 * Checks the demo installation against the permit search bar as a clerk uses it. Setup installs a
 * fixed clock, builds a login database, fills it with demo data, registers a clerk and starts the
 * main permit form. Cleanup undoes these steps in reverse order. One test checks the form of the
 * MNI and MBI index numbers; the other types a short sequence into the MNI box and checks the
 * permits query it leaves.
 */
#include "CvClock.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "dmPermits.h"
#include "faPermitSearch.h"
#include "fmPermitMain.h"
#include "LoginTestData.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"
#include "SuiteDemoData.h"
#include "TestMain.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// The demo installation searched as a clerk searches it: its name and business index numbers have
// the form the search bar's number boxes fill in, so a sequence typed behind the fill-in finds its
// person.
class TestDbDemoSearch : public QObject
{
    Q_OBJECT

    TCvFixedClock m_clock{QDateTime(QDate(2026, 3, 12), QTime(14, 30))};
    std::unique_ptr<TLoginTestData> m_data;
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TfrmPermitMain> m_form;

    // Runs sql on the named catalog's connection and returns the first column of each row as text;
    // an empty result gives an empty list.
    QStringList column(const QString& catalog, const QString& sql)
    {
        std::unique_ptr<TCvMSQuery> query(m_data->Connection(catalog).CreateDataSet());
        query->SetSQLText(sql);
        query->Open();
        QStringList values;
        for (int row = 0; row < query->RecordCount(); ++row)
            values << query->CellValue(row, 0).toString();
        return values;
    }

private slots:
    void initTestCase()
    {
        TCvClock::SetInstance(&m_clock);
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        QVERIFY2(
            m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=1\n"), true),
            qPrintable(m_data->Error()));
        try {
            // Demo data is filled through the login database's base connection string, so it must
            // follow Create; any Exception fails the whole case with its message.
            TSuiteDemoData(m_data->Database().BaseConnectionString()).Fill();
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
        m_data->AddOsUser(QStringLiteral("DEMOCLERK"), QStringLiteral("3901"), QStringLiteral("XY"),
                          TLoginTestData::PermitRights());
        TPermitModules::Create(QStringLiteral("DEMOCLERK"));
        m_form = std::make_unique<TfrmPermitMain>();
        QVERIFY(m_form->Started());
    }
    void cleanupTestCase()
    {
        // Objects are released in reverse order of creation, and the global clock is cleared last.
        m_form.reset();
        TPermitModules::Destroy();
        m_data.reset();
        m_prompts.reset();
        TCvClock::SetInstance(nullptr);
    }

    void indexNumbersHaveTheFormOverThePermitsYears()
    {
        const QRegularExpression form(QStringLiteral("^XY(\\d\\d)(MNI|MBI)\\d{6}$"));
        QSet<QString> permitYears;
        for (const QString& number : column(QStringLiteral("PERMITS"), QStringLiteral("SELECT PERMITNO FROM PERMITS")))
            permitYears << number.mid(2, 2);
        for (const auto& [catalog, sql] :
             {std::pair{"MNI", "SELECT ECSOID FROM MNI"}, std::pair{"MBI", "SELECT ECSOBID FROM MBI"}}) {
            QSet<QString> years;
            for (const QString& number : column(QLatin1String(catalog), QLatin1String(sql))) {
                const QRegularExpressionMatch match = form.match(number);
                // The type group must name the table read, so an MBI number found in MNI fails and
                // is reported.
                QVERIFY2(match.hasMatch() && match.captured(2) == QLatin1String(catalog), qPrintable(number));
                years << match.captured(1);
            }
            // Only MNI years must equal the permit years; MBI numbers are checked for form alone.
            if (QLatin1String(catalog) == QLatin1String("MNI"))
                QCOMPARE(years, permitYears);
        }
    }

    void aSequenceTypedBehindTheFillInFindsItsPerson()
    {
        // A person numbered this year who holds permits.
        const QString series = QStringLiteral("XY26MNI");
        const QStringList held =
            column(QStringLiteral("PERMITS"), QStringLiteral("SELECT MNINO FROM PERMITS WHERE MNINO LIKE 'XY26MNI%' "
                                                             "ORDER BY MNINO"));
        QVERIFY(!held.isEmpty());
        // held has one entry per permit row, so a person with two permits appears twice.
        const QString number = held.first();
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QLineEdit* edit = m_form->PermitSearch()->edMNINo();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Focusing the box fills in the series; its 26 is the year of the fixed clock.
        QCOMPARE(edit->text(), series);
        // Leading zeros drop out, e.g. XY26MNI000042 is typed as 42, and Return is expected to pad
        // it back to the full number.
        QTest::keyClicks(edit, QString::number(number.right(6).toInt()));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), number);
        TCvMSQuery* permits = dtmPermits->qryPermits();
        // Each of this person's permit rows should appear once, so the count equals the
        // occurrences of number in held.
        QCOMPARE(permits->RecordCount(), int(held.count(number)));
        for (permits->First(); !permits->Eof(); permits->Next())
            QCOMPARE(permits->FieldByName(QStringLiteral("MNINo")).AsString(), number);
    }
};

PR_TEST_MAIN(TestDbDemoSearch)
#include "tst_db_demosearch.moc"
