#pragma once

#include <QWidget>
#include <chrono>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QToolButton;

namespace tamrik {

struct MainActions;
class SettingsGrid;
class SettingsTable;

// What the person chose for a staged rollout next to "Oppdater endringer...".
struct RolloutChoice {
    bool staged = false;          // "Send først til" checked
    bool selectedTills = false;   // the first wave is the grid's selected tills ...
    int firstWaveSize = 0;        // ... or this many tills
    std::chrono::minutes wait{};  // how long the first wave may take
};

// The "Innstillinger" tab: the top box (fetch, update, preview, the update's
// options and a staged rollout's), the "Handlinger" box and the grid. Its
// buttons show the window's actions.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(const MainActions& actions, SettingsTable& table, QWidget* parent);

    SettingsGrid& grid() const { return *grMain_; }
    // "Historikk for kassen..." in the grid's menu.
    QAction* historyItem() const { return pmiHistorikk_; }
    // "Umiddelbar virkning": the update asks the tills to restart at once.
    bool immediateEffect() const;
    QCheckBox* onlyChangedLinesBox() const { return cbVisKunEndredeLinjer_; }
    RolloutChoice rolloutChoice() const;

    // While the update writes: nothing here may change the table or the
    // order the files are written in.
    void setEditingBlocked(bool blocked);

private:
    QWidget* createTopBox(const MainActions& actions);
    QWidget* createActionsBox(const MainActions& actions);

    QGroupBox* gboxTop_ = nullptr;
    QLabel* imgLogo_ = nullptr;
    QToolButton* btnHentInnstillinger_ = nullptr;
    QToolButton* btnOppdaterEndringer_ = nullptr;
    QToolButton* btnForhandsvis_ = nullptr;
    QCheckBox* cbImmediateUpgrade_ = nullptr;
    QCheckBox* cbVisKunEndredeLinjer_ = nullptr;
    // A staged rollout: the first wave (a number, or the selected tills) and the wait.
    QCheckBox* cbFoersteBoelge_ = nullptr;
    QSpinBox* edFoersteBoelge_ = nullptr;
    QCheckBox* cbValgteKasser_ = nullptr;
    QSpinBox* edVentMinutter_ = nullptr;
    QGroupBox* gboxHandlinger_ = nullptr;
    QToolButton* btnNewValue_ = nullptr;
    QToolButton* btnSlett_ = nullptr;
    QToolButton* btnIkkeSlett_ = nullptr;
    QToolButton* btnEksporter_ = nullptr;
    QToolButton* btnGroup_ = nullptr;
    SettingsGrid* grMain_ = nullptr;
    QAction* pmiHistorikk_ = nullptr;
};

}  // namespace tamrik
