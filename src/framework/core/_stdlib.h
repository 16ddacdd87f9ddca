#pragma once

#include <QString>
#include <QStringList>

// The suite's small text routines: ages, fixed-width text, report numbers, lists and file names.
// All are stateless; the ones that show or touch windows run on the main thread only.

// Whole years from BirthDate to AsOfDate, both in the regional short date format; 0 when AsOfDate
// comes first. A birthday on AsOfDate counts as reached. Throws EConvertError for a text that is
// no date.
int AgeInYears(const QString& BirthDate, const QString& AsOfDate);

// Text without surrounding blanks, padded on the left or cut from the left to exactly Width
// characters (empty for Width <= 0).
QString RightJustify(const QString& Text, int Width);
QString RepeatString(const QString& S, int Count);
QString LeftChars(const QString& S, int Count);
// Count blanks, never fewer than one.
QString Blanks(int Count);
QString UpperCaseText(const QString& Text);

// A message that closes itself after Seconds; the caller waits until then, but the window keeps
// painting. Without a display, or with other prompts installed, it goes to the prompts service.
void ShowTimedMessage(const QString& Caption, const QString& Text, int Seconds);

// Report numbers: agency prefix (1 to 4 non-digits), 2-digit year, 3-letter type code, sequence.
QString GetReportNumberAgency(const QString& ReportNumber);
// -1 when invalid, 0 when valid without a sequence, else the 1-based position of the sequence.
int ReportNumberSequenceStart(const QString& ReportNumber);
bool IsValidReportNumber(const QString& ReportNumber);
QString GetReportNumberSequence(const QString& ReportNumber);
// False for an invalid number, leaving the outputs untouched.
bool SplitReportNumber(const QString& ReportNumber, QString& Prefix, QString& Year, QString& TypeCode,
                       QString& Sequence);
// Upper case with the sequence zero-padded to six; an invalid number comes back unchanged.
QString NormalizeReportNumber(const QString& ReportNumber);
// Pads S to Width with zeros placed after its leading capital letters A-Z.
void ZeroPadNumber(QString& S, int Width);

enum TSplitCaseMode
{
    scKeepCase = 0,
    scUpperCase = 1,
    scLowerCase = 2
};

// Fills List with the pieces of Text between any of the Delimiters characters and returns their
// count. Consecutive delimiters give empty pieces; a delimiter at the end gives no empty last one.
// CaseMode: 0 keeps, 1 upper-cases, 2 lower-cases the pieces.
int SplitToList(const QString& Text, const QString& Delimiters, QStringList& List, bool TrimItems = false,
                int CaseMode = scKeepCase);
// The items with Separator between them; leading empty items add nothing.
QString JoinList(const QStringList& Strings, const QString& Separator);

// Text without any of the characters of Chars, in either letter case.
QString RemoveChars(const QString& Text, const QString& Chars);
// True, after telling the user which characters are not allowed, when FileName holds one of them.
bool HasInvalidFileNameChars(const QString& FileName);
