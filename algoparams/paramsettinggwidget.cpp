/*
 * Drives the strategy parameter form. The combo lists the instruction-type strategies, and
 * choosing one clears the parameter list and rebuilds its rows from that strategy's JSON parameter
 * formats. Edit mode (InitWidgetByParamFormats) keeps the parsed list in mParamFmtList, and
 * GetWidgetData reads the rows only when that list is non-empty. View mode
 * (InitWidgetByValueAndParam) fills the rows with stored values, locks the combo and leaves a
 * single button. OK checks the collected times before emitting the parameters with
 * m_currentStrategy, while Cancel emits them unchecked; selection changes load parameters only
 * after additemcbx_algoType has connected the handler.
 */
#include "paramsettinggwidget.h"
#include "algotradelogicnew.h"
#include "hostconstants.h"
#include "instructionbusinessdatainterface.h"
#include "krquotahandler.h"
#include "paramlistwidget.h"
#include "ui_paramsettinggwidget.h"
#include "velawidget.h"

#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStyle>

namespace {
namespace F = Algo_Fields::AlgoParamFields;
namespace U = Algo_Values::AlgoParamUiType;
// The format handed to checkAlgoTime together with the collected parameters when OK is clicked.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

ParamSettinggWidget::ParamSettinggWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ParamSettinggWidget)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ParamSettinggWidget"));
    // The symbol-type button starts hidden; InitWidgetByParamFormats still sets its text, property
    // and style.
    ui->btn_algoSymbolType->hide();
}

ParamSettinggWidget::~ParamSettinggWidget()
{
    delete ui;
}

void ParamSettinggWidget::additemcbx_algoType(const QList<AesStrategy> &strategies)
{
    // filling must not load parameters: the selection handler is attached afterwards
    disconnect(ui->cbx_algoType, &QComboBox::currentTextChanged, this, &ParamSettinggWidget::slotCombxAlgoTypeChanged);
    ui->cbx_algoType->clear();
    for (const AesStrategy &strategy : strategies) {
        // Only instruction-type strategies are listed, so the combo can end up empty.
        if (strategy.algoType() != Algo_Values::AlgoGlobalType::instruction)
            continue;
        // The alias is shown and the technical name is stored as item data;
        // SetCurrentAlgoTypeByName and the selection slot look strategies up by that name.
        ui->cbx_algoType->addItem(QIcon(), strategy.alias(), strategy.name());
        // The first listed strategy becomes current and its name is recorded; because the handler
        // is disconnected at this point, no parameters load.
        if (ui->cbx_algoType->count() == 1) {
            ui->cbx_algoType->setCurrentIndex(0);
            m_currentStrategyName = strategy.name();
        }
    }
    ui->btn_algoSymbolType->setEnabled(false);
    // Disconnecting first and reconnecting here keeps exactly one connection, so filling the combo
    // again does not make each selection load twice.
    connect(ui->cbx_algoType, &QComboBox::currentTextChanged, this, &ParamSettinggWidget::slotCombxAlgoTypeChanged);
}

int ParamSettinggWidget::SetCurrentAlgoTypeByName(const QString &name)
{
    // An unknown name leaves both the selection and m_currentStrategyName as they were, and the
    // result is whatever index was current (-1 for an empty combo). A changed index can fire
    // currentTextChanged, which loads that strategy's parameters through the slot.
    const int index = ui->cbx_algoType->findData(name);
    if (index >= 0) {
        ui->cbx_algoType->setCurrentIndex(index);
        m_currentStrategyName = name;
    }
    return ui->cbx_algoType->currentIndex();
}

