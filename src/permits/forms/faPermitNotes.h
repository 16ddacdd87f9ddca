#pragma once

#include <memory>
#include <QFrame>
#include <QPointer>

namespace Ui {
class TfraPermitNotes;
}
class QAction;
class TCvDBGrid;

// The Notes page of the permit details form: the permit's notes (qryNotes), newest first, and
// the actions that add, open and delete them. Add and Delete are for permits that may be
// changed; a view-only permit's notes open read-only.
class TfraPermitNotes : public QFrame
{
    Q_OBJECT
public:
    explicit TfraPermitNotes(QWidget* parent = nullptr);
    ~TfraPermitNotes() override;

    // The form's note actions, run and enabled by this page.
    void SetActions(QAction* add, QAction* edit, QAction* remove);
    void SetPermit(const QString& permitNo, bool viewOnly);
    TCvDBGrid* Grid() const;
    void UpdateActions();

private:
    void AddNote();
    void EditNote();
    void DeleteNote();

    std::unique_ptr<Ui::TfraPermitNotes> ui;
    QPointer<QAction> m_add;
    QPointer<QAction> m_edit;
    QPointer<QAction> m_remove;
    QString m_permitNo;
    bool m_viewOnly = true;
};
