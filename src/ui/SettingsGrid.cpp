#include "ui/SettingsGrid.h"

#include "ui/GroupByPanel.h"
#include "ui/SettingsGridHeader.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridRows.h"
#include "ui/SettingsGridView.h"

#include <QMenu>
#include <QVBoxLayout>

namespace tamrik {

SettingsGrid::SettingsGrid(SettingsTable& table, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<SettingsGridModel>(table)) {
    setObjectName(QStringLiteral("grMain"));
    panel_ = new GroupByPanel(*model_, this);
    view_ = new SettingsGridView(*model_, this);
    order_ = std::make_unique<SettingsGridRows>(*model_, *view_->selectionModel());
    connect(view_->gridHeader(), &SettingsGridHeader::columnLetGo, panel_,
            [this](SettingsField field, const QPoint& globalPos) {
                const QPoint at = panel_->mapFromGlobal(globalPos);
                if (panel_->rect().contains(at)) panel_->takeColumn(field, at);
            });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel_);
    layout->addWidget(view_, 1);

    pmMain_ = new QMenu(this);
    pmMain_->setObjectName(QStringLiteral("pmMain"));
    pmiKopierVerdiTilAlle_ = pmMain_->addAction(QStringLiteral("Kopier verdi til alle som eksisterer"));
    pmiKopierVerdiTilAlle_->setObjectName(QStringLiteral("pmiKopierVerdiTilAlle"));
    pmiKopierEllerLeggTilVerdiTilAlle_ =
        pmMain_->addAction(QStringLiteral("Kopier eller legg til verdi til alle"));
    pmiKopierEllerLeggTilVerdiTilAlle_->setObjectName(QStringLiteral("pmiKopierEllerLeggTilVerdiTilAlle"));
    pmMain_->addSeparator();
    pmiAapneAlleGrupper_ = pmMain_->addAction(QStringLiteral("Åpne alle grupper"));
    pmiAapneAlleGrupper_->setObjectName(QStringLiteral("pmiAapneAlleGrupper"));
    pmiLukkAlleGrupper_ = pmMain_->addAction(QStringLiteral("Lukk alle grupper"));
    pmiLukkAlleGrupper_->setObjectName(QStringLiteral("pmiLukkAlleGrupper"));
    connect(pmiAapneAlleGrupper_, &QAction::triggered, view_, &SettingsGridView::expandAllGroups);
    connect(pmiLukkAlleGrupper_, &QAction::triggered, view_, &QTreeView::collapseAll);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmMain_->popup(view_->viewport()->mapToGlobal(at)); });

    pmGroup_ = new QMenu(this);
    pmGroup_->setObjectName(QStringLiteral("pmGroup"));
    pmiIngengruppering_ = pmGroup_->addAction(QStringLiteral("Ingen gruppering"));
    pmiIngengruppering_->setObjectName(QStringLiteral("pmiIngengruppering"));
    pmiAvdnrKassenrType_ = pmGroup_->addAction(QStringLiteral("Avd.nr , kassenr, type"));
    pmiAvdnrKassenrType_->setObjectName(QStringLiteral("pmiAvdnrKassenrType"));
    connect(pmiIngengruppering_, &QAction::triggered, model_.get(), &SettingsGridModel::clearGrouping);
    connect(pmiAvdnrKassenrType_, &QAction::triggered, model_.get(),
            &SettingsGridModel::groupByDepartmentTillAndType);
}

SettingsGrid::~SettingsGrid() {
    // The widgets that show the model go before it.
    delete view_;
    view_ = nullptr;
    delete panel_;
    panel_ = nullptr;
}

GridRows& SettingsGrid::gridRows() const { return *order_; }

int SettingsGrid::selectedRowCount() const { return int(order_->selectedRecIds().size()); }

void SettingsGrid::focusFirstRow() { view_->focusFirstRow(); }

bool SettingsGrid::columnFilterActive() const { return model_->columnFilterActive(); }

}  // namespace tamrik
