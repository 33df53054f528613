#include "workbench/SettingKeyIndex.h"

#include "support/Text.h"

namespace tamrik {

quint64 SettingKeyIndex::hashOf(QStringView section, QStringView name) {
    return text::foldedHash(text::trimmedView(name), text::foldedHash(text::trimmedView(section)));
}

bool SettingKeyIndex::sameKey(const Texts& texts, QStringView section, QStringView name) {
    return text::equalsIgnoringCase(text::trimmedView(texts.name), text::trimmedView(name)) &&
           text::equalsIgnoringCase(text::trimmedView(texts.section), text::trimmedView(section));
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
