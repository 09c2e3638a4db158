/*
 * Builds the execution record from an instruction row and turns it back into text. Each cell of
 * the row is a map from role name to value, stored under a column number. fromRow reads fixed
 * column and role pairs. fields() gives the texts in the declared order. The two text converters,
 * registered once by registerMetaTypes, join these texts with '|' within a record and ';' between
 * records, so two records become "a|b|…;c|d|…".
 */
#include "instructionexecuteinfo.h"

namespace {
QString cell(const QMap<int, QVariantMap> &row, int column, const char *role)
{
    // A missing column or role yields an empty text rather than failing.
    return row.value(column).value(QLatin1String(role)).toString();
}

QString infoText(const InstructionExecuteInfo &info)
{
    return info.fields().join(QLatin1Char('|'));
}

QString listText(const QList<InstructionExecuteInfo> &list)
{
    QStringList texts;
    for (const InstructionExecuteInfo &info : list)
        texts.append(infoText(info));
    return texts.join(QLatin1Char(';'));
}
} // namespace

InstructionExecuteInfo InstructionExecuteInfo::fromRow(const QMap<int, QVariantMap> &row)
{
    InstructionExecuteInfo info;
    info.securityCode = cell(row, 4, "0");
    info.securityName = cell(row, 5, "0");
    info.symbol = cell(row, 4, "256");
    // Two roles of the same column are joined, so a "256" value of 2 and a display text of 1 give
    // "2_1".
    info.side = cell(row, 30, "256") + QLatin1Char('_') + cell(row, 30, "0");
    info.entrustProp = cell(row, 34, "258");
    info.tradingAccount = cell(row, 25, "356");
    info.fundAccount = cell(row, 2, "0");
    info.assetAccount = cell(row, 2, "256");
    info.exchange = cell(row, 37, "256");
    info.instructionId = cell(row, 1, "0");
    info.instructionType = cell(row, 20, "258");
    info.content = cell(row, 36, "256");
    info.engagedId = cell(row, 28, "256");
    info.contraFirm = cell(row, 25, "256");
    info.contraSeat = cell(row, 5, "256");
    info.priceType = cell(row, 7, "256");
    info.contraTrader = cell(row, 38, "256");
    info.contactInfo = cell(row, 39, "256");
    info.settleType = cell(row, 40, "256");
    return info;
}

QStringList InstructionExecuteInfo::fields() const
{
    return {securityCode, securityName, symbol,          side,      entrustProp, tradingAccount,
            fundAccount,  assetAccount, exchange,        instructionId, price,   quantity,
            remark,       instructionType, content,      reserved,  engagedId,   contraFirm,
            contraSeat,   priceType,    contraTrader,    contactInfo, settleType};
}

void InstructionExecuteInfo::registerMetaTypes()
{
    // The static local runs its initializer only once, so repeated calls never register the types
    // or converters twice.
    static const bool registered = [] {
        qRegisterMetaType<InstructionExecuteInfo>("InstructionExecuteInfo");
        qRegisterMetaType<QList<InstructionExecuteInfo>>("QList<InstructionExecuteInfo>");
        QMetaType::registerConverter<InstructionExecuteInfo, QString>(&infoText);
        QMetaType::registerConverter<QList<InstructionExecuteInfo>, QString>(&listText);
        return true;
    }();
    Q_UNUSED(registered)
}
