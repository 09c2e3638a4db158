#pragma once
// The working area of the instruction page: filter bar, button bars and the
// instruction table.
#include "presenterclass.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace Ui {
class InstructionManagerPanel;
}

class QShortcut;
class BDOrdertModelDelegate;
class CommandTableDelegate;
class BDOrdertModelDelegateExcution;
class BDOrdertModelDelegateDistribute;
class KrDialog; // workflow actions
class InstructionDistributeView; // workflow actions
struct InstrutionInfoMutiDay;      // detail window
class VelaAgreementSignWidget; // workflow actions

class InstructionManagerPanel : public QWidget {
    Q_OBJECT
    friend class tst_InstructionManagerPanel;

public:
    explicit InstructionManagerPanel(QWidget *parent = nullptr);
    ~InstructionManagerPanel() override;

    void setInsManType(int mode);
    int insManTypeValue() const { return insManType; }
    void InitQueryCallBack(int flag, void (InstructionManagerPanel::*query)());

    // the cancellable status codes (column 1, role "258")
    static bool isCancellableCode(const QString &statusCode);

    // The detail window's record of an instruction row, in the columns of the detail
    // header sets (see data/README.md); multiDay from the row's instruction content.
    QMap<int, QVariantMap> getrecord(QMap<int, QVariantMap> row, InstrutionInfoMutiDay &multiDay);
    // The detail window's progress rows of an instruction row: one per security.
    QList<QMap<int, QVariantMap>> getprogressrows(const QMap<int, QVariantMap> &row) const;
    // the node the detail window asks the host about, by the page's mode
    static int detailNode(int mode, const QMap<int, QVariantMap> &row);

    // order building of a reviewed instruction: direct orders, an algorithm instance,
    // a securities-lending order; result code 0 on success
    KrNormalRsp HKCommonFHorder(QMap<int, QVariantMap> &row, const QString &typeCode);
    KrNormalRsp HKCommonSFFHorder(QMap<int, QVariantMap> &row, const QString &typeCode);
    KrNormalRsp SecProFHorder(QMap<int, QVariantMap> &row, const QString &typeCode);

signals:
    void signalGetInstructionByNodeTypet(KrInstructionNodeType type, QString instructionStatus);
    void signaltabledata(QVariant var);
    void signaltableForInsType(QString, InsManType);
    void signaltabledatabond(QVariant var);
    void signaltabledatabulk(QVariant var);
    void signaltabledatafixed(QVariant var);
    void signaltabledatamargin(QVariant var);
    void signalTableDataAitbrige(QVariant var);
    void signalTableDataHK(QVariant var);
    void signalTableDataHKShares(QVariant var);
    void signalTableDataSecurityPro(QVariant var);
    void signalTableDataBatchExecute(QVariant var);
    void signalAlgoRunInfoSum(QVariant var, bool isInstructID, QString instType);
    void signalAlgoRunInfoSum(QVariant var, bool isInstructID);
    void signalAlgoRunInfoSum(QVariant var);
    void signalAlgoRunLogInfo(QVariant var, QString insType);
    void signalStockBuyOrder(QList<QVariantMap>, KrNormalRsp &returnCode, QString &strInsType);
    void signalPutEventToInstructionId(QString, QString InsId);
    void signalPutEventToInstructionId(QString);
    void signalSubscribeSecurityQuotation(QVariant);
    void signalSecProBuyOrder(QVariantMap dataMap, KrNormalRsp &returnCode);

public slots:
    // queries and filters
    void slotQuery();
    void slotwaitRadioButton();
    void slotcheckedRadioButton();
    void slotallRadioButton();
    void slotExcuteScreen();
    void slottextchanged(const QString &s);
    void slotChangeCode(QString s);
    void slotStockCodeClear();
    void on_comboBox_account_tradingAccountChanged(QString arg1);
    void on_comboBox_state_currentIndexChanged(QString arg1);
    void on_comboBox_node_activated(QString arg1);
    void on_radioButton_clicked();
    void on_radioButton_2_clicked();
    void slotLeftKeyActived();
    void slotRightKeyActived();
    void slotRightKeyPressed(QModelIndex index);
    void slotAddSymbolList(QStringList symbolList);
    void slotBalanceQtyShowTypeChanged(int showType);
    void slotrefreshuser();
    void slotclicked(QModelIndex index);
    void slotcheckPushButton();

