/*
 * Checks spelling with a Hunspell dictionary plus a word file for each user. The constructor loads
 * the .aff and .dic pair and the user's words. When it cannot, it records why in m_error and
 * leaves the checker without a dictionary; every word then counts as correct and no suggestions
 * come back. A shared instance is built on first use from the default dictionary and word file;
 * changing the default drops it, so the next Shared call rebuilds it. Words splits text into word
 * spans, and AutoCorrection maps common slips to their fix.
 */
#include "CvSpellChecker.h"

#include <QHash>

#include "CvSystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <hunspell/hunspell.hxx>

namespace {
QString& defaultDictionaryOverride()
{
    // Empty unless SetDefaultDictionary set a path; DefaultDictionary then returns it.
    static QString path;
    return path;
}

std::unique_ptr<TCvSpellChecker>& shared()
{
    // Built by the first Shared call and freed by ResetShared.
    static std::unique_ptr<TCvSpellChecker> checker;
    return checker;
}

bool readable(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}
} // namespace

TCvSpellChecker::TCvSpellChecker(const QString& dictionary, const QString& userWordsFile)
    : m_userWordsFile(userWordsFile)
{
    const QString aff = dictionary + QStringLiteral(".aff");
    const QString dic = dictionary + QStringLiteral(".dic");
    // Hunspell takes a missing file for an empty dictionary that knows no word.
    if (dictionary.isEmpty() || !QFileInfo::exists(aff) || !QFileInfo::exists(dic)) {
        // With no name given, the message names en_US; otherwise it shows the .dic path with
        // native separators.
        m_error = QStringLiteral("The spelling dictionary %1 was not found.")
                      .arg(dictionary.isEmpty() ? QStringLiteral("en_US") : QDir::toNativeSeparators(dic));
        return;
    }
    if (!readable(aff) || !readable(dic)) {
        m_error = QStringLiteral("The spelling dictionary %1 cannot be read.").arg(QDir::toNativeSeparators(dic));
        return;
    }
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    // Words reach Hunspell as UTF-8 through toStdString, so a dictionary in any other encoding is
    // dropped and the checker stays without one.
    if (QString::fromLatin1(m_hunspell->get_dict_encoding()).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) !=
        0) {
        m_hunspell.reset();
        m_error = QStringLiteral("The spelling dictionary %1 is not in UTF-8.").arg(QDir::toNativeSeparators(dic));
        return;
    }
    // Reached only with a dictionary loaded, so LoadUserWords can use it.
    LoadUserWords();
}

TCvSpellChecker::~TCvSpellChecker() = default;

void TCvSpellChecker::LoadUserWords()
{
    QFile file(m_userWordsFile);
    if (m_userWordsFile.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // One word per line; empty lines are skipped, and each word is trimmed before it joins the
    // dictionary for this session.
    const QStringList words = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& word : words)
        m_hunspell->add(word.trimmed().toStdString());
}

bool TCvSpellChecker::IsCorrect(const QString& word) const
{
    // Without a dictionary, for an empty word or for an ignored one, the answer is yes, so nothing
    // is marked.
    if (!m_hunspell || word.isEmpty() || m_ignored.contains(word))
        return true;
    return m_hunspell->spell(word.toStdString());
}

QStringList TCvSpellChecker::Suggestions(const QString& word) const
{
    QStringList suggestions;
    if (!m_hunspell)
        return suggestions;
    for (const std::string& suggestion : m_hunspell->suggest(word.toStdString()))
        suggestions.append(QString::fromStdString(suggestion));
    return suggestions;
}

bool TCvSpellChecker::AddWord(const QString& word)
{
    const QString trimmed = word.trimmed();
    if (!m_hunspell || trimmed.isEmpty())
        return false;
    // The word is accepted for this session before the file write. A failed write still leaves it
    // known, while the method returns false with m_error set.
    m_hunspell->add(trimmed.toStdString());
    if (m_userWordsFile.isEmpty())
        return true;
    // Creates the word file's folder if it does not exist yet.
    QDir().mkpath(QFileInfo(m_userWordsFile).absolutePath());
    QFile file(m_userWordsFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) ||
        file.write(trimmed.toUtf8() + '\n') < 0) {
        m_error = QStringLiteral("The word could not be kept in %1: %2")
                      .arg(QDir::toNativeSeparators(m_userWordsFile), file.errorString());
        return false;
    }
    return true;
}

void TCvSpellChecker::IgnoreWord(const QString& word)
{
    // Ignored words are kept in memory only; they are not written to the word file.
    m_ignored.insert(word);
}

QList<QPair<int, int>> TCvSpellChecker::Words(const QString& text)
{
    // A word is letters and combining marks, joined by straight or typographic apostrophes:
    // "don't" is one word, while the quotes around 'word' stay outside it.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{M}]+(?:['\\x{2019}][\\p{L}\\p{M}]+)*"));
    QList<QPair<int, int>> words;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int start = int(match.capturedStart());
        const int end = int(match.capturedEnd());
        // A word touching a digit is not checked. In "3rd" the letters "rd" follow a digit, and in
        // "A4" the "A" comes before one, so both are left out.
        const bool touchesDigit =
            (start > 0 && text.at(start - 1).isDigit()) || (end < text.size() && text.at(end).isDigit());
        if (!touchesDigit)
            words.append({start, end - start});
    }
    // Each pair holds the start and the length of a word in text.
    return words;
}

