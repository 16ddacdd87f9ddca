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

    // Without TZ the C library looks at /etc/localtime again for every local date and time it
    // converts, a file-system call per date of a list. Naming the file lets it be read once; a
    // change of the machine's zone then shows at the next start. Call before any thread starts.
    static void ReadTimeZoneOnce();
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
