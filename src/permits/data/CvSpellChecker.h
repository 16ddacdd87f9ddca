#pragma once

#include <memory>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

class Hunspell;

// Spelling on Hunspell: one main dictionary, the words the user added (kept per user across
// runs, one a line in a file of the user's data folder), and the words ignored for the run.
// A dictionary that is missing or cannot be read leaves the checker not ready: every word then
// counts as correct, and Error() says why.
class TCvSpellChecker
{
public:
    // dictionary: the path of the .aff/.dic pair without its extension.
    TCvSpellChecker(const QString& dictionary, const QString& userWordsFile);
    ~TCvSpellChecker();

    bool IsReady() const { return static_cast<bool>(m_hunspell); }
    QString Error() const { return m_error; }
    QString UserWordsFile() const { return m_userWordsFile; }

    bool IsCorrect(const QString& word) const;
    QStringList Suggestions(const QString& word) const;
    // Known from now on, and in later runs; false (with Error()) when the file cannot be written.
    bool AddWord(const QString& word);
    // Known until the program ends.
    void IgnoreWord(const QString& word);
    // The word a common typing slip stands for ("teh": "the"), in the slip's letter case; empty
    // when the word is no known slip.
    static QString AutoCorrection(const QString& word);

    // The words of a text worth checking, as start and length: letters with inner apostrophes,
    // leaving out words that touch a digit.
    static QList<QPair<int, int>> Words(const QString& text);

    // The checker of the program: the dictionary found by DefaultDictionary() and the words of the
    // operating-system user, loaded on first use.
    static TCvSpellChecker& Shared();
    // Forgets the shared checker (tests, and a changed default).
    static void ResetShared();
    // "en_US" beside the program, else in /usr/share/hunspell; a test or installation may name
    // another with SetDefaultDictionary.
    static QString DefaultDictionary();
    static void SetDefaultDictionary(const QString& dictionary);
    // <XDG data folder>/<program>/spelling/<user>.dic
    static QString DefaultUserWordsFile();

private:
    void LoadUserWords();

    std::unique_ptr<Hunspell> m_hunspell;
    QString m_error;
    QString m_userWordsFile;
    QSet<QString> m_ignored;
};
