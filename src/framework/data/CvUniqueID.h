#pragma once

#include <QString>
#include <QUuid>

// Keys of the UniqueKey column: 22 symbols of a 64-symbol alphabet, made from a fresh GUID on the
// workstation. The first symbol carries only the GUID's first byte, so it is always "0" to "3".
// Every routine is stateless and safe on any thread.

// A new key from a new random GUID.
QString NewUniqueKey();

// The key of a given GUID; the same as HexToKey64(HexDigitsOnly(<the GUID in braced registry form>)).
QString GuidToUniqueKey(const QUuid& guid);

// The hexadecimal digits of Text, in order and upper-cased; every other character is dropped.
QString HexDigitsOnly(const QString& Text);

// Hex cut into groups of three digits from its right end (the leftmost group keeps what is
// left), each group written as two key symbols. Throws EConvertError for a non-hexadecimal digit.
QString HexToKey64(const QString& Hex);

// Value in exactly Digits key symbols, most significant first (empty for Digits <= 0). Throws
// EConvertError when Value is negative or needs more than Digits symbols.
QString IntToBase64Digits(int Digits, qint64 Value);
