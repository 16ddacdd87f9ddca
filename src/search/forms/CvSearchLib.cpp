#include "CvSearchLib.h"

#include "_stdlib.h"
#include "CvClock.h"
#include "dmMastCfg.h"

#include <QLineEdit>

namespace {
constexpr int kSequenceLength = 6;
}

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
    QString text = Edit->text();
    if (!text.isEmpty()) {
        text = NormalizeReportNumber(text);
        bool isNumber = false;
        const int sequence = GetReportNumberSequence(text).toInt(&isNumber);
        if (isNumber && sequence == 0)
            text.clear();
    }
    Edit->setText(text);
}
