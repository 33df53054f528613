#include "workbench/TextInterner.h"

namespace tamrik {

const QString& TextInterner::intern(QStringView text) {
    const auto found = texts_.find(text);
    if (found != texts_.end()) return *found;
    return *texts_.insert(text.toString()).first;
}

const QString& FileTextInterner::next(QStringView text) {
    if (at_ < lastFile_.size() && *lastFile_[at_] == text) return *lastFile_[at_++];
    const QString& shared = texts_.intern(text);
    if (at_ < lastFile_.size())
        lastFile_[at_] = &shared;
    else
        lastFile_.push_back(&shared);
    ++at_;
    return shared;
}

}  // namespace tamrik
