#pragma once

#include <QString>

namespace tamrik {

// "<department>_<till>", the part of a file or folder name that names one
// till (its local copy, its history folder), one-to-one: the numbers come
// from a database, so letters, digits, blanks, "-" and "." stay and every
// other character ("_" and "%" included) becomes "%" and the hex of its
// UTF-8 bytes; nothing can leave the folder and no two tills share a name.
QString tillFileKey(const QString& avdelingsnummer, const QString& kassenummer);

}  // namespace tamrik
