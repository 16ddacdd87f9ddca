#include "CvUniqueID.h"

#include "CvExceptions.h"

namespace {
constexpr char keyAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|";
static_assert(sizeof(keyAlphabet) == 64 + 1);

constexpr int keyLength = 22;

QChar keySymbol(unsigned value)
{
    return QLatin1Char(keyAlphabet[value & 63]);
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}
} // namespace

QString NewUniqueKey()
{
    return GuidToUniqueKey(QUuid::createUuid());
}

// The 32 hex digits of the registry form are the GUID's 16 bytes in RFC 4122 order. The leftmost
// group of two digits is the first byte; the ten groups of three that follow are the remaining 120
// bits, so every key symbol after the first two is simply the next 6 bits. Writing them straight
// from the bytes gives the same key as the text route without building any text on the way.
QString GuidToUniqueKey(const QUuid& guid)
{
    const unsigned char b[16] = {
        uchar(guid.data1 >> 24), uchar(guid.data1 >> 16), uchar(guid.data1 >> 8), uchar(guid.data1),
        uchar(guid.data2 >> 8),  uchar(guid.data2),       uchar(guid.data3 >> 8), uchar(guid.data3),
        guid.data4[0],           guid.data4[1],           guid.data4[2],          guid.data4[3],
        guid.data4[4],           guid.data4[5],           guid.data4[6],          guid.data4[7],
    };

    QString key(keyLength, Qt::Uninitialized);
    QChar* out = key.data();
    *out++ = keySymbol(b[0] >> 6);
    *out++ = keySymbol(b[0]);
    for (int i = 1; i < 16; i += 3) {
        const unsigned bits = (unsigned(b[i]) << 16) | (unsigned(b[i + 1]) << 8) | unsigned(b[i + 2]);
        *out++ = keySymbol(bits >> 18);
        *out++ = keySymbol(bits >> 12);
        *out++ = keySymbol(bits >> 6);
        *out++ = keySymbol(bits);
    }
    return key;
}

QString HexDigitsOnly(const QString& Text)
{
    QString digits;
    digits.reserve(Text.size());
    for (const QChar c : Text)
        if (hexDigitValue(c) >= 0)
            digits.append(c.toUpper());
    return digits;
}

QString HexToKey64(const QString& Hex)
{
    QString key;
    key.reserve((Hex.size() + 2) / 3 * 2);
    // The leftmost group is whatever is left over after cutting threes from the right.
    qsizetype groupEnd = Hex.size() % 3 == 0 ? 3 : Hex.size() % 3;
    qsizetype groupStart = 0;
    while (groupStart < Hex.size()) {
        int number = 0;
        for (qsizetype i = groupStart; i < groupEnd; ++i) {
            const int digit = hexDigitValue(Hex.at(i));
            if (digit < 0)
                throw EConvertError(QStringLiteral("'%1' is not a valid hexadecimal number").arg(Hex));
            number = number * 16 + digit;
        }
        key.append(IntToBase64Digits(2, number));
        groupStart = groupEnd;
        groupEnd += 3;
    }
    return key;
}

QString IntToBase64Digits(int Digits, qint64 Value)
{
    if (Digits <= 0)
        return QString();
    // A value that does not fit would otherwise index past the end of the alphabet.
    if (Value < 0)
        throw EConvertError(QStringLiteral("%1 cannot be written in key symbols").arg(Value));
    QString symbols(Digits, Qt::Uninitialized);
    quint64 rest = quint64(Value);
    for (int n = Digits - 1; n >= 0; --n) {
        symbols[n] = keySymbol(unsigned(rest & 63));
        rest >>= 6;
    }
    if (rest != 0)
        throw EConvertError(QStringLiteral("%1 cannot be written in %2 key symbols").arg(Value).arg(Digits));
    return symbols;
}
