#include "workbench/CollatedRanks.h"

#include <QCollatorSortKey>
#include <algorithm>
#include <numeric>

namespace tamrik {

namespace {

// Above this many distinct texts, sort keys are cheaper than comparisons.
constexpr size_t kSortKeyThreshold = 2048;

}  // namespace

QCollator gridCollator(const QLocale& locale) {
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

std::vector<int> collatedRanks(const std::vector<QString>& texts, const QCollator& collator,
                               bool distinctByExactText) {
    std::vector<int> byText(texts.size());
    std::iota(byText.begin(), byText.end(), 0);
    std::vector<int> rankOf(texts.size(), 0);
    auto assign = [&](auto&& compare) {
        std::sort(byText.begin(), byText.end(), [&](int a, int b) {
            const int c = compare(a, b);
            return c != 0 ? c < 0 : texts[size_t(a)] < texts[size_t(b)];
        });
        int rank = -1;
        for (size_t i = 0; i < byText.size(); ++i) {
            const bool sameAsPrevious =
                i > 0 && !distinctByExactText && compare(byText[i - 1], byText[i]) == 0;
            if (!sameAsPrevious) ++rank;
            rankOf[size_t(byText[i])] = rank;
        }
    };
    if (texts.size() > kSortKeyThreshold) {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(texts.size());
        for (const QString& t : texts) keys.push_back(collator.sortKey(t));
        assign([&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]); });
    } else {
        assign([&](int a, int b) { return collator.compare(texts[size_t(a)], texts[size_t(b)]); });
    }
    return rankOf;
}

}  // namespace tamrik
