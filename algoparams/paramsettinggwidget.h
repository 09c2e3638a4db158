#pragma once
// The parameter form of an algorithmic strategy: choose the strategy, fill in its
// parameters (edit mode) or look at an instruction's stored ones (view mode).
#include "hosttypes.h"
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

namespace Ui {
class ParamSettinggWidget;
}

class ParamSettinggWidget : public QWidget {
    Q_OBJECT
public:
    explicit ParamSettinggWidget(QWidget *parent = nullptr);
    ~ParamSettinggWidget() override;

    void additemcbx_algoType(const QList<AesStrategy> &strategies);
    // selects the strategy with that technical name; the combo's current index
    int SetCurrentAlgoTypeByName(const QString &name);
    // edit mode: "0", or the parser's error text
    QString InitWidgetByParamFormats(AesStrategy &strategy, bool flag);
    // view mode: "0", or the parser's error text
    QString InitWidgetByValueAndParam(QVariantMap &values, QString &paramFormats);
    QVariantMap GetWidgetData();
    void setShowType(ShowType showType);

    AesStrategy currentStrategy() const { return m_currentStrategy; }
    QString currentStrategyName() const { return m_currentStrategyName; }
    QVariantList paramFmtList() const { return mParamFmtList; }

signals:
    void BtnOkClickedSignal(QVariantMap params, AesStrategy strategy);
    void BtnCancelClickedSignal(QVariantMap params, AesStrategy strategy);
    void signalDetailClicked();
    void signalRecreateClicked();
    void signalchangcurrtext(QString name);

public slots:
    void slotCombxAlgoTypeChanged(const QString &alias);
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void slotResetOkButton();
    void slotSymbolEdited(const QString &symbol);

private:
    Ui::ParamSettinggWidget *ui;
    AesStrategy m_currentStrategy;
    QVariantList mParamFmtList;
    QString m_currentStrategyName;
};
