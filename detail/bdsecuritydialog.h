#pragma once
// The modal detail window of one instruction: a host frame dialog around BDSecurityWdt.
#include "bdsecuritywdt.h"
#include "krdialog.h"

class BDSecurityDialog : public KrDialog {
    Q_OBJECT
public:
    BDSecurityDialog(QString instructionType, QString title, bool flag, QWidget *parent, int style);
    ~BDSecurityDialog() override;

    void setheadlist(QString instructionType, QVariantMap data, QString id, QString key);
    void setProgressData(const QList<QMap<int, QVariantMap>> &rows);
    void setHostValue(int value);
    void updatetable(QMap<int, QVariantMap> record, InstrutionInfoMutiDay multiDay);
    void setinstructionIdAndCurrNode(const QString &instructionId, const int &node);

    BDSecurityWdt *widget() const { return m_widget; }
    QString instructionType() const { return m_instructionType; }

    // the size the window opens at: the user's last one, else wide enough for its columns
    QSize openingSize() const;

public slots:
    void slotColose();
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    BDSecurityWdt *m_widget;
    QString m_instructionType;
    bool m_sized = false;
    QSize m_openedAt;
};
