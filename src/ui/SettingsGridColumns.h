#pragma once

#include "workbench/RowArrangement.h"
#include "workbench/SettingsRow.h"

#include <QString>
#include <vector>

namespace tamrik {

// One column of the settings grid: the field it shows and how.
struct SettingsGridColumn {
    SettingsField field;
    const char* objectName;  // viewMain... as the window knows it
    QString header;          // empty for hidden columns
    bool shown;
    bool editable;
    int designWidth;  // relative width; the shown columns share the grid's width by it
};

// The grid's columns in their order. The model puts one column before them
// that carries the group rows and their indentation.
const std::vector<SettingsGridColumn>& settingsGridColumns();

// The header of a field's column ("Avd.nr.", "Innstilling", ...).
QString columnHeader(SettingsField field);

// Background colours of changed rows and of rows marked for removal.
inline constexpr unsigned kChangedRgb = 0xC3F5AF;
inline constexpr unsigned kRemovalRgb = 0xF8BEBE;
// Text of a row the till never reads (a repeated section block).
inline constexpr unsigned kUnreadRowRgb = 0x8C8C8C;

}  // namespace tamrik
