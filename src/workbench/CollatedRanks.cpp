#include "workbench/CollatedRanks.h"

#include <QCollatorSortKey>
#include <algorithm>
#include <numeric>

namespace tamrik {

namespace {

// Above this many distinct texts, sort keys are cheaper than comparisons.
constexpr size_t kSortKeyThreshold = 2048;

// Runs of digits padded with zeros to one width, so that any collator puts
// them in numeric order.
constexpr int kDigitRunWidth = 20;

QString withPaddedDigitRuns(const QString& text) {
    QString out;
    out.reserve(text.size() + kDigitRunWidth);
    for (qsizetype i = 0; i < text.size();) {
        if (!text[i].isDigit()) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end].isDigit()) ++end;
        const qsizetype length = end - i;
        if (length < kDigitRunWidth) out += QString(kDigitRunWidth - length, u'0');
        out += QStringView(text).sliced(i, length);
        i = end;
    }
    return out;
}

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

std::vector<int> numberAwareRanks(const std::vector<QString>& texts, const QCollator& collator,
                                  bool distinctByExactText) {
    std::vector<QString> padded;
    padded.reserve(texts.size());
    for (const QString& t : texts) padded.push_back(withPaddedDigitRuns(t));
    std::vector<int> rank = collatedRanks(padded, collator, false);
    if (!distinctByExactText) return rank;
    // "7" and "007" read alike; each keeps a rank of its own, by exact text.
    std::vector<int> byRank(texts.size());
    std::iota(byRank.begin(), byRank.end(), 0);
    std::sort(byRank.begin(), byRank.end(), [&](int a, int b) {
        return rank[size_t(a)] != rank[size_t(b)] ? rank[size_t(a)] < rank[size_t(b)]
                                                  : texts[size_t(a)] < texts[size_t(b)];
    });
    std::vector<int> distinct(texts.size(), 0);
    for (size_t i = 0; i < byRank.size(); ++i)
        distinct[size_t(byRank[i])] = i == 0 ? 0 : distinct[size_t(byRank[i - 1])] + 1;
    return distinct;
}

int numberAwareCompare(const QString& a, const QString& b, const QCollator& collator) {
    return collator.compare(withPaddedDigitRuns(a), withPaddedDigitRuns(b));
}

}  // namespace tamrik
