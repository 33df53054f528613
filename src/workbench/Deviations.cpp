#include "workbench/Deviations.h"

#include "support/Text.h"

#include <QHash>
#include <algorithm>

namespace tamrik {

namespace {

quint64 keyHash(const SettingsRow& row) {
    return text::foldedHash(row.Navn, text::foldedHash(row.Seksjon, text::foldedHash(row.Type())));
}

bool sameKey(const SettingsRow& a, const SettingsRow& b) {
    return text::equalsIgnoringCase(a.Navn, b.Navn) && text::equalsIgnoringCase(a.Seksjon, b.Seksjon) &&
           text::equalsIgnoringCase(a.Type(), b.Type());
}

struct Group {
    const SettingsRow* first = nullptr;
    int next = -1;      // next group with the same hash
    int lastTill = -1;  // the till counted last: only a till's first row counts
    QHash<QString, int> valueIndex;
    SettingDeviation deviation;
};

// Groups rows by setting, each till's first row per setting counted once.
class Grouping {
public:
    void add(const SettingsRow& row, int till) {
        Group& g = groupOf(row);
        if (g.lastTill == till) return;
        g.lastTill = till;
        ++g.deviation.tillsWith;
        auto found = g.valueIndex.constFind(row.GammelVerdi);
        int index;
        if (found == g.valueIndex.cend()) {
            index = int(g.deviation.values.size());
            g.valueIndex.insert(row.GammelVerdi, index);
            g.deviation.values.push_back({row.GammelVerdi, {}});
        } else {
            index = *found;
        }
        g.deviation.values[size_t(index)].tills.push_back(till);
    }

    std::vector<Group>& groups() { return groups_; }

private:
    Group& groupOf(const SettingsRow& row) {
        const quint64 hash = keyHash(row);
        auto head = heads_.find(hash);
        if (head != heads_.end()) {
            for (int i = *head; i >= 0; i = groups_[size_t(i)].next)
                if (sameKey(*groups_[size_t(i)].first, row)) return groups_[size_t(i)];
        }
        Group g;
        g.first = &row;
        g.deviation.type = row.Type();
        g.deviation.section = row.Seksjon;
        g.deviation.name = row.Navn;
        g.next = head != heads_.end() ? *head : -1;
        heads_.insert(hash, int(groups_.size()));
        groups_.push_back(std::move(g));
        return groups_.back();
    }

    std::vector<Group> groups_;
    QHash<quint64, int> heads_;
};

}  // namespace

FleetDeviations findDeviations(const SettingsTable& table, const std::vector<TillKey>& tills) {
    FleetDeviations result;
    Grouping grouping;
    for (const TillKey& till : tills) {
        const std::vector<int> rows = table.rowsOfTill(till);
        if (rows.empty()) continue;
        const int index = int(result.tills.size());
        result.tills.push_back(till);
        for (int recId : rows)
            if (const SettingsRow* row = table.findByRecId(recId)) grouping.add(*row, index);
    }

    const size_t tillCount = result.tills.size();
    std::vector<char> has(tillCount);
    struct Sorted {
        QString type, section, name;  // folded
        SettingDeviation deviation;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(grouping.groups().size());
    for (Group& g : grouping.groups()) {
        SettingDeviation& d = g.deviation;
        std::fill(has.begin(), has.end(), 0);
        for (const DeviationValue& v : d.values)
            for (int t : v.tills) has[size_t(t)] = 1;
        for (size_t t = 0; t < tillCount; ++t)
            if (!has[t]) d.tillsWithout.push_back(int(t));
        std::stable_sort(d.values.begin(), d.values.end(),
                         [](const DeviationValue& a, const DeviationValue& b) {
                             if (a.tills.size() != b.tills.size()) return a.tills.size() > b.tills.size();
                             return a.value < b.value;
                         });
        sorted.push_back({text::folded(d.type), text::folded(d.section), text::folded(d.name), std::move(d)});
    }
    std::sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        if (a.deviation.deviates() != b.deviation.deviates()) return a.deviation.deviates();
        return std::tie(a.type, a.section, a.name) < std::tie(b.type, b.section, b.name);
    });
    result.settings.reserve(sorted.size());
    for (Sorted& s : sorted) result.settings.push_back(std::move(s.deviation));
    return result;
}

NamedDeviations deviationsOfFetchedTills(const SettingsWorkbench& workbench) {
    std::vector<TillKey> keys;
    QHash<TillKey, QString> names;
    const TillList& tills = workbench.memKasse();
    if (tills.isOpen()) {
        for (int i = 0; i < tills.count(); ++i) {
            const TillRow& till = tills.at(i);
            if (workbench.fetchFailed(till)) continue;
            keys.push_back(till.key());
            names.insert(keys.back(), till.departmentForMessages() + u'/' + till.tillForMessages());
        }
    }
    NamedDeviations result{findDeviations(workbench.memInnstilling(), keys), {}};
    for (const TillKey& key : result.found.tills) result.tillNames << names.value(key);
    return result;
}

DeviationRowFilter rowFilterOf(const SettingsTable& table, const FleetDeviations& found,
                               const SettingDeviation& setting, const DeviationValue& value) {
    DeviationRowFilter filter;
    filter.values.insert(value.value);
    for (int t : value.tills) {
        const TillKey& till = found.tills[size_t(t)];
        for (int recId : table.rowsOfTill(till)) {
            const SettingsRow* row = table.findByRecId(recId);
            if (!row || !text::equalsIgnoringCase(row->Navn, setting.name) ||
                !text::equalsIgnoringCase(row->Seksjon, setting.section) ||
                !text::equalsIgnoringCase(row->Type(), setting.type))
                continue;
            filter.types.insert(row->Type());
            filter.sections.insert(row->Seksjon);
            filter.names.insert(row->Navn);
            break;  // the till's first row decides its value
        }
    }
    return filter;
}

QStringList deviationHeader() {
    return {QStringLiteral("type"),     QStringLiteral("section"),    QStringLiteral("setting"),
            QStringLiteral("deviates"), QStringLiteral("tills_with"), QStringLiteral("tills_compared"),
            QStringLiteral("value"),    QStringLiteral("missing"),    QStringLiteral("count"),
            QStringLiteral("tills")};
}

std::vector<QStringList> deviationRecords(const FleetDeviations& found,
                                          const std::function<QString(int till)>& tillName) {
    const QString compared = QString::number(found.tills.size());
    auto names = [&](const std::vector<int>& tills) {
        QStringList list;
        list.reserve(qsizetype(tills.size()));
        for (int t : tills) list << tillName(t);
        return list.join(u' ');
    };
    std::vector<QStringList> records;
    for (const SettingDeviation& d : found.settings) {
        const QStringList head{d.type,
                               d.section,
                               d.name,
                               d.deviates() ? QStringLiteral("yes") : QStringLiteral("no"),
                               QString::number(d.tillsWith),
                               compared};
        for (const DeviationValue& v : d.values)
            records.push_back(head + QStringList{v.value, QStringLiteral("no"),
                                                 QString::number(v.tills.size()), names(v.tills)});
        if (!d.tillsWithout.empty())
            records.push_back(head + QStringList{QString(), QStringLiteral("yes"),
                                                 QString::number(d.tillsWithout.size()),
                                                 names(d.tillsWithout)});
    }
    return records;
}

}  // namespace tamrik
