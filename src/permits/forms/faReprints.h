#pragma once

#include <memory>
#include <QFrame>
#include <QPointer>

namespace Ui {
class TfraReprints;
}
class QAbstractButton;
class TCvDBGrid;

// The Reprints page of the permit details form: the permit's reprints (qryReprints) and the
// buttons that create, edit and delete them through the "Reprint Permit" dialog, on a row of
// tblEditReprints opened for the one step. A view-only permit's reprints can only be looked at.
class TfraReprints : public QFrame
{
    Q_OBJECT
public:
    static const QString DialogCaption;

    explicit TfraReprints(QWidget* parent = nullptr);
    ~TfraReprints() override;

    void SetButtons(QAbstractButton* create, QAbstractButton* edit, QAbstractButton* remove);
    // The permit's agency (whose collection locations are offered) and whether it is view-only.
    void SetPermit(const QString& agency, bool viewOnly);
    TCvDBGrid* Grid() const;

    void CreateReprint();
    void EditSelectedReprint();
    void DeleteReprint();

private:
    // Opens tblEditReprints on the permit and stands on the selected reprint; false when the
    // reprint is gone.
    bool LocateSelected();

    std::unique_ptr<Ui::TfraReprints> ui;
    QString m_agency;
    bool m_viewOnly = true;
};
