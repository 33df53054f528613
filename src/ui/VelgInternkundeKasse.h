#pragma once

#include "ui/FirstShowCentring.h"
#include "ui/OfferedTillsModel.h"

#include <QDialog>
#include <QSize>
#include <array>
#include <functional>
#include <vector>

#include "data/KasseCollection.h"
#include "data/TillCatalogue.h"

class QItemSelection;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QFrame;

namespace tamrik {

class OfferedTillsFilter;

// "Velg avdelinger/kasser": the active tills of the catalogue in a grid
// that may be sorted by any column and narrowed by a quick text filter;
// the user selects whole rows (several with Ctrl and Shift in multi-select
// mode). OK is enabled only while a till is selected. Created for one use.
class TfrmVelgInternkundeKasse : public QDialog {
    Q_OBJECT

public:
    explicit TfrmVelgInternkundeKasse(const TillCatalogue& catalogue, QWidget* parent = nullptr);
    ~TfrmVelgInternkundeKasse() override;

    // Empties the collection, reads the offered tills (once), shows the
    // dialog modally and, on OK, fills the collection with the selected tills
    // in the order they stand in the grid. False when cancelled.
    bool Execute(TKasseCollection& KasseCollection);
    // The size to open at: the one a person left it at last time; without
    // one, wide enough for every till's values (within the screen).
    void setRememberedSize(const QSize& size) { rememberedSize_ = size; }

    bool MultiSelect() const;
    void setMultiSelect(bool multiSelect);

    // Reads qryInternkundeKasse into the grid; no effect when already read.
    void openTills();
    // The selected tills in grid order (throws on a NULL in a needed column).
    TKasseCollection chosenTills() const;

    QTableView* grid() const { return dbgInternkundeKasse_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void viewInternkundeKasseSelectionChanged();
    // Keeps the choice of every till, also of those the search hides.
    void rememberChoice(const QItemSelection& selected, const QItemSelection& deselected);
    // Narrows the grid to the search text and selects again the chosen
    // tills the new search lets through.
    void searchFor(const QString& text);
    // Opens a column's filter drop-down below its header.
    void showColumnFilter(int column, const QPoint& globalPos);
    // Runs a change of what the grid lets through, then selects again the
    // chosen tills it shows.
    void narrow(const std::function<void()>& change);
    int chosenCount() const;
    void updateEmptyText();
    void spreadColumns();
    void measureValues();
    int viewportWidth() const;
    // A column's caption and its widest value, both whole.
    int wholeWidth(int column) const;
    int widthForValues() const;

    const TillCatalogue& catalogue_;
    OfferedTillsModel* model_;
    OfferedTillsFilter* sorted_;
    QFrame* pnlTop_;
    QLabel* lblInstruction_;
    QLineEdit* edFilter_;
    QTableView* dbgInternkundeKasse_;
    QLabel* lblNoData_;
    QLabel* stSelectedCount_;
    QPushButton* OKBtn_;
    QPushButton* CancelBtn_;
    std::vector<bool> chosen_;  // by source row
    bool searching_ = false;    // selection changes while searching are not the person's
    bool opened_ = false;
    QSize rememberedSize_;
    std::array<int, OfferedTillsModel::ColumnCount> valueWidths_{};  // each column's widest value
    FirstShowCentring centring_;
};

}  // namespace tamrik
