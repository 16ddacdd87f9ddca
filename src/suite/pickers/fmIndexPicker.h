#pragma once

#include "IndexPickerSource.h"
#include "utThemeSupport.h"

#include <memory>
#include <QTimer>

class QStandardItemModel;

namespace Ui {
class TfrmIndexPicker;
}

// The picker window of an index: the clerk types a name (or a number) and the list follows as they
// type; Enter, a double click or Select takes the highlighted record, Esc or Cancel takes none.
class TfrmIndexPicker : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmIndexPicker.html")
public:
    TfrmIndexPicker(TIndexPickerSource& source, QWidget* parent = nullptr);
    ~TfrmIndexPicker() override;

    // Opens the window on that record when it is in the index (the list then shows the records
    // sharing its name); an empty number starts with an empty search.
    void OpenOn(const QString& number);
    // The chosen record's number after the window closed with a choice, else empty.
    QString ChosenNumber() const { return m_chosen; }

    // The most records a search lists; typing more narrows the list.
    static constexpr int MaxRecords = 200;
    // The pause in typing after which the list follows.
    static constexpr int SearchDelayMs = 150;

    // Runs the pending search at once (the list otherwise follows after the typing pause).
    void SearchNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edtSearchChange();
    void btnSelectClick();
    void grdRecordsDblClick();
    void ShowRecords(const QList<TIndexRecord>& records, const QString& selectNumber);
    void UpdateControls();
    QString CurrentNumber() const;

    std::unique_ptr<Ui::TfrmIndexPicker> ui;
    TIndexPickerSource& m_source;
    QStandardItemModel* m_model = nullptr;
    QTimer m_searchTimer;
    QString m_selectAfterSearch;
    QString m_chosen;
};
