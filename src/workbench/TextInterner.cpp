#include "workbench/TextInterner.h"

namespace tamrik {

const QString& TextInterner::intern(QStringView text) {
    const auto found = texts_.find(text);
    if (found != texts_.end()) return *found;
    return *texts_.insert(text.toString()).first;
}

}  // namespace tamrik
