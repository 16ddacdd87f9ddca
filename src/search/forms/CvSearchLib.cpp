#include "CvSearchLib.h"

#include "_stdlib.h"
#include "CvClock.h"
#include "dmMastCfg.h"

#include <QLineEdit>

namespace {
constexpr int kSequenceLength = 6;

// The number a clerk meant when he typed a whole number, of this type, behind the template the
// edit was filled with ("XY26PMT" + "xy26pmt000416"): the template is what he did not type, so it
// goes. Any other text is the number itself.
QString WithoutRepeatedTemplate(const QString& text)
{
    QString prefix, year, typeCode, sequence;
    if (!SplitReportNumber(text, prefix, year, typeCode, sequence))
        return text;
    const QString typed = sequence.trimmed();
    QString typedPrefix, typedYear, typedTypeCode, typedSequence;
    if (SplitReportNumber(typed, typedPrefix, typedYear, typedTypeCode, typedSequence) &&
        typedTypeCode.compare(typeCode, Qt::CaseInsensitive) == 0)
        return typed;
    return text;
}
} // namespace

QString BuildNumberTemplate(const QString& Tag)
{
    const QString year = QString::number(TCvClock::Instance().Today().year() % 100).rightJustified(2, QLatin1Char('0'));
    return GetPrimaryAgencyInfo(QStringLiteral("ABBREV")).trimmed() + year + Tag.trimmed().toUpper();
}

void PrefillNumberEdit(QLineEdit* Edit, const QString& Tag)
{
    if (Edit->text().isEmpty())
        Edit->setText(BuildNumberTemplate(Tag));
    const int sequenceStart = ReportNumberSequenceStart(Edit->text());
    if (sequenceStart <= 0) {
        Edit->deselect();
        Edit->setCursorPosition(static_cast<int>(Edit->text().size()));
    } else {
        Edit->setSelection(sequenceStart - 1, kSequenceLength);
    }
}

void ClearZeroNumberEdit(QLineEdit* Edit)
{
    QString text = Edit->text().trimmed();
    if (!text.isEmpty()) {
        text = NormalizeReportNumber(WithoutRepeatedTemplate(text));
        bool isNumber = false;
        const int sequence = GetReportNumberSequence(text).toInt(&isNumber);
        if (isNumber && sequence == 0)
            text.clear();
    }
    Edit->setText(text);
}
