/*
 * Fills a combo box with fund accounts, optionally headed by an all-accounts entry whose data is
 * empty, and rebuilds it whenever the list, that flag or the display mode changes. Item data is
 * the fund account, so selection survives rebuilds by account, not by index. Each index change
 * emits the fund account and its trading account.
 */
#include "velaaccountcombobox.h"

VelaAccountComboBox::VelaAccountComboBox(QWidget *parent) : VelaAccountComboBox(0, parent) {}

VelaAccountComboBox::VelaAccountComboBox(int displayMode, QWidget *parent) : QComboBox(parent), m_displayMode(displayMode)
{
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) {
        emit signalAccountChanged(GetCurFundAccount());
        // Shift past the all-accounts entry so i indexes m_accounts; that entry or an empty box
        // yields an empty trading account.
        const int i = currentIndex() - (m_allEnabled ? 1 : 0);
        emit tradingAccountChanged(i >= 0 && i < m_accounts.size() ? m_accounts.at(i).tradingAccount : QString());
    });
}

void VelaAccountComboBox::SetAccountList(const QList<tagUserAccountInfo> &accounts)
{
    m_accounts = accounts;
    rebuild();
}

void VelaAccountComboBox::SetAllAccountEnable(bool enable)
{
    const bool wasEnabled = m_allEnabled;
    m_allEnabled = enable;
    rebuild();
    // offering the all-accounts entry starts the box on it
    if (enable && !wasEnabled) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(0);
    }
}

void VelaAccountComboBox::SetDisplayMode(int mode)
{
    m_displayMode = mode;
    rebuild();
}

bool VelaAccountComboBox::IsAllAccountSelected() const
{
    return m_allEnabled && currentIndex() <= 0;
}

QString VelaAccountComboBox::GetCurFundAccount() const
{
    return IsAllAccountSelected() ? QString() : currentData().toString();
}

void VelaAccountComboBox::SetCurFundAccount(const QString &fundAccount)
{
    const int i = findData(fundAccount);
    if (i >= 0)
        setCurrentIndex(i);
}

void VelaAccountComboBox::rebuild()
{
    const QString current = GetCurFundAccount();
    // Blocked so clearing and refilling emit nothing; the account read above is reselected, or the
    // first item when it is gone.
    const QSignalBlocker blocker(this);
    QComboBox::clear();
    if (m_allEnabled)
        addItem(QStringLiteral("全部账户"), QString());
    for (const tagUserAccountInfo &a : m_accounts) {
        QString text;
        switch (m_displayMode) {
        case 1:
            text = a.fundAccount;
            break;
        case 2:
            text = a.fundAccountName;
            break;
        default:
            text = a.fundAccountName.isEmpty() ? a.fundAccount : a.fundAccount + QLatin1Char(' ') + a.fundAccountName;
        }
        addItem(text, a.fundAccount);
    }
    const int i = findData(current);
    setCurrentIndex(i >= 0 ? i : 0);
}
