#pragma once

#include <QDialog>

#include "data/KasseCollection.h"
#include "data/TillCatalogue.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QFrame;

namespace tamrik {

class OfferedTillsModel;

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
    void updateEmptyText();
    void spreadColumns();

    const TillCatalogue& catalogue_;
    OfferedTillsModel* model_;
    QSortFilterProxyModel* sorted_;
    QFrame* pnlTop_;
    QLabel* lblInstruction_;
    QLineEdit* edFilter_;
    QTableView* dbgInternkundeKasse_;
    QLabel* lblNoData_;
    QLabel* stSelectedCount_;
    QPushButton* OKBtn_;
    QPushButton* CancelBtn_;
    bool opened_ = false;
    bool centred_ = false;
};

}  // namespace tamrik
