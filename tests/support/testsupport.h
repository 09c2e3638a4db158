#pragma once
// Helpers shared by the tests: a scripted prompt responder, journal matchers and
// small fixture builders.
#include "hostapi.h"
#include "hosttypes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <functional>

namespace testsupport {

// Answers prompts from a queue (default 1 when it runs dry) and records every prompt.
// An answer may also be a function that drives the prompted dialog before answering.
class ScriptedResponder {
public:
    using Action = std::function<int(const host::Prompt &)>;
    ScriptedResponder();  // installs itself
    ~ScriptedResponder(); // uninstalls

    void answer(int value);
    void answer(Action action);
    void setDefaultAnswer(int value) { m_default = value; }

    QList<host::Prompt> prompts() const { return m_prompts; }
    QStringList texts() const;
    QStringList texts(host::Prompt::Kind kind) const;
    int count() const { return m_prompts.size(); }
    void clear() { m_prompts.clear(); }

private:
    int respond(const host::Prompt &prompt);
    QList<Action> m_queue;
    QList<host::Prompt> m_prompts;
    int m_default = 1;
};

// Names of the journal's requests, oldest first.
QStringList requestNames();
// The requests of one name.
QList<host::Request> requests(const QString &name);

// Loads a fixture object or fails the calling test with the reason.
bool load(const QJsonObject &fixture);
// The demo fixture of the repository.
QString demoFixturePath();

// Instruction `i` of a generated book for the benchmarks: an executing stock instruction
// "ZL" + eight digits with three Shanghai securities.
tagInstructionInfo bookInstruction(int i);

} // namespace testsupport
