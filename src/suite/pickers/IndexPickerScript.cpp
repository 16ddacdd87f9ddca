/*
 * Reads scripted answers and writes the call log, both through files named by environment
 * variables that are read again on each call. NextAnswer takes this library's first line out of
 * the script file and passes the text after the prefix to ParseAnswer. Log appends one tab-joined
 * line per call.
 */
#include "IndexPickerScript.h"

#include <QFile>
#include <QStringList>

namespace {
const char* const kScriptVariable = "PR_PICKER_SCRIPT";
const char* const kLogVariable = "PR_PICKER_LOG";

// Matches the word only as a whole token, so "wait" and "wait 5" match but "waiting" does not. On
// a match, rest holds what follows the single blank.
bool takeWord(QString& rest, const QString& word)
{
    if (rest == word) {
        rest.clear();
        return true;
    }
    if (rest.startsWith(word + QLatin1Char(' '))) {
        rest = rest.mid(word.size() + 1);
        return true;
    }
    return false;
}
} // namespace

bool TIndexPickerScript::Active()
{
    return !qEnvironmentVariableIsEmpty(kScriptVariable);
}

TIndexPickerScript::Answer TIndexPickerScript::ParseAnswer(const QString& line)
{
    Answer answer;
    QString rest = line;
    if (takeWord(rest, QStringLiteral("wait"))) {
        const qsizetype space = rest.indexOf(QLatin1Char(' '));
        // Worked case: "wait 300 choose X" gives waitMs 300 and leaves "choose X". A value that is
        // not a number, or is negative, gives 0.
        answer.waitMs = qMax(0, (space < 0 ? rest : rest.left(space)).toInt());
        rest = space < 0 ? QString() : rest.mid(space + 1);
    }
    // Anything other than choose or search, "cancel" included, keeps the default Kind::Cancel.
    if (takeWord(rest, QStringLiteral("choose"))) {
        answer.kind = Answer::Kind::Choose;
        answer.text = rest;
    } else if (takeWord(rest, QStringLiteral("search"))) {
        answer.kind = Answer::Kind::Search;
        answer.text = rest;
    }
    return answer;
}

TIndexPickerScript::Answer TIndexPickerScript::NextAnswer()
{
    // The answer taken is removed from the file, so the script's state lives in the file alone and
    // a library loaded afresh goes on where the previous one stopped.
    QFile file(qEnvironmentVariable(kScriptVariable));
    // A script that cannot be opened for reading and writing gives the default Cancel answer.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QString prefix = m_libraryName + QLatin1Char(':');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(prefix))
            continue;
        QString answer = lines.takeAt(i).mid(prefix.size());
        // The file is emptied before the rest is written back, so no tail of the longer old
        // content is left behind.
        file.resize(0);
        file.write(lines.join(QLatin1Char('\n')).toUtf8());
        // The blank after the colon is optional: "MNILib: choose 7" and "MNILib:choose 7" both
        // give "choose 7".
        if (answer.startsWith(QLatin1Char(' ')))
            answer.remove(0, 1);
        return ParseAnswer(answer);
    }
    return {};
}

void TIndexPickerScript::Log(const QStringList& fields) const
{
    const QString fileName = qEnvironmentVariable(kLogVariable);
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    // The library name is always the first field.
    QStringList line{m_libraryName};
    // One call, one line, whatever the arguments hold.
    for (QString field : fields)
        line.append(field.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    file.write(line.join(QLatin1Char('\t')).toUtf8() + '\n');
}
