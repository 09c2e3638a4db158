#pragma once
// What the execution pages need to open their order entry for one instruction:
// 23 texts taken from the instruction's row. Registered as "InstructionExecuteInfo"
// and "QList<InstructionExecuteInfo>" so that it travels in a QVariant.
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct InstructionExecuteInfo {
    QString securityCode;      //  1 column 4, display
    QString securityName;      //  2 column 5, display
    QString symbol;            //  3 column 4, "256": the symbol with its market
    QString side;              //  4 column 30: "256" (margin side type), "_", display (side code)
    QString entrustProp;       //  5 column 34, "258"
    QString tradingAccount;    //  6 column 25, "356"
    QString fundAccount;       //  7 column 2, display
    QString assetAccount;      //  8 column 2, "256"
    QString exchange;          //  9 column 37, "256"
    QString instructionId;     // 10 column 1, display
    QString price;             // 11 left empty: the order entry fills it
    QString quantity;          // 12 left empty
    QString remark;            // 13 left empty
    QString instructionType;   // 14 column 20, "258"
    QString content;           // 15 column 36, "256": the instruction's content as JSON
    QString reserved;          // 16 left empty
    QString engagedId;         // 17 column 28, "256": the agreement number of a block trade
    QString contraFirm;        // 18 column 25, "256": the counterparty
    QString contraSeat;        // 19 column 5, "256": the counterparty's seat
    QString priceType;         // 20 column 7, "256"
    QString contraTrader;      // 21 column 38, "256"
    QString contactInfo;       // 22 column 39, "256"
    QString settleType;        // 23 column 40, "256"

    static constexpr int FieldCount = 23;
    // filled from an instruction row, in the order of the fields
    static InstructionExecuteInfo fromRow(const QMap<int, QVariantMap> &row);
    // the 23 texts in field order
    QStringList fields() const;
    // registers both names once; the text converter lets logs show the record
    static void registerMetaTypes();
};
Q_DECLARE_METATYPE(InstructionExecuteInfo)
Q_DECLARE_METATYPE(QList<InstructionExecuteInfo>)
