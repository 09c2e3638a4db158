// Execution at the execution node: handing one instruction to the execution pages,
// the algorithm instance's pages, the review pass and refusal of instructions
// waiting for review, and the batch hand-over of H-share full-circulation instructions.
#include "instructionexecuteinfo.h"
#include "instructionmanagerpanel.h"
#include "ui_instructionmanagerpanel.h"
#include "workflowrow.h"

#include "cbusinessdatabase.h"
#include "cdatabase.h"
#include "commonquotahandler.h"
#include "hostconstants.h"
#include "instructionbusinessdatainterface.h"
#include "velabusinessdatainterface.h"
#include "velawidget.h"

#include <QCursor>
#include <QDebug>
#include <QEventLoop>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

using namespace WorkflowRow;

namespace {

const QString kDisplay = QStringLiteral("0");
const QString kUser = QStringLiteral("256");
const QString kWaitingReview = QStringLiteral("待复核");

QString typeOf(const Row &row)
{
    return row.value(20).value(QStringLiteral("258")).toString();
}

QString instanceOf(const Row &row)
{
    return row.value(35).value(kUser).toString();
}

// The statuses a double click executes in an execution check mode ("InstructionMode").
bool passesExecutionCheck(const QString &mode, const QString &status)
{
    if (mode == QLatin1String("algoCheck") || mode == QLatin1String("normalCheck"))
        return status == kWaitingReview;
    if (mode == QLatin1String("active"))
        return status == QStringLiteral("执行") || status == QStringLiteral("待执行");
    return true;
}

// The field a hand-over cannot do without, by its name; empty when all are there.
QString missingField(const InstructionExecuteInfo &info)
{
    if (info.entrustProp.isEmpty())
        return QStringLiteral("委托属性");
    if (info.instructionType.isEmpty())
        return QStringLiteral("指令类型");
    if (info.symbol.isEmpty())
        return QStringLiteral("证券详细信息");
    return QString();
}

// The block-trade and share-transfer rules of a double click: the agreement number (or an
// H-share full-circulation security) and the counterparty, or the agreement number alone.
bool hasTypeFields(const InstructionExecuteInfo &info)
{
    const QString &type = info.instructionType;
    if (type == QLatin1String("dgfh") || type == QLatin1String("dzfh") || type == QLatin1String("instructionTypeStockDZFH")) {
        const bool circulation = VelaBusinessDataInterface::GetSecuritySubTypeBySymbol(info.symbol)
                                 == QLatin1String(Vela_Values::MdcSubSecurityType::HStcokCirculation);
        return (!info.engagedId.isEmpty() || circulation) && !info.contraFirm.isEmpty();
    }
    if (type == QLatin1String("gsfh") || type == QLatin1String("gssf"))
        return !info.engagedId.isEmpty();
    return true;
}

using TypeSignal = void (InstructionManagerPanel::*)(QVariant);

// The signal that hands an instruction of `type` to its execution page.
TypeSignal signalForType(const QString &type)
{
    static const QHash<QString, TypeSignal> groups = [] {
        QHash<QString, TypeSignal> g;
        for (const char *t : {"ggzl", "ggfh", "sffh"})
            g.insert(QLatin1String(t), &InstructionManagerPanel::signaltabledata);
        for (const char *t : {"dzzl", "dgfh", "dzfh", "instructionTypeStockDZZD", "instructionTypeStockDZFH"})
            g.insert(QLatin1String(t), &InstructionManagerPanel::signaltabledatabulk);
        for (const char *t : {"gszl", "gsfh", "gssf"})
            g.insert(QLatin1String(t), &InstructionManagerPanel::signaltabledatafixed);
        for (const char *t : {"xyzl", "xyfh", "xysf"})
            g.insert(QLatin1String(t), &InstructionManagerPanel::signaltabledatamargin);
        for (const char *t : {"instructionTypeTLCLZD", "instructionTypeTLBDZD", "instructionTypeTLPCZD"})
            g.insert(QLatin1String(t), &InstructionManagerPanel::signalTableDataAitbrige);
        for (const char *t : {"instructionTypeHKZL", "instructionTypeHKFHZL", "instructionTypeHKSFFH"})
            g.insert(QLatin1String(t), &InstructionManagerPanel::signalTableDataHK);
        for (const char *t : {"instructionTypeHKShareZL", "instructionTypeHKShareFHZL", "instructionTypeHKShareSFFH"})
            g.insert(QLatin1String(t), &InstructionManagerPanel::signalTableDataHKShares);
        g.insert(QStringLiteral("instructionSecurityProFH"), &InstructionManagerPanel::signalTableDataSecurityPro);
        return g;
    }();
    return groups.value(type, &InstructionManagerPanel::signaltabledatabond);
}

// A block trade whose orders need the questionnaire and agreement signing.
bool isAgreementBlockTrade(const Row &row)
{
    if (typeOf(row) != QLatin1String("instructionTypeStockDZFH"))
        return false;
    const QString symbol = row.value(4).value(kUser).toString();
    return !VelaBusinessDataInterface::IsBjOrGz(symbol)
           && VelaBusinessDataInterface::GetSecuritySubTypeBySymbol(symbol)
                  != QLatin1String(Vela_Values::MdcSubSecurityType::HStcokCirculation);
}

enum class Builder { Orders, Algorithm, Lending, None };

Builder builderForType(const QString &type)
{
    static const QHash<QString, Builder> builders = [] {
        QHash<QString, Builder> b;
        for (const char *t : {"instructionTypeHKFHZL", "instructionTypeHKShareFHZL", "dgfh", "instructionTypeStockDZFH",
                              "gsfh", "zqfh", "xyfh", "ggfh"})
            b.insert(QLatin1String(t), Builder::Orders);
        for (const char *t : {"instructionTypeHKSFFH", "instructionTypeHKShareSFFH", "dzfh", "gssf", "zlfh", "xysf", "sffh"})
            b.insert(QLatin1String(t), Builder::Algorithm);
        b.insert(QStringLiteral("instructionSecurityProFH"), Builder::Lending);
        return b;
    }();
    return builders.value(type, Builder::None);
}

} // namespace