QString ParamSettinggWidget::InitWidgetByParamFormats(AesStrategy &strategy, bool flag)
{
    QString result = QStringLiteral("0");
    // The stored strategy is replaced only when the name differs, so a second call with the same
    // name keeps the first copy.
    if (m_currentStrategy.name() != strategy.name())
        m_currentStrategy = strategy;

    const int symbolType = AlgoTradeLogicNew::GetInstance()->GetAlgoSymbolType(strategy.name());
    QString type = QStringLiteral("no");
    QString text = QStringLiteral("无标的");
    // Any symbol type other than multi or single, including an unknown one, is shown as "no".
    if (symbolType == Vela_Values::AlgoSymbolType::multi) {
        type = QStringLiteral("multi");
        text = QStringLiteral("多标的");
    } else if (symbolType == Vela_Values::AlgoSymbolType::single) {
        type = QStringLiteral("single");
        text = QStringLiteral("单标的");
    }
    ui->btn_algoSymbolType->setProperty("type", type);
    // the style sheet selects on the property, so the button is styled anew
    ui->btn_algoSymbolType->style()->unpolish(ui->btn_algoSymbolType);
    ui->btn_algoSymbolType->style()->polish(ui->btn_algoSymbolType);
    ui->btn_algoSymbolType->setText(text);

    QJsonParseError error;
    // On a parse error the error text is returned, and mParamFmtList and the rows keep their
    // earlier contents. The list is not cleared here; slotCombxAlgoTypeChanged clears it before
    // calling.
    const QJsonDocument document = QJsonDocument::fromJson(strategy.paramFormats().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return error.errorString();
    // an object or a scalar where the list belongs describes no parameters
    mParamFmtList = document.isArray() ? document.array().toVariantList() : QVariantList();
    for (const QVariant &element : qAsConst(mParamFmtList)) {
        const QVariantMap description = element.toMap();
        // An element that is not an object converts to an empty map and adds no row.
        if (description.isEmpty())
            continue;
        const QString uiType = description.value(F::ui).toString();
        // A Table entry is skipped only when it has columns; a Table without columns still becomes
        // a row.
        if (uiType == QLatin1String(U::Table) && description.contains(F::columns))
            continue;
        ui->paramList->AddParam(description, flag);
    }
    return result;
}

QString ParamSettinggWidget::InitWidgetByValueAndParam(QVariantMap &values, QString &paramFormats)
{
    // View mode: the previous rows go, details are shown, and the strategy can no longer be
    // changed.
    ui->paramList->clear();
    ui->paramList->slotDetailClicked(true);
    ui->paramList->slotDetailClicked_look(true);
    ui->cbx_algoType->setEnabled(false);
    // With OK hidden, Cancel (relabelled "确定") is the only way out and emits
    // BtnCancelClickedSignal. mParamFmtList is not set here, so that signal carries an empty map
    // unless an edit-mode load came first.
    ui->btnOK->hide();
    ui->btnCancel->setText(QStringLiteral("确定"));

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(paramFormats.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return error.errorString();
    const QVariantList list = document.isArray() ? document.array().toVariantList() : QVariantList();
    for (const QVariant &element : list) {
        const QVariantMap description = element.toMap();
        // Unlike edit mode, every Table entry is skipped here, whether or not it has columns.
        if (!description.isEmpty() && description.value(F::ui).toString() != QLatin1String(U::Table))
            ui->paramList->AddParam(description, values, false);
    }
    return QStringLiteral("0");
}

QVariantMap ParamSettinggWidget::GetWidgetData()
{
    // Also empty when the format was not a JSON array, or when no edit-mode load has happened yet.
    if (mParamFmtList.isEmpty())
        return QVariantMap();
    return ui->paramList->GetParamData();
}

void ParamSettinggWidget::setShowType(ShowType showType)
{
    ui->paramList->setShowType(showType);
}

void ParamSettinggWidget::slotCombxAlgoTypeChanged(const QString &alias)
{
    Q_UNUSED(alias)
    ui->paramList->slotDetailClicked(false);
    // The strategy is named by the item data, not by the alias argument.
    m_currentStrategyName = ui->cbx_algoType->currentData().toString();
    // Listeners hear the new name before its parameters are loaded.
    emit signalchangcurrtext(m_currentStrategyName);
    AesStrategy strategy = AlgoTradeLogicNew::GetInstance()->GetStrategy(m_currentStrategyName);
    // rows of the previous strategy never stay
    ui->paramList->clear();
    // an unknown strategy leaves the user's choice in place
    const int index = ui->cbx_algoType->findData(strategy.name(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->cbx_algoType->setCurrentIndex(index);
    // The rows are rebuilt with flag true; a parse error is returned but ignored here.
    InitWidgetByParamFormats(strategy, true);
}

void ParamSettinggWidget::on_btnOK_clicked()
{
    const QVariantMap params = GetWidgetData();
    // An empty answer means the times passed; otherwise a warning is shown and nothing is emitted.
    const QString answer = InstructionBusinessDataInterface::checkAlgoTime(params, kTimeFormat);
    if (answer.isEmpty()) {
        emit BtnOkClickedSignal(params, m_currentStrategy);
        return;
    }
    VelaWidget::ShowWarningMsgBox(answer, this);
}

void ParamSettinggWidget::on_btnCancel_clicked()
{
    // Cancel emits the current data without the time check that OK applies.
    emit BtnCancelClickedSignal(GetWidgetData(), m_currentStrategy);
}

void ParamSettinggWidget::slotResetOkButton()
{
    ui->btnOK->setEnabled(true);
}

void ParamSettinggWidget::slotSymbolEdited(const QString &symbol)
{
    KrQuotaHandler::instance()->SubscribeSecurityQuotation(QStringList{symbol}, 1);
}
