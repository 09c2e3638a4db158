#pragma once
// The settings of a multi-leg arbitrage strategy: legs, basis formulas and
// thresholds, effective times, quantity, cancel and chase settings.
#include "ikrskin.h"
#include <QFrame>
#include <QMetaObject>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QVariantMap>

namespace Ui {
class StrategySetDialog;
}
class StrategySetdelegate;
class KrTableView;

class StrategySetDialog : public QFrame, public IKrSkin {
    Q_OBJECT
public:
    explicit StrategySetDialog(QWidget *parent = nullptr);
    ~StrategySetDialog() override;

    // back to an empty, editable form with the default effective times
    void resetDialog();
    // shows an instruction's strategy map read-only
    void showInstruction(const QVariantMap &strategyMap, const QString &strategyName);

    void skinStyleSheetChanged(const QVariant &styleSheet) override;

    // display text -> account value, offered by the account editor of the legs table
    QVariantMap accountChoiceMap() const { return m_accountChoices; }
    void setAccountChoiceMap(const QVariantMap &choices) { m_accountChoices = choices; }
    bool isEditable() const { return m_editable; }
    KrTableView *tableView() const;

public slots:
    void slotClickedIndexModel(const QModelIndex &index);
    void slotClosePersistentEditor();
    void slotForwardFormula();
    void slotReverseFormula();
    void slotAddBtnClicked();

private:
    void setUpTable();
    void setInputsEnabled(bool enabled);
    void relabelLegs();
    void connectForward();
    void connectReverse();

    Ui::StrategySetDialog *ui;
    StrategySetdelegate *m_delegate;
    QVariantMap m_accountChoices;
    int m_rowCounter = 0;
    QPersistentModelIndex m_currentEditingIndex;
    QStringList m_letters;
    bool m_editable = true;
    QMetaObject::Connection m_forwardConnection;
    QMetaObject::Connection m_reverseConnection;
};
