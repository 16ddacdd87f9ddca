/*
 * Signals DropDown before the list opens and CloseUp after it closes.
 */
#include "CvComboBox.h"

void TCvComboBox::showPopup()
{
    emit DropDown();
    QComboBox::showPopup();
}

void TCvComboBox::hidePopup()
{
    QComboBox::hidePopup();
    emit CloseUp();
}
