#pragma once
// The page's link to the message bus and the instruction service: loads the
// instructions of a node, builds their rows, relays chosen rows and requests to
// other pages, and sends order lists.
#include "hosttypes.h"
#include "krpreparedrows.h"
#include "krpresenterclass.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QReadWriteLock>
#include <QVariantMap>
#include <QVector>

#include <atomic>

// The page's management mode.
enum InsManType : int {
    InstOrder = 0,
    InstExam = 1,
    InstDist = 2,
    InstExcuActive = 3,
    InstExcuCheck = 4,
    AutoPlan = 5,
};
Q_DECLARE_METATYPE(InsManType)

class PresenterClass : public KrPresenterClass {
    Q_OBJECT
public:
    PresenterClass(const QString &pluginInstanceId, QObject *parent);
    ~PresenterClass() override;

    void setMode(int mode);
    int mode() const { return m_mode; }
    // the rows kept per instruction between loads; off, every load builds every row afresh
    void setRowCache(bool on);
    bool rowCache() const { return m_rowCacheOn; }
    // forgets the kept rows (the next load builds every row)
    void clearRowCache();
    // the maps of the next load are copied ahead, between loads (see writableMaps)
    bool nextMapsReady() const { return m_spareReady; }
    void setHostValue(int value) { m_hostValue = value; }
    int hostValue() const { return m_hostValue; }
    // the status filter of the last query (decimal status code as text)
    QString statusFilter() const { return m_statusFilter; }
    KrInstructionNodeType currentNode();
    ShowType showType();

    // node loaded for a mode on a bus update
    static KrInstructionNodeType nodeForMode(int mode);
    // "指令下达", "指令审批", "指令分发", "指令执行"; empty for other nodes
    static QString nodeLabel(int node);
    // "运行中", "已暂停", ... for the instance status codes "0" to "5"; empty otherwise
    static QString instanceStatusLabel(const QString &status);
    // the label of an execution kind of the "InstructionMode" configuration; empty for others
    static QString executionKindLabel(const QString &kind);
    // an issuer may withdraw an instruction while its status code is one of these
    static bool isCancellableCode(const QString &statusCode);
    // the side label of every side column
    static QString coverSide(const QString &instType, QString entrustProp, QString side, QString marginSideType);
    // the same rules for the instruction-level side column; isBuy tells a buy label
    static QString coverside(const QString &instType, QString entrustProp, QString side, QString marginSideType,
                             bool &isBuy);
    // "done/total" of the progress column 7, 12 or 13 after adding to its accumulators; empty for other types
    QString progressText(int type, double done, qint64 total);
    // a "done/total" text with both parts in the display unit; a text without "/" unchanged
    static QString progressTextWithUnits(const QString &text, ShowType showType);
    // the Hong Kong connect rate of a side: the buy rate for "1", the sell rate otherwise
    static double hkExchangeRate(const QString &side);
    // the Chinese name of a security given by id and exchange
    static QString securityName(const QString &securityId, const QString &exchange);

    void ProcEventMsg(QString id, QVariant eventMsg, QVariant data) override;
    void ProcEventMsgAsync(QString id, QVariant eventMsg, QVariant data) override;

    void receivedmsg(KrInstructionNodeType node, QString status, ShowType showType);

signals:
    void signalGetInstructionByNodeTypet(QList<QMap<int, QVariantMap>> dataList,
                                         QMap<QString, QList<QMap<int, QVariantMap>>> detailDataMap,
                                         QMap<QString, QVariantMap> strPalamData);
    // Just before the rows of a query: their keys and sorted order for the page's table (keyed
    // by column 34, sorted by column 20 newest first, the instruction types of column 20 role
    // "258" told), made in this thread, for a receiver whose table the query emptied; before the
    // rows of any other load: what changed since the last one. Sent only when something listens.
    void rowsPrepared(KrPreparedRowsPtr prepared);
    void signalReceivedMsg(QList<QMap<int, QVariantMap>> dataList,
                           QMap<QString, QList<QMap<int, QVariantMap>>> detailDataMap);
    void signalrefreshuser();
    void signalBalanceQtyShowTypeChanged(int showType);
    void signalAddSymbolList(QStringList symbolList);

public slots:
    void slotGetInstructionByNodeTypet(KrInstructionNodeType node, QString instructionStatus);
    void slottabledata(QVariant var);
    void slottabledatabond(QVariant var);
    void slottableForInsType(QString data, InsManType insManType);
    void slottabledatabulk(QVariant var);
    void slottabledatafixed(QVariant var);
    void slottabledataMargin(QVariant var);
    void slotTableDataAitbrige(QVariant var);
    void slotTableDataHK(QVariant var);
    void slotTableDataHKShares(QVariant var);
    void slotTableDataSecurityPro(QVariant var);
    void slotTableDataBatchExecute(QVariant var);
    void slotAlgoRunInfoSum(QVariant var, bool isInstructID, QString insType);
    void slotAlgoRunLogInfo(QVariant var, QString insType);
    void slotStockBuyOrder(QList<QVariantMap> orders, KrNormalRsp &returnCode, QString &strInsType);
    void slotPutEventToInstructionId(QString strInstructionId, QString AlgothemId);
    void slotPutEventToInstructionId(QString strInstructionId);
    void slotSubscribeSecurityQuotation(QVariant var);
    void slotInitData();
    void slotSecProBuyOrder(QVariantMap dataMap, KrNormalRsp &returnCode);

public:
    using Row = QMap<int, QVariantMap>;
    // One security of the summary texts (columns 29 and 9).
    struct SummaryEntry {
        QString side;
        QString securityId;
        QString name;
        qint64 qty = 0;
        QString unit;
    };

private:
    // the content fields the rows read
    struct ContentFields {
        explicit ContentFields(const QVariantMap &content);
        QString type, entrustProp, marginSideType, rateingQty, strategyName;
    };
    // what the walk over an instruction's details gathers for the instruction's own columns
    struct DetailWalk {
        const tagInstructionDetail *last = nullptr;
        int pricePrecision = 2;
        QString symbol, name, side, accountName, summary; // of the detail just walked
        QStringList ids, symbols, names;                         // columns 4 and 5, first occurrence kept
        QStringList legIds, legSymbols, legNames, legAccounts;   // the same of multi-leg types, one per leg
        QList<SummaryEntry> entries;                             // column 9's multi-security summary
        QString summaryAccount;
        // written by some details only: the last detail that wrote them decides
        QString seat, counterparty, contraTrader;
        bool hasSeat = false, hasCounterparty = false, hasContraTrader = false;
    };
    // The rows of one instruction and what they were built from. A load reuses them while the
    // host record, the instance looked up and the page's mode, display unit and reference data
    // stay the same, so unchanged rows reach the panel as the same shared data.
    struct CachedRows {
        tagInstructionInfo info;
        QString instance; // modes 3 and 4: the instance's strategy and status
        QVariantMap content;
        Row row;
        QList<Row> details;
        bool shown = false;    // false: the mode leaves the instruction out
        quint64 seenLoad = 0;  // the last load that had the instruction
        quint64 shownLoad = 0; // the last load that showed it (its maps entries are in place)
    };

