#include "app/PolicyPage.h"

#include "support/Clock.h"
#include "support/Text.h"
#include "ui/SettingsGridModel.h"
#include "ui/TillStatesView.h"
#include "workbench/ComplianceLog.h"
#include "workbench/PolicyRemedy.h"
#include "workbench/SettingsWorkbench.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <map>

namespace tamrik {

namespace {

const char* const kMemoryKey = "Regler/Policyfiler";
constexpr int kReportRole = Qt::UserRole;    // index into the reports
constexpr int kTillRole = Qt::UserRole + 1;  // index into the report's tills

// The "Status" tab's colour for the state that reads alike.
QColor colourOf(ComplianceKind kind) {
    switch (kind) {
        case ComplianceKind::Compliant:
            return tillStateColour(TillStateKind::TakenUp);
        case ComplianceKind::NotCompliant:
            return tillStateColour(TillStateKind::Diverges);
        case ComplianceKind::Pending:
            return tillStateColour(TillStateKind::Waiting);
        case ComplianceKind::Unknown:
            return tillStateColour(TillStateKind::Failed);
    }
    return {};
}

}  // namespace

struct PolicyPage::OpenPolicy {
    QString path;
    std::optional<Policy> policy;
    QString error;  // why it could not be read
};

PolicyPage::PolicyPage(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), d_(std::move(dependencies)) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btnApne_ = new QPushButton(QStringLiteral("Åpne policyfil..."), this);
    btnApne_->setObjectName(QStringLiteral("btnApnePolicy"));
    btnLukk_ = new QPushButton(QStringLiteral("Lukk policyfil"), this);
    btnLukk_->setObjectName(QStringLiteral("btnLukkPolicy"));
    btnKontroller_ = new QPushButton(QStringLiteral("Kontroller"), this);
    btnKontroller_->setObjectName(QStringLiteral("btnKontroller"));
    btnRettOpp_ = new QPushButton(QStringLiteral("Rett opp"), this);
    btnRettOpp_->setObjectName(QStringLiteral("btnRettOpp"));
    for (QPushButton* button : {btnApne_, btnLukk_, btnKontroller_, btnRettOpp_}) top->addWidget(button);
    top->addStretch(1);
    layout->addLayout(top);

    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("lstPolicyfiler"));
    files_->setMaximumHeight(files_->fontMetrics().height() * 5);
    layout->addWidget(files_);

    counts_ = new QLabel(QStringLiteral("Åpne en policyfil, hent kassene og trykk Kontroller."), this);
    counts_->setObjectName(QStringLiteral("lblSamsvar"));
    layout->addWidget(counts_);

    auto* split = new QSplitter(Qt::Vertical, this);
    results_ = new QTreeWidget(split);
    results_->setObjectName(QStringLiteral("lstSamsvar"));
    results_->setRootIsDecorated(false);
    results_->setUniformRowHeights(true);
    results_->setColumnCount(5);
    results_->setHeaderLabels({QStringLiteral("Policy"), QStringLiteral("Avd.nr."),
                               QStringLiteral("Kassenr."), QStringLiteral("Samsvar"),
                               QStringLiteral("Avvik")});
    for (int column = 0; column < 4; ++column)
        results_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    results_->header()->setSectionResizeMode(4, QHeaderView::Stretch);
    results_->setSortingEnabled(true);

    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Samsvar over tid (andel kasser som samsvarer)"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    trend_ = new QChartView(chart, split);
    trend_->setObjectName(QStringLiteral("chtSamsvar"));
    trend_->setRenderHint(QPainter::Antialiasing);
    trend_->setMinimumHeight(260);
    split->addWidget(results_);
    split->addWidget(trend_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    layout->addWidget(new QLabel(
        QStringLiteral("Dobbeltklikk en kasse for å se linjene som bryter reglene i tabellen."), this));

    connect(btnApne_, &QPushButton::clicked, this, &PolicyPage::open);
    connect(btnLukk_, &QPushButton::clicked, this, &PolicyPage::closeSelected);
    connect(btnKontroller_, &QPushButton::clicked, this, [this] { d_.runStep([this] { check(); }); });
    connect(btnRettOpp_, &QPushButton::clicked, this, [this] { d_.runStep([this] { fix(); }); });
    connect(files_, &QListWidget::currentRowChanged, this, &PolicyPage::updateButtons);
    connect(results_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { showRowsOf(item); });

    if (!d_.memoryFile.isEmpty())
        for (const QString& path :
             QSettings(d_.memoryFile, QSettings::IniFormat).value(QLatin1String(kMemoryKey)).toStringList())
            addFile(path);
    drawTrend();
    updateButtons();
}

