#include "workbench/SettingKeyIndex.h"

#include "support/Text.h"

namespace tamrik {

quint64 SettingKeyIndex::hashOf(const Texts& key) {
    const quint64 hash =
        text::foldedHash(text::trimmedView(key.name), text::foldedHash(text::trimmedView(key.section)));
    return key.type.isEmpty() ? hash : text::foldedHash(text::trimmedView(key.type), hash);
}

bool SettingKeyIndex::sameKey(const Texts& texts, const Texts& key) {
    return text::equalsIgnoringCase(text::trimmedView(texts.name), text::trimmedView(key.name)) &&
           text::equalsIgnoringCase(text::trimmedView(texts.section), text::trimmedView(key.section)) &&
           text::equalsIgnoringCase(text::trimmedView(texts.type), text::trimmedView(key.type));
}

int SettingKeyIndex::add(quint64 hash) {
    const int position = size();
    auto it = first_.find(hash);
    if (it == first_.end()) {
        first_.insert(hash, position);
        next_.push_back(-1);
    } else {
        next_.push_back(*it);
        *it = position;
    }
    return position;
}

}  // namespace tamrik
