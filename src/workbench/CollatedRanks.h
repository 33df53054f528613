#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>
#include <vector>

namespace tamrik {

// The collator of the settings grid's sorting and grouping: the locale's
// order, letter case ignored.
QCollator gridCollator(const QLocale& locale = QLocale());

// Ranks of texts in collation order (0 for the first). Texts that collate
// equal share a rank, unless `distinctByExactText`: then each distinct text
// gets its own rank, equal-collating texts in binary order. Sorting rows
// stably by rank keeps ties in table order.
std::vector<int> collatedRanks(const std::vector<QString>& texts, const QCollator& collator,
                               bool distinctByExactText);

// The same, with the runs of digits in the texts compared as numbers, as a
// person reads department and till numbers: 9 before 10, A2 before A10. The
// same whatever the locale (the C locale's collator knows no numbers).
std::vector<int> numberAwareRanks(const std::vector<QString>& texts, const QCollator& collator,
                                  bool distinctByExactText);
// The same order for two texts: below, equal to or above zero as a sorts
// before, with or after b.
int numberAwareCompare(const QString& a, const QString& b, const QCollator& collator);

}  // namespace tamrik
