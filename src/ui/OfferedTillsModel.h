#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "data/TillCatalogue.h"

namespace tamrik {

// The tills offered in the till selection dialog, one row each, read-only:
// Kundenr, Navn, Adresse, Avdeling, Kassenr. Values are shown as read
// (numbers stay numbers, so sorting by Kundenr is numeric); the row key PK
// is available under keyRole.
class OfferedTillsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Kundenr, Navn, Adresse, Avdeling, Kassenr, ColumnCount };
    static constexpr int keyRole = Qt::UserRole + 1;

    explicit OfferedTillsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setTills(std::vector<OfferedTill> tills);
    const OfferedTill& till(int row) const { return tills_.at(size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<OfferedTill> tills_;
};

}  // namespace tamrik
