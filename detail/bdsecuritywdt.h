#pragma once
// The detail window's content: an instruction's progress, bookkeeping, detail record
// and reported orders in four tabs; algorithm parameters and arbitrage settings read-only.
#include "hosttypes.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace Ui {
class BDSecurityWdt;
}

class KrDialog;
class KrTableView;
class StrategySetDialog;

// What the detail record's instruction content says about the instruction as a whole.
struct InstrutionInfoMutiDay {
    bool isMutiDay = false;   // a multi-day instruction keeps a book per day ("指令簿记")
    QString instanceTypeId;   // "实例类型ID" of the content
    QString instructionType;  // "clinstructiontype" of the content
};
Q_DECLARE_METATYPE(InstrutionInfoMutiDay)

class BDSecurityWdt : public QWidget {
    Q_OBJECT
    friend class tst_BDSecurity;
    friend class tst_DetailWindows;

public:
    using Row = QMap<int, QVariantMap>;

    BDSecurityWdt(QWidget *parent, const QString &instructionType);
    ~BDSecurityWdt() override;

    // chooses the header sets of the instruction's type; `data` is the instruction's content,
    // `id` and `key` the instruction id and key the reported orders are asked for with
    void setheadlist(QString instructionType, QVariantMap data, QString id, QString key);
    void setProgressData(const QList<QMap<int, QVariantMap>> &rows);
    // the user's quantity display unit, for the order quantities
    void setHostValue(int value);
    void updatetable(QMap<int, QVariantMap> record, InstrutionInfoMutiDay multiDay);
    void setinstructionIdAndCurrNode(const QString &instructionId, const int &node);
    // reloads the reported orders with the page size of that combo index and shows page 1
    void query(int pageSizeIndex);

    // the rows of one reported order, as the orders and bookkeeping tables show them
    static Row orderRow(const QVariantMap &order, ShowType showType);
    // header texts of a stored header set, "累计交易金额" and "指令价格" marked in HKD when asked
    static QList<QVariantMap> headList(const QString &key, bool hkd = false);
    static bool isHongKongType(const QString &type);
    static bool isBlockTradeType(const QString &type);
    static bool isArbitrageType(const QString &type);

signals:
    void signalClose();

public slots:
    void slotShowTableData(QList<AesStrategy> strategies);
    void slot_btn();
    void slotcurrentChanged(int index);
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_comboBox_currentIndexChanged(int index);
    void slotPushButtonDistributePressed(int row);
    void OnCancelSignalcheck(QVariantMap params, AesStrategy strategy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpTables();
    void applyProgressColumns();
    void applyDetailHead(const QString &key, const QList<int> &hidden);
    void embedStrategySettings(const QVariantMap &content);
    int pageSize() const;
    int pageCount() const;
    void showPage(int page);
    void updatePagingButtons();
    void loadBook();

    Ui::BDSecurityWdt *ui;
    QString instructionId;
    int node = 4;
    QList<Row> orders;
    int currentPage = 1;
    bool loaded = false;
    QString m_headId;
    QString m_headKey;
    QList<AesStrategy> strategies;
    int hostValue = 0;
    QString detailKey;
    QString instructionType;

    QVariantMap m_content;
    QList<int> m_detailHidden;
    QString m_detailHeadKey;
    bool m_otherType = true; // a type without its own detail header set
    StrategySetDialog *m_strategyView = nullptr;
    QPointer<KrDialog> m_paramDialog;
};
