#pragma once

#include <QHash>
#include <QStringView>
#include <vector>

namespace tamrik {

// Positions of settings by the key a till finds them under: section and
// name, trimmed, letter case ignored. Nothing is copied or folded into new
// strings: the index keeps a hash of the folded texts per position, and
// where two hashes meet it compares the texts of the position, which the
// caller's textsOf(position) gives as SettingKeyIndex::Texts. Positions are
// numbered 0, 1, 2... in the order they are added.
class SettingKeyIndex {
public:
    struct Texts {
        QStringView section;
        QStringView name;
    };

    // The position of the key, -1 when it was never added.
    template <class TextsOf>
    int find(QStringView section, QStringView name, const TextsOf& textsOf) const {
        return find(section, name, hashOf(section, name), textsOf);
    }
    // The position of the key: the one it had, or the next one, now added
    // (then `added` is set).
    template <class TextsOf>
    int findOrAdd(QStringView section, QStringView name, const TextsOf& textsOf, bool& added) {
        const quint64 hash = hashOf(section, name);
        const int found = find(section, name, hash, textsOf);
        added = found < 0;
        return added ? add(hash) : found;
    }
    int size() const { return int(next_.size()); }

private:
    static quint64 hashOf(QStringView section, QStringView name);
    static bool sameKey(const Texts& texts, QStringView section, QStringView name);
    int add(quint64 hash);

    template <class TextsOf>
    int find(QStringView section, QStringView name, quint64 hash, const TextsOf& textsOf) const {
        const auto it = first_.constFind(hash);
        if (it == first_.cend()) return -1;
        for (int at = *it; at >= 0; at = next_[size_t(at)])
            if (sameKey(textsOf(at), section, name)) return at;
        return -1;
    }

    QHash<quint64, int> first_;  // hash -> latest position with it
    std::vector<int> next_;      // per position: the one before it with the same hash, -1 at the end
};

}  // namespace tamrik
