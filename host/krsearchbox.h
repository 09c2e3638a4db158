#pragma once
// Security code search: typing shows matching codes; choosing one reports it.
#include <QLineEdit>
#include <QStringList>

class QCompleter;
class QStringListModel;

class KrSearchBox : public QLineEdit {
    Q_OBJECT
public:
    explicit KrSearchBox(QWidget *parent = nullptr);
    void setSecurityList(const QStringList &symbols);
    QStringList securityList() const { return m_symbols; }
    void setSearchMode(int mode) { m_searchMode = mode; }
    int searchMode() const { return m_searchMode; }
    void setMinMatchLength(int length) { m_minMatch = length; }
    int minMatchLength() const { return m_minMatch; }
    void setMaxFilterShowSize(int size);
    int maxFilterShowSize() const { return m_maxShow; }
    QString getSymbol() const { return m_symbol; }
    // the user chose a code (from the suggestions or with Enter)
    void chooseCode(const QString &code);

signals:
    void selectStockCodeChange(QString code);

private:
    QStringList m_symbols;
    QString m_symbol;
    int m_searchMode = 0;
    int m_minMatch = 1;
    int m_maxShow = 100;
    QCompleter *m_completer;
    QStringListModel *m_model;
};
