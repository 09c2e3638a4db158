/*
 * Subscribes a presenter to the execution-view events. For each matching message it reads the
 * instruction id and symbol from the record and hands them to the receiver. A record arrives
 * either as a map or as "|"-separated text. The receiver is invoked queued in m_context's thread,
 * and not at all when m_context is null.
 */
#include "deskrelay.h"
#include "hostconstants.h"

namespace {
// the execution views a page hands an instruction to, one per instruction kind
const char *const kExecutionEvents[] = {
    Nimbo_Keys::EventMsgName::INSTRUCTION_DOUBLE_UPDATE,      Nimbo_Keys::EventMsgName::BONDINSTRUCTION_DOUBLE_UPDATE,
    Nimbo_Keys::EventMsgName::BULKINSTRUCTION_DOUBLE_UPDATE,  Nimbo_Keys::EventMsgName::FIXEDINSTRUCTION_DOUBLE_UPDATE,
    Nimbo_Keys::EventMsgName::MARGININSTRUCTION_DOUBLE_UPDATE, Nimbo_Keys::EventMsgName::AITBRIGEINSTRUCTION_DOUBLE_UPDATE,
    Nimbo_Keys::EventMsgName::HKINSTRUCTION_DOUBLE_UPDATE,    Nimbo_Keys::EventMsgName::HKSHARESINSTRUCTION_DOUBLE_UPDATE,
};
// Text records need at least 23 fields. Symbol and instruction number sit at indexes 2 and 9,
// before the content field at 15, so extra "|" inside the content add fields without shifting
// them.
const int kFieldCount = 23;
const int kSymbolField = 2;
const int kInstructionField = 9;
} // namespace

DeskRelay::DeskRelay(QObject *context, Receiver receiver)
    : KrPresenterClass(QStringLiteral("workstation-desk"), nullptr), m_context(context), m_receiver(std::move(receiver))
{
    for (const char *name : kExecutionEvents) {
        // The ids are kept so that ProcEventMsg ignores any other event.
        const int id = host::eventId(QLatin1String(name));
        m_events.append(id);
        SubEvent(pluginPid(), id, 1);
    }
}

bool DeskRelay::readRecord(const QVariant &record, QString *instructionId, QString *symbol)
{
    if (record.type() == QVariant::Map) {
        const QVariantMap map = record.toMap();
        *instructionId = map.value(QStringLiteral("instructionId")).toString();
        *symbol = map.value(QStringLiteral("symbol")).toString();
        // A map record without an instructionId is dropped.
        return !instructionId->isEmpty();
    }
    // the record's text: its fields in order; the content (field 15) may itself hold "|"
    const QStringList fields = record.canConvert<QString>() ? record.toString().split(QLatin1Char('|')) : QStringList();
    if (fields.size() < kFieldCount)
        return false;
    *instructionId = fields.at(kInstructionField).trimmed();
    *symbol = fields.at(kSymbolField).trimmed();
    return !instructionId->isEmpty();
}

void DeskRelay::ProcEventMsg(QString, QVariant eventMsg, QVariant data)
{
    if (!m_events.contains(eventMsg.toInt()) || !m_context)
        return;
    QString id, symbol;
    if (!readRecord(data, &id, &symbol))
        return;
    // The receiver and the values are copied into the queued call, so it does not read this
    // object's members when it runs.
    Receiver receiver = m_receiver;
    QMetaObject::invokeMethod(m_context, [receiver, id, symbol] { receiver(id, symbol); }, Qt::QueuedConnection);
}
