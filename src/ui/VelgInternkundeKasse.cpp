#include "ui/VelgInternkundeKasse.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "ui/OfferedTillsFilter.h"
#include "ui/OfferedTillsHeader.h"
#include "ui/OfferedTillsModel.h"
#include "ui/ValueFilterPopup.h"

namespace tamrik {

namespace {

// Shares of the grid's width, in column order.
constexpr int kColumnShares[] = {71, 134, 220, 75, 70};

const char* const kMultiSelectText =
    "Velg de kassene som skal behandles. Bruk Ctrl og Shift for å markere flere";
const char* const kSingleSelectText = "Velg den kassen som skal behandles.";

}  // namespace

TfrmVelgInternkundeKasse::TfrmVelgInternkundeKasse(const TillCatalogue& catalogue, QWidget* parent)
    : QDialog(parent),
      catalogue_(catalogue),
      model_(new OfferedTillsModel(this)),
      sorted_(new OfferedTillsFilter(this)),
      pnlTop_(new QFrame),
      lblInstruction_(new QLabel),
      edFilter_(new QLineEdit),
      dbgInternkundeKasse_(new QTableView),
      lblNoData_(nullptr),
      stSelectedCount_(new QLabel(QStringLiteral("0 valgt"))),
      OKBtn_(new QPushButton(QStringLiteral("OK"))),
      CancelBtn_(new QPushButton(QStringLiteral("Avbryt"))) {
    setWindowTitle(QStringLiteral("Velg avdelinger/kasser"));
    setObjectName(QStringLiteral("frmVelgInternkundeKasse"));
    pnlTop_->setObjectName(QStringLiteral("pnlTop"));
    lblInstruction_->setObjectName(QStringLiteral("lblInstruction"));
    edFilter_->setObjectName(QStringLiteral("edFilter"));
    dbgInternkundeKasse_->setObjectName(QStringLiteral("dbgInternkundeKasse"));
    stSelectedCount_->setObjectName(QStringLiteral("stSelectedCount"));
    OKBtn_->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn_->setObjectName(QStringLiteral("CancelBtn"));

    sorted_->setSourceModel(model_);

    QTableView* view = dbgInternkundeKasse_;
    auto* header = new OfferedTillsHeader(*sorted_, view);
    view->setHorizontalHeader(header);
    // The header is made clickable after it is set: setting it turns clicks off.
    header->setSectionsClickable(true);
    connect(header, &OfferedTillsHeader::filterButtonClicked, this,
            &TfrmVelgInternkundeKasse::showColumnFilter);
    view->setModel(sorted_);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    // Ordinary text rows: the style's default is tall enough for a third of the tills.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->setWordWrap(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setHighlightSections(false);
    // No sort at first: the rows stand as the query orders them.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view->setSortingEnabled(true);
    view->horizontalHeader()->setSortIndicatorClearable(true);

    lblNoData_ = new QLabel(QStringLiteral("<Ingen data>"), view->viewport());
    lblNoData_->setObjectName(QStringLiteral("lblNoData"));
    lblNoData_->setAlignment(Qt::AlignCenter);
    lblNoData_->setAttribute(Qt::WA_TransparentForMouseEvents);

    stSelectedCount_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    stSelectedCount_->setMinimumSize(37, 17);
    OKBtn_->setDefault(true);
    OKBtn_->setAutoDefault(false);
    OKBtn_->setEnabled(false);
    CancelBtn_->setAutoDefault(false);

    buildLayout();
    resize(572, 467);

    connect(OKBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmVelgInternkundeKasse::rememberChoice);
    connect(edFilter_, &QLineEdit::textChanged, this, &TfrmVelgInternkundeKasse::searchFor);
    connect(sorted_, &QAbstractItemModel::modelReset, this, &TfrmVelgInternkundeKasse::updateEmptyText);
    updateEmptyText();
}

TfrmVelgInternkundeKasse::~TfrmVelgInternkundeKasse() = default;

void TfrmVelgInternkundeKasse::buildLayout() {
    auto* top = new QVBoxLayout(pnlTop_);
    top->setContentsMargins(8, 4, 8, 4);
    lblInstruction_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top->addWidget(lblInstruction_);
    pnlTop_->setMinimumHeight(41);

    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(8, 0, 8, 0);
    auto* filterLabel = new QLabel(QStringLiteral("&Søk:"));
    filterLabel->setBuddy(edFilter_);
    edFilter_->setPlaceholderText(QStringLiteral("Kundenr, navn, adresse, avdeling eller kassenr"));
    edFilter_->setClearButtonEnabled(true);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(edFilter_);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 0, 4, 0);
    bottom->addWidget(stSelectedCount_);
    bottom->addStretch();
    bottom->addWidget(OKBtn_);
    bottom->addWidget(CancelBtn_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(pnlTop_);
    layout->addLayout(filterRow);
    layout->addWidget(dbgInternkundeKasse_, 1);
    layout->addLayout(bottom);

    setTabOrder(edFilter_, dbgInternkundeKasse_);
    setTabOrder(dbgInternkundeKasse_, OKBtn_);
    setTabOrder(OKBtn_, CancelBtn_);
}

bool TfrmVelgInternkundeKasse::MultiSelect() const {
    return dbgInternkundeKasse_->selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TfrmVelgInternkundeKasse::setMultiSelect(bool multiSelect) {
    dbgInternkundeKasse_->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
    lblInstruction_->setText(QString::fromUtf8(multiSelect ? kMultiSelectText : kSingleSelectText));
}

void TfrmVelgInternkundeKasse::openTills() {
    if (opened_) return;
    model_->setTills(catalogue_.tillsOffered());
    chosen_.assign(size_t(model_->rowCount()), false);
    measureValues();
    opened_ = true;
    updateEmptyText();
    spreadColumns();
}

bool TfrmVelgInternkundeKasse::Execute(TKasseCollection& KasseCollection) {
    KasseCollection.clear();
    openTills();
    layout()->activate();  // the table's place in the dialog as it stands, for widthForValues()
    const QRect screen = (parentWidget() ? parentWidget()->screen() : this->screen())->availableGeometry();
    const QSize wanted = rememberedSize_.isValid() ? rememberedSize_ : QSize(widthForValues(), height());
    resize(std::clamp(wanted.width(), minimumSizeHint().width(), std::max(screen.width() - 40, width())),
           std::clamp(wanted.height(), minimumSizeHint().height(), std::max(screen.height() - 40, height())));
    if (exec() != QDialog::Accepted) return false;
    KasseCollection = chosenTills();
    return true;
}

TKasseCollection TfrmVelgInternkundeKasse::chosenTills() const {
    std::vector<int> rows;
    for (size_t row = 0; row < chosen_.size(); ++row)
        if (chosen_[row]) rows.push_back(int(row));
    // The order of the grid, not the order of clicking.
    std::sort(rows.begin(), rows.end(), [this](int a, int b) { return sorted_->ordersBefore(a, b); });
    TKasseCollection tills;
    for (int row : rows) tills.add() = model_->till(row).toKasseItem();
    return tills;
}

int TfrmVelgInternkundeKasse::chosenCount() const {
    return int(std::count(chosen_.begin(), chosen_.end(), true));
}

void TfrmVelgInternkundeKasse::rememberChoice(const QItemSelection& selected,
                                              const QItemSelection& deselected) {
    if (searching_) return;
    const auto mark = [this](const QItemSelection& selection, bool chosen) {
        for (const QModelIndex& index : selection.indexes()) {
            const int row = sorted_->mapToSource(index).row();
            if (row >= 0 && size_t(row) < chosen_.size()) chosen_[size_t(row)] = chosen;
        }
    };
    // One till at a time: a new choice also drops one the search hides.
    if (!MultiSelect() && !selected.isEmpty()) std::fill(chosen_.begin(), chosen_.end(), false);
    mark(deselected, false);
    mark(selected, true);
    viewInternkundeKasseSelectionChanged();
}

void TfrmVelgInternkundeKasse::searchFor(const QString& text) {
    narrow([this, text] { sorted_->setFilterFixedString(text); });
}

void TfrmVelgInternkundeKasse::showColumnFilter(int column, const QPoint& globalPos) {
    std::optional<QSet<QString>> current;
    if (sorted_->hasColumnFilter(column)) current = sorted_->columnFilter(column);
    auto* popup = new ValueFilterPopup(
        sorted_->valuesOf(column), current,
        [this, column](const std::optional<QSet<QString>>& values) {
            narrow([this, column, values] {
                if (values)
                    sorted_->setColumnFilter(column, *values);
                else
                    sorted_->clearColumnFilter(column);
            });
            dbgInternkundeKasse_->horizontalHeader()->viewport()->update();
        },
        this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->popup(globalPos);
}

void TfrmVelgInternkundeKasse::narrow(const std::function<void()>& change) {
    QItemSelectionModel* selection = dbgInternkundeKasse_->selectionModel();
    {
        searching_ = true;
        const auto resume = qScopeGuard([this] { searching_ = false; });
        change();
        QItemSelection visibleChosen;
        for (int row = 0; row < sorted_->rowCount(); ++row) {
            const int source = sorted_->mapToSource(sorted_->index(row, 0)).row();
            if (source >= 0 && size_t(source) < chosen_.size() && chosen_[size_t(source)])
                visibleChosen.select(sorted_->index(row, 0), sorted_->index(row, sorted_->columnCount() - 1));
        }
        selection->select(visibleChosen, QItemSelectionModel::ClearAndSelect);
    }
    updateEmptyText();
    viewInternkundeKasseSelectionChanged();
}

void TfrmVelgInternkundeKasse::viewInternkundeKasseSelectionChanged() {
    const int count = chosenCount();
    stSelectedCount_->setText(QStringLiteral("%1 valgt").arg(count));
    stSelectedCount_->adjustSize();
    OKBtn_->setEnabled(count > 0);
}

void TfrmVelgInternkundeKasse::updateEmptyText() {
    lblNoData_->setVisible(sorted_->rowCount() == 0);
    lblNoData_->resize(dbgInternkundeKasse_->viewport()->size());
}

void TfrmVelgInternkundeKasse::spreadColumns() {
    // Each column first gets the room its caption, sort arrow and filter
    // button need, and its widest value when every column's fits; the rest
    // of the width is shared by the design shares.
    const auto* header = static_cast<const FilterButtonHeader*>(dbgInternkundeKasse_->horizontalHeader());
    const int width = viewportWidth();
    std::array<int, OfferedTillsModel::ColumnCount> need{};
    int total = 0;
    int captions = 0;
    int values = 0;
    for (int c = 0; c < OfferedTillsModel::ColumnCount; ++c) {
        total += kColumnShares[c];
        captions += header->captionWidth(c);
        values += wholeWidth(c);
    }
    for (int c = 0; c < OfferedTillsModel::ColumnCount; ++c)
        need[size_t(c)] = values <= width ? wholeWidth(c) : header->captionWidth(c);
    const int extra = std::max(0, width - (values <= width ? values : captions));
    int used = 0;
    for (int c = 0; c < OfferedTillsModel::ColumnCount; ++c) {
        const int w = c + 1 == OfferedTillsModel::ColumnCount
                          ? std::max(need[size_t(c)], width - used)
                          : need[size_t(c)] + extra * kColumnShares[c] / total;
        dbgInternkundeKasse_->setColumnWidth(c, w);
        used += w;
    }
}

int TfrmVelgInternkundeKasse::viewportWidth() const {
    // Worked out from the table's own width: before the dialog is first
    // shown its viewport has not been laid out yet.
    const QTableView& table = *dbgInternkundeKasse_;
    int width = table.contentsRect().width();
    if (table.verticalHeader()->isVisible()) width -= table.verticalHeader()->width();
    const int rowsHeight = table.model()->rowCount() * table.verticalHeader()->defaultSectionSize();
    if (rowsHeight > table.contentsRect().height() - table.horizontalHeader()->height())
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return width;
}

void TfrmVelgInternkundeKasse::measureValues() {
    // The widest text of each column (the catalogue holds a few thousand
    // tills at most).
    const QFontMetrics metrics(dbgInternkundeKasse_->font());
    const int cellPadding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    for (int c = 0; c < OfferedTillsModel::ColumnCount; ++c) {
        int widest = 0;
        for (int row = 0; row < model_->rowCount(); ++row)
            widest = std::max(
                widest, metrics.horizontalAdvance(model_->index(row, c).data().toString()) + cellPadding);
        valueWidths_[size_t(c)] = widest;
    }
}

int TfrmVelgInternkundeKasse::wholeWidth(int column) const {
    const auto* header = static_cast<const FilterButtonHeader*>(dbgInternkundeKasse_->horizontalHeader());
    return std::max(header->captionWidth(column), valueWidths_[size_t(column)]);
}

int TfrmVelgInternkundeKasse::widthForValues() const {
    int columns = 0;
    for (int c = 0; c < OfferedTillsModel::ColumnCount; ++c) columns += wholeWidth(c);
    // The dialog around the table: its frame, scroll bar and margins.
    const int around = width() - dbgInternkundeKasse_->contentsRect().width() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return std::max(width(), columns + around);
}

void TfrmVelgInternkundeKasse::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    spreadColumns();
    updateEmptyText();
}

void TfrmVelgInternkundeKasse::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    spreadColumns();
    updateEmptyText();
    centring_.showEvent(*this, *event);
}

}  // namespace tamrik
