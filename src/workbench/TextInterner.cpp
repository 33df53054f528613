/*
 * Interns texts in an open-addressing table of hash-and-pointer slots whose strings live in a
 * deque, so references handed out by intern stay valid while the table grows.
 */
#include "workbench/TextInterner.h"

#include <cstring>

namespace tamrik {

namespace {

// Four characters at a time, multiplied in; good enough to spread names and
// values, and far cheaper than a general string hash.
quint64 hashOf(QStringView text) {
    constexpr quint64 k = 0x9e3779b97f4a7c15ull;
    quint64 h = quint64(text.size()) * k;
    const QChar* p = text.data();
    qsizetype left = text.size();
    for (; left >= 4; left -= 4, p += 4) {
        quint64 word;
        // Eight bytes are four QChars, read unaligned through memcpy; the last zero to three
        // characters are mixed in one at a time.
        std::memcpy(&word, p, 8);
        h = (h ^ word) * k;
        h ^= h >> 29;
    }
    for (; left > 0; --left, ++p) h = (h ^ p->unicode()) * k;
    // Folding the high half down matters because a slot is chosen from the low bits only.
    return h ^ (h >> 32);
}

}  // namespace

const QString& TextInterner::intern(QStringView text) {
    if (slots_.empty()) slots_.resize(256);
    const quint64 hash = hashOf(text);
    const size_t mask = slots_.size() - 1;
    for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.text == nullptr) {
            slot = {hash, &texts_.emplace_back(text.toString())};
            const QString& made = *slot.text;
            // The reference is taken before growing because grow moves slots but never strings;
            // with 256 slots, the 129th text gives 258 > 256 and doubles the table.
            if (texts_.size() * 2 > slots_.size()) grow();
            return made;
        }
        if (slot.hash == hash && *slot.text == text) return *slot.text;
    }
}

void TextInterner::grow() {
    std::vector<Slot> bigger(slots_.size() * 2);
    const size_t mask = bigger.size() - 1;
    for (const Slot& slot : slots_) {
        if (slot.text == nullptr) continue;
        // Entries are reinserted by their stored hash without comparing texts, since all of them
        // are already distinct.
        size_t at = size_t(slot.hash) & mask;
        while (bigger[at].text != nullptr) at = (at + 1) & mask;
        bigger[at] = slot;
    }
    slots_.swap(bigger);
}

}  // namespace tamrik
