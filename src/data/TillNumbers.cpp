/*
 * Compares and hashes till number pairs from trimmed views of each number; the comparison ignores
 * letter case, and the hash seeds the till number's folded hash with the department's.
 */
#include "data/TillNumbers.h"

#include "support/Text.h"

namespace tamrik {

bool sameTillNumbers(QStringView department, QStringView till, QStringView otherDepartment,
                     QStringView otherTill) {
    return text::equalsIgnoringCase(text::trimmedView(department), text::trimmedView(otherDepartment)) &&
           text::equalsIgnoringCase(text::trimmedView(till), text::trimmedView(otherTill));
}

quint64 tillNumbersHash(QStringView department, QStringView till) {
    return text::foldedHash(text::trimmedView(till), text::foldedHash(text::trimmedView(department)));
}

}  // namespace tamrik
