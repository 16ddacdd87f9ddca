/*
 * Free helpers for text, dates and report numbers. Dates are read in the regional short format,
 * with a time allowed after it, and a bad one raises EConvertError. A report number is an agency
 * prefix of one to four non-digits, a two-digit year, three letters and an optional sequence;
 * ReportNumberSequenceStart does the checking, and validating, splitting and normalising all build
 * on it and on GetReportNumberAgency.
 */
#include "_stdlib.h"

#include "CvExceptions.h"
#include "CvPrompts.h"
#include "CvRegionalSettings.h"

#include <climits>
#include <QLocale>

namespace {
// A date typed in the regional short date format, with or without a time after it.
QDate regionalDate(const QString& text)
{
    const TCvRegionalSettings& regional = TCvRegionalSettings::Instance();
    QDate date = regional.ParseDate(text);
    if (!date.isValid())
        date = QLocale::c().toDateTime(text.trimmed(), regional.DateTimeFormat()).date();
    if (!date.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return date;
}

bool isDigit09(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isCapitalAZ(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

constexpr int agencyPrefixMaxLength = 4;
constexpr int yearLength = 2;
constexpr int typeCodeLength = 3;
constexpr int normalSequenceLength = 6;

const QString invalidFileNameChars = QStringLiteral("\\/:*?\"<>|");
} // namespace

int AgeInYears(const QString& BirthDate, const QString& AsOfDate)
{
    const QDate birth = regionalDate(BirthDate);
    const QDate asOf = regionalDate(AsOfDate);
    if (asOf < birth)
        return 0;
    int years = asOf.year() - birth.year();
    const bool beforeBirthday =
        asOf.month() < birth.month() || (asOf.month() == birth.month() && asOf.day() < birth.day());
    // A birthday not yet reached in the as-of year takes one off: born 3/15/2000, as of 3/14/2024
    // gives 24 - 1 = 23.
    if (beforeBirthday)
        --years;
    return years;
}

QString RightJustify(const QString& Text, int Width)
{
    if (Width <= 0)
        return QString();
    // Text is trimmed first; text longer than Width loses its left end: 'abcdef' at width 3 gives
    // 'def', 'ab' at width 4 gives '  ab'.
    return QString(Blanks(Width) + Text.trimmed()).right(Width);
}

QString RepeatString(const QString& S, int Count)
{
    return Count > 0 ? S.repeated(Count) : QString();
}

QString LeftChars(const QString& S, int Count)
{
    // QString::left() hands back the whole text for a negative count.
    return Count > 0 ? S.left(Count) : QString();
}

QString Blanks(int Count)
{
    // Never shorter than one blank, so Blanks(0) is a single space.
    return QString(qMax(1, Count), QLatin1Char(' '));
}

QString UpperCaseText(const QString& Text)
{
    return Text.toUpper();
}

void ShowTimedMessage(const QString& Caption, const QString& Text, int Seconds)
{
    // Seconds are clamped to 0..INT_MAX/1000 so the product in milliseconds cannot overflow an
    // int.
    TCvPrompts::Instance().TimedMessage(Caption, Text, qBound(0, Seconds, INT_MAX / 1000) * 1000);
}

QString GetReportNumberAgency(const QString& ReportNumber)
{
    // Only the first five characters are looked at, so a prefix longer than four characters, or a
    // digit in the first position, yields no agency.
    const qsizetype scanned = qMin<qsizetype>(ReportNumber.size(), agencyPrefixMaxLength + 1);
    for (qsizetype i = 0; i < scanned; ++i)
        if (isDigit09(ReportNumber.at(i)))
            return i >= 1 ? ReportNumber.left(i) : QString();
    return QString();
}

int ReportNumberSequenceStart(const QString& ReportNumber)
{
    const QString prefix = GetReportNumberAgency(ReportNumber);
    const QString rest = ReportNumber.mid(prefix.size());
    if (prefix.isEmpty() || rest.size() < yearLength + typeCodeLength)
        return -1;
    if (!isDigit09(rest.at(0)) || !isDigit09(rest.at(1)))
        return -1;
    for (int i = yearLength; i < yearLength + typeCodeLength; ++i)
        if (!rest.at(i).isLetter())
            return -1;
    if (rest.size() == yearLength + typeCodeLength)
        return 0;
    // A 1-based position of the first sequence character, 0 when the number ends after the type
    // code and -1 when it is invalid; 'ABC24BUR123' gives 3 + 2 + 3 + 1 = 9.
    return int(prefix.size()) + yearLength + typeCodeLength + 1;
}

bool IsValidReportNumber(const QString& ReportNumber)
{
    return ReportNumberSequenceStart(ReportNumber) >= 0;
}

QString GetReportNumberSequence(const QString& ReportNumber)
{
    const int start = ReportNumberSequenceStart(ReportNumber);
    // Turns the 1-based start into mid's 0-based index: 9 gives mid(8), which is '123'.
    return start >= 1 ? ReportNumber.mid(start - 1) : QString();
}

bool SplitReportNumber(const QString& ReportNumber, QString& Prefix, QString& Year, QString& TypeCode,
                       QString& Sequence)
{
    if (!IsValidReportNumber(ReportNumber))
        return false;
    Prefix = GetReportNumberAgency(ReportNumber);
    Year = ReportNumber.mid(Prefix.size(), yearLength);
    TypeCode = ReportNumber.mid(Prefix.size() + yearLength, typeCodeLength);
    Sequence = GetReportNumberSequence(ReportNumber);
    return true;
}

QString NormalizeReportNumber(const QString& ReportNumber)
{
    QString prefix, year, typeCode, sequence;
    if (!SplitReportNumber(ReportNumber, prefix, year, typeCode, sequence))
        return ReportNumber;
    sequence = sequence.toUpper();
    // 'ABC24BUR123' normalises to 'ABC24BUR000123'; a sequence already six or more long is left as
    // it is.
    ZeroPadNumber(sequence, normalSequenceLength);
    return QString(prefix + year + typeCode + sequence).toUpper();
}

void ZeroPadNumber(QString& S, int Width)
{
    const qsizetype zeros = Width - S.size();
    if (zeros <= 0)
        return;
    qsizetype letters = 0;
    // Zeros go after any leading capitals, so 'A12' at width 6 becomes 'A00012'.
    while (letters < S.size() && isCapitalAZ(S.at(letters)))
        ++letters;
    S.insert(letters, QString(zeros, QLatin1Char('0')));
}

int SplitToList(const QString& Text, const QString& Delimiters, QStringList& List, bool TrimItems, int CaseMode)
{
    List.clear();
    const auto addPiece = [&](qsizetype from, qsizetype to) {
        QString piece = Text.mid(from, to - from);
        if (TrimItems)
            piece = piece.trimmed();
        if (CaseMode == scUpperCase)
            piece = piece.toUpper();
        else if (CaseMode == scLowerCase)
            piece = piece.toLower();
        List.append(piece);
    };
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Delimiters.contains(Text.at(i))) {
            addPiece(pieceStart, i);
            pieceStart = i + 1;
        }
    }
    // A delimiter at the very end adds no empty last piece, while two in a row do: 'a,,b,' gives
    // a, an empty piece and b, and returns 3.
    if (pieceStart < Text.size())
        addPiece(pieceStart, Text.size());
    return int(List.size());
}

QString JoinList(const QStringList& Strings, const QString& Separator)
{
    QString joined;
    for (const QString& item : Strings) {
        if (!joined.isEmpty())
            joined += Separator;
        joined += item;
    }
    return joined;
}

QString RemoveChars(const QString& Text, const QString& Chars)
{
    QString result = Text;
    for (const QChar c : Chars)
        result.remove(c, Qt::CaseInsensitive);
    return result;
}

bool HasInvalidFileNameChars(const QString& FileName)
{
    for (const QChar c : FileName) {
        if (invalidFileNameChars.contains(c)) {
            QString message = QStringLiteral("A filename cannot contain any of the following characters: \n\r\t");
            for (const QChar invalid : invalidFileNameChars) {
                message += invalid;
                message += QLatin1Char(' ');
            }
            // The error is shown through the current prompts at the first forbidden character
            // found, and the message lists every forbidden one followed by a blank.
            TCvPrompts::Instance().MessageDlg(message, TMsgDlgType::mtError, mbOK);
            return true;
        }
    }
    return false;
}
