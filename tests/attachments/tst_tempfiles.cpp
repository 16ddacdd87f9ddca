/*
 * Tests the temporary-folder helpers. It covers the system temp path with or without a trailing
 * slash, and a per-run subfolder under it that group and others can neither read nor write. It
 * also covers MakeUniqueFileName, which puts " (n)" before the last extension of a name's file
 * part, taking the first free number from 2. With true as its second argument, a bare name goes
 * into the run folder. The last test starts this same program as a child with PR_TEMPFILES_CHILD
 * set, so initTestCase leaves a read-only file, prints its path and exits, and the parent checks
 * that both are gone.
 */
#include "TestMain.h"
#include "utFileSysUtils.h"

#include <cstdlib>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The temporary folder and unique file names.
class TestTempFiles : public QObject
{
    Q_OBJECT

    static void touch(const QString& path)
    {
        // Opening for writing creates the file empty; it is closed when the QFile leaves scope.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    // As the child of runFolderIsRemovedAtExit: leaves a read-only file in the run folder and ends
    // the program the ordinary way.
    void initTestCase()
    {
        // In the ordinary run the variable is unset and nothing happens; only the child started by
        // runFolderIsRemovedAtExit goes on.
        if (qEnvironmentVariableIsEmpty("PR_TEMPFILES_CHILD"))
            return;
        const QString path = MakeUniqueFileName(QStringLiteral("copy.txt"), true);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::exit(1);
        file.close();
        // Leaving only the owner's read bit means cleanup at exit must remove even a file that is
        // not writable.
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        // The parent reads this path as the last line of standard output.
        QTextStream(stdout) << path << Qt::endl;
        // std::exit ends the process normally, running atexit handlers and static destructors,
        // before any test slot runs.
        std::exit(0);
    }

    void tempFolderEndsInADelimiterOnlyWhenAsked()
    {
        QCOMPARE(GetTempFolder(false), QDir::tempPath());
        QCOMPARE(GetTempFolder(true), QDir::tempPath() + QLatin1Char('/'));
    }

    void runFolderIsPrivateAndStable()
    {
        const QString folder = GetRunTempFolder(false);
        // The run folder lies inside the system temp folder, so it begins with that path plus the
        // delimiter.
        QVERIFY(folder.startsWith(GetTempFolder(true)));
        QCOMPARE(GetRunTempFolder(true), folder + QLatin1Char('/'));
        const QFileInfo info(folder);
        QVERIFY(info.isDir());
        // Group and other read/write bits masked together must come to the empty set.
        QCOMPARE(info.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                                       QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
    }

    void uniqueNamesCountFromTheOriginal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringLiteral("report.pdf") << QStringList{} << QStringLiteral("report.pdf");
        QTest::newRow("taken") << QStringLiteral("report.pdf") << QStringList{QStringLiteral("report.pdf")}
                               << QStringLiteral("report (2).pdf");
        QTest::newRow("two taken") << QStringLiteral("report.pdf")
                                   << QStringList{QStringLiteral("report.pdf"), QStringLiteral("report (2).pdf")}
                                   << QStringLiteral("report (3).pdf");
        // With report.pdf and report (3).pdf present, the result is report (2).pdf: numbers are
        // tried upward from 2 and the first free one wins.
        QTest::newRow("gap is not reused after a later one")
            << QStringLiteral("report.pdf")
            << QStringList{QStringLiteral("report.pdf"), QStringLiteral("report (3).pdf")}
            << QStringLiteral("report (2).pdf");
        QTest::newRow("no extension") << QStringLiteral("README")
                                      << QStringList{QStringLiteral("README"), QStringLiteral("README (2)")}
                                      << QStringLiteral("README (3)");
        // For a.tar.gz only the last point starts the extension, so the result is a.tar (2).gz.
        QTest::newRow("last point counts")
            << QStringLiteral("a.tar.gz") << QStringList{QStringLiteral("a.tar.gz")} << QStringLiteral("a.tar (2).gz");
    }
    void uniqueNamesCountFromTheOriginal()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        // A fresh folder per data row keeps one row's files from changing another's result.
        QTemporaryDir dir;
        for (const QString& file : existing)
            touch(dir.filePath(file));
        QCOMPARE(MakeUniqueFileName(dir.filePath(name), false), dir.filePath(expected));
    }

    void pointInAFolderNameIsNoExtension()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("v1.2")));
        touch(dir.filePath(QStringLiteral("v1.2/notes")));
        // The point in v1.2 belongs to the folder, so notes has no extension and the suffix goes
        // at its end.
        QCOMPARE(MakeUniqueFileName(dir.filePath(QStringLiteral("v1.2/notes")), false),
                 dir.filePath(QStringLiteral("v1.2/notes (2)")));
    }

    void namesInTheTempFolderGoToTheRunFolder()
    {
        const QString first = MakeUniqueFileName(QStringLiteral("Photo.jpg"), true);
        // While free, a bare name lands in the run folder unchanged; once it exists, the next call
        // returns Photo (2).jpg.
        QCOMPARE(first, GetRunTempFolder(true) + QStringLiteral("Photo.jpg"));
        touch(first);
        QCOMPARE(MakeUniqueFileName(QStringLiteral("Photo.jpg"), true),
                 GetRunTempFolder(true) + QStringLiteral("Photo (2).jpg"));
    }

    // The run folder, with a read-only copy in it, is gone once the program has ended.
    void runFolderIsRemovedAtExit()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PR_TEMPFILES_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        // Other lines may come first, so only the trimmed output's last line is taken as the path.
        const QString path = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).last();
        QVERIFY2(path.startsWith(GetTempFolder(true)), qPrintable(path));
        QVERIFY(!QFileInfo::exists(path));
        // The file's parent is the child's run folder, which must be gone too.
        QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
    }
};

PR_TEST_GUILESS_MAIN(TestTempFiles)

#include "tst_tempfiles.moc"
