#pragma once

#include <QStringView>
#include <QtGlobal>

namespace tamrik {

// A till as people and files name it: its department and till numbers.
// Two pairs name the same till when each number is equal, whole, after
// trimming and ignoring letter case: SQL Server's fixed-width char(n)
// columns pad the numbers, and a typed name need not match their case.
bool sameTillNumbers(QStringView department, QStringView till, QStringView otherDepartment,
                     QStringView otherTill);

// A hash that agrees with sameTillNumbers(), for an index by numbers.
quint64 tillNumbersHash(QStringView department, QStringView till);

}  // namespace tamrik
