#include "scriptedmessages.h"

namespace desk {

ScriptedMessages::ScriptedMessages()
{
    // Kept so that nested scripts hand the boxes back to the outer one.
    m_previous = installedMessageService();
    installMessageService(this);
}

ScriptedMessages::~ScriptedMessages()
{
    installMessageService(m_previous);
}

void ScriptedMessages::expect(const QString &textPart, int answer)
{
    m_expected.append({textPart, answer});
}

int ScriptedMessages::show(const BoxRequest &request)
{
    Shown s;
    s.request = request;
    if (!m_expected.isEmpty() && request.text.contains(m_expected.first().textPart)) {
        s.answer = m_expected.takeFirst().answer;
        s.expected = true;
    } else if (m_allowAny) {
        s.answer = m_anyAnswer;
        s.expected = true;
    } else {
        // Never block: an unexpected box is answered with its escape button.
        s.answer = escapeAnswer(request.buttons);
    }
    m_shown.append(s);
    return s.answer;
}

QStringList ScriptedMessages::texts() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out << s.request.text;
    return out;
}

QString ScriptedMessages::problems() const
{
    QStringList p;
    for (const Shown &s : m_shown)
        if (!s.expected)
            p << QStringLiteral("unexpected box: \"%1\"").arg(s.request.text);
    for (const Expectation &e : m_expected)
        p << QStringLiteral("expected box never shown: \"%1\"").arg(e.textPart);
    return p.join(QLatin1Char('\n'));
}

void ScriptedMessages::clear()
{
    m_expected.clear();
    m_shown.clear();
}

} // namespace desk
