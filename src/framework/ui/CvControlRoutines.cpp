#include "CvControlRoutines.h"

#include <QLineEdit>
#include <QValidator>
#include <QWidget>

void SetControlTreeEnabled(QWidget* Control, bool Enabled)
{
    if (!Control)
        return;
    Control->setEnabled(Enabled);
    // Each child is set explicitly, so enabling the tree also enables children disabled on their own.
    const QList<QWidget*> children = Control->findChildren<QWidget*>();
    for (QWidget* child : children)
        child->setEnabled(Enabled);
}

namespace {
// Runs after the edit has applied its length limit, so it sees the half pair the limit left.
class TWholeCharactersValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        QString whole;
        whole.reserve(input.size());
        int newPos = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            if (c.isHighSurrogate() && i + 1 < input.size() && input[i + 1].isLowSurrogate()) {
                whole += c;
                whole += input[++i];
            } else if (c.isSurrogate()) {
                if (i < pos)
                    --newPos;
            } else {
                whole += c;
            }
        }
        if (whole.size() != input.size()) {
            input = whole;
            pos = newPos;
        }
        return Acceptable;
    }
};
} // namespace

void KeepCharactersWhole(QLineEdit* Edit)
{
    if (Edit && !Edit->validator())
        Edit->setValidator(new TWholeCharactersValidator(Edit));
}
