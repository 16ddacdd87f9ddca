#pragma once

#include "CvDateEdit.h"
#include "CvRegionalSettings.h"

#include <QTest>

// Types a date into a date field as a clerk does, over whatever it shows, and takes it as leaving
// the field would.
inline void TypeDate(TCvDateEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    edit->Commit();
}

inline void TypeDate(TCvDateEdit* edit, const QDate& date)
{
    TypeDate(edit, TCvRegionalSettings::Instance().FormatDate(date));
}
