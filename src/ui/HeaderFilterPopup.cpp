/*
 * Binds a ValueFilterPopup to one column of the settings model. It is filled from the model's
 * filterValues and current columnFilter for that field, and its result callback writes the choice
 * back to the model.
 */
#include "ui/HeaderFilterPopup.h"

#include <QListWidget>

#include "ui/SettingsGridModel.h"

namespace tamrik {

HeaderFilterPopup::HeaderFilterPopup(SettingsGridModel& model, SettingsField field, QWidget* parent)
    : ValueFilterPopup(
          model.filterValues(field), model.columnFilter(field),
          [&model, field](const std::optional<QSet<QString>>& values) {
              // A value set becomes the column's filter and no value clears it. The lambda holds
              // the model by reference, so the model must outlive the popup.
              if (values)
                  model.setColumnFilter(field, *values);
              else
                  model.clearColumnFilter(field);
          },
          parent) {
    setObjectName(QStringLiteral("HeaderFilterPopup"));
    list()->setObjectName(QStringLiteral("HeaderFilterValues"));
}

}  // namespace tamrik
