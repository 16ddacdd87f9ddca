/*
 * Draws the demo's pictures with QPainter, encodes them as JPEG and stores them in three catalogs.
 * Eye and hair codes go to CFG, mugshots to MNI, and the agency logo and signatures to PERMITS.
 * One seeded QRandomGenerator drives every drawing and every photo date in turn, so the result
 * depends on the order of calls: one extra mugshot changes every signature drawn after it. Each
 * catalog's writes are committed in their own transaction.
 */
#include "SuiteDemoData.h"

#include "CvClock.h"
#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

// What the printed cards need beyond the permits: the agency's logo and the signing officer's
// signature on its configuration row, the eye and hair colour names, front and side mugshots for
// most persons of the demo name index (some with several dates), and applicants' signatures on
// part of the concealed-handgun permits. The pictures are drawn here, without text, so that the
// demo needs no files.

namespace {
// Encodes in memory through a QBuffer at JPEG quality 85, so no file is written.
QByteArray jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// A six-pointed star on a shield: the agency's badge.
QImage logo()
{
    // The twelve vertices alternate between radius 110 and 55 around the centre (120, 120), 30
    // degrees apart, starting straight up. Vertex 0 lands at (120, 10), which gives six outer
    // points.
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 40, 100), 8));
    painter.setBrush(QColor(200, 170, 60));
    QPolygonF star;
    for (int i = 0; i < 12; ++i) {
        const double radius = i % 2 == 0 ? 110 : 55;
        const double angle = i * 3.14159265 / 6 - 3.14159265 / 2;
        star << QPointF(120 + radius * std::cos(angle), 120 + radius * std::sin(angle));
    }
    painter.drawPolygon(star);
    painter.setBrush(QColor(20, 40, 100));
    painter.drawEllipse(QPointF(120, 120), 30, 30);
    return image;
}

// A pen stroke across a white strip.
QImage signature(QRandomGenerator& random)
{
    // Starts at (20, 80), and each cubic segment advances 30 to 69 pixels. Its control points sit
    // high (y 10 to 49) and then low (y 70 to 109), and it ends at y 50 to 79. The loop stops once
    // x reaches 440, after at most 14 segments.
    QImage image(480, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(10, 10, 60), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path(QPointF(20, 80));
    double x = 20;
    while (x < 440) {
        const double step = 30 + random.bounded(40);
        path.cubicTo(x + step / 3, 10 + random.bounded(40), x + 2 * step / 3, 70 + random.bounded(40), x + step,
                     50 + random.bounded(30));
        x += step;
    }
    painter.drawPath(path);
    return image;
}

// A head and shoulders against a grey wall, facing the camera or turned aside.
QImage mugshot(QRandomGenerator& random, bool front)
{
    // Every call draws seven random values in the same order, one for the tone, three for the hair
    // and three for the clothing, whichever view is drawn.
    QImage image(300, 400, QImage::Format_RGB32);
    image.fill(QColor(190, 195, 200));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int tone = 120 + random.bounded(110);
    // Skin keeps fixed ratios to one tone from 120 to 229, so tone 200 gives (200, 160, 120).
    const QColor skin(tone, tone * 4 / 5, tone * 3 / 5);
    const QColor hair(random.bounded(90), random.bounded(70), random.bounded(40));
    painter.setBrush(QColor(40 + random.bounded(100), 50 + random.bounded(80), 60 + random.bounded(120)));
    painter.drawEllipse(QRectF(20, 300, 260, 220)); // shoulders
    painter.setBrush(skin);
    painter.drawRect(QRectF(125, 240, 50, 80)); // neck
    const QRectF head = front ? QRectF(80, 80, 140, 180) : QRectF(95, 80, 120, 180);
    painter.drawEllipse(head);
    painter.setBrush(hair);
    // Qt measures angles in sixteenths of a degree, so this chord is the upper half of a slightly
    // larger head ellipse, which forms the hair.
    painter.drawChord(head.adjusted(-6, -12, 6, 0), 0, 180 * 16);
    painter.setBrush(Qt::black);
    if (front) {
        painter.drawEllipse(QPointF(125, 165), 7, 5);
        painter.drawEllipse(QPointF(175, 165), 7, 5);
    } else {
        painter.drawEllipse(QPointF(190, 165), 6, 5);
        painter.setBrush(skin);
        painter.drawEllipse(QRectF(200, 170, 30, 30)); // nose in profile
    }
    return image;
}

void exec(TCvSQLDatabase& db, const QString& sql, const QVariantList& values)
{
    db.ExecSQL(sql, values);
}

// Runs the query on the underlying QSqlDatabase and returns the first column of each row as
// strings. A failed query throws EDatabaseError with the driver's message.
QStringList column(TCvSQLDatabase& db, const QString& sql)
{
    QSqlQuery query(db.Db());
    if (!query.exec(sql))
        throw EDatabaseError(query.lastError().text());
    QStringList values;
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}
} // namespace

