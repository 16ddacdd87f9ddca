#include "utAssocIcon.h"

#include <QImage>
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
};

QTEST_MAIN(TestFileIcons)

#include "tst_fileicons.moc"
