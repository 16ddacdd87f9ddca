/*
 * Checks how a GUID becomes a 22-symbol key. Its 32 hex digits are cut into groups of three from
 * the right, and each group is written as two symbols of a 64-symbol alphabet. GuidToUniqueKey is
 * compared with the slower path through HexDigitsOnly and HexToKey64, and each step is also tested
 * alone, with its rejected inputs. A last test draws a million keys from NewUniqueKey on four
 * threads and checks that each is well formed and none repeats.
 */
#include "CvExceptions.h"
#include "CvUniqueID.h"
#include "TestMain.h"

#include <algorithm>
#include <array>
#include <QtTest>
#include <thread>
#include <vector>

namespace {
// Symbol values run from 0 to 63: digits 0 to 9, capitals 10 to 35, small letters 36 to 61, then
// '{' is 62 and '|' is 63.
const QString keyAlphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|");

// The key the long way: registry text form, its hex digits, then groups of three.
QString keyThroughText(const QUuid& guid)
{
    // Uppercasing first, then stripping the braces and dashes, leaves the 32 digits that
    // HexToKey64 needs.
    return HexToKey64(HexDigitsOnly(guid.toString(QUuid::WithBraces).toUpper()));
}

// 32 digits make ten full groups and a leftmost group of two, so a key has 22 symbols. The top
// group is at most 0xFF = 255 = 3*64 + 63, so the first symbol can only be '0' to '3'.
bool isWellFormed(const QString& key)
{
    if (key.size() != 22 || key.at(0) < QLatin1Char('0') || key.at(0) > QLatin1Char('3'))
        return false;
    // Each character must be one of the 64 symbols; anything else marks the key as malformed.
    return std::all_of(key.begin(), key.end(), [](QChar c) { return keyAlphabet.contains(c); });
}
} // namespace

