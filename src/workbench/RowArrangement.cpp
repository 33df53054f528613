#include "workbench/RowArrangement.h"

#include "workbench/CollatedRanks.h"

#include <QHash>
#include <algorithm>
#include <numeric>
#include <optional>

namespace tamrik {

namespace {

bool isNumeric(SettingsField field) {
    return field == SettingsField::RecId || field == SettingsField::Ik_Ku_Id ||
           field == SettingsField::Handling || field == SettingsField::Endret;
}

int numericValue(const SettingsRow& row, SettingsField field) {
    switch (field) {
        case SettingsField::RecId:
            return row.RecId;
        case SettingsField::Ik_Ku_Id:
            return row.Ik_Ku_Id;
        case SettingsField::Handling:
            return row.handlingCode();
        case SettingsField::Endret:
            return row.Endret ? 1 : 0;
        default:
            return 0;
    }
}

const QString& emptyText() {
    static const QString empty;
    return empty;
}

const QString& textValue(const SettingsRow& row, SettingsField field) {
    switch (field) {
        case SettingsField::Ik_Avdelingsnummer:
            return row.Ik_Avdelingsnummer();
        case SettingsField::Ik_Kassenummer:
            return row.Ik_Kassenummer();
        case SettingsField::Ku_Adresse1:
            return row.Ku_Adresse1();
        case SettingsField::Type:
            return row.Type();
        case SettingsField::Seksjon:
            return row.Seksjon;
        case SettingsField::Navn:
            return row.Navn;
        case SettingsField::GammelVerdi:
            return row.GammelVerdi;
        case SettingsField::NyVerdi:
            return row.NyVerdi ? *row.NyVerdi : emptyText();
        default:
            return emptyText();
    }
}

// Up to this many rows, distinct texts are found by sorting rather than hashing.
constexpr size_t kFewRows = 4096;

// The distinct texts of a field over the rows, and which one each row has.
struct DistinctTexts {
    std::vector<QString> distinct;
    std::vector<int> idOf;  // per row of `rows`
};

DistinctTexts distinctTextsOf(const SettingsTable& table, SettingsField field, const std::vector<int>& rows) {
    DistinctTexts found;
    std::vector<QString>& distinct = found.distinct;
    std::vector<int>& idOf = found.idOf;
    if (rows.size() <= kFewRows) {
        // A few rows (one till's, as a file is written): sorting them by
        // text is much cheaper than filling a hash.
        std::vector<const QString*> texts;
        texts.reserve(rows.size());
        for (int a : rows) texts.push_back(&textValue(table.rowAt(a), field));
        std::vector<int> byText(rows.size());
        std::iota(byText.begin(), byText.end(), 0);
        const auto text = [&](int i) -> const QString& { return *texts[size_t(i)]; };
        // Often one value throughout (the till's department and number): no sort then.
        const bool oneValue =
            std::all_of(texts.begin(), texts.end(), [&](const QString* t) { return *t == *texts.front(); });
        if (!oneValue)
            std::sort(byText.begin(), byText.end(), [&](int x, int y) { return text(x) < text(y); });
        idOf.resize(rows.size());
        for (size_t k = 0; k < byText.size(); ++k) {
            if (k == 0 || text(byText[k - 1]) != text(byText[k])) distinct.push_back(text(byText[k]));
            idOf[size_t(byText[k])] = int(distinct.size()) - 1;
        }
    } else {
        // Rows of one till come together and share most values with the row
        // before, so comparing with the previous text saves most hash look-ups.
        QHash<QString, int> ids;
        idOf.reserve(rows.size());
        const QString* last = nullptr;
        int lastId = -1;
        for (int a : rows) {
            const QString& text = textValue(table.rowAt(a), field);
            if (last == nullptr || *last != text) {
                auto it = ids.constFind(text);
                if (it == ids.cend()) {
                    it = ids.insert(text, int(distinct.size()));
                    distinct.push_back(text);
                }
                lastId = *it;
                last = &text;
            }
            idOf.push_back(lastId);
        }
    }
    return found;
}

// Rank of each listed row's value of one field (per admitted index). `texts`
// holds the field's distinct texts once found.
std::vector<int> ranksOf(const SettingsTable& table, SettingsField field, const std::vector<int>& rows,
                         const QCollator& collator, bool distinctByExactText,
                         std::optional<DistinctTexts>& texts) {
    std::vector<int> rank(size_t(table.count()), 0);
    if (isNumeric(field)) {
        std::vector<int> values;
        values.reserve(rows.size());
        for (int a : rows) values.push_back(numericValue(table.rowAt(a), field));
        std::vector<int> distinct = values;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (size_t i = 0; i < rows.size(); ++i)
            rank[size_t(rows[i])] =
                int(std::lower_bound(distinct.begin(), distinct.end(), values[i]) - distinct.begin());
        return rank;
    }

    // Both passes over a sort key use the same texts: they are found once.
    if (!texts) texts = distinctTextsOf(table, field, rows);
    const std::vector<QString>& distinct = texts->distinct;
    const std::vector<int>& idOf = texts->idOf;
    // Department and till numbers read as a person reads them: 9 before 10.
    const bool numbers = field == SettingsField::Ik_Avdelingsnummer || field == SettingsField::Ik_Kassenummer;
    const std::vector<int> rankOfId = numbers ? numberAwareRanks(distinct, collator, distinctByExactText)
                                              : collatedRanks(distinct, collator, distinctByExactText);
    for (size_t i = 0; i < rows.size(); ++i) rank[size_t(rows[i])] = rankOfId[size_t(idOf[i])];
    return rank;
}

}  // namespace

QList<OrderKey> RowArrangement::standardGrouping() {
    return {{SettingsField::Ik_Avdelingsnummer}, {SettingsField::Ik_Kassenummer}, {SettingsField::Type}};
}

QList<OrderKey> RowArrangement::bySectionAndName() {
    return {{SettingsField::Seksjon, Qt::AscendingOrder}, {SettingsField::Navn, Qt::AscendingOrder}};
}

bool RowArrangement::passesColumnFilter(const SettingsRow& row, std::optional<SettingsField> except) const {
    for (auto it = columnFilter.cbegin(); it != columnFilter.cend(); ++it) {
        if (except && it.key() == *except) continue;
        const bool passes = isNumeric(it.key()) ? it.value().contains(settingsFieldText(row, it.key()))
                                                : it.value().contains(textValue(row, it.key()));
        if (!passes) return false;
    }
    return true;
}

RowArrangement::Result RowArrangement::order(const SettingsTable& table) const {
    const int n = table.isOpen() ? table.count() : 0;
    Result result;
    std::vector<int>& rows = result.rows;
    rows.reserve(size_t(n));
    for (int a = 0; a < n; ++a)
        if (columnFilter.isEmpty() || passesColumnFilter(table.rowAt(a))) rows.push_back(a);

    // One pass per key, most significant first: the grouping levels (each
    // keeps distinct texts apart, as groups do), the sort keys (texts that
    // collate equal tie), then the sort keys again by exact text, so that
    // ties are broken the same way whatever order the rows were added in.
    struct Pass {
        OrderKey key;
        bool distinctByExactText;
    };
    std::vector<Pass> passes;
    for (const OrderKey& g : grouping) passes.push_back({g, true});
    std::vector<OrderKey> sorting;
    for (const OrderKey& k : sortKeys)
        if (std::none_of(grouping.begin(), grouping.end(),
                         [&](const OrderKey& g) { return g.field == k.field; }))
            sorting.push_back(k);
    for (const OrderKey& k : sorting) passes.push_back({k, false});
    for (const OrderKey& k : sorting) passes.push_back({k, true});

    // Stable counting sorts from the least significant key up: ties keep
    // table order, and each key costs one pass over the rows.
    const QCollator collator = gridCollator(locale);
    const int levels = int(grouping.size());
    result.groupRanks.resize(size_t(levels));
    std::vector<int> sorted(rows.size());
    // By field; ids refer to `rows` in its order before the first pass.
    const std::vector<int> unsortedRows = rows;
    QHash<int, std::optional<DistinctTexts>> textsOf;
    for (int k = int(passes.size()) - 1; k >= 0; --k) {
        const Pass& pass = passes[size_t(k)];
        std::vector<int> rank = ranksOf(table, pass.key.field, unsortedRows, collator,
                                        pass.distinctByExactText, textsOf[int(pass.key.field)]);
        int count = 0;
        for (int a : rows) count = std::max(count, rank[size_t(a)] + 1);
        if (pass.key.order == Qt::DescendingOrder)
            for (int a : rows) rank[size_t(a)] = count - 1 - rank[size_t(a)];
        std::vector<int> slot(size_t(count) + 1, 0);
        for (int a : rows) ++slot[size_t(rank[size_t(a)]) + 1];
        std::partial_sum(slot.begin(), slot.end(), slot.begin());
        for (int a : rows) sorted[size_t(slot[size_t(rank[size_t(a)])]++)] = a;
        rows.swap(sorted);
        if (k < levels) result.groupRanks[size_t(k)] = std::move(rank);
    }
    return result;
}

std::vector<int> RowArrangement::recIds(const SettingsTable& table) const {
    const Result result = order(table);
    std::vector<int> ids;
    ids.reserve(result.rows.size());
    for (int a : result.rows) ids.push_back(table.rowAt(a).RecId);
    return ids;
}

QString settingsFieldText(const SettingsRow& row, SettingsField field) {
    switch (field) {
        case SettingsField::RecId:
            return QString::number(row.RecId);
        case SettingsField::Ik_Ku_Id:
            return QString::number(row.Ik_Ku_Id);
        case SettingsField::Handling:
            return handlingText(row.handlingCode());
        case SettingsField::Endret:
            return row.Endret ? QStringLiteral("True") : QStringLiteral("False");
        default:
            return textValue(row, field);
    }
}

QString handlingText(int code) {
    switch (code) {
        case HandlingIngenEndring:
            return QStringLiteral("Ingen endring");
        case HandlingEndre:
            return QStringLiteral("Endre");
        case HandlingFjern:
            return QStringLiteral("Fjern");
        default:
            return QString::number(code);
    }
}

int handlingCode(const QString& text) {
    for (int code : {HandlingIngenEndring, HandlingEndre, HandlingFjern})
        if (text == handlingText(code)) return code;
    return -1;
}

}  // namespace tamrik
