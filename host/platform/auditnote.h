#pragma once
// The name under which this thread's next operations of the book enter the audit trail
// ("approve", "distribute", ...), set by the service that runs them. Operations without a
// name are named by what they changed (an order, a fill, an order withdrawn).
#include <QString>

namespace host {

class AuditNote {
public:
    explicit AuditNote(const QString &action);
    ~AuditNote();
    AuditNote(const AuditNote &) = delete;
    AuditNote &operator=(const AuditNote &) = delete;
    // the innermost note of this thread; empty without one
    static QString current();

private:
    QString m_previous;
};

// The audit action of a workflow action at `node` for an instruction of status `status`.
QString auditActionOf(int node, int action, const QString &status);

} // namespace host
