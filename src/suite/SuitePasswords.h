#pragma once

#include <QString>

// How the suite keeps and judges passwords. A password is stored only as an Argon2id hash string
// (salt and cost inside it), never as text that could be turned back into the password.
class TSuitePasswords
{
public:
    // The password parameters of the login routines hold 15 characters.
    static constexpr int MinimumLength = 8;
    static constexpr int MaximumLength = 15;

    // A new hash with a fresh salt; raises Exception when the hash cannot be computed.
    static QString Hash(const QString& password);
    // True when password is the one storedHash was made from; false for anything that is not a
    // hash of ours (empty, legacy or damaged values).
    static bool Verify(const QString& password, const QString& storedHash);
    // A hash of a password nobody knows, made with the cost of real ones: a login for an unknown
    // name is verified against it, so a refusal takes as long whether or not the name exists.
    static QString DummyHash();
    // How many hashes this process has checked (a test's look at the work done, not at its time).
    static quint64 Verifications();
    // Why a new password is not acceptable for userName, or an empty text when it is. The rule
    // against reusing the current password needs the stored hash and is the caller's.
    static QString StrengthProblem(const QString& userName, const QString& password);
};
