#pragma once

#include <QString>

// A media position or length in milliseconds as the recorder shows it, "mm:ss" rounded to the
// nearest second; the minutes keep only their last two digits.
QString MediaTimeText(qint64 milliseconds);
