#pragma once
// A message service for tests: it answers boxes from a script instead of
// waiting for a person, records every box, and reports boxes nobody expected.

#include "messageservice.h"

#include <QList>
#include <QStringList>

namespace desk {

class ScriptedMessages final : public MessageService {
public:
    struct Shown {
        BoxRequest request;
        int answer = 0;
        bool expected = false;
    };

    // Installs itself on construction and restores the previous service on
    // destruction, so a test cannot leave it behind.
    ScriptedMessages();
    ~ScriptedMessages() override;
    ScriptedMessages(const ScriptedMessages &) = delete;
    ScriptedMessages &operator=(const ScriptedMessages &) = delete;

    // The next box whose text contains `textPart` gets `answer`. Expectations
    // are consumed in order; a box that does not match the first pending one is
    // unexpected.
    void expect(const QString &textPart, int answer = 1);
    // Any box is acceptable and gets `answer` (for tests that only count boxes).
    void allowAny(int answer = 1) { m_allowAny = true; m_anyAnswer = answer; }

    int show(const BoxRequest &request) override;

    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const;
    int pending() const { return m_expected.size(); }
    // Empty when every expected box came and no other box did; else a reason.
    QString problems() const;
    void clear();

private:
    struct Expectation { QString textPart; int answer; };
    QList<Expectation> m_expected;
    QList<Shown> m_shown;
    MessageService *m_previous = nullptr;
    bool m_allowAny = false;
    int m_anyAnswer = 1;
};

} // namespace desk
