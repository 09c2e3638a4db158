#include "testsupport.h"

#include <QtTest>

namespace testsupport {

ScriptedResponder::ScriptedResponder()
{
    host::setResponder([this](const host::Prompt &p) { return respond(p); });
}

ScriptedResponder::~ScriptedResponder()
{
    host::setResponder({});
}

void ScriptedResponder::answer(int value)
{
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
    m_prompts.append(prompt);
    if (m_queue.isEmpty())
        return m_default;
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
    if (!ok)
        qWarning("fixture refused: %s", qPrintable(error));
    return ok;
}

QString demoFixturePath()
{
    return QStringLiteral(IM_SOURCE_DIR "/data/demo.json");
}

} // namespace testsupport