class TestUniqueKeys : public QObject
{
    Q_OBJECT

private slots:
    void keyOfGuid_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("key");
        // Both routes in keyOfGuid must give these keys, so a row checks the direct conversion and
        // the text route at once.
        QTest::newRow("worked example") << "{00112233-4455-6677-8899-AABBCCDDEEFF}"
                                        << "004I8pH5LcTuYPghlCtUx|";
        // The leftmost group FF is 255, which is "3|". Each full group FFF is 4095, which is "||".
        QTest::newRow("all F") << "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"
                               << QString(QLatin1Char('3') + QString(21, QLatin1Char('|')));
        QTest::newRow("all zero") << "{00000000-0000-0000-0000-000000000000}" << QString(22, QLatin1Char('0'));
        // The leading 7F is 127 = 1*64 + 63, giving "1|". The final digit 1 lands in the last
        // group as "01".
        QTest::newRow("first byte 7F") << "{7F000000-0000-0000-0000-000000000001}"
                                       << "1|00000000000000000001";
    }
    void keyOfGuid()
    {
        QFETCH(QString, guid);
        QFETCH(QString, key);
        const QUuid uuid(guid);
        QCOMPARE(GuidToUniqueKey(uuid), key);
        // Both conversions must agree with the table, not only with each other.
        QCOMPARE(keyThroughText(uuid), key);
    }

    void directRouteMatchesTextRoute()
    {
        // Random GUIDs cover byte values that the fixed rows above do not reach.
        for (int i = 0; i < 10000; ++i) {
            const QUuid guid = QUuid::createUuid();
            QCOMPARE(GuidToUniqueKey(guid), keyThroughText(guid));
        }
    }

    void hexDigitsOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digits");
        // Small hex letters come back as capitals and the dashes and braces are dropped.
        QTest::newRow("braced GUID, small letters") << "{0a1b2c3d-4e5f-6a7b-8c9d-aebfcadbecfd}"
                                                    << "0A1B2C3D4E5F6A7B8C9DAEBFCADBECFD";
        QTest::newRow("other characters dropped") << "x-1.g/Fa z9"
                                                  << "1FA9";
        // The fullwidth digit one is a digit to Unicode but is not an ASCII hex digit, so only the
        // "e" remains.
        QTest::newRow("only ASCII digits count") << QString(QChar(0xFF11) + QStringLiteral("e")) << "E";
        QTest::newRow("empty") << ""
                               << "";
    }
    void hexDigitsOnly()
    {
        QFETCH(QString, text);
        QFETCH(QString, digits);
        QCOMPARE(HexDigitsOnly(text), digits);
    }

    void hexToKey64_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << ""
                               << "";
        // A group shorter than three digits still gives two symbols: "1" is value 1, written "01".
        QTest::newRow("one digit") << "1"
                                   << "01";
        QTest::newRow("one full group") << "FFF"
                                        << "||";
        // Groups are cut from the right, so "1FFF" becomes "1" and "FFF", giving "01" and "||".
        QTest::newRow("leftmost group keeps the rest") << "1FFF"
                                                       << "01||";
        // "040" is 64 = 1*64 + 0, which is "10". "FFF" is "||".
        QTest::newRow("two groups") << "040FFF"
                                    << "10||";
        // Small letters are read as hex: 0xABC = 2748 = 42*64 + 60, and symbols 42 and 60 are 'g'
        // and 'y'.
        QTest::newRow("small letters") << "abc"
                                       << "gy";
    }
    void hexToKey64()
    {
        QFETCH(QString, hex);
        QFETCH(QString, key);
        QCOMPARE(HexToKey64(hex), key);
    }

    void hexToKey64RejectsOtherCharacters()
    {
        QVERIFY_THROWS_EXCEPTION(EConvertError, HexToKey64(QStringLiteral("12G")));
        QVERIFY_THROWS_EXCEPTION(EConvertError, HexToKey64(QStringLiteral("{00}")));
    }

    void intToBase64Digits_data()
    {
        QTest::addColumn<int>("digits");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("symbols");
        QTest::newRow("zero") << 2 << qint64(0) << "00";
        // 4095 = 63*64 + 63 is the most that two symbols hold.
        QTest::newRow("largest of two") << 2 << qint64(4095) << "||";
        QTest::newRow("64 in three") << 3 << qint64(64) << "010";
        QTest::newRow("leading zeros") << 4 << qint64(36) << "000a";
        // Eleven symbols carry 66 bits. The largest qint64 has 63 bits, so the top symbol holds
        // only 3 bits, which gives 7.
        QTest::newRow("largest 64-bit") << 11 << std::numeric_limits<qint64>::max() << "7||||||||||";
        // Zero symbols asked for gives an empty result rather than an error.
        QTest::newRow("no digits") << 0 << qint64(0) << "";
    }
    void intToBase64Digits()
    {
        QFETCH(int, digits);
        QFETCH(qint64, value);
        QFETCH(QString, symbols);
        QCOMPARE(IntToBase64Digits(digits, value), symbols);
    }

    // Out of range would read past the end of the alphabet.
    void intToBase64DigitsRejectsWhatDoesNotFit_data()
    {
        QTest::addColumn<int>("digits");
        QTest::addColumn<qint64>("value");
        // 4096 needs a third symbol, so two are too few.
        QTest::newRow("too large for two") << 2 << qint64(4096);
        QTest::newRow("too large for one") << 1 << qint64(64);
        QTest::newRow("negative") << 2 << qint64(-1);
    }
    void intToBase64DigitsRejectsWhatDoesNotFit()
    {
        QFETCH(int, digits);
        QFETCH(qint64, value);
        QVERIFY_THROWS_EXCEPTION(EConvertError, IntToBase64Digits(digits, value));
    }

    // A million keys made on several threads at once: all well-formed, no two alike.
    void manyKeysAreDistinctAndWellFormed()
    {
        constexpr int threadCount = 4;
        constexpr int keysPerThread = 250000;
        using Key = std::array<char, 22>;
        // The keys are value-initialised, so any key shorter than 22 characters stays padded with
        // zero bytes.
        std::vector<Key> keys(threadCount * keysPerThread);
        std::array<QString, threadCount> malformed;

        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            // Each thread writes only its own slice of keys and its own malformed slot, so the
            // threads share no element and need no lock.
            threads.emplace_back([&keys, &malformed, t] {
                for (int i = 0; i < keysPerThread; ++i) {
                    const QString key = NewUniqueKey();
                    // Only the first bad key of each thread is kept, to report it.
                    if (!isWellFormed(key) && malformed[t].isEmpty())
                        malformed[t] = key;
                    const QByteArray latin1 = key.toLatin1();
                    // At most 22 bytes are copied so a longer key cannot run past its slot.
                    std::copy_n(latin1.constData(), std::min<qsizetype>(latin1.size(), 22),
                                keys[t * keysPerThread + i].begin());
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        for (const QString& key : malformed)
            QVERIFY2(key.isEmpty(), qPrintable(QStringLiteral("malformed key: ") + key));
        // After sorting, any two equal keys sit next to each other, so adjacent_find finds a
        // duplicate in one pass.
        std::sort(keys.begin(), keys.end());
        const auto duplicate = std::adjacent_find(keys.begin(), keys.end());
        QVERIFY2(duplicate == keys.end(),
                 duplicate == keys.end() ? "" : qPrintable(QString::fromLatin1(duplicate->data(), 22)));
    }
};

PR_TEST_GUILESS_MAIN(TestUniqueKeys)
#include "tst_uniquekeys.moc"