    static QVariantMap parseContent(const QString &content);
    QString instanceState(const tagInstructionInfo &info) const;
    // builds the rows of one instruction; false when the mode leaves it out
    bool buildInstruction(const tagInstructionInfo &info, const QVariantMap &content, ShowType showType, Row &row,
                          QList<Row> &detailRows);
    void fillInstructionColumns(const tagInstructionInfo &info, const ContentFields &fields, const QString &kind,
                                ShowType showType, Row &row) const;
    void fillModeColumns(const tagInstructionInfo &info, Row &row) const;
    void fillDetails(const tagInstructionInfo &info, const ContentFields &fields, ShowType showType, Row &row,
                     QList<Row> &detailRows, DetailWalk &walk);
    Row detailRow(const tagInstructionInfo &info, const tagInstructionDetail &d, const ContentFields &fields,
                  ShowType showType, DetailWalk &walk);
    static void addSummaryEntry(const tagInstructionDetail &d, const ContentFields &fields, DetailWalk &walk);
    void fillSummaryColumns(const tagInstructionInfo &info, const ContentFields &fields, ShowType showType,
                            const DetailWalk &walk, Row &row);
    void addProgress(int type, double done, qint64 total);
    static QString progressWithUnits(double done, qint64 total, ShowType showType);
    void resetProgress();
    // posts `eventName` with `message` on the bus
    void postEvent(const char *eventName, const QVariant &message);
    // brings the page whose instance id the user setting `settingKey` holds to the front
    static void switchToPage(const char *settingKey);

    bool m_rowCacheOn = true;
    bool m_prepareRows = false; // the next load answers a query
    QHash<QString, CachedRows> m_cache; // by instruction key
    // the entries of the last load in its order (a hash keeps its values in place) and its list
    QVector<CachedRows *> m_lastOrder;
    QList<Row> m_lastList;
    QMap<QString, QList<Row>> m_detailDataMap;
    QMap<QString, QVariantMap> m_strPalamData;
    // Copies of the two maps that nobody shares. The panel holds the emitted maps, so the first
    // change of a load would copy every entry while the user waits; the copy is made ahead,
    // between loads, and a load that changes the maps takes it.
    void writableMaps();
    void prepareSpareMaps();
    QMap<QString, QList<Row>> m_detailSpare;
    QMap<QString, QVariantMap> m_contentSpare;
    std::atomic_bool m_spareReady{false};
    bool m_spareScheduled = false;
    int m_cacheMode = -1;
    ShowType m_cacheShowType = 0;
    quint64 m_cacheGeneration = 0;
    quint64 m_loadNumber = 0;
    int m_hostValue = 0;
    int m_mode = InstOrder;
    // written by the query slot, read by ProcEventMsg: both run in the presenter's thread
    QString m_statusFilter;
    ShowType m_showType = 0;
    QReadWriteLock m_showTypeLock;
    int m_currentNode = KrInstructionNode_Issue;
    QReadWriteLock m_currentNodeLock;
    // progress accumulators of the columns 7, 12 and 13, reset before each instruction's details;
    // only the presenter's thread builds rows, so they are not locked
    double m_done7 = 0;
    double m_done12 = 0;
    double m_done13 = 0;
    qint64 m_total7 = 0;
    qint64 m_total12 = 0;
    qint64 m_total13 = 0;
};
