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

}  // namespace tamrik
