#pragma once
// The workstation's agreement signing: a trading account signs a list of agreements
// before an order. exec() goes through the prompt responder: 1 signed, anything else
// not; GetSerialNo() is the signature's serial number.
#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class VelaAgreementSignWidget : public QDialog {
    Q_OBJECT
public:
    VelaAgreementSignWidget(bool readOnly, bool modal, QWidget *parent = nullptr);
    void SetSignCountDown(int seconds);
    void SetOrderStationKey(const QString &key);
    void SetAgreementList(const QStringList &agreements);
    void SetTradingAccountList(const QStringList &accounts);
    QStringList agreements() const { return m_agreements; }
    QString GetSerialNo() const { return m_serialNo; }
    int exec() override;

private:
    void sign();
    void updateSign();
    int m_countDown = 0;
    QString m_stationKey;
    QStringList m_agreements;
    QStringList m_accounts;
    QString m_serialNo;
    QLabel *m_accountLabel = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<QCheckBox *> m_boxes;
    QPushButton *m_sign = nullptr;
};
