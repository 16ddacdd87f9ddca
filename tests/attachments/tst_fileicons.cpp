#include "CvFileTypeIconList.h"
#include "TestMain.h"
#include "utAssocIcon.h"

#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

// File-type icons: an icon file is its own picture; a name of no known type has none.
class TestFileIcons : public QObject
{
    Q_OBJECT

private slots:
    void iconFileIsItsOwnIcon()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Badge.ICO"));
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path, "ICO"));
        const QIcon icon = GetFileTypeIcon(path);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    }

    void unknownTypesHaveNoIcon_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no extension") << QStringLiteral("README");
        QTest::newRow("unknown extension") << QStringLiteral("data.zz9q");
        QTest::newRow("missing icon file is no picture") << QStringLiteral("/nonexistent/folder/x.zz9q");
    }
    void unknownTypesHaveNoIcon()
    {
        QFETCH(QString, name);
        QVERIFY(GetFileTypeIcon(name).isNull());
    }

    // The grid's images: a type without an icon shows the generic file, which exists even on a
    // desktop without an icon theme; a type with one adds it once per call.
    void typesWithoutAnIconShowTheGenericFile()
    {
        QIcon::setThemeName(QString());
        QVERIFY(!TCvFileTypeIconList::GenericFileIcon().isNull());
        TCvFileTypeIconList icons([](const QString& name) {
            return name.endsWith(QLatin1String(".pdf")) ? QIcon(QPixmap(16, 16)) : QIcon();
        });
        QCOMPARE(icons.AddImageFor(QStringLiteral("data.zz9q")), 0);
        QCOMPARE(icons.AddImageFor(QStringLiteral("Report.pdf")), 1);
        QCOMPARE(icons.Count(), 2);
        QVERIFY(!icons.Icon(0).isNull());
        QVERIFY(!icons.Icon(7).isNull()); // an index no longer known shows the generic file
    }
};

PR_TEST_MAIN(TestFileIcons)

#include "tst_fileicons.moc"
