#pragma once
// The detail of a securities-lending instruction: the instruction on "指令明细" and, for
// lending portfolios, their component securities on "成分券".
#include "hosttypes.h"

#include <QList>
#include <QMap>
#include <QVariantMap>
#include <QWidget>

namespace Ui {
class ScrProLoanWgt;
}
class KrTableView;

class ScrProLoanWgt : public QWidget {
    Q_OBJECT
    friend class tst_ScrProLoan;

public:
    using Row = QMap<int, QVariantMap>;
    explicit ScrProLoanWgt(QWidget *parent = nullptr);
    ~ScrProLoanWgt() override;

    // `row`: column 0 the portfolio code, 2 the product, 6 the side, 18 the execution kind
    // (role "0"); `rows` the instruction's progress rows; the records come from the host by id
    void setDisplayData(const QMap<int, QVariantMap> &row, const QList<QMap<int, QVariantMap>> &rows,
                        const QString &instructionId, KrInstructionNodeType node);

    static QString declarationText(const QString &code);
    // a rate fraction as percent with 2 decimals ("0.035" -> "3.50"); empty for no rate
    static QString rateText(const QString &rate);

signals:
    void signalCloseBtnClicked();

private:
    Ui::ScrProLoanWgt *ui;
};
