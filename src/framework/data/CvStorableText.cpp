/*
 * Refuses a string value holding a NUL character by raising EDBEditError, naming the field when
 * one is given; values of other types pass unchecked.
 */
#include "CvStorableText.h"

#include "CvExceptions.h"

void TCvStorableText::Check(const QVariant& value, const QString& fieldName)
{
    if (value.typeId() != QMetaType::QString || !value.toString().contains(QChar(0)))
        return;
    const QString holder =
        fieldName.isEmpty() ? QStringLiteral("A value") : QStringLiteral("The field \"%1\"").arg(fieldName);
    throw EDBEditError(holder + QStringLiteral(" holds a character the database cannot store (a NUL character, "
                                               "code 0). Remove it and try again."));
}
