#include "PermitAmountBox.h"

#include "CvFieldBinding.h"
#include "CvLeavingClick.h"
#include "CvPrompts.h"
#include "PermitFee.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScopeGuard>

TPermitAmountBox* TPermitAmountBox::Bind(QLineEdit* edit, TCvFieldBinding* binding, const QString& fieldName)
{
    return new TPermitAmountBox(edit, binding, fieldName);
}

TPermitAmountBox::TPermitAmountBox(QLineEdit* edit, TCvFieldBinding* binding, const QString& fieldName)
    : QObject(edit), m_edit(edit), m_binding(binding), m_fieldName(fieldName)
{
    edit->setValidator(new QRegularExpressionValidator(TPermitFee::EntryPattern(), edit));
    binding->BindCustom(edit, fieldName, [edit](const QVariant& value) {
        const std::optional<QString> fee = TPermitFee::FromValue(value);
        edit->setText(fee ? TPermitFee::DisplayText(*fee) : QString());
    });
    // Written as typed, so that OK or closing saves it whichever control has the focus.
    connect(edit, &QLineEdit::textEdited, this, &TPermitAmountBox::Edited);
    edit->installEventFilter(this);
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
    const QString text = m_edit->text();
    if (m_refusing || !m_edit->isModified() || text.trimmed().isEmpty())
        return true;
    const std::optional<QString> fee = TPermitFee::ParseEntry(text);
    if (!fee) {
        m_refusing = true;
        const auto refused = qScopeGuard([this] { m_refusing = false; });
        Refuse(m_edit, text);
        return false;
    }
    m_edit->setText(TPermitFee::DisplayText(*fee));
    return true;
}

bool TPermitAmountBox::CommitAll(const QWidget* window)
{
    const QList<TPermitAmountBox*> boxes = window->findChildren<TPermitAmountBox*>();
    for (TPermitAmountBox* box : boxes) {
        if (box->m_edit->isEnabled() && !box->m_edit->isReadOnly() && !box->Commit())
            return false;
    }
    return true;
}

void TPermitAmountBox::Refuse(QWidget* box, const QString& typed)
{
    TCvPrompts::Instance().MessageDlg(
        QStringLiteral("'%1' is not a valid fee. Enter an amount such as 25.00.").arg(typed.trimmed()),
        TMsgDlgType::mtWarning, mbOK);
    box->setFocus(Qt::OtherFocusReason);
}

bool TPermitAmountBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::FocusOut) {
        // A list, a message box or another window taking the focus is no leaving of the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && m_edit->isVisible() &&
            m_edit->window()->isVisible() && !Commit() && reason == Qt::MouseFocusReason)
            SwallowLeavingClick(); // as a refused date's: the click that left it is not carried out
    }
    return QObject::eventFilter(watched, event);
}
