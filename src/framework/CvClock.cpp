/*
 * A file-local pointer selects the clock, and SetInstance swaps it, with null restoring the
 * built-in system clock.
 */
#include "CvClock.h"

namespace {
TCvClock systemClock;
TCvClock* current = &systemClock;
} // namespace

QDateTime TCvClock::Now() const
{
    return QDateTime::currentDateTime();
}

TCvClock& TCvClock::Instance()
{
    return *current;
}

void TCvClock::SetInstance(TCvClock* clock)
{
    current = clock ? clock : &systemClock;
}
