/*
 * Hashes and verifies passwords with libsodium's crypto_pwhash string functions, and judges new
 * passwords against length, letter, digit and user-name rules. Hash and Verify each run the
 * library's initialization first. Its result is kept in a function-local static, so it runs once
 * and a failure raises Exception on every later call too. Verify counts each check it actually
 * runs in a process-wide atomic counter, which Verifications reads.
 */
#include "SuitePasswords.h"

#include "CvExceptions.h"

#include <algorithm>
#include <QAtomicInteger>
#include <sodium.h>

namespace {
// Atomic, so concurrent checks on different threads lose no increments; nothing else is ordered by
// it, so relaxed loads suffice.
QAtomicInteger<quint64> verifications;

void ensureSodium()
{
    // sodium_init returns 0 on first success and 1 when already initialized, so >= 0 accepts both.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Exception(QStringLiteral("The password library could not be initialized."));
}

bool hasLetter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

bool hasDigit(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}
} // namespace

QString TSuitePasswords::Hash(const QString& password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_STRBYTES includes the terminating NUL, so the filled buffer reads as a C
    // string.
    char hash[crypto_pwhash_STRBYTES];
    // The interactive limits set the cost of every hash this code makes; any nonzero result
    // raises.
    if (crypto_pwhash_str(hash, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Exception(QStringLiteral("The password could not be encrypted: not enough memory."));
    return QString::fromLatin1(hash);
}

bool TSuitePasswords::Verify(const QString& password, const QString& storedHash)
{
    // Returns before the counter and the library, so an empty hash costs no verification time and
    // is not counted.
    if (storedHash.isEmpty())
        return false;
    ensureSodium();
    const QByteArray hash = storedHash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    ++verifications;
    // Only a match returns 0; a string that is not a valid hash string yields -1, hence false.
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

QString TSuitePasswords::DummyHash()
{
    return QStringLiteral(
        "$argon2id$v=19$m=65536,t=2,p=1$aoYRZrYYEVMe0l62+/G+Uw$LScBRIULErcq5HnGHPvRmgfE7rrSGWC2tqIswNpV52c");
}

quint64 TSuitePasswords::Verifications()
{
    return verifications.loadRelaxed();
}

QString TSuitePasswords::StrengthProblem(const QString& userName, const QString& password)
{
    // size() counts UTF-16 units: "abc1234" (7) is refused, "abc12345" (8) passes this check.
    if (password.size() < MinimumLength)
        return QStringLiteral("The password must be at least %1 characters long.").arg(MinimumLength);
    if (password.size() > MaximumLength)
        return QStringLiteral("The password must not be longer than %1 characters.").arg(MaximumLength);
    if (!hasLetter(password) || !hasDigit(password))
        return QStringLiteral("The password must contain at least one letter and at least one digit.");
    // Shorter names would forbid ordinary passwords that merely share a letter or two with them.
    const QString name = userName.trimmed();
    // User "Ann" with "xANN2024" is refused whatever the case; user "Al" may use "Alpha123".
    if (name.size() >= 3 && password.contains(name, Qt::CaseInsensitive))
        return QStringLiteral("The password must not contain the user name.");
    return QString();
}
