/*
 * Shares one empty owner among all rows that belong to no till.
 */
#include "workbench/SettingsRow.h"

namespace tamrik {

const SharedRowOwner& noRowOwner() {
    static const SharedRowOwner none = std::make_shared<const RowOwner>();
    return none;
}

}  // namespace tamrik
