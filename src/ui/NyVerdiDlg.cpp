/*
 * Asks for a new setting: its section, in an editable combo that lists known names; its name and
 * value; where it is stored, as two radio buttons whose captions verdiType returns; and whether to
 * add it to all tills. The caller sets the department and till labels before showing the dialog
 * and reads the getters after accept. OK starts disabled, and edSeksjonPropertiesChange enables it
 * only while all three texts are non-blank. The size is fixed from the layout, and the first show
 * is centred.
 */
#include "ui/NyVerdiDlg.h"

#include <algorithm>

#include "support/Text.h"
#include "workbench/SettingsRow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tamrik {

namespace {

// The sections the till software knows; any other name may be typed.
const char* const kSections[] = {
    "navn",         "AdvertDisplay", "Appearance",   "Backup",     "BankTerminal", "CEDevice", "CustomerCard",
    "Database",     "Debug",         "Display",      "General",    "Labels",       "Mifare",   "Oculos",
    "Ping",         "Preh",          "Printer",      "Reporting",  "Scanner",      "Security", "SignaturePad",
    "StickyStreet", "Timelog",       "Undocumented", "WebBrowser",
};

// One minimum width is shared by the three entry fields and the location group, so they line up.
constexpr int kFieldWidth = 417;

// A caption over its entry field, set closer together than the groups.
QVBoxLayout* captioned(const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption);
    label->setBuddy(field);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(label);
    column->addWidget(field);
    return column;
}

}  // namespace

