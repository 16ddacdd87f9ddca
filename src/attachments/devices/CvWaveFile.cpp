/*
 * Builds and reads the recorder's wave files. header lays out the RIFF, fmt, fact and data chunk
 * headers in little-endian order, and Compose and BlankWave put the samples behind it. Write saves
 * the result through QSaveFile, while Read and Parse walk the chunks of a loaded file to pull out
 * the sample bytes. Every failing path goes through fail, which fills the optional error text and
 * returns false.
 */
#include "CvWaveFile.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

namespace {

void putTag(QByteArray& out, const char* tag)
{
    out.append(tag, 4);
}

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// The result is 58 bytes: 12 for RIFF and WAVE, 26 for the fmt chunk (an 18-byte body of the 16
// PCM fields plus the extra-bytes count), 12 for fact and 8 for the data chunk header. riffSize
// counts everything after its own 8 bytes, hence 50 plus the data.
QByteArray header(quint32 riffSize, quint16 extraFormatBytes, quint32 sampleCount, quint32 dataSize)
{
    QByteArray out;
    putTag(out, "RIFF");
    put32(out, riffSize);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 18);
    put16(out, 1); // PCM
    put16(out, TCvWaveFile::Channels);
    put32(out, TCvWaveFile::SampleRate);
    put32(out, TCvWaveFile::BytesPerSecond);
    // Block alignment: 1 * 8 / 8 = 1 byte per sample frame.
    put16(out, TCvWaveFile::Channels * TCvWaveFile::BitsPerSample / 8);
    put16(out, TCvWaveFile::BitsPerSample);
    put16(out, extraFormatBytes);
    putTag(out, "fact");
    put32(out, 4);
    put32(out, sampleCount);
    putTag(out, "data");
    put32(out, dataSize);
    return out;
}

// error may be null when the caller does not want the reason.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QByteArray TCvWaveFile::BlankWave()
{
    return header(50, 9, 0, 0);
}

QByteArray TCvWaveFile::Compose(const QByteArray& samples)
{
    const auto size = quint32(samples.size());
    // For 3 samples pad is 1: the RIFF size becomes 54 and the file 62 bytes, while the fact count
    // and the data size stay 3, leaving the pad byte outside the data chunk.
    const quint32 pad = size & 1; // chunks keep an even length
    // With one byte per sample, the sample count equals the byte count.
    QByteArray out = header(50 + size + pad, 0, size, size);
    out.append(samples);
    if (pad)
        out.append('\0');
    return out;
}

bool TCvWaveFile::Write(const QString& fileName, const QByteArray& samples, QString* error)
{
    // QSaveFile writes to a temporary file and replaces fileName only on commit, so a failed write
    // leaves any earlier file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(Compose(samples)) < 0 || !file.commit())
        return fail(error, file.errorString());
    return true;
}

bool TCvWaveFile::Read(const QString& fileName, QByteArray* samples, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    return Parse(file.readAll(), samples, error);
}

bool TCvWaveFile::Parse(const QByteArray& data, QByteArray* samples, QString* error)
{
    const QString notWave = QStringLiteral("The file is not a wave file.");
    // The 12-byte RIFF header must be present; the RIFF size at offset 4 is not checked, so a file
    // whose stated size disagrees with its length is still read.
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return fail(error, notWave);
    bool formatSeen = false;
    qint64 at = 12;
    // Each chunk needs its full 8-byte header before its tag and size are read; fewer trailing
    // bytes than that end the walk.
    while (at + 8 <= data.size()) {
        const QByteArray tag = data.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(data.constData() + at + 4);
        const qint64 body = at + 8;
        if (tag == "fmt ") {
            // Only the first 16 bytes of the format body are read, so the extra-bytes count,
            // including the 9 the blank file claims, is never looked at.
            if (size < 16 || body + 16 > data.size())
                return fail(error, notWave);
            const char* f = data.constData() + body;
            // Format tag, channels, sample rate and bit depth are compared; the byte rate at
            // offset 8 and the block alignment at 12 are not.
            if (qFromLittleEndian<quint16>(f) != 1 || qFromLittleEndian<quint16>(f + 2) != Channels ||
                qFromLittleEndian<quint32>(f + 4) != SampleRate || qFromLittleEndian<quint16>(f + 14) != BitsPerSample)
                return fail(error, QStringLiteral("Only PCM wave files of one channel, 22050 samples per second "
                                                  "and 8 bits per sample can be used."));
            formatSeen = true;
        } else if (tag == "data") {
            // A data chunk that comes before any fmt chunk is rejected.
            if (!formatSeen)
                return fail(error, notWave);
            // A recording cut short keeps the samples that are there.
            *samples = data.mid(body, qMin<qint64>(size, data.size() - body));
            return true;
        }
        // Odd-sized chunks are followed by one pad byte. In a Compose file, fmt at 12 (size 18)
        // leads to fact at 38, then data at 50 with samples from 58. Because at is 64-bit, a huge
        // size moves past the end and stops the loop instead of wrapping.
        at = body + size + (size & 1);
    }
    // Reached when the chunks run out without a data chunk.
    return fail(error, notWave);
}
