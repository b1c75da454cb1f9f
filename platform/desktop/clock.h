#pragma once
// "Today" and "now" for the whole system, replaceable in tests.

#include <QDateTime>

namespace desk {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

Clock &clock();
void installClock(Clock *clock);   // nullptr restores the system clock

// A clock standing still at a given moment (tests); installs itself.
class FixedClock final : public Clock {
public:
    explicit FixedClock(const QDateTime &at);
    ~FixedClock() override;
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;
    QDateTime now() const override { return m_at; }
    void set(const QDateTime &at) { m_at = at; }

private:
    QDateTime m_at;
    Clock *m_previous = nullptr;
};

} // namespace desk
