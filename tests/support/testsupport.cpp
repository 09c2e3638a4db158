/*
 * Helpers for the tests to drive the host module. A ScriptedResponder becomes the host's prompt
 * responder for as long as it exists: each prompt is recorded, then answered by the next queued
 * action, or by the default when the queue is empty. The journal helpers, the fixture loader and
 * the generated instruction builder are free functions that only call into host.
 */
#include "testsupport.h"

#include <QtTest>

namespace testsupport {

ScriptedResponder::ScriptedResponder()
{
    // The lambda captures this, so the destructor must clear the responder before the object goes
    // away.
    host::setResponder([this](const host::Prompt &p) { return respond(p); });
}

ScriptedResponder::~ScriptedResponder()
{
    host::setResponder({});
}

void ScriptedResponder::answer(int value)
{
    // A fixed value is wrapped as an action so the queue holds a single kind of entry.
    m_queue.append([value](const host::Prompt &) { return value; });
}

void ScriptedResponder::answer(Action action)
{
    m_queue.append(std::move(action));
}

QStringList ScriptedResponder::texts() const
{
    QStringList result;
    for (const host::Prompt &p : m_prompts)
        result.append(p.text);
    return result;
}

QStringList ScriptedResponder::texts(host::Prompt::Kind kind) const
{
    QStringList result;
    for (const host::Prompt &p : m_prompts)
        if (p.kind == kind)
            result.append(p.text);
    return result;
}

int ScriptedResponder::respond(const host::Prompt &prompt)
{
    // The prompt is recorded before answering, so prompts answered by the default are counted too.
    m_prompts.append(prompt);
    if (m_queue.isEmpty())
        return m_default;
    // Queued answers are consumed in order: the first queued answers the next prompt.
    return m_queue.takeFirst()(prompt);
}

QStringList requestNames()
{
    QStringList names;
    for (const host::Request &r : host::journal())
        names.append(r.name);
    return names;
}

QList<host::Request> requests(const QString &name)
{
    return host::journal(name);
}

bool load(const QJsonObject &fixture)
{
    QString error;
    const bool ok = host::loadFixture(fixture, &error);
    // The failure only logs a warning, so the caller must check the result.
    if (!ok)
        qWarning("fixture refused: %s", qPrintable(error));
    return ok;
}

QString demoFixturePath()
{
    return QStringLiteral(IM_SOURCE_DIR "/data/demo.json");
}

tagInstructionInfo bookInstruction(int i)
{
    tagInstructionInfo r;
    // For example, i = 42 gives "ZL00000042", used as both id and key.
    r.instructionId = r.instructionKey = QStringLiteral("ZL%1").arg(i, 8, 10, QLatin1Char('0'));
    r.statusText = QStringLiteral("执行");
    r.statusCode = QStringLiteral("7");
    r.nodeType = 3;
    r.content = QStringLiteral(R"({"clinstructiontype":"ggzl","委托属性":"0","rateingQty":"1"})");
    r.workflowKey = QStringLiteral("desk-a");
    r.issueUser = QStringLiteral("zhangwei");
    r.executeUser = QStringLiteral("sunli");
    // Security codes wrap within 200 numbers: i = 199 and d = 2 give 600001.
    for (int d = 0; d < 3; ++d) {
        tagInstructionDetail detail;
        detail.tradingAccount = QStringLiteral("T-SH-%1").arg(i % 20);
        detail.exchange = QStringLiteral("SH");
        detail.securityId = QString::number(600000 + (i + d) % 200);
        detail.symbol = detail.securityId + QStringLiteral(".SH");
        detail.side = QStringLiteral("1");
        detail.orderQty = 10000;
        detail.price = 10.5;
        r.details.append(detail);
    }
    return r;
}

} // namespace testsupport
