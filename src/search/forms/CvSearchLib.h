#pragma once

#include <QString>

class QLineEdit;

// Help for typing report, permit and master-name numbers into search edits.

// The primary agency's abbreviation, today's two-digit year and Tag in capitals: "ABC26PMT".
QString BuildNumberTemplate(const QString& Tag);
// On entering a number edit: an empty edit gets the template with the caret at its end; a number
// with a sequence gets its six sequence characters selected, so typing replaces them.
void PrefillNumberEdit(QLineEdit* Edit, const QString& Tag);
// On leaving a number edit: a valid number is put into normal form, and emptied when its
// sequence reads as 0 (nothing but the template was typed); a whole number typed behind the
// template is taken without the template; other text stays as typed.
void ClearZeroNumberEdit(QLineEdit* Edit);
