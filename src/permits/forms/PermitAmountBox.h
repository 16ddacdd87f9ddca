#pragma once

#include <QObject>
#include <QString>

class QLineEdit;
class QWidget;
class TCvFieldBinding;

// An amount box over a fee or payment field, checked as the details form's Fee box is: shown with
// its cents (5.00), written to the field as typed, and on leaving an amount below zero, past cents
// or no amount at all is refused with a message and stays, with the focus, to be mended, while the
// field keeps its last good amount. An amount shown from the record and not changed is left as it is.
class TPermitAmountBox : public QObject
{
    Q_OBJECT
public:
    // Ties the edit to the field; the box belongs to the edit.
    static TPermitAmountBox* Bind(QLineEdit* edit, TCvFieldBinding* binding, const QString& fieldName);

    // Takes the text as it stands: false, after telling the clerk, when it is no fee.
    bool Commit();
    // Commits every amount box of a window that can be typed in, for commands that do not move the
    // focus (OK, closing); false at the first refused.
    static bool CommitAll(const QWidget* window);
    // The refusal of a typed fee: the message, then the focus back to the box to be mended.
    static void Refuse(QWidget* box, const QString& typed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPermitAmountBox(QLineEdit* edit, TCvFieldBinding* binding, const QString& fieldName);
    void Edited();

    QLineEdit* m_edit;
    TCvFieldBinding* m_binding;
    QString m_fieldName;
    bool m_refusing = false;
};
