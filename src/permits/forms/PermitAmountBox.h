#pragma once

#include <optional>
#include <QObject>
#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;
class TCvFieldBinding;

// An amount box over a fee or payment field, shown with its cents (5.00). Every amount box, the
// details form's Fee list included, is left by one rule: an empty box stores no amount, the stored
// amount shown again is left as it is whatever it holds, and any other text is stored when it is a
// fee; an amount below zero, past cents or no amount at all is refused with a message and stays,
// with the focus, to be mended, while the field keeps its last good amount.
class TPermitAmountBox : public QObject
{
    Q_OBJECT
public:
    // An edit written to the field as typed, so that OK or closing saves it whichever control has
    // the focus; the edit takes only what could become a fee. The box belongs to the edit.
    static TPermitAmountBox* Bind(QLineEdit* edit, TCvFieldBinding* binding, const QString& fieldName);
    // A list of amounts that takes typing, written when an entry is chosen or the box is left, so
    // that the stored amount typed again starts no edit. The box belongs to the list.
    static TPermitAmountBox* BindList(QComboBox* list, TCvFieldBinding* binding, const QString& fieldName);

    // Takes the text as it stands: false, after telling the clerk, when it is no fee.
    bool Commit();
    // Commits every amount box of a window that can be typed in, for commands that do not move the
    // focus (OK, closing); false at the first refused.
    static bool CommitAll(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPermitAmountBox(QWidget* box, QLineEdit* edit, TCvFieldBinding* binding, const QString& fieldName);
    void Edited();
    std::optional<QString> Stored() const;
    void ShowStored();
    // The message, then the focus back to the box to be mended.
    void Refuse(const QString& typed);

    QWidget* m_box;
    QLineEdit* m_edit;
    TCvFieldBinding* m_binding;
    QString m_fieldName;
    bool m_refusing = false; // while the refusal's message is shown
};