// ---- one instruction ------------------------------------------------------------------

void InstructionManagerPanel::slotdoubleClicked(QModelIndex index)
{
    if (index.row() < 0)
        return;
    const Row row = ui->tableView->getRowData(index.row());
    const QString type = typeOf(row);
    const QString mode = CDataBase::GetInstance()->GetStaticCfgValue(QStringLiteral("InstructionMode"), type);
    if (!passesExecutionCheck(mode, statusText(row, kDisplay)))
        return;

    const InstructionExecuteInfo info = InstructionExecuteInfo::fromRow(row);
    CommonQuotaHandler::instance()->SubscribeSecurityQuotation(QStringList{info.symbol}, 1, 0);
    QString missing = missingField(info);
    if (missing.isEmpty() && !hasTypeFields(info))
        missing = QStringLiteral("证券详细信息");
    if (!missing.isEmpty()) {
        VelaWidget::ShowTipMsgBox(
            QStringLiteral("该条指令缺少必要字段:%1,无法执行!请核实指令来源!").arg(missing), this);
        return;
    }

    const QVariant value = QVariant::fromValue(info);
    emit(this->*signalForType(type))(value);
    emit signaltableForInsType(type, InsManType(insManType));
    CBusinessDataBase::GetInstance()->SetCacheData(QLatin1String(Nimbo_Keys::CacheDataName::InstructionManager), value);
}

void InstructionManagerPanel::slotPushButtonPress_algorithm(int row)
{
    const Row record = ui->tableView->getRowData(row);
    const QString instanceId = instanceOf(record);
    if (instanceId.isEmpty())
        return;
    emit signalAlgoRunInfoSum(QVariant(instanceId), false, typeOf(record));
}

