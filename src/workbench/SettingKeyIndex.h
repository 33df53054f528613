#pragma once

#include <QHash>
#include <QStringView>
#include <vector>

namespace tamrik {

// Positions of settings by the key a till finds them under: section and
// name, trimmed, letter case ignored; or by the key of a row in the settings
// table, which adds the type ("TamrikPOS.ini", "Registeret") before them. Nothing is copied or folded into
// new strings: the index keeps a hash of the folded texts per position, and where two hashes meet it compares
// the texts of the position, which the caller's textsOf(position) gives as SettingKeyIndex::Texts. Positions
// are numbered 0, 1, 2... in the order they are added.
class SettingKeyIndex {
public:
    struct Texts {
        QStringView section;
        QStringView name;
        QStringView type = {};  // empty in an index of keys without a type
    };

    // The position of the key, -1 when it was never added.
    template <class TextsOf>
    int find(QStringView section, QStringView name, const TextsOf& textsOf) const {
        return find({section, name}, textsOf);
    }
    template <class TextsOf>
    int findTyped(QStringView type, QStringView section, QStringView name, const TextsOf& textsOf) const {
        return find({section, name, type}, textsOf);
    }
    // The position of the key: the one it had, or the next one, now added
    // (then `added` is set).
    template <class TextsOf>
    int findOrAdd(QStringView section, QStringView name, const TextsOf& textsOf, bool& added) {
        return findOrAdd({section, name}, textsOf, added);
    }
    template <class TextsOf>
    int findOrAddTyped(QStringView type, QStringView section, QStringView name, const TextsOf& textsOf,
                       bool& added) {
        return findOrAdd({section, name, type}, textsOf, added);
    }
    int size() const { return int(next_.size()); }

private:
    static quint64 hashOf(const Texts& key);
    static bool sameKey(const Texts& texts, const Texts& key);
    int add(quint64 hash);

    template <class TextsOf>
    int find(const Texts& key, const TextsOf& textsOf) const {
        return find(key, hashOf(key), textsOf);
    }
    template <class TextsOf>
    int findOrAdd(const Texts& key, const TextsOf& textsOf, bool& added) {
        const quint64 hash = hashOf(key);
        const int found = find(key, hash, textsOf);
        added = found < 0;
        return added ? add(hash) : found;
    }
    template <class TextsOf>
    int find(const Texts& key, quint64 hash, const TextsOf& textsOf) const {
        const auto it = first_.constFind(hash);
        if (it == first_.cend()) return -1;
        for (int at = *it; at >= 0; at = next_[size_t(at)])
            if (sameKey(textsOf(at), key)) return at;
        return -1;
    }

    QHash<quint64, int> first_;  // hash -> latest position with it
    std::vector<int> next_;      // per position: the one before it with the same hash, -1 at the end
};

}  // namespace tamrik
