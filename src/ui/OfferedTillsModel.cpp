#include "ui/OfferedTillsModel.h"

namespace tamrik {

void OfferedTillsModel::setTills(std::vector<OfferedTill> tills) {
    beginResetModel();
    tills_ = std::move(tills);
    endResetModel();
}

int OfferedTillsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(tills_.size());
}

int OfferedTillsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant OfferedTillsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const OfferedTill& t = tills_[size_t(index.row())];
    if (role == keyRole) return t.PK;
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
        case Kundenr:
            return t.ku_id;
        case Navn:
            return t.ku_navn;
        case Adresse:
            return t.ku_adresse1;
        case Avdeling:
            return t.ik_avdelingsnummer;
        case Kassenr:
            return t.ikk_kassenummer;
        default:
            return {};
    }
}

QVariant OfferedTillsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const captions[] = {"Kundenr", "Navn", "Adresse", "Avdeling", "Kassenr"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(captions[section]) : QVariant();
}

Qt::ItemFlags OfferedTillsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace tamrik
