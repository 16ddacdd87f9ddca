#pragma once

#include "utFilterControl.h"

class QCheckBox;
class QWidget;

// The filter control of a widget: a check box, a line edit or a combo box (any other widget is
// only enabled and disabled). Made on first use, the same one after, and gone with the widget.
TFilterControl* FilterControl(QWidget* widget);

// Sets the box without running its handlers.
void SetCheckBoxSilently(QCheckBox* box, bool checked);