void InstructionManagerPanel::popupMenuWindow(int row)
{
    // what the menu acts on is read now: a reload while it is open changes nothing
    const Row record = ui->tableView->getRowData(row);
    const QString id = instructionId(record, kUser);
    const QString type = typeOf(record);
    const bool hasInstance = !instanceOf(record).isEmpty();

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *summary = menu->addAction(QStringLiteral("实例详情"));
    QAction *log = menu->addAction(QStringLiteral("实例运行日志"));
    summary->setEnabled(hasInstance);
    log->setEnabled(hasInstance);
    connect(summary, &QAction::triggered, this, [this, id, type] { emit signalAlgoRunInfoSum(QVariant(id), true, type); });
    connect(log, &QAction::triggered, this, [this, id, type] { emit signalAlgoRunLogInfo(QVariant(id), type); });
    menu->popup(QCursor::pos());
}

void InstructionManagerPanel::slotExcuteForPutEvent(QModelIndex index)
{
    if (index.row() < 0) {
        emit signalPutEventToInstructionId(QString(), QString());
        return;
    }
    emit signalPutEventToInstructionId(instructionId(ui->tableView->getRowData(index.row()), kDisplay), QString());
}

// ---- review -----------------------------------------------------------------------------

namespace {
// the rows of the table that wait for review at the execution node and are checked
QList<Row> reviewableRows(KrTableView *table)
{
    QList<Row> rows;
    for (int r = 0; r < table->getRowCount(); ++r) {
        const Row record = table->getRowData(r);
        if (rowNode(record) == KrInstructionNode_Execute && statusText(record, kDisplay) == kWaitingReview
            && isChecked(record))
            rows.append(record);
    }
    return rows;
}
} // namespace

void InstructionManagerPanel::passForInstructionExcute()
{
    // a pass waits in prompts and before its summary: a second press meanwhile would send the
    // same instructions' orders again, so it is ignored until this pass ends
    static const char kPassing[] = "reviewPassInFlight";
    if (property(kPassing).toBool())
        return;
    setProperty(kPassing, true);
    QPointer<InstructionManagerPanel> self(this);
    const auto passEnded = qScopeGuard([self] {
        if (self)
            self->setProperty(kPassing, false);
    });

    // the rows are taken now; every later prompt may let a reload change the table
    QList<Row> eligible = reviewableRows(ui->tableView);
    if (eligible.isEmpty()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("没有可以进行执行操作的指令"), this);
        return;
    }
    QStringList ids;
    for (const Row &record : qAsConst(eligible))
        ids.append(instructionId(record, kDisplay));
    const QString question = QStringLiteral("本次将执行通过") + QString::number(eligible.size()) + QStringLiteral("条指令：")
                             + ids.join(QStringLiteral("、")) + QStringLiteral("，是否继续？");
    if (VelaWidget::ShowQuestionMsgBox(question, this, 0) == 0)
        return;

    // block trades that need agreements signed go one at a time
    QList<Row> others;
    int blockTrades = 0;
    for (const Row &record : qAsConst(eligible)) {
        if (isAgreementBlockTrade(record))
            ++blockTrades;
        else
            others.append(record);
    }
    if (blockTrades > 1 && others.isEmpty()) {
        const int answer = VelaWidget::ShowQuestionMsgBox(
            QStringLiteral("股票大宗指令涉及协议签署，暂不支持批量执行。\n请重新选择需要执行的指令。"), this, 1);
        if (answer == 1)
            return;
    } else if (blockTrades > 0 && !others.isEmpty()) {
        const int answer = VelaWidget::ShowQuestionMsgBox(
            QStringLiteral("股票大宗指令涉及协议签署，暂不支持批量执行。\n是否继续执行其他选中指令？"), this, 0);
        if (answer != 1)
            return;
        eligible = others;
    }

    int succeeded = 0;
    int failed = 0;
    for (Row record : qAsConst(eligible)) {
        const QString type = typeOf(record);
        KrNormalRsp rsp;
        switch (builderForType(type)) {
        case Builder::Orders:
            rsp = HKCommonFHorder(record, type);
            break;
        case Builder::Algorithm:
            rsp = HKCommonSFFHorder(record, type);
            break;
        case Builder::Lending:
            rsp = SecProFHorder(record, type);
            break;
        case Builder::None:
            break; // an unknown type keeps the initial code and counts as failed
        }
        qInfo().noquote() << "passForInstructionExcute" << instructionId(record, kDisplay) << type << rsp.code << rsp.text;
        if (rsp.code == 0)
            ++succeeded;
        else
            ++failed;
    }

    emit signalGetInstructionByNodeTypet(KrInstructionNode_Execute, QString());
    // give the reload a moment before telling the host which instruction is current
    QPointer<InstructionManagerPanel> alive(this);
    QEventLoop wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    if (!alive) // the page was closed meanwhile
        return;
    slotExcuteForPutEvent(ui->tableView->currentIndex());

    VelaWidget::ShowTipMsgBox(QStringLiteral("本次发送%3条指令执行通过请求，成功%1条，失败%2条！")
                                  .arg(succeeded)
                                  .arg(failed)
                                  .arg(eligible.size()),
                              this);
}

