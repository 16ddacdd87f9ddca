#pragma once

class QWidget;

// Enables or disables Control and, explicitly, every widget below it.
void SetControlTreeEnabled(QWidget* Control, bool Enabled);
