/*
 * Keeps a line edit or an editable combo box in step with a fee field through a TCvFieldBinding.
 * The binding's callback redisplays the stored amount through ShowStored. Typing is written either
 * as it happens (Bind) or when an entry is chosen, Enter is pressed or the box is left (BindList).
 * Leaving the box, or CommitAll, runs Commit, which checks the text with TPermitFee; a bad amount
 * goes to Refuse and the focus stays in the box. The m_refusing flag stops the focus change caused
 * by the refusal's own message from committing a second time.
 */
#include "PermitAmountBox.h"

#include "CvDataSet.h"
#include "CvFieldBinding.h"
#include "CvLeavingClick.h"
#include "CvPrompts.h"
#include "PermitFee.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScopeGuard>

TPermitAmountBox* TPermitAmountBox::Bind(QLineEdit* edit, TCvFieldBinding* binding, const QString& fieldName)
{
    auto* box = new TPermitAmountBox(edit, edit, binding, fieldName);
    edit->setValidator(new QRegularExpressionValidator(TPermitFee::EntryPattern(), edit));
    // textEdited fires only for the user's typing, so when ShowStored puts the stored amount back,
    // nothing is written.
    connect(edit, &QLineEdit::textEdited, box, &TPermitAmountBox::Edited);
    return box;
}

TPermitAmountBox* TPermitAmountBox::BindList(QComboBox* list, TCvFieldBinding* binding, const QString& fieldName)
{
    // A list gets no validator, so what is typed into it is checked only when Commit runs.
    auto* box = new TPermitAmountBox(list, list->lineEdit(), binding, fieldName);
    connect(list, &QComboBox::activated, box, &TPermitAmountBox::Commit);
    connect(list->lineEdit(), &QLineEdit::returnPressed, box, &TPermitAmountBox::Commit);
    return box;
}

TPermitAmountBox::TPermitAmountBox(QWidget* box, QLineEdit* edit, TCvFieldBinding* binding, const QString& fieldName)
    : QObject(box), m_box(box), m_edit(edit), m_binding(binding), m_fieldName(fieldName)
{
    binding->BindCustom(box, fieldName, [this](const QVariant&) { ShowStored(); });
    box->installEventFilter(this);
}

std::optional<QString> TPermitAmountBox::Stored() const
{
    const TCvDataSet* dataSet = m_binding->DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return std::nullopt;
    const TField* field = dataSet->FindField(m_fieldName);
    return field ? TPermitFee::FromValue(field->Value()) : std::nullopt;
}

void TPermitAmountBox::ShowStored()
{
    const std::optional<QString> fee = Stored();
    // The box's own signals are held while the stored amount is put back, so the redisplay is not
    // taken for the user's input.
    const QSignalBlocker quiet(m_box);
    m_edit->setText(fee ? TPermitFee::DisplayText(*fee) : QString());
}

void TPermitAmountBox::Edited()
{
    if (m_edit->text().trimmed().isEmpty()) {
        m_binding->WriteValue(m_edit, m_fieldName, QVariant());
        return;
    }
    // A text that is no fee (yet) is not written: leaving the box refuses it.
    if (const std::optional<QString> fee = TPermitFee::ParseEntry(m_edit->text()))
        m_binding->WriteValue(m_edit, m_fieldName, *fee);
}

bool TPermitAmountBox::Commit()
{
    const TCvDataSet* dataSet = m_binding->DataSet();
    // Having nothing to write to counts as success, so leaving the box or CommitAll is not held up
    // by an unbound, inactive or empty data set, or by a read-only binding.
    if (m_refusing || m_binding->ReadOnly() || !dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return true;
    const QString text = m_edit->text();
    const std::optional<QString> stored = Stored();
    const bool empty = text.trimmed().isEmpty();
    // The stored amount shown again is left as it is, whatever it holds; only a new amount is checked.
    if (empty ? !stored : stored && TPermitFee::SameAmount(*stored, text)) {
        ShowStored();
        return true;
    }
    const std::optional<QString> fee = empty ? std::nullopt : TPermitFee::ParseEntry(text);
    if (!empty && !fee) {
        m_refusing = true;
        const auto refused = qScopeGuard([this] { m_refusing = false; });
        Refuse(text);
        return false;
    }
    m_binding->WriteValue(m_box, m_fieldName, fee ? QVariant(*fee) : QVariant());
    ShowStored();
    return true;
}

bool TPermitAmountBox::CommitAll(const QWidget* window)
{
    const QList<TPermitAmountBox*> boxes = window->findChildren<TPermitAmountBox*>();
    for (TPermitAmountBox* box : boxes) {
        // Disabled and read-only boxes are skipped, and the first refusal stops the loop, leaving
        // the later boxes uncommitted.
        if (box->m_edit->isEnabled() && !box->m_edit->isReadOnly() && !box->Commit())
            return false;
    }
    return true;
}

void TPermitAmountBox::Refuse(const QString& typed)
{
    TCvPrompts::Instance().MessageDlg(
        QStringLiteral("'%1' is not a valid fee. Enter an amount such as 25.00.").arg(typed.trimmed()),
        TMsgDlgType::mtWarning, mbOK);
    m_box->setFocus(Qt::OtherFocusReason);
}

bool TPermitAmountBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box && event->type() == QEvent::FocusOut) {
        // A list, a message box or another window taking the focus is no leaving of the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Commit runs only when a visible box is really left, and the leaving click is swallowed
        // only when it was a mouse click and the amount was refused.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && m_box->isVisible() &&
            m_box->window()->isVisible() && !Commit() && reason == Qt::MouseFocusReason)
            SwallowLeavingClick(); // as a refused date's: the click that left it is not carried out
    }
    return QObject::eventFilter(watched, event);
}
