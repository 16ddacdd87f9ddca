#pragma once

#include <QComboBox>

// A combo box that says when its list drops down and closes up, for lists that are read again
// each time they open.
class TCvComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;
    void hidePopup() override;

signals:
    void DropDown();
    void CloseUp();
};
