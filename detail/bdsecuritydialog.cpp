#include "bdsecuritydialog.h"

BDSecurityDialog::BDSecurityDialog(QString instructionType, QString title, bool flag, QWidget *parent, int style)
    : KrDialog(title, flag, parent, 0, true, true, style), m_instructionType(instructionType)
{
    m_widget = new BDSecurityWdt(this, instructionType);
    addWidget(m_widget);
    connect(m_widget, &BDSecurityWdt::signalClose, this, &BDSecurityDialog::slotColose);
}

BDSecurityDialog::~BDSecurityDialog() = default;

void BDSecurityDialog::setheadlist(QString instructionType, QVariantMap data, QString id, QString key)
{
    m_widget->setheadlist(instructionType, data, id, key);
}

void BDSecurityDialog::setProgressData(const QList<QMap<int, QVariantMap>> &rows)
{
    m_widget->setProgressData(rows);
}

void BDSecurityDialog::setHostValue(int value)
{
    m_widget->setHostValue(value);
}

void BDSecurityDialog::updatetable(QMap<int, QVariantMap> record, InstrutionInfoMutiDay multiDay)
{
    m_widget->updatetable(record, multiDay);
}

void BDSecurityDialog::setinstructionIdAndCurrNode(const QString &instructionId, const int &node)
{
    m_widget->setinstructionIdAndCurrNode(instructionId, node);
}

void BDSecurityDialog::slotColose()
{
    close();
}
