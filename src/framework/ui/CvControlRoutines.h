#pragma once

class QWidget;

// Enables or disables Control and, explicitly, every widget below it.
void SetControlTreeEnabled(QWidget* Control, bool Enabled);

class QLineEdit;

// Makes the edit drop the half of a surrogate pair that its length limit (or a paste) leaves, so
// its text is always whole characters. Edits with a validator of their own are left alone.
void KeepCharactersWhole(QLineEdit* Edit);