PolicyPage::~PolicyPage() = default;

void PolicyPage::open() {
    for (const QString& path : d_.choosePolicyFiles()) {
        const bool known = std::any_of(policies_.begin(), policies_.end(),
                                       [&](const auto& open) { return open->path == path; });
        if (!known) addFile(path);
    }
    remember();
    drawTrend();
    updateButtons();
}

void PolicyPage::addFile(const QString& path) {
    auto open = std::make_unique<OpenPolicy>();
    open->path = path;
    load(*open, new QListWidgetItem(files_));
    policies_.push_back(std::move(open));
}

void PolicyPage::load(OpenPolicy& open, QListWidgetItem* item) {
    open.policy.reset();
    open.error.clear();
    try {
        open.policy = PolicyFile::load(open.path);
        item->setText(QStringLiteral("%1 (%2 regler) - %3")
                          .arg(open.policy->name)
                          .arg(open.policy->rules.size())
                          .arg(open.path));
        item->setForeground(palette().text());
    } catch (const Error& e) {
        open.error = e.message();
        item->setText(
            QStringLiteral("%1 - kan ikke leses: %2").arg(open.path, text::escapedControls(e.message())));
        item->setForeground(Qt::red);
    }
}

void PolicyPage::closeSelected() {
    const int row = files_->currentRow();
    if (row < 0) return;
    delete files_->takeItem(row);
    policies_.erase(policies_.begin() + row);
    // The results judged this policy: they go with it.
    reports_.clear();
    showReports();
    remember();
    drawTrend();
    updateButtons();
}

void PolicyPage::remember() const {
    if (d_.memoryFile.isEmpty()) return;
    QStringList paths;
    for (const auto& open : policies_) paths << open->path;
    QSettings(d_.memoryFile, QSettings::IniFormat).setValue(QLatin1String(kMemoryKey), paths);
}

std::vector<PolicyReport> PolicyPage::judge() const {
    std::vector<PolicyReport> reports;
    for (const auto& open : policies_)
        if (open->policy) reports.push_back(judgeFetchedTills(*open->policy, d_.workbench));
    return reports;
}

void PolicyPage::check() {
    // A file may have been mended since it was opened: read each again.
    reports_.clear();
    for (size_t i = 0; i < policies_.size(); ++i) load(*policies_[i], files_->item(int(i)));
    reports_ = judge();
    showReports();
    // Before any fetch there is nothing to count: the trend keeps no zeros.
    if (!d_.workbench.memKasse().isOpen()) return;
    ComplianceLog(d_.applicationFolder).append(d_.clock.now(), reports_);
    drawTrend();
}

void PolicyPage::fix() {
    // On the tills as they are now, which the person may have fetched again.
    reports_ = judge();
    PolicyRemedy remedy(d_.workbench);
    const QStringList leftAlone = remedy.apply(reports_);
    showReports();
    QString line = QStringLiteral("Rett opp: %1 kasser fikk endringer i Ny verdi").arg(remedy.tillsFixed());
    if (!leftAlone.isEmpty())
        line += QStringLiteral("; ikke rettet: ") + leftAlone.join(QStringLiteral("; "));
    emit fixed(line);
}

void PolicyPage::showReports() {
    results_->setSortingEnabled(false);
    results_->clear();
    QStringList countLines;
    QList<QTreeWidgetItem*> items;
    for (size_t r = 0; r < reports_.size(); ++r) {
        const PolicyReport& report = reports_[r];
        countLines << report.policy->name + QStringLiteral(": ") + report.counts().text();
        for (size_t t = 0; t < report.tills.size(); ++t) {
            const TillCompliance& till = report.tills[t];
            auto* item = new QTreeWidgetItem;
            item->setText(0, report.policy->name);
            item->setText(1, till.department);
            item->setText(2, till.tillNumber);
            item->setText(3, complianceName(till.kind));
            QString details = till.describe();
            if (till.kind != ComplianceKind::Pending && details.startsWith(complianceName(till.kind)))
                details = details.mid(complianceName(till.kind).size()).remove(0, 2);
            item->setText(4, text::escapedControls(details));
            item->setToolTip(4, text::escapedControls(till.describe()));
            item->setData(0, kReportRole, int(r));
            item->setData(0, kTillRole, int(t));
            if (const QColor colour = colourOf(till.kind); colour.isValid())
                for (int column = 0; column < results_->columnCount(); ++column)
                    item->setBackground(column, colour);
            items << item;
        }
    }
    results_->addTopLevelItems(items);
    results_->setSortingEnabled(true);
    results_->sortByColumn(-1, Qt::AscendingOrder);
    if (reports_.empty())
        counts_->setText(QStringLiteral("Ingen kontroll ennå."));
    else if (!d_.workbench.memKasse().isOpen())
        counts_->setText(QStringLiteral("Ingen kasser er hentet ennå: hent innstillinger først."));
    else
        counts_->setText(text::escapedControls(countLines.join(u'\n')));
    updateButtons();
}

