/*
 * Tests that printing a permit card of each type works end to end against a suite database filled
 * with demo data. initTestCase builds and fills the database, writes the settings file, points the
 * program path into the test folder, then creates the data modules and the reports form and
 * publishes them through the globals dtmPermits and frmPermitReports. cleanupTestCase undoes this
 * in reverse. For each type, the test picks a demo permit whose holder has a front photograph,
 * prints it with PrintPermitCard, and reads the captured PDF back.
 */
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSystemInfo.h"
#include "dmEMPMAST.h"
#include "dmPermits.h"
#include "fmPermitReports.h"
#include "PdfPreviewer.h"
#include "PermitCardPrinter.h"
#include "ScriptedPrompts.h"
#include "SuiteDemoData.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

// The demo installation prints: a card of every type for a holder with a photograph, with the
// agency's logo and signature where the card has them.
class TestDbReportsDemo : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TdtmEMPMAST> m_emp;
    std::unique_ptr<TdtmPermits> m_dm;
    std::unique_ptr<TfrmPermitReports> m_form;

    QVariant scalar(const QString& sql) { return QueryScalar(m_dm->dbPermits(), sql); }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        try {
            // Any exception from filling the demo data fails the whole test case and reports its
            // message, so no test runs on a half-filled database.
            TSuiteDemoData(m_db->BaseConnectionString()).Fill();
        } catch (const Exception& error) {
            QFAIL(qPrintable(error.Message()));
        }
        m_db->WriteSettingsFile();
        // Set only after the settings file is written; cleanupTestCase clears it so later test
        // cases start without it.
        TCvSystemInfo::SetProgramFileName(QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        m_emp = std::make_unique<TdtmEMPMAST>();
        m_dm = std::make_unique<TdtmPermits>();
        // Code that reads the global dtmPermits sees this module; the global is cleared before the
        // module is destroyed.
        dtmPermits = m_dm.get();
        TPermitReportSources sources;
        sources.qryReportPermits = m_dm->qryReportPermits();
        sources.tblAllPermits = m_dm->tblAllPermits();
        sources.qryPrintPermit = m_dm->qryPrintPermit();
        sources.tblConfig = m_dm->tblConfig();
        sources.tblStatus = m_dm->tblStatus();
        sources.tblEmpMast = m_emp->tblEmpMast();
        // Every permit type gets the access code "FA" here.
        sources.TypeAccess = [](const QString&) { return QStringLiteral("FA"); };
        m_form = std::make_unique<TfrmPermitReports>(sources);
        frmPermitReports = m_form.get();
    }

    // Globals are nulled before the objects they point at are freed. The form goes before the data
    // modules whose datasets it was handed, and the database goes last, after the row locks are
    // released.
    void cleanupTestCase()
    {
        frmPermitReports = nullptr;
        m_form.reset();
        dtmPermits = nullptr;
        m_dm.reset();
        m_emp.reset();
        ReleaseRowLockList();
        m_db.reset();
        TCvSystemInfo::SetProgramFileName(QString());
    }

    void everyTypePrintsWithItsPictures_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("pages");
        // Pages must match exactly, while pictures is a minimum, compared with >= below.
        QTest::newRow("AD") << "AD" << 1 << 1;
        QTest::newRow("BI") << "BI" << 0 << 1;
        QTest::newRow("CH") << "CH" << 3 << 2; // photo, logo, officer's signature (the holder's may be missing)
        QTest::newRow("TC") << "TC" << 1 << 1;
        QTest::newRow("WP") << "WP" << 0 << 1;
    }
    void everyTypePrintsWithItsPictures()
    {
        QFETCH(QString, type);
        TScriptedPrompts prompts;
        TPdfPreviewer previewer;
        // A permit of the type whose holder has a front photograph.
        TCvMSQuery* query = m_dm->dbPermits()->CreateDataSet();
        // Only demo permits numbered "XY…" qualify, the same "XY" that goes into the request's
        // third value; ORDER BY makes the first match, and so the permit tested, repeatable.
        query->SetSQL({QStringLiteral("SELECT P.PERMITNO, P.UNIQUEKEY FROM PERMITS P WHERE P.PERMITTYPE = :Type AND "
                                      "P.PERMITNO LIKE 'XY%' AND EXISTS (SELECT 1 FROM mni.MNI_MUG M WHERE "
                                      "M.ECSOID = P.MNINO AND M.IMAGE_TYPE = 'F') ORDER BY P.PERMITNO")});
        query->ParamByName(QStringLiteral("Type")).SetAsString(type);
        query->Open();
        // Fails if the demo data has no permit of this type with a front photograph.
        QVERIFY(!query->IsEmpty());
        const TPermitCardRequest request{query->FieldByName(QStringLiteral("PERMITNO")).AsString(),
                                         query->FieldByName(QStringLiteral("UNIQUEKEY")).AsString(),
                                         QStringLiteral("XY"), type};
        // The values were copied into the request as strings, so the query can be freed before
        // printing.
        delete query;
        QVERIFY(PrintPermitCard(request));
        // Any prompt raised while printing is a failure, and its texts are listed in the message.
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.Texts().join(QLatin1Char('\n'))));
        const auto pdf = previewer.Last();
        QTEST(pdf->PageCount(), "pages");
        QFETCH(int, pictures);
        QVERIFY2(pdf->Images().size() >= pictures, qPrintable(pdf->Images().join(QLatin1Char('\n'))));
        // Some layouts print the agency name in capitals, so either spelling passes.
        QVERIFY(pdf->Find(QStringLiteral("Demo County Sheriff's Office")) ||
                pdf->Find(QStringLiteral("DEMO COUNTY SHERIFF'S OFFICE")));
        QVERIFY(!pdf->Find(QStringLiteral("not available")));
    }
};

PR_TEST_MAIN(TestDbReportsDemo)
#include "tst_db_reports_demo.moc"
