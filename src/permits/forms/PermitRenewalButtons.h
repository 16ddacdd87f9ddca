#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class TCvDataSet;

// The "&Add Renewal" and "Delete Rene&wal" buttons of a type panel over its renewals: a renewal
// is added through the renewal dialog and, once saved, moves the permit's expiry date (the form
// then saves the permit); deleting one leaves the expiry date alone.
class TPermitRenewalButtons : public QObject
{
    Q_OBJECT
public:
    static const QString AddQuestion;
    static const QString DeleteQuestion;
    static const QString NothingToDelete;

    TPermitRenewalButtons(QAbstractButton* add, QAbstractButton* remove, TCvDataSet* renewals, const QString& typeCode,
                          const QString& dialogCaption, QObject* parent);

    // A view-only permit: neither button writes.
    void SetViewOnly(bool viewOnly);

signals:
    // A renewal was saved and the permit's expiry date set from it; the permit is to be saved.
    void RenewalSaved();

private:
    void AddRenewal();
    void DeleteRenewal();

    QPointer<QAbstractButton> m_add;
    QPointer<QAbstractButton> m_remove;
    TCvDataSet* m_renewals;
    QString m_typeCode;
    QString m_caption;
    bool m_viewOnly = false;
};
