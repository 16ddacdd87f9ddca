#include "CvFileIconProvider.h"
#include "CvWidgetPrompts.h"
#include "TestMain.h"

#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// The file dialogs every command opens: where they start and what they read to draw a folder.
class TestFileDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    QString write(const QString& name, const QByteArray& content)
    {
        QFile file(m_folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(content);
        return file.fileName();
    }

private slots:
    // A file's type comes from its name: its contents are never read (a PNG header under another
    // name stays what the name says).
    void typesComeFromNamesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("no extension") << QStringLiteral("scan") << QStringLiteral("File");
        QTest::newRow("text") << QStringLiteral("notes.txt")
                              << QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
        QTest::newRow("unknown extension") << QStringLiteral("form.qqq") << QStringLiteral("QQQ File");
    }
    void typesComeFromNamesOnly()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        const QString path = write(name, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'));
        const TCvFileIconProvider provider;
        QCOMPARE(provider.type(QFileInfo(path)), type);
        QVERIFY(!provider.icon(QFileInfo(path)).isNull());
    }

    // A folder holding a FIFO lists at once; the FIFO is named, never opened.
    void aFolderWithAFifoLists()
    {
        const QString folder = m_folder.filePath(QStringLiteral("pipes"));
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0600), 0);
        QFile(folder + QStringLiteral("/a.txt")).open(QIODevice::WriteOnly);
        const std::unique_ptr<QFileDialog> dialog = TCvWidgetPrompts::CreateFileDialog(
            QFileDialog::AcceptOpen, QFileDialog::ExistingFile, QStringLiteral("Open"), folder, QString());
        auto* model = dialog->findChild<QFileSystemModel*>();
        QVERIFY(model);
        QCOMPARE(model->iconProvider()->type(QFileInfo(folder + QStringLiteral("/pipe"))),
                 QStringLiteral("Special file"));
        dialog->show();
        const QModelIndex root = model->index(folder);
        QTRY_COMPARE(model->rowCount(root), 1); // special files are not offered
        QCOMPARE(model->type(model->index(0, 0, root)),
                 QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment());
    }

    // A bare name opens in the user's home (the folder last used, once there is one), never in the
    // program's working folder; an absolute path opens where it points.
    void whereTheDialogOpens()
    {
        QVERIFY(QDir::setCurrent(m_folder.path()));
        const QString home = QDir::homePath();
        QCOMPARE(TCvWidgetPrompts::LastFolder(), home);
        auto dialog =
            TCvWidgetPrompts::CreateFileDialog(QFileDialog::AcceptSave, QFileDialog::AnyFile, QStringLiteral("Save"),
                                               QStringLiteral("PermitData.csv"), QString());
        QCOMPARE(dialog->directory().absolutePath(), QDir(home).absolutePath());
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("PermitData.csv"));
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));

        const QString file = write(QStringLiteral("chosen.txt"), "x");
        dialog = TCvWidgetPrompts::CreateFileDialog(QFileDialog::AcceptOpen, QFileDialog::ExistingFile,
                                                    QStringLiteral("Open"), file, QString());
        QCOMPARE(dialog->directory().absolutePath(), m_folder.path());
    }
};

PR_TEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
