/*
 * Builds a modal dialog that edits the current record of a data set through a field binding: one
 * labelled editor per TRecordViewField, chosen by its kind, and OK and Cancel buttons. The binding
 * carries values between the editors and the record. accept commits the date and amount editors
 * being typed in, posts the record when it is in edit or insert, and closes only when that post
 * succeeds. reject can ask before cancelling. Edit is the one-call entry that reports whether the
 * dialog was accepted.
 */
#include "fmRecordView.h"

#include "CvComboBox.h"
#include "CvDataSet.h"
#include "CvDateEdit.h"
#include "CvExceptions.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "PermitAmountBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString TfrmRecordView::CancelQuestion = QStringLiteral("Cancel the changes to this record?");

TfrmRecordView::TfrmRecordView(TCvDataSet* dataSet, const QString& caption, const QList<TRecordViewField>& fields,
                               bool labelsBeside, bool askBeforeCancel, QWidget* owner)
    : TOrvThemeForm(owner), m_dataSet(dataSet), m_binding(new TCvFieldBinding(dataSet, this)),
      m_askBeforeCancel(askBeforeCancel)
{
    setWindowTitle(caption);
    setObjectName(QStringLiteral("dlgRecordView"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // True keeps each label to the left of its editor; false puts it above.
    form->setRowWrapPolicy(labelsBeside ? QFormLayout::DontWrapRows : QFormLayout::WrapAllRows);
    layout->addLayout(form);
    for (const TRecordViewField& field : fields) {
        QWidget* editor = AddEditor(field);
        // A field "Name" gives an editor named "edtName".
        editor->setObjectName(QStringLiteral("edt") + field.FieldName);
        auto* label = new QLabel(field.Caption, this);
        label->setBuddy(editor);
        form->addRow(label, editor);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(380);
    AfterConstruction();
    // Runs after every editor is bound, so each shows the record's current value.
    m_binding->Refresh();
}

TfrmRecordView::~TfrmRecordView() = default;

QWidget* TfrmRecordView::AddEditor(const TRecordViewField& field)
{
    using Case = TCvFieldBinding::TCharCase;
    switch (field.Kind) {
    case TRecordViewField::Text:
    case TRecordViewField::UpperText: {
        auto* edit = new QLineEdit(this);
        // Zero or less leaves the line edit's default length limit.
        if (field.MaxLength > 0)
            edit->setMaxLength(field.MaxLength);
        m_binding->BindText(edit, field.FieldName,
                            field.Kind == TRecordViewField::UpperText ? Case::Upper : Case::Normal);
        return edit;
    }
    case TRecordViewField::Date: {
        auto* edit = new TCvDateEdit(this);
        m_binding->BindDate(edit, field.FieldName);
        return edit;
    }
    case TRecordViewField::DateTime: {
        auto* edit = new TCvDateEdit(TCvDateEdit::DateAndTime, this);
        // A date-and-time field may not be left blank.
        edit->SetAllowBlank(false);
        const QString name = field.FieldName;
        // The binding only fills this editor; a null value shows an empty date-time, and changes
        // go back through the DateTimeChanged connection below.
        m_binding->BindCustom(edit, name, [edit](const QVariant& value) {
            edit->SetDateTime(value.isNull() ? QDateTime() : TField::ToDateTime(value));
        });
        connect(edit, &TCvDateEdit::DateTimeChanged, this,
                [this, edit, name](const QDateTime& when) { m_binding->WriteValue(edit, name, when); });
        return edit;
    }
    case TRecordViewField::Amount: {
        auto* edit = new QLineEdit(this);
        TPermitAmountBox::Bind(edit, m_binding, field.FieldName);
        return edit;
    }
    case TRecordViewField::Lookup: {
        auto* combo = new TCvComboBox(this);
        m_binding->BindLookup(combo, field.FieldName, field.List, field.KeyField, field.DisplayField);
        // The list is narrowed by the filter only while the combo has the focus.
        if (field.Filter)
            m_binding->FilterLookupWhileFocused(combo, field.Filter);
        return combo;
    }
    }
    // An unhandled kind gets an empty widget, so the row still has a label buddy.
    return new QWidget(this);
}

bool TfrmRecordView::Edit(TCvDataSet* dataSet, const QString& caption, const QList<TRecordViewField>& fields,
                          bool labelsBeside, bool askBeforeCancel)
{
    TfrmRecordView dialog(dataSet, caption, fields, labelsBeside, askBeforeCancel, QApplication::activeWindow());
    // True only when OK posted the record; Cancel or closing the window gives false.
    return dialog.exec() == QDialog::Accepted;
}

void TfrmRecordView::FirstShow()
{
    CentreOnOwner();
}

void TfrmRecordView::accept()
{
    // The editor being typed in hands its value over first; a date or an amount that is none
    // keeps the dialog open.
    if (!TCvDateEdit::CommitAll(this) || !TPermitAmountBox::CommitAll(this))
        return;
    // The focus is dropped before the record is written.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // A record in neither edit nor insert posts nothing and the dialog closes; a failed post shows
    // its error and keeps the dialog open with the typed values.
    const bool posted = RunHandler([this] {
        if (m_dataSet->State() == TDataSetState::dsEdit || m_dataSet->State() == TDataSetState::dsInsert)
            m_dataSet->Post();
    });
    if (posted)
        TOrvThemeForm::accept();
}

void TfrmRecordView::reject()
{
    // Without askBeforeCancel Cancel closes at once; with it, any answer but Yes keeps the dialog
    // open.
    if (m_askBeforeCancel &&
        TCvPrompts::Instance().MessageDlg(CancelQuestion, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    TOrvThemeForm::reject();
}
