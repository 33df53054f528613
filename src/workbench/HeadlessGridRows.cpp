#include "workbench/HeadlessGridRows.h"

namespace tamrik {

HeadlessGridRows::HeadlessGridRows(const SettingsTable& table, QLocale locale) : table_(table) {
    order_.sortKeys = RowArrangement::bySectionAndName();
    order_.locale = std::move(locale);
}

}  // namespace tamrik
