#pragma once
// Account chooser: an optional all-accounts entry followed by the fund accounts.
#include "hosttypes.h"
#include <QComboBox>

class VelaAccountComboBox : public QComboBox {
    Q_OBJECT
    // lets a form choose the display mode the box is built with
    Q_PROPERTY(int displayMode READ displayMode WRITE SetDisplayMode)
public:
    explicit VelaAccountComboBox(QWidget *parent = nullptr);
    explicit VelaAccountComboBox(int displayMode, QWidget *parent = nullptr);

    void SetAccountList(const QList<tagUserAccountInfo> &accounts);
    void SetAllAccountEnable(bool enable);
    // 0 account and name, 1 account only, 2 name only
    void SetDisplayMode(int mode);
    int displayMode() const { return m_displayMode; }
    bool IsAllAccountSelected() const;
    QString GetCurFundAccount() const;
    void SetCurFundAccount(const QString &fundAccount);

signals:
    void signalAccountChanged(const QString &fundAccount);
    void tradingAccountChanged(QString tradingAccount);

private:
    void rebuild();

    QList<tagUserAccountInfo> m_accounts;
    bool m_allEnabled = false;
    int m_displayMode = 0;
};
