#include "CvCsvText.h"

QString TCvCsvText::Neutralised(const QString& text)
{
    if (text.isEmpty() || !QStringView(u"=+-@\t\r").contains(text.front()))
        return text;
    return u'\'' + text;
}
