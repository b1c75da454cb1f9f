#include "clock.h"

namespace desk {

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
Clock *g_installed = nullptr;
} // namespace

Clock &clock()
{
    static SystemClock system;
    return g_installed ? *g_installed : system;
}

void installClock(Clock *c)
{
    g_installed = c;
}

FixedClock::FixedClock(const QDateTime &at) : m_at(at)
{
    m_previous = g_installed;
    installClock(this);
}

FixedClock::~FixedClock()
{
    installClock(m_previous);
}

} // namespace desk
