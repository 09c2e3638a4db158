#pragma once
// Security code search: typing a code prefix or part of a name shows the matching
// securities of the list; choosing one enters its code (the security id, "510300",
// without the market suffix) and reports it.
#include <QLineEdit>
#include <QStringList>
#include <QVector>

class QCompleter;
class QStandardItemModel;

class KrSearchBox : public QLineEdit {
    Q_OBJECT
public:
    explicit KrSearchBox(QWidget *parent = nullptr);
    // symbols with their market ("510300.SH"); names come from the reference data
    void setSecurityList(const QStringList &symbols);
    QStringList securityList() const { return m_symbols; }
    void setSearchMode(int mode) { m_searchMode = mode; }
    int searchMode() const { return m_searchMode; }
    // kept for callers; suggestions start with the first character typed
    void setMinMatchLength(int length) { m_minMatch = length; }
    int minMatchLength() const { return m_minMatch; }
    void setMaxFilterShowSize(int size);
    int maxFilterShowSize() const { return m_maxShow; }
    QString getSymbol() const { return m_symbol; }
    // the user chose a code (from the suggestions or with Enter)
    void chooseCode(const QString &code);
    // the suggestions for a typed text: codes of the securities whose code or symbol starts
    // with it or whose name contains it, codes first
    QStringList suggestions(const QString &typed) const;

signals:
    void selectStockCodeChange(QString code);

private:
    struct Entry {
        QString code;   // what the box enters: "510300"
        QString symbol; // "510300.SH"
        QString name;   // "沪深300ETF"
    };
    QVector<int> matches(const QString &typed) const;
    void showSuggestions(const QString &typed);

    QStringList m_symbols;
    QVector<Entry> m_entries;
    QString m_symbol;
    int m_searchMode = 0;
    int m_minMatch = 1;
    int m_maxShow = 100;
    QCompleter *m_completer;
    QStandardItemModel *m_model;
};
