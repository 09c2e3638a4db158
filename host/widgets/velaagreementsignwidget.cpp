/*
 * Builds an agreement-signing dialog with one check box per agreement id; the sign button is
 * enabled only while every box is checked. Call SetAgreementList and SetTradingAccountList before
 * exec(). exec() hands the dialog to host::ask with a lambda running the real QDialog::exec, makes
 * a result of 1 carry a serial number and any other result carry none, and records accounts,
 * agreements, station key, result and serial through host::record.
 */
#include "velaagreementsignwidget.h"
#include "hostapi.h"

#include <QAtomicInt>
#include <QCheckBox>
#include <QDateTime>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString agreementTitle(const QString &id)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("BulkPriceIndicate"), QStringLiteral("大宗交易价格偏离风险提示")},
        {QStringLiteral("BulkRiskUncover"), QStringLiteral("大宗交易风险揭示书")},
        {QStringLiteral("BulkTransfereeCommit"), QStringLiteral("大宗交易受让方承诺函")}};
    // Unknown ids fall back to the id itself as the title.
    return titles.value(id, id);
}
} // namespace

VelaAgreementSignWidget::VelaAgreementSignWidget(bool readOnly, bool modal, QWidget *parent) : QDialog(parent)
{
    Q_UNUSED(readOnly)
    setModal(modal);
    setWindowTitle(QStringLiteral("协议签署"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("本笔委托须先签署以下协议，请逐项阅读并确认。"), this);
    intro->setStyleSheet(QStringLiteral("font-weight:bold;"));
    layout->addWidget(intro);
    m_accountLabel = new QLabel(this);
    m_accountLabel->setObjectName(QStringLiteral("label_accounts"));
    layout->addWidget(m_accountLabel);
    m_list = new QVBoxLayout;
    layout->addLayout(m_list);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_sign = new QPushButton(QStringLiteral("签署"), this);
    m_sign->setObjectName(QStringLiteral("btn_sign"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttons->addWidget(m_sign);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Pressing sign stamps the serial number before accept() ends the dialog, so exec() finds it
    // already set.
    connect(m_sign, &QPushButton::clicked, this, [this] {
        sign();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    updateSign();
}

void VelaAgreementSignWidget::SetSignCountDown(int seconds)
{
    m_countDown = qMax(0, seconds);
}

void VelaAgreementSignWidget::SetOrderStationKey(const QString &key)
{
    m_stationKey = key;
}

void VelaAgreementSignWidget::SetAgreementList(const QStringList &agreements)
{
    m_agreements = agreements;
    // Replacing the list deletes the previous check boxes before the new ones are added.
    qDeleteAll(m_boxes);
    m_boxes.clear();
    for (const QString &id : agreements) {
        auto *box = new QCheckBox(QStringLiteral("我已阅读并同意《%1》").arg(agreementTitle(id)), this);
        box->setObjectName(QStringLiteral("checkBox_") + id);
        connect(box, &QCheckBox::toggled, this, &VelaAgreementSignWidget::updateSign);
        m_list->addWidget(box);
        m_boxes.append(box);
    }
    updateSign();
}

void VelaAgreementSignWidget::SetTradingAccountList(const QStringList &accounts)
{
    m_accounts = accounts;
    m_accountLabel->setText(QStringLiteral("交易账户：%1").arg(accounts.join(QStringLiteral("、"))));
}

void VelaAgreementSignWidget::updateSign()
{
    // An empty agreement list leaves the button enabled, since there is nothing to check.
    bool all = true;
    for (QCheckBox *box : qAsConst(m_boxes))
        all = all && box->isChecked();
    m_sign->setEnabled(all);
}

void VelaAgreementSignWidget::sign()
{
    static QAtomicInt next(0);
    // The serial is AG, the yyyyMMdd date and a counter shared by every instance, padded to four
    // digits; the third signing in the process ends in 0003.
    m_serialNo = QStringLiteral("AG%1%2")
                     .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                     .arg(next.fetchAndAddOrdered(1) + 1, 4, 10, QLatin1Char('0'));
}

int VelaAgreementSignWidget::exec()
{
    // Cleared so a serial from an earlier run cannot carry into this one.
    m_serialNo.clear();
    const int result = host::ask(
        {host::Prompt::Modal, QStringLiteral("签署协议:%1").arg(m_agreements.join(QLatin1Char(','))), this, 0},
        [this] { return QDialog::exec(); });
    // an answer of "signed" without the button pressed still signs
    if (result == 1 && m_serialNo.isEmpty())
        sign();
    // Any result other than 1 leaves no serial, even if sign() ran before the dialog ended.
    if (result != 1)
        m_serialNo.clear();
    host::record(QStringLiteral("VelaAgreementSignWidget"), {m_accounts, m_agreements, m_stationKey},
                 QVariantList{result, m_serialNo});
    return result;
}
