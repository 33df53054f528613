#pragma once

#include <QWidget>
#include <memory>

class QAction;
class QMenu;

namespace tamrik {

class GroupByPanel;
class SettingsGridModel;
class SettingsGridRows;
class SettingsGridView;
class SettingsTable;
class GridRows;

// grMain: the settings grid as the main window places it — the group-by
// panel over the view, the context menu pmMain and the grouping menu pmGroup
// (for the window's "Gruppering" button). The window connects the two
// context menu items to its copy commands.
class SettingsGrid : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGrid(SettingsTable& table, QWidget* parent = nullptr);
    ~SettingsGrid() override;

    SettingsGridModel& model() const { return *model_; }
    SettingsGridView* viewMain() const { return view_; }
    GroupByPanel* groupPanel() const { return panel_; }
    // Selection and display order for the workbench's commands and writer.
    GridRows& gridRows() const;

    QMenu* pmMain() const { return pmMain_; }
    QAction* pmiKopierVerdiTilAlle() const { return pmiKopierVerdiTilAlle_; }
    QAction* pmiKopierEllerLeggTilVerdiTilAlle() const { return pmiKopierEllerLeggTilVerdiTilAlle_; }
    QAction* pmiAapneAlleGrupper() const { return pmiAapneAlleGrupper_; }
    QAction* pmiLukkAlleGrupper() const { return pmiLukkAlleGrupper_; }
    QMenu* pmGroup() const { return pmGroup_; }
    QAction* pmiIngengruppering() const { return pmiIngengruppering_; }
    QAction* pmiAvdnrKassenrType() const { return pmiAvdnrKassenrType_; }

    int selectedRowCount() const;
    void focusFirstRow();
    bool columnFilterActive() const;

private:
    std::unique_ptr<SettingsGridModel> model_;
    GroupByPanel* panel_;
    SettingsGridView* view_;
    std::unique_ptr<SettingsGridRows> order_;
    QMenu* pmMain_;
    QAction* pmiKopierVerdiTilAlle_;
    QAction* pmiKopierEllerLeggTilVerdiTilAlle_;
    QAction* pmiAapneAlleGrupper_;
    QAction* pmiLukkAlleGrupper_;
    QMenu* pmGroup_;
    QAction* pmiIngengruppering_;
    QAction* pmiAvdnrKassenrType_;
};

}  // namespace tamrik
