#pragma once

#include "CvFieldBinding.h"
#include "utThemeSupport.h"

#include <functional>
#include <QList>

class QFormLayout;
class TCvDataSet;

// One field of a record dialog: its label, the field and the editor that shows it.
struct TRecordViewField
{
    enum TKind
    {
        Text,
        UpperText,
        Date,
        DateTime,
        Amount,
        Lookup
    };
    QString Caption;
    QString FieldName;
    TKind Kind = Text;
    int MaxLength = 0; // text: 0 for no limit
    // Lookup: the rows offered, the stored and the shown field, and which rows the list offers
    // while it is in use (all without a filter).
    TCvDataSet* List = nullptr;
    QString KeyField{};
    QString DisplayField{};
    std::function<TCvFieldBinding::TRowFilter()> Filter{};
};

// The record dialog: the current row of a data set (being inserted or edited) as labelled editors,
// saved with OK. Cancel, Escape and the window's close button leave without saving, after a
// question when askBeforeCancel; the caller then cancels the pending row.
class TfrmRecordView : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmRecordView.html")
public:
    static const QString CancelQuestion;

    TfrmRecordView(TCvDataSet* dataSet, const QString& caption, const QList<TRecordViewField>& fields,
                   bool labelsBeside, bool askBeforeCancel, QWidget* owner = nullptr);
    ~TfrmRecordView() override;

    // Shows the dialog modally; true when the row was saved.
    static bool Edit(TCvDataSet* dataSet, const QString& caption, const QList<TRecordViewField>& fields,
                     bool labelsBeside, bool askBeforeCancel);

public slots:
    void accept() override;
    void reject() override;

protected:
    void FirstShow() override;

private:
    QWidget* AddEditor(const TRecordViewField& field);

    TCvDataSet* m_dataSet;
    TCvFieldBinding* m_binding;
    bool m_askBeforeCancel;
};
