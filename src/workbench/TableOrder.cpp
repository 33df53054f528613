/*
 * Binds to a settings table, starting with section-and-name sort keys and the given locale.
 */
#include "workbench/TableOrder.h"

namespace tamrik {

TableOrder::TableOrder(const SettingsTable& table, QLocale locale) : table_(table) {
    order_.sortKeys = SettingsOrder::bySectionAndName();
    order_.locale = std::move(locale);
}

}  // namespace tamrik
