#include "cli/TableOrder.h"

#include "workbench/CollatedRanks.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace tamrik::cli {

namespace {

// Rank of each admitted row's text of one field.
std::vector<int> ranksOf(const SettingsTable& table, const QString SettingsRow::*field, const QCollator& collator,
                         bool distinctByExactText) {
    QHash<QString, int> ids;
    std::vector<QString> distinct;
    std::vector<int> idOf(size_t(table.count()));
    for (int a = 0; a < table.count(); ++a) {
        const QString& text = table.rowAt(a).*field;
        auto it = ids.constFind(text);
        if (it == ids.cend()) {
            it = ids.insert(text, int(distinct.size()));
            distinct.push_back(text);
        }
        idOf[size_t(a)] = *it;
    }
    const std::vector<int> rankOfId = collatedRanks(distinct, collator, distinctByExactText);
    for (int& id : idOf) id = rankOfId[size_t(id)];
    return idOf;
}

}  // namespace

TableOrder::TableOrder(const SettingsTable& table, QLocale locale) : table_(table), locale_(std::move(locale)) {}

std::vector<int> TableOrder::displayOrder() const {
    const QCollator collator = gridCollator(locale_);
    // Group levels keep texts that collate equal apart, as the grid's groups do.
    const std::vector<std::vector<int>> keys = {
        ranksOf(table_, &SettingsRow::Ik_Avdelingsnummer, collator, true),
        ranksOf(table_, &SettingsRow::Ik_Kassenummer, collator, true),
        ranksOf(table_, &SettingsRow::Type, collator, true),
        ranksOf(table_, &SettingsRow::Seksjon, collator, false),
        ranksOf(table_, &SettingsRow::Navn, collator, false),
    };
    std::vector<int> order(size_t(table_.count()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const std::vector<int>& key : keys)
            if (key[size_t(a)] != key[size_t(b)]) return key[size_t(a)] < key[size_t(b)];
        return false;
    });
    std::vector<int> recIds;
    recIds.reserve(order.size());
    for (int a : order) recIds.push_back(table_.rowAt(a).RecId);
    return recIds;
}

}  // namespace tamrik::cli
