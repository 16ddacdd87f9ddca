/*
 * Builds demo attachment files in memory and files them under the first permits. FillAttachments
 * reads up to three permit keys in permit number order. It writes each file into a temporary
 * folder and has TdtmAttachments load it into Permit_Attachments. Comments are then set with a
 * direct UPDATE, and a URL attachment goes to the last permit read. The content builders only
 * produce bytes; they touch neither the disk nor the database.
 */
#include "SuiteDemoData.h"

#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "dmAttachments.h"
#include "SuiteInstallation.h"

#include <cmath>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

// Attachments of several types and sizes on the first permits, stored through the attachment store
// as the program stores them: a letter, a fee receipt, a site sketch, a recorded statement, a
// scanned application of a little over a megabyte, and a link.
namespace {

// An empty comment means the UPDATE of the Comments column is skipped for that file.
struct TDemoFile
{
    QString name;
    QByteArray content;
    QString comments;
};

QByteArray Letter()
{
    return QByteArrayLiteral("To the Permits Office,\r\n\r\n"
                             "I confirm that the applicant has worked for this company since 2019 and has always been "
                             "reliable and honest. Please contact me with any question.\r\n\r\n"
                             "Tom Grant\r\nACME Security Services\r\n");
}

QByteArray Receipt()
{
    return QByteArrayLiteral("Receipt,Date,Item,Amount,Paid by\r\n"
                             "R-20260114-07,01/14/2026,Permit fee,75.00,Check 1042\r\n"
                             "R-20260114-08,01/14/2026,Fingerprint card,10.00,Cash\r\n");
}

QByteArray Sketch()
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">\n"
                             "<rect x=\"10\" y=\"10\" width=\"300\" height=\"180\" fill=\"none\" stroke=\"black\"/>\n"
                             "<rect x=\"40\" y=\"40\" width=\"120\" height=\"80\" fill=\"#ddd\" stroke=\"black\"/>\n"
                             "<text x=\"50\" y=\"85\" font-size=\"14\">Store front</text>\n"
                             "<text x=\"180\" y=\"170\" font-size=\"12\">Main Street</text>\n</svg>\n");
}

// Three seconds of a 440 Hz tone as the recorder writes it: 22,050 Hz, 8-bit, mono.
QByteArray Statement()
{
    constexpr int rate = 22050;
    QByteArray samples(3 * rate, Qt::Uninitialized);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = char(128 + int(60 * std::sin(2 * M_PI * 440 * i / rate)));
    QByteArray wave("RIFF");
    const auto add32 = [&wave](quint32 value) {
        wave.append(reinterpret_cast<const char*>(&(value = qToLittleEndian(value))), 4);
    };
    const auto add16 = [&wave](quint16 value) {
        wave.append(reinterpret_cast<const char*>(&(value = qToLittleEndian(value))), 2);
    };
    // The RIFF chunk size counts everything after this field: 4 bytes of "WAVE", 24 of the fmt
    // chunk and 8 of the data header, hence 36 plus the 66,150 sample bytes.
    add32(quint32(36 + samples.size()));
    wave.append("WAVEfmt ");
    // A 16-byte fmt chunk: format 1 (PCM), 1 channel, the sample rate, a byte rate equal to the
    // rate since each sample is one byte, a block alignment of 1 and 8 bits per sample.
    add32(16);
    add16(1);
    add16(1);
    add32(rate);
    add32(rate);
    add16(1);
    add16(8);
    wave.append("data");
    add32(quint32(samples.size()));
    return wave + samples;
}

// A one-page PDF whose page carries a long content stream, as a scanned page does.
QByteArray ScannedApplication()
{
    QByteArray content = "BT /F1 18 Tf 72 720 Td (Application for a concealed handgun permit) Tj ET\n";
    // Each filler line paints a light grey rectangle and resets the fill to black. The loop stops
    // at the first size of 1,200,000 bytes or more.
    while (content.size() < 1200000)
        content += "0.9 g 72 100 468 600 re f 0 g\n";
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // Objects are numbered by their count after the offset is appended, so the calls below become
    // objects 1 to 5 in order; the "2 0 R", "3 0 R", "4 0 R" and "5 0 R" references rely on that
    // order.
    const auto object = [&](const QByteArray& body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The cross-reference table starts with the free entry 0 and then lists each object's byte
    // offset as ten digits. Size is the object count plus that entry, so 6 here.
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
} // namespace

void TSuiteDemoData::FillAttachments() const
{
    TCvSQLDatabase permits;
    permits.SetConnectString(TSuiteInstallation(m_base).ConnectionString(QStringLiteral("PERMITS")));
    permits.Connect();
    std::unique_ptr<TCvMSQuery> firstPermits(permits.CreateDataSet());
    firstPermits->SetSQLText(QStringLiteral("SELECT UNIQUEKEY FROM PERMITS ORDER BY PERMITNO"));
    firstPermits->Open();
    QStringList keys;
    // At most three keys are read, one for each list in perPermit; fewer permits just leave later
    // lists unused.
    for (firstPermits->First(); !firstPermits->Eof() && keys.size() < 3; firstPermits->Next())
        keys.append(firstPermits->FieldByName(QStringLiteral("UNIQUEKEY")).AsString());
    if (keys.isEmpty())
        throw EDatabaseError(QStringLiteral("The demo attachments need the demo permits."));

    // The third permit gets no files; value(i) also yields an empty list for any index past the
    // lists.
    const QList<QList<TDemoFile>> perPermit = {
        {{QStringLiteral("Scanned application.pdf"), ScannedApplication(), QStringLiteral("Signed at the front desk")},
         {QStringLiteral("Employer letter.txt"), Letter(), QString()},
         {QStringLiteral("Fee receipt.csv"), Receipt(), QStringLiteral("Paid in full")}},
        {{QStringLiteral("Site sketch.svg"), Sketch(), QStringLiteral("Drawn by the inspecting officer")},
         {QStringLiteral("Recorded statement.wav"), Statement(),
          QStringLiteral("Applicant's statement at the interview")}},
        {}};
    // The folder and its files are removed when it goes out of scope, after every file has been
    // loaded into the store.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw EDatabaseError(QStringLiteral("No temporary folder for the demo attachments: ") + folder.errorString());

    TdtmAttachments store;
    store.SetConnection(&permits);
    store.SetTableName(QStringLiteral("Permit_Attachments"));
    for (int i = 0; i < keys.size(); ++i) {
        store.SetAttachedToFKey(keys[i]);
        for (const TDemoFile& demo : perPermit.value(i)) {
            const QString path = folder.filePath(demo.name);
            QFile file(path);
            // A short write counts as a failure, so a partial file is never loaded.
            if (!file.open(QIODevice::WriteOnly) || file.write(demo.content) != demo.content.size())
                throw EDatabaseError(QStringLiteral("Cannot write the demo file ") + path);
            file.close();
            const QString key = store.CreateAttachmentRecord();
            store.LoadAttachmentFromFile(key, path);
            if (!demo.comments.isEmpty())
                permits.ExecSQL(QStringLiteral("UPDATE Permit_Attachments SET Comments = ? WHERE UniqueKey = ?"),
                                {demo.comments, key});
        }
    }
    // With three permits the link goes to the third; with a single permit it joins that permit's
    // files.
    store.SetAttachedToFKey(keys.last());
    store.AddURLAttachment(QStringLiteral("https://www.example.gov/permits/concealed-handgun-rules.html"));
}
