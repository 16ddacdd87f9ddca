#pragma once

#include <QByteArray>
#include <QString>

// The recorder's wave files: PCM, one channel, 22050 samples per second, 8 bits per sample.
class TCvWaveFile
{
public:
    static constexpr int SampleRate = 22050;
    static constexpr int Channels = 1;
    static constexpr int BitsPerSample = 8;
    static constexpr int BytesPerSecond = SampleRate * Channels * BitsPerSample / 8;

    // The 58-byte empty recording every new one starts from, byte for byte as other programs
    // of the suite write it (its format chunk claims 9 extra bytes that are not there).
    static QByteArray BlankWave();

    // A wave file of these samples with consistent sizes: the same chunks as the blank one, with
    // no extra format bytes claimed, the sample count and the data size filled in.
    static QByteArray Compose(const QByteArray& samples);
    static bool Write(const QString& fileName, const QByteArray& samples, QString* error);

    // The samples of a wave file in the recorder's format; false, with the reason in error, for
    // any other file.
    static bool Read(const QString& fileName, QByteArray* samples, QString* error);
    static bool Parse(const QByteArray& file, QByteArray* samples, QString* error);

    static qint64 DurationMs(qint64 sampleBytes) { return sampleBytes * 1000 / BytesPerSecond; }
    static qint64 BytesForMs(qint64 ms) { return ms * BytesPerSecond / 1000; }
};