void TSuiteDemoData::FillReports() const
{
    const TSuiteInstallation installation(m_base);
    QRandomGenerator random(20261213);

    TCvSQLDatabase cfg;
    cfg.SetConnectString(installation.ConnectionString(QStringLiteral("CFG")));
    // Takes the first primary agency's abbreviation, trimmed and uppercased, for comparison with
    // RPTAGENCY_ABBREV in the update below.
    const QString agency = column(cfg, QStringLiteral("SELECT ORG_ABBREV FROM CFGAGNCY WHERE \"PRIMARY\" = 1"))
                               .value(0)
                               .trimmed()
                               .toUpper();
    {
        TCvTransaction transaction(cfg);
        for (const auto& [code, name] : {std::pair{"BRO", "BROWN"}, std::pair{"BLU", "BLUE"}, std::pair{"GRN", "GREEN"},
                                         std::pair{"HAZ", "HAZEL"}})
            exec(cfg, QStringLiteral("INSERT INTO CFGEYES (UniqueKey, CODE, DESCRIPT) VALUES (?, ?, ?)"),
                 {NewUniqueKey(), QLatin1String(code), QLatin1String(name)});
        // A description longer than eight letters prints as its code on the concealed-handgun card.
        for (const auto& [code, name] :
             {std::pair{"BLK", "BLACK"}, std::pair{"BRO", "BROWN"}, std::pair{"BLN", "BLOND"}, std::pair{"RED", "RED"},
              std::pair{"GRY", "GRAY OR PARTIALLY GRAY"}})
            exec(cfg, QStringLiteral("INSERT INTO CFGHAIR (UniqueKey, CODE, DESCRIPT) VALUES (?, ?, ?)"),
                 {NewUniqueKey(), QLatin1String(code), QLatin1String(name)});
        transaction.Commit();
    }

    TCvSQLDatabase mni;
    mni.SetConnectString(installation.ConnectionString(QStringLiteral("MNI")));
    // Ordering by ECSOID fixes each person's position i, and i decides the skipping, the sittings
    // and the profiles below.
    const QStringList persons = column(mni, QStringLiteral("SELECT ECSOID FROM MNI ORDER BY ECSOID"));
    {
        TCvTransaction transaction(mni);
        const QDate today = TCvClock::Instance().Today();
        for (int i = 0; i < persons.size(); ++i) {
            // One in five has no photograph; a few were photographed more than once.
            if (i % 5 == 3)
                continue;
            // The test for seven comes first. So i = 0, 7, 14 and 28 get three sittings, i = 4 and
            // 12 get two, and the rest get one; i = 8 would get two but is skipped above.
            const int sittings = i % 7 == 0 ? 3 : i % 4 == 0 ? 2 : 1;
            for (int sitting = 0; sitting < sittings; ++sitting) {
                // Sitting n falls 30 + 400n days plus 0 to 299 more days before today. The ranges
                // 30–329, 430–729 and 830–1129 never overlap, so a later sitting is always older.
                const QDate taken = today.addDays(-30 - 400 * sitting - random.bounded(300));
                const QVariant date = TCvSqlDialect::ToDatabase(taken.startOfDay());
                // Only the hour (8 to 16) and the minute matter here, set on the fixed date
                // 1899-12-30. Front and side of one sitting share this date and time.
                const QVariant time = TCvSqlDialect::ToDatabase(
                    QDateTime(QDate(1899, 12, 30), QTime(8 + random.bounded(9), random.bounded(60))));
                // For i = 1, 4, 7 and 10 the side view is skipped. So i = 4 stores two front
                // images, while i = 0 stores six images over its three sittings.
                for (const bool front : {true, false}) {
                    if (!front && i % 3 == 1)
                        continue; // no profile taken
                    exec(mni,
                         QStringLiteral("INSERT INTO MNI_MUG (UNIQUEKEY, ECSOID, IMAGE_TYPE, DATE, TIME, IMAGE01) "
                                        "VALUES (?, ?, ?, ?, ?, ?)"),
                         {NewUniqueKey(), persons.at(i), front ? QStringLiteral("F") : QStringLiteral("S"), date, time,
                          jpeg(mugshot(random, front))});
                }
            }
        }
        transaction.Commit();
    }

    TCvSQLDatabase permits;
    permits.SetConnectString(installation.ConnectionString(QStringLiteral("PERMITS")));
    TCvTransaction transaction(permits);
    // The logo and the officer's signature go only to the row whose RPTAGENCY_ABBREV equals the
    // abbreviation read from CFG.
    exec(permits, QStringLiteral("UPDATE PERMITCONFIG SET AgencyImage = ?, Signature = ? WHERE RPTAGENCY_ABBREV = ?"),
         {jpeg(logo()), jpeg(signature(random)), agency});
    const QStringList concealed =
        column(permits, QStringLiteral("SELECT UNIQUEKEY FROM PERMITS WHERE PERMITTYPE = 'CH' ORDER BY PERMITNO"));
    // Every second CH permit in PERMITNO order gets a signature, so of five permits those at
    // positions 0, 2 and 4 are signed.
    for (int i = 0; i < concealed.size(); i += 2)
        exec(permits, QStringLiteral("UPDATE PERMITS SET Signature = ? WHERE UNIQUEKEY = ?"),
             {jpeg(signature(random)), concealed.at(i)});
    transaction.Commit();
}
