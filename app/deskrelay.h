#pragma once
// Listens on the bus for the records that pages hand to their execution views and passes
// the instruction and security on to the desk (in the GUI thread).
#include "krpresenterclass.h"

#include <functional>

class DeskRelay : public KrPresenterClass {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QString &instructionId, const QString &symbol)>;
    // `receiver` runs in the thread of `context`
    DeskRelay(QObject *context, Receiver receiver);

    void ProcEventMsg(QString id, QVariant eventMsg, QVariant data) override;

    // The instruction and security of a relayed execution record: its 23 fields as text
    // ("|"-separated), or a map naming them. False when it names no instruction.
    static bool readRecord(const QVariant &record, QString *instructionId, QString *symbol);

private:
    QPointer<QObject> m_context;
    Receiver m_receiver;
    QList<int> m_events;
};
