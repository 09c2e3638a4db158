#pragma once
// Role keys of the row record (the decimal text of the Qt item role) and the
// text shown for a missing value, shared by everything that builds or reads rows.
#include <QString>

namespace RowRoles {
inline const QString R0 = QStringLiteral("0");     // display text
inline const QString R9 = QStringLiteral("9");     // text colour
inline const QString R256 = QStringLiteral("256"); // raw value the actions read
inline const QString R257 = QStringLiteral("257");
inline const QString R258 = QStringLiteral("258");
inline const QString R262 = QStringLiteral("262");
inline const QString R356 = QStringLiteral("356");
inline const QString Dashes = QStringLiteral("--");
} // namespace RowRoles
