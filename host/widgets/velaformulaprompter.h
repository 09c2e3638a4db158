#pragma once
// A line edit for basis formulas that suggests leg labels and price words while typing.
#include <QLineEdit>
#include <QStringList>

class QCompleter;
class QStringListModel;

class VelaFormulaPrompter : public QLineEdit {
    Q_OBJECT
public:
    explicit VelaFormulaPrompter(QWidget *parent = nullptr);
    void setPromptList(const QStringList &words);
    QStringList promptList() const;

private:
    QCompleter *m_completer;
    QStringListModel *m_model;
};
