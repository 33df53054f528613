#pragma once

#include "ui/ValueFilterPopup.h"
#include "workbench/SettingsRow.h"

namespace tamrik {

class SettingsGridModel;

// A settings grid header's filter drop-down: the values found in the rows
// the other columns' filters let through; OK applies the checked values as
// the column's filter, "Fjern filter" clears it.
class HeaderFilterPopup : public ValueFilterPopup {
    Q_OBJECT
public:
    HeaderFilterPopup(SettingsGridModel& model, SettingsField field, QWidget* parent = nullptr);

    // Shown for the empty text.
    static QString blankCaption() { return ValueFilterPopup::blankCaption(); }
};

}  // namespace tamrik
