#pragma once

#include "workbench/SettingsRow.h"

#include <QMenu>

class QListWidget;
class QListWidgetItem;

namespace tamrik {

class SettingsGridModel;

// A header's filter drop-down: "(Alle)" and one check box per value found in
// the rows the other columns' filters let through; OK applies the checked
// values, "Fjern filter" clears the column's filter.
class HeaderFilterPopup : public QMenu {
    Q_OBJECT
public:
    HeaderFilterPopup(SettingsGridModel& model, SettingsField field, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    // Applies the checked values as the column's filter.
    void apply();
    // Shown for the empty text.
    static QString blankCaption() { return QStringLiteral("(Blanke)"); }

private:
    void itemChanged(QListWidgetItem* item);

    SettingsGridModel& model_;
    SettingsField field_;
    QListWidget* list_;
    bool updating_ = false;
};

}  // namespace tamrik
