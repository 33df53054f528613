#pragma once

#include <string>

#include "tds/Value.h"

namespace tamrik::tds {

// What SQL Server does to a value written to a column by INSERT or UPDATE:
// converts it to the column's type (text to numbers and dates, numbers to
// text, any non-zero to bit 1, char(n) padded to n, varchar through the
// collation's code page) or refuses it with its own error: 515 NULL into a
// NOT NULL column, 220 a number the type cannot hold, 8115 a decimal beyond
// its precision, 245 and 8114 text that is no number, 241 text that is no
// date, 242 a date outside datetime's years, 257 a date into a number, 2628
// text or bytes longer than the column (trailing blanks beyond the length
// are cut silently, as ANSI padding does). `table` names the table in the
// messages ("db.dbo.T"), `statement` is "INSERT" or "UPDATE".
Value checkedForColumn(const Value& value, const Column& column, const std::string& table,
                       const char* statement);

}  // namespace tamrik::tds