// The widgets are created without a parent. buildLayout puts them in layouts under the dialog's
// top layout, which makes the dialog their parent.
TfrmNyVerdiDlg::TfrmNyVerdiDlg(QWidget* parent)
    : QDialog(parent),
      lblAvdeling_(new QLabel),
      lblKasse_(new QLabel),
      rbSettingsFile_(new QRadioButton(typeTamrikPosIni())),
      rbRegistry_(new QRadioButton(typeRegisteret())),
      edSeksjon_(new QComboBox),
      edInnstilling_(new QLineEdit),
      edVerdi_(new QLineEdit),
      cbAlle_(new QCheckBox(QStringLiteral("Legg til alle kasser i utvalget"))),
      OKBtn_(new QPushButton(QStringLiteral("OK"))),
      CancelBtn_(new QPushButton(QStringLiteral("Avbryt"))) {
    setWindowTitle(QStringLiteral("Ny verdi"));
    setObjectName(QStringLiteral("frmNyVerdiDlg"));

    lblAvdeling_->setObjectName(QStringLiteral("lblAvdeling"));
    lblKasse_->setObjectName(QStringLiteral("lblKasse"));
    rbSettingsFile_->setObjectName(QStringLiteral("rbTamrikPosIni"));
    rbRegistry_->setObjectName(QStringLiteral("rbRegisteret"));
    edSeksjon_->setObjectName(QStringLiteral("edSeksjon"));
    edInnstilling_->setObjectName(QStringLiteral("edInnstilling"));
    edVerdi_->setObjectName(QStringLiteral("edVerdi"));
    cbAlle_->setObjectName(QStringLiteral("cbAlle"));
    OKBtn_->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn_->setObjectName(QStringLiteral("CancelBtn"));

    // The list only offers choices: what the person types is kept as typed,
    // so no completion and no adding typed names to the list on Enter.
    edSeksjon_->setEditable(true);
    // With no insert policy and no completer, the edit text stays exactly as typed.
    edSeksjon_->setInsertPolicy(QComboBox::NoInsert);
    edSeksjon_->setCompleter(nullptr);
    edSeksjon_->setMaxVisibleItems(25);
    for (const char* section : kSections) edSeksjon_->addItem(QString::fromLatin1(section));
    // The combo starts with no item chosen and an empty text, so the section begins blank and OK
    // stays disabled.
    edSeksjon_->setCurrentIndex(-1);
    edSeksjon_->clearEditText();

    // The settings-file location and the all-tills box start checked.
    rbSettingsFile_->setChecked(true);
    cbAlle_->setChecked(true);
    OKBtn_->setDefault(true);
    // OK is the default button, so Enter triggers it, but only once edSeksjonPropertiesChange has
    // enabled it.
    OKBtn_->setEnabled(false);

    // buildLayout has to run first. fixSize reads layout(), which exists only after buildLayout,
    // and setTabOrder needs the widgets already in the dialog's window.
    buildLayout();
    fixSize();
    applyTabOrder();
    edSeksjon_->setFocus();

    connect(OKBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    // All three texts report to one handler, which checks them together.
    connect(edSeksjon_, &QComboBox::editTextChanged, this, &TfrmNyVerdiDlg::edSeksjonPropertiesChange);
    connect(edInnstilling_, &QLineEdit::textChanged, this, &TfrmNyVerdiDlg::edSeksjonPropertiesChange);
    connect(edVerdi_, &QLineEdit::textChanged, this, &TfrmNyVerdiDlg::edSeksjonPropertiesChange);
}

void TfrmNyVerdiDlg::buildLayout() {
    auto* header = new QGridLayout;
    header->setHorizontalSpacing(12);
    header->setVerticalSpacing(4);
    header->addWidget(new QLabel(QStringLiteral("Ny verdi legges til på:")), 0, 0);
    header->addWidget(new QLabel(QStringLiteral("Avdeling:")), 0, 1);
    header->addWidget(lblAvdeling_, 0, 2);
    header->addWidget(new QLabel(QStringLiteral("Kasse:")), 1, 1);
    header->addWidget(lblKasse_, 1, 2);
    header->setColumnStretch(2, 1);

    auto* rgType = new QGroupBox(QStringLiteral("Plassering av innstillinga: "));
    rgType->setObjectName(QStringLiteral("rgType"));
    // The group makes the two radio buttons exclusive. The ids 0 and 1 are not read in this file.
    auto* typeChoices = new QButtonGroup(rgType);  // one choice at a time
    typeChoices->addButton(rbSettingsFile_, 0);
    typeChoices->addButton(rbRegistry_, 1);
    auto* typeColumn = new QVBoxLayout(rgType);
    typeColumn->addWidget(rbSettingsFile_);
    typeColumn->addWidget(rbRegistry_);

    // The casts give the initializer list a single element type.
    for (QWidget* field : {static_cast<QWidget*>(edSeksjon_), static_cast<QWidget*>(edInnstilling_),
                           static_cast<QWidget*>(edVerdi_), static_cast<QWidget*>(rgType)})
        field->setMinimumWidth(kFieldWidth);

    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* entries = new QVBoxLayout(frame);
    entries->setContentsMargins(20, 12, 20, 16);
    entries->setSpacing(14);
    entries->addLayout(header);
    entries->addWidget(rgType);
    entries->addLayout(captioned(QStringLiteral("Seksjon:"), edSeksjon_));
    entries->addLayout(captioned(QStringLiteral("Navn på verdi"), edInnstilling_));
    entries->addLayout(captioned(QStringLiteral("Verdi:"), edVerdi_));

    // OK and Avbryt stand at the top right, one above the other; the
    // "all tills" choice sits under the entry frame.
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(OKBtn_);
    buttons->addWidget(CancelBtn_);
    buttons->addStretch(1);

    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    left->addWidget(frame);
    left->addWidget(cbAlle_);

    auto* page = new QHBoxLayout(this);
    page->setSpacing(24);
    page->addLayout(left);
    page->addLayout(buttons);
}

void TfrmNyVerdiDlg::fixSize() {
    // A fixed-size frame of the dialog's own size; larger only when a big
    // font needs the room.
    const QSize needed = layout()->minimumSize();
    // Each dimension takes the larger of kClientSize and the layout's minimum. A layout wider than
    // kClientSize widens the dialog while its height stays at kClientSize's.
    setFixedSize(std::max(kClientSize.width(), needed.width()),
                 std::max(kClientSize.height(), needed.height()));
}

void TfrmNyVerdiDlg::applyTabOrder() {
    const QList<QWidget*> order = {edSeksjon_,      edInnstilling_, edVerdi_,   OKBtn_,
                                   rbSettingsFile_, rbRegistry_,    CancelBtn_, cbAlle_};
    // Each widget is chained to the next, giving: section, setting name, value, OK, both radio
    // buttons, Avbryt, then the all-tills box.
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void TfrmNyVerdiDlg::setDepartmentText(const QString& text) { lblAvdeling_->setText(text); }

void TfrmNyVerdiDlg::setTillText(const QString& text) { lblKasse_->setText(text); }

QString TfrmNyVerdiDlg::sectionText() const { return edSeksjon_->currentText(); }

QString TfrmNyVerdiDlg::settingText() const { return edInnstilling_->text(); }

QString TfrmNyVerdiDlg::valueText() const { return edVerdi_->text(); }

QString TfrmNyVerdiDlg::verdiType() const {
    // The getter returns the same texts the radio buttons were given as captions.
    return rbSettingsFile_->isChecked() ? typeTamrikPosIni() : typeRegisteret();
}

bool TfrmNyVerdiDlg::addToAllTills() const { return cbAlle_->isChecked(); }

// One handler for all three texts: OK only while none of them is blank.
// The texts themselves are left as typed.
void TfrmNyVerdiDlg::edSeksjonPropertiesChange() {
    // Trimming is used only for this check. For example, a value of two spaces counts as blank and
    // keeps OK disabled, while the getters still return those spaces.
    const bool complete = !text::trimmed(edSeksjon_->currentText()).isEmpty() &&
                          !text::trimmed(edVerdi_->text()).isEmpty() &&
                          !text::trimmed(edInnstilling_->text()).isEmpty();
    OKBtn_->setEnabled(complete);
}

void TfrmNyVerdiDlg::showEvent(QShowEvent* event) {
    // The base handler runs first. centring_ then ignores spontaneous shows and acts only on the
    // first one from the program.
    QDialog::showEvent(event);
    centring_.showEvent(*this, *event);
}

}  // namespace tamrik
