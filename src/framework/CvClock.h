#pragma once

#include <QDate>
#include <QDateTime>

// The one source of "now" and "today"; tests put a fixed clock in its place.
class TCvClock
{
public:
    virtual ~TCvClock() = default;
    virtual QDateTime Now() const;
    QDate Today() const { return Now().date(); }

    static TCvClock& Instance();
    // Takes no ownership; pass nullptr to return to the system clock.
    static void SetInstance(TCvClock* clock);
};

class TCvFixedClock : public TCvClock
{
public:
    explicit TCvFixedClock(const QDateTime& now) : m_now(now) {}
    QDateTime Now() const override { return m_now; }
    void SetNow(const QDateTime& now) { m_now = now; }

private:
    QDateTime m_now;
};