    // the table
    void slotGetInstructionByNodeTypet(QList<QMap<int, QVariantMap>> dataList,
                                       QMap<QString, QList<QMap<int, QVariantMap>>> detailDataMap,
                                       QMap<QString, QVariantMap> strPalamData);
    // the keys and order the presenter made for the rows of a query, ahead of them
    void slotRowsPrepared(KrPreparedRowsPtr prepared);
    void slotStatusUpdated(const QString &instanceID, const QString &status);
    void slotHeadCheckStateChanged(int state);
    void slotRowCheckStateChanged(int iRow, int state);

    // workflow actions
    void slotOperatePushButtonPressed(int row);
    void slotPushButtonPressed_instructioninfo(int row);
    void slotPushButtonDistributePressed(int row);
    void slotPushButtonPress_algorithm(int row);
    void slotOperateAgree(int row);
    void slotOperateDisAgree(int row);
    void slotinstruction(int row);
    void slotdoubleClicked(QModelIndex index);
    void slotExcuteForPutEvent(QModelIndex index);
    void slotdistributePushButton();
    void slotrefusePushButton();
    void on_btn_cancel_clicked();
    void on_btn_approval_ok_clicked();
    void on_btn_approval_cancel_clicked();
    void slotbtnok(QString user);
    void slotbtncancel();
    void popupMenuWindow(int row);
    void refuseForInstructionExcute();
    void passForInstructionExcute();
    void slotInstructionBatchExecute();
    // end of workflow actions

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    using Row = QMap<int, QVariantMap>;

    void initWidgets();
    void makeConnections();
    KrInstructionNodeType queryNode() const;

    // filters of modes 0 and 5
    bool filtersAtRest() const;
    // the rows that pass the account, state, node and code filters, in order
    QList<Row> matchingRows(const QList<Row> &rows) const;
    QList<Row> cancellableRows(const QList<Row> &rows) const;
    void applyFilters();
    void moveFocusByArrow(int direction);

    // merges of a load into the table
    void syncTableRows(const QList<Row> &list);
    QList<Row> filterByInstructionMode(const QList<Row> &dataList);
    void tableupate_sp(const QList<Row> &dataList);
    void tableupate_ff(const QList<Row> &dataList);
    void tableupate_Excute(const QList<Row> &list);
    // (`keys` holds the row key of each row of the list: taken once per load)
    // update the rows the table has, put the others on top as repeated inserts at row 0 would
    void updateOrInsertOnTop(const QList<Row> &list, const QStringList &keys);
    // update the rows the table has, insert the others at their position in the list
    void updateOrInsertAtPosition(const QList<Row> &list, const QStringList &keys);
    // removes, in one step per run of rows, the table rows whose key is not among `keys`
    int removeRowsMissingFrom(const QStringList &keys, bool logCount = false);
    // The keys of a list to merge; rows sharing their data with the row at the same place of the
    // last merged list take its key. True when the table is as the last merge left it and the list
    // holds the same keys in the same order: the rows whose data changed have then been merged
    // and nothing else is left to do.
    bool mergeChangedOnly(const QList<Row> &rows, QStringList &keys);
    // A list that goes into the table whole (rows missing from it leave) against the table as the
    // last merge left it: rows sharing their data with a row of the last list at about the same
    // place take its key; only the others are read. Changed rows are replaced in place, the gone
    // ones leave and the new ones come in with one layout change. False, with every key in `keys`,
    // when the table is not as the last merge left it or the lists are too far apart.
    // an emptied table takes `rows` as the presenter's thread prepared them; false (nothing done)
    // when they were not prepared for it
    bool adoptPrepared(const QList<Row> &rows);
    // the presenter's account of what changed since the list the table holds, applied; false
    // (nothing done) when it does not fit the table
    // (gone rows: taken out, taken out with the waiting views' count in the debug log, or left
    // where they stand as the views that only add and update leave them)
    enum class GoneRows { Remove, RemoveLogged, Keep };
    bool mergePreparedChanges(const QList<Row> &rows, GoneRows goneRows);
    bool mergeWholeList(const QList<Row> &rows, QStringList &keys);
    // the row showing an algorithm instance, through an index rebuilt after the table changed
    int rowOfInstance(const QString &instanceId);
    // the execution views' classifiers over the host's record of an instruction (nullptr: none)
    static bool isCancelledInstruction(const tagInstructionInfo *info);
    static bool isFinishedInstruction(const tagInstructionInfo *info);
    static bool isUnfinishedInstruction(const tagInstructionInfo *info);
    void fillTraderList(const Row &row);