void InstructionManagerPanel::refuseForInstructionExcute()
{
    const QList<Row> eligible = reviewableRows(ui->tableView);
    if (eligible.isEmpty()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("没有一条可执行拒绝操作的指令"), this);
        return;
    }
    if (VelaWidget::ShowQuestionMsgBox(QStringLiteral("是否确认要进行拒绝操作?"), this, 0) == 0)
        return;
    int succeeded = 0;
    QStringList failures;
    for (const Row &record : eligible) {
        const QString id = instructionId(record, kDisplay);
        const KrNormalRsp rsp = InstructionBusinessDataInterface::InstructionOperator(
            id, operatingNode(record), KrInstructionAction_Refuse, QString());
        if (rsp.code == 0)
            ++succeeded;
        else
            failures.append(id + QLatin1Char(':') + rsp.text);
    }
    if (!failures.isEmpty())
        qInfo().noquote() << "refuseForInstructionExcute failed" << failures.join(QLatin1Char(' '));
    emit signalGetInstructionByNodeTypet(KrInstructionNode_Execute, QString());
    VelaWidget::ShowTipMsgBox(QStringLiteral("本次发送%3条指令拒绝操作请求，成功%1条，失败%2条！")
                                  .arg(succeeded)
                                  .arg(failures.size())
                                  .arg(eligible.size()),
                              this);
}

// ---- batch ------------------------------------------------------------------------------

void InstructionManagerPanel::slotInstructionBatchExecute()
{
    if (insManType != InstExcuActive) {
        qWarning().noquote() << "指令管理界面显示有误，批量执行按钮不该显示";
        return;
    }
    const QList<int> checked = ui->tableView->getRowsByCheckStatus(true);
    if (checked.isEmpty()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("当前未选择需要加入批量执行的指令，请先勾选！"), this);
        return;
    }
    QList<Row> kept;
    for (int r : checked) {
        const Row record = ui->tableView->getRowData(r);
        if (rowNode(record) == KrInstructionNode_Execute && typeOf(record) == QLatin1String("instructionTypeHKShareZL"))
            kept.append(record);
    }
    QList<InstructionExecuteInfo> infos;
    for (const Row &record : qAsConst(kept)) {
        const InstructionExecuteInfo info = InstructionExecuteInfo::fromRow(record);
        const QString missing = missingField(info);
        if (!missing.isEmpty()) {
            VelaWidget::ShowTipMsgBox(QStringLiteral("指令%1缺少必要字段：%2，已跳过。请核实指令来源！")
                                          .arg(info.instructionId, missing),
                                      this);
            continue;
        }
        infos.append(info);
    }
    if (infos.isEmpty()) {
        VelaWidget::ShowTipMsgBox(QStringLiteral("批量指令执行仅支持H股全流通竞价指令！请重新选择。"), this);
        return;
    }
    if (infos.size() < checked.size()) {
        const QString question =
            QStringLiteral("批量指令执行仅支持H股全流通竞价指令！选中指令共%1条可添加。").arg(infos.size());
        if (VelaWidget::ShowQuestionMsgBox(question, this, 0) == 0)
            return;
    }
    emit signalTableDataBatchExecute(QVariant::fromValue(infos));
    VelaWidget::ShowTipMsgBox(
        QStringLiteral("选中指令包含%1条H股全流通竞价指令，全部添加成功！").arg(infos.size()), this);
}
