/*
 * Checks that report code keeps no settings: initTestCase points HOME, XDG_CONFIG_HOME and
 * XDG_CACHE_HOME at temporary folders before any slot runs. One slot writes and reads through the
 * active storage and expects the defaults back. The other opens a real print preview, closes it
 * from a polling timer so that Preview can return, and then lists the home and configuration
 * folders, which must stay empty.
 */
#include "PermitCardLayouts.h"
#include "PermitCardRows.h"
#include "ReportPreviewer.h"
#include "ReportRecord.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"
#include "utRBStorageNone.h"

#include <QApplication>
#include <QDirIterator>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The report windows keep no settings: the store answers every read with its default, and a
// preview opened and printed leaves nothing under the user's home or configuration folders.
class TestReportSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_config;
    QTemporaryDir m_cache;

    // Lists files and folders at any depth, hidden ones included, so an empty list means nothing
    // at all was created.
    static QStringList filesUnder(const QString& folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

private slots:
    // Set before any slot runs, so paths built from these variables during the slots point into
    // the temporary folders.
    void initTestCase()
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        // Font caches are no settings; they go elsewhere so that the check sees only settings.
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
    }

    void theEmptyStoreIsActiveAndReturnsTheDefaults()
    {
        QCOMPARE(TppIniStoragePlugIns::ActiveDescription(), QStringLiteral("None"));
        QCOMPARE(TppCustomIniNone::ClassDescription(), QStringLiteral("None"));
        QCOMPARE(TppCustomIniNone::DefaultStorageName(), QString());
        const std::unique_ptr<TppIniStorage> store = TppIniStoragePlugIns::CreateActive();
        const QString s = QStringLiteral("Preview"), k = QStringLiteral("Key");
        const QDateTime when(QDate(2026, 5, 6), QTime(7, 8));
        // Every write and the erase come before the reads, so each read returning the default it
        // was given shows the writes were dropped.
        store->WriteBool(s, k, true);
        store->WriteInteger(s, k, 42);
        store->WriteString(s, k, QStringLiteral("written"));
        store->WriteFloat(s, k, 2.5);
        store->WriteDate(s, k, when);
        store->WriteDateTime(s, k, when);
        store->WriteTime(s, k, when);
        store->EraseSection(s);
        QCOMPARE(store->ReadBool(s, k, false), false);
        QCOMPARE(store->ReadInteger(s, k, 7), 7);
        QCOMPARE(store->ReadString(s, k, QStringLiteral("default")), QStringLiteral("default"));
        QCOMPARE(store->ReadFloat(s, k, 1.5), 1.5);
        QCOMPARE(store->ReadDate(s, k, QDateTime()), QDateTime());
        QCOMPARE(store->ReadDateTime(s, k, when.addDays(1)), when.addDays(1));
        QCOMPARE(store->ReadTime(s, k, when.addSecs(1)), when.addSecs(1));
        // Choosing another storage class fails and leaves None active.
        QVERIFY(!TppIniStoragePlugIns::SetClass(QStringLiteral("Registry")));
        QCOMPARE(TppIniStoragePlugIns::ActiveDescription(), QStringLiteral("None"));
    }

    void aPreviewLeavesNothingBehind()
    {
        TScriptedPrompts prompts;
        TReportLayout layout = PermitCardLayouts::CHPermit();
        const TReportMemorySource rows({FullPrintRow()});
        PermitCardLayouts::FillCard(layout, TReportSourceRecord(rows, 0), TReportMapRecord(FullConfigRow()));
        bool shown = false;
        bool maximised = false;
        QTimer closer;
        closer.setInterval(50);
        // Every 50 ms the timer looks for a modal preview dialog, records that it appeared and
        // whether it was maximised, and rejects it so that Preview returns.
        connect(&closer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
                shown = true;
                maximised = dialog->windowState() & Qt::WindowMaximized;
                dialog->reject();
            }
        });
        closer.start();
        TReportPreviewer::Instance().Preview(layout, rows, {}, nullptr);
        QVERIFY(shown);
        QVERIFY(maximised);
        // Any prompt recorded during the preview fails the test, with the prompts' texts as the
        // message.
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.Texts().join(QLatin1Char('\n'))));
        QCOMPARE(filesUnder(m_home.path()), QStringList());
        QCOMPARE(filesUnder(m_config.path()), QStringList());
    }
};

PR_TEST_MAIN(TestReportSettings)
#include "tst_reportsettings.moc"
