#include "instructionmanagerpanel.h"

#include <QDebug>

InstructionManagerPanel::InstructionManagerPanel(QWidget *parent) : QWidget(parent) {}

InstructionManagerPanel::~InstructionManagerPanel() = default;

void InstructionManagerPanel::setInsManType(int mode)
{
    m_insManType = mode;
}

void InstructionManagerPanel::InitQueryCallBack(int flag, void (InstructionManagerPanel::*query)())
{
    qDebug() << "Init Instruction " << flag;
    if (query)
        (this->*query)();
}

void InstructionManagerPanel::slotQuery()
{
    const KrInstructionNodeType node = PresenterClass::nodeForMode(m_insManType);
    const QString status = (m_insManType == InstExam || m_insManType == InstDist) ? QStringLiteral("1") : QStringLiteral("0");
    emit signalGetInstructionByNodeTypet(node, status);
}

void InstructionManagerPanel::slotGetInstructionByNodeTypet(QList<QMap<int, QVariantMap>>,
                                                            QMap<QString, QList<QMap<int, QVariantMap>>>,
                                                            QMap<QString, QVariantMap>)
{
}

void InstructionManagerPanel::slotAddSymbolList(QStringList) {}
void InstructionManagerPanel::slotBalanceQtyShowTypeChanged(int) {}
void InstructionManagerPanel::slotrefreshuser() {}