TCvSpellChecker& TCvSpellChecker::Shared()
{
    std::unique_ptr<TCvSpellChecker>& checker = shared();
    // Built on first use from the current defaults.
    if (!checker)
        checker = std::make_unique<TCvSpellChecker>(DefaultDictionary(), DefaultUserWordsFile());
    return *checker;
}

void TCvSpellChecker::ResetShared()
{
    shared().reset();
}

QString TCvSpellChecker::DefaultDictionary()
{
    if (!defaultDictionaryOverride().isEmpty())
        return defaultDictionaryOverride();
    // A dictionary beside the program wins when its .dic exists; only that file is checked here.
    const QString beside = QFileInfo(TCvSystemInfo::ProgramFileName()).absoluteDir().filePath(QStringLiteral("en_US"));
    if (QFileInfo::exists(beside + QStringLiteral(".dic")))
        return beside;
    return QStringLiteral("/usr/share/hunspell/en_US");
}

void TCvSpellChecker::SetDefaultDictionary(const QString& dictionary)
{
    defaultDictionaryOverride() = dictionary;
    ResetShared();
}

QString TCvSpellChecker::DefaultUserWordsFile()
{
    // Follows the XDG data directory, falling back to ~/.local/share when the variable is unset or
    // empty.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::home().filePath(QStringLiteral(".local/share"));
    // completeBaseName drops only the last suffix: "permits.bin" gives "permits". A program name
    // that yields nothing falls back to Permits.
    QString program = QFileInfo(TCvSystemInfo::ProgramFileName()).completeBaseName();
    if (program.isEmpty())
        program = QStringLiteral("Permits");
    // One file per user: <data>/<program>/spelling/<user name>.dic.
    return QDir(data).filePath(program + QStringLiteral("/spelling/") + TCvSystemInfo::UserName() +
                               QStringLiteral(".dic"));
}

namespace {
// Slips of typing common enough to correct without asking, as a word processor does.
const QHash<QString, QString>& autoCorrections()
{
    static const QHash<QString, QString> corrections = {
        {QStringLiteral("teh"), QStringLiteral("the")},
        {QStringLiteral("hte"), QStringLiteral("the")},
        {QStringLiteral("adn"), QStringLiteral("and")},
        {QStringLiteral("taht"), QStringLiteral("that")},
        {QStringLiteral("waht"), QStringLiteral("what")},
        {QStringLiteral("wich"), QStringLiteral("which")},
        {QStringLiteral("thier"), QStringLiteral("their")},
        {QStringLiteral("jsut"), QStringLiteral("just")},
        {QStringLiteral("becuase"), QStringLiteral("because")},
        {QStringLiteral("recieve"), QStringLiteral("receive")},
        {QStringLiteral("recieved"), QStringLiteral("received")},
        {QStringLiteral("seperate"), QStringLiteral("separate")},
        {QStringLiteral("definately"), QStringLiteral("definitely")},
        {QStringLiteral("occured"), QStringLiteral("occurred")},
        {QStringLiteral("untill"), QStringLiteral("until")},
        {QStringLiteral("beleive"), QStringLiteral("believe")},
        {QStringLiteral("acheive"), QStringLiteral("achieve")},
        {QStringLiteral("adress"), QStringLiteral("address")},
        {QStringLiteral("accross"), QStringLiteral("across")},
        {QStringLiteral("begining"), QStringLiteral("beginning")},
        {QStringLiteral("calender"), QStringLiteral("calendar")},
        {QStringLiteral("comming"), QStringLiteral("coming")},
        {QStringLiteral("goverment"), QStringLiteral("government")},
        {QStringLiteral("immediatly"), QStringLiteral("immediately")},
        {QStringLiteral("independant"), QStringLiteral("independent")},
        {QStringLiteral("neccessary"), QStringLiteral("necessary")},
        {QStringLiteral("noticable"), QStringLiteral("noticeable")},
        {QStringLiteral("occurence"), QStringLiteral("occurrence")},
        {QStringLiteral("posession"), QStringLiteral("possession")},
        {QStringLiteral("prefered"), QStringLiteral("preferred")},
        {QStringLiteral("recomend"), QStringLiteral("recommend")},
        {QStringLiteral("succesful"), QStringLiteral("successful")},
        {QStringLiteral("tommorow"), QStringLiteral("tomorrow")},
        {QStringLiteral("truely"), QStringLiteral("truly")},
        {QStringLiteral("vehical"), QStringLiteral("vehicle")},
        {QStringLiteral("wierd"), QStringLiteral("weird")},
        {QStringLiteral("applicaton"), QStringLiteral("application")},
        {QStringLiteral("permti"), QStringLiteral("permit")},
        {QStringLiteral("liscense"), QStringLiteral("license")},
        {QStringLiteral("dont"), QStringLiteral("don't")},
        {QStringLiteral("doesnt"), QStringLiteral("doesn't")},
        {QStringLiteral("didnt"), QStringLiteral("didn't")},
        {QStringLiteral("isnt"), QStringLiteral("isn't")},
        {QStringLiteral("wasnt"), QStringLiteral("wasn't")},
    };
    return corrections;
}
} // namespace

QString TCvSpellChecker::AutoCorrection(const QString& word)
{
    // The lookup ignores case; an unknown word yields an empty string.
    const QString correction = autoCorrections().value(word.toLower());
    if (correction.isEmpty() || word.isEmpty())
        return correction;
    // The case of the typed word carries over: "TEH" gives "THE", "Teh" gives "The", and "teh"
    // stays "the".
    if (word.size() > 1 && word == word.toUpper())
        return correction.toUpper();
    if (word.at(0).isUpper())
        return correction.at(0).toUpper() + correction.mid(1);
    return correction;
}