void PolicyPage::showRowsOf(QTreeWidgetItem* item) {
    if (!item) return;
    const size_t r = size_t(item->data(0, kReportRole).toInt());
    const size_t t = size_t(item->data(0, kTillRole).toInt());
    if (r >= reports_.size() || t >= reports_[r].tills.size()) return;
    const TillCompliance& till = reports_[r].tills[t];
    const SettingsTable& table = d_.workbench.memInnstilling();
    QSet<QString> departments, tills, sections, names;
    for (const int recId : table.rowsOfTill(till.till)) {
        const SettingsRow* row = table.findByRecId(recId);
        departments.insert(SettingsGridModel::displayText(*row, SettingsField::Ik_Avdelingsnummer));
        tills.insert(SettingsGridModel::displayText(*row, SettingsField::Ik_Kassenummer));
        break;
    }
    for (const BrokenRule& broken : till.broken)
        for (const int recId : table.rowsWithSetting(till.till, broken.rule->type, broken.rule->section,
                                                     broken.rule->setting)) {
            const SettingsRow* row = table.findByRecId(recId);
            sections.insert(SettingsGridModel::displayText(*row, SettingsField::Seksjon));
            names.insert(SettingsGridModel::displayText(*row, SettingsField::Navn));
        }
    d_.grid.clearColumnFilters();
    if (!departments.isEmpty()) {
        d_.grid.setColumnFilter(SettingsField::Ik_Avdelingsnummer, departments);
        d_.grid.setColumnFilter(SettingsField::Ik_Kassenummer, tills);
    }
    // A rule broken by a missing setting has no row: the till's rows are shown.
    if (!names.isEmpty()) {
        d_.grid.setColumnFilter(SettingsField::Seksjon, sections);
        d_.grid.setColumnFilter(SettingsField::Navn, names);
    }
    emit gridFilterChanged();
}

void PolicyPage::drawTrend() {
    QChart* chart = trend_->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    QStringList shown;
    for (const auto& open : policies_)
        if (open->policy) shown << open->policy->name;
    std::map<QString, QLineSeries*> series;
    QDateTime first, last;
    for (const ComplianceEntry& entry : ComplianceLog(d_.applicationFolder).entries()) {
        if (!shown.isEmpty() && !shown.contains(entry.policy)) continue;
        const ComplianceCounts& c = entry.counts;
        const int total = c.compliant + c.notCompliant + c.pending + c.unknown;
        if (total == 0) continue;
        QLineSeries*& line = series[entry.policy];
        if (!line) {
            line = new QLineSeries;
            line->setName(entry.policy);
            line->setPointsVisible(true);
        }
        line->append(double(entry.time.toMSecsSinceEpoch()), 100.0 * c.compliant / total);
        if (!first.isValid() || entry.time < first) first = entry.time;
        if (!last.isValid() || entry.time > last) last = entry.time;
    }
    auto* time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("dd.MM HH:mm"));
    auto* share = new QValueAxis;
    share->setRange(0, 100);
    share->setLabelFormat(QStringLiteral("%d %%"));
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(share, Qt::AlignLeft);
    if (first.isValid()) time->setRange(first.addSecs(-60), last.addSecs(60));
    for (auto& [name, line] : series) {
        chart->addSeries(line);
        line->attachAxis(time);
        line->attachAxis(share);
    }
}

void PolicyPage::updateButtons() {
    const bool anyPolicy = std::any_of(policies_.begin(), policies_.end(),
                                       [](const auto& open) { return open->policy.has_value(); });
    btnLukk_->setEnabled(files_->currentRow() >= 0);
    btnKontroller_->setEnabled(anyPolicy);
    const bool anyFixable = std::any_of(reports_.begin(), reports_.end(), [](const PolicyReport& report) {
        return std::any_of(report.tills.begin(), report.tills.end(), [](const TillCompliance& till) {
            return std::any_of(till.broken.begin(), till.broken.end(),
                               [](const BrokenRule& broken) { return broken.rule->fixable(); });
        });
    });
    btnRettOpp_->setEnabled(anyFixable);
}

}  // namespace tamrik
