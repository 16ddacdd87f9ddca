#pragma once

#include "faKesmoSearch.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TStringFilter;

namespace Ui {
class TfraPermitSearch;
}

// The main window's search bar over the permit list: person, permit and date pages. The type
// restriction of the user's rights is the list's own macro; the frame writes only the line after
// "WHERE". Created without the permit data module, it holds no data set.
class TfraPermitSearch : public TfraKesmoSearch
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "searching.html")
public:
    explicit TfraPermitSearch(QWidget* parent = nullptr);
    ~TfraPermitSearch() override;

    // Shows the permit with that number on the Permit page; false when no permit has it.
    bool SearchForPermitNumber(const QString& permitNo);
    // Refills the type, status and clerk lists from their open lookup queries, keeping the choices.
    void LoadLookupLists();

    QLineEdit* edLastName() const;
    QLineEdit* edFirstName() const;
    QLineEdit* edMiddleName() const;
    QLineEdit* edMNINo() const;
    QLineEdit* edPermitNumber() const;
    QLineEdit* edStateNumber() const;
    QComboBox* cbPermitTypes() const;
    QComboBox* cbPermitStatus() const;
    QComboBox* cbClerks() const;
    QCheckBox* ckSoundexCustomer() const;

public slots:
    void edMNINoEnter();
    void edMNINoExit();
    void edPermitNumberEnter();
    void edPermitNumberExit();
    void ckSoundexClick();

protected:
    void InitializeFilters(TFilterList* filterList) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TStringFilter* AddStringFilter(TFilterList* filterList, const QString& fieldName, QWidget* control,
                                   const QString& fieldTitle, int group);
    void WireEdits();
    // Leaves a number edit: tidied unless its formatting is switched off, then copied into the filters.
    void NumberEditExit(QLineEdit* edit, const QCheckBox* disableFormatting);

    std::unique_ptr<Ui::TfraPermitSearch> ui;
    TStringFilter* PermitNoFilter = nullptr;
    int m_personGroup = 0;
    int m_permitGroup = 1;
    int m_dateGroup = 2;
};