    Ui::InstructionManagerPanel *ui;
    BDOrdertModelDelegate *orderDelegate = nullptr;
    CommandTableDelegate *commandDelegate = nullptr;
    BDOrdertModelDelegateExcution *excutionDelegate = nullptr;
    BDOrdertModelDelegateDistribute *distributeDelegate = nullptr;
    int insManType = 0;
    QMap<QString, QList<QMap<int, QVariantMap>>> detailDataMap;
    QMap<QString, QVariantMap> strPalamData;
    // the row under the cursor at the last press, by key: a reload before the context
    // menu opens must not move it to another instruction
    QString pressedKey;
    QString waitCheckedId;
    QString allCheckedId;
    bool singleCancelPending = false;
    bool batchCancelPending = false;
    QString cancelledId;
    QStringList batchCancelIds;
    QList<QMap<int, QVariantMap>> allRows;
    // the code last chosen in the search box; empty when none is or the box was cleared
    QString m_chosenCode;
    ShowType showType = 0;
    QShortcut *leftShortcut = nullptr;
    QShortcut *rightShortcut = nullptr;
    QHash<QString, QString> m_keyByInstance; // instance id -> key of the first row showing it
    bool m_instanceIndexDirty = true;
    // the last list merged through mergeChangedOnly, its keys, and the table's revision after the load
    QList<Row> m_modeFilterInput, m_modeFilterOutput; // the last list filterByInstructionMode saw and kept
    QList<Row> m_mergedRows;
    QStringList m_mergedKeys;
    quint64 m_mergedRevision = 0;
    bool m_mergedValid = false;
    bool m_mergedThisLoad = false;
    KrPreparedRowsPtr m_prepared; // for the next load, when it answers a query
    bool m_pushing = false; // a status push is writing its row
    // What a query cleared: freeing a whole load right before the presenter builds the next
    // one would make both wait on the allocator, so it is kept until the answer arrives and
    // then freed on a worker thread.
    std::vector<std::shared_ptr<void>> m_retired;
    template <typename T>
    void retire(T &data)
    {
        if (!data.isEmpty())
            m_retired.push_back(std::make_shared<T>(std::exchange(data, T())));
    }

    // workflow actions
    // asks; true only when the user agreed and the row's instruction is still in the table
    bool confirmForRow(const Row &record, const QString &question);
    void openTraderChooser(const QString &title, const QStringList &users);
    void closeTraderChooser();
    void forwardApproved(const QString &user);
    void distributeToTrader(const QString &trader);
    KrDialog *m_distributeDialog = nullptr;
    InstructionDistributeView *m_distributeView = nullptr;
    QMetaObject::Connection m_chooserOkConnection;
    QMetaObject::Connection m_chooserCancelConnection;
    // rows the last batch distribution found eligible; read when the trader is confirmed
    QList<QMap<int, QVariantMap>> m_pendingDistribution;
    // rows the last batch approval found eligible; only these are forwarded
    QList<QMap<int, QVariantMap>> m_pendingForward;

    // detail window
    void openInstructionDetail(int row);

    // execution
    // the parent order of a builder's instruction; false (the warning shown, `rsp` set) when the host refuses
    bool openParentOrder(const Row &row, QString &account, QString &parentOrderId, KrNormalRsp &rsp);
    // the question to ask before a block-trade order whose price lies outside today's bounds; empty when none
    QString priceLimitQuestion(const Row &row) const;
    // questionnaire and agreement signing of a block trade; false when the trader did not complete them
    bool signBlockTradeAgreements(const QString &account, const Row &row, QString &serialNo);
    VelaAgreementSignWidget *m_agreementWidget = nullptr;
};
