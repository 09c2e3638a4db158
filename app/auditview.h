#pragma once
// The audit trail of the book: who did what to which instruction and when, filtered by
// instruction, user, action and time, exported to CSV like the tables.
#include "auditlog.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

class AuditView : public QWidget {
    Q_OBJECT
public:
    explicit AuditView(QWidget *parent = nullptr);

    // reads the rows the filters ask for, newest first
    void refresh();
    // every row of one instruction: its whole history
    void showHistory(const QString &instructionId);
    host::AuditFilter filter() const;
    // the rows shown; false with the reason when the file cannot be written
    bool writeCsv(const QString &path, QString *error) const;
    QTableWidget *table() const { return m_table; }

    static QStringList columnTitles();
    static QStringList cells(const host::AuditEntry &e);

private:
    void exportCsv();

    QLineEdit *m_instruction;
    QLineEdit *m_user;
    QComboBox *m_action;
    QCheckBox *m_timed;
    QDateTimeEdit *m_from;
    QDateTimeEdit *m_to;
    QTableWidget *m_table;
    QLabel *m_summary;
};
