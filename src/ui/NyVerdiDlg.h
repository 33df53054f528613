#pragma once

#include "ui/FirstShowCentring.h"

#include <QDialog>
#include <QSize>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;

namespace tamrik {

// "Ny verdi": the place, section, name and value of a new setting for one
// till, and whether every till of the selection gets it too. The dialog only
// keeps OK disabled while one of the three texts is blank; whether the key
// already exists is decided by the caller after it closes.
//
// Created for one use: set the two labels, exec(), read the entries back.
class TfrmNyVerdiDlg : public QDialog {
    Q_OBJECT

public:
    explicit TfrmNyVerdiDlg(QWidget* parent = nullptr);

    // Which till the value is for; shown as given.
    void setDepartmentText(const QString& text);  // lblAvdeling
    void setTillText(const QString& text);        // lblKasse

    // The entries exactly as typed, blanks included.
    QString sectionText() const;  // edSeksjon
    QString settingText() const;  // edInnstilling
    QString valueText() const;    // edVerdi

    // "TamrikPOS.ini" when the settings file is chosen, "Registeret" otherwise.
    QString verdiType() const;

    // cbAlle: add the setting to all tills of the selection.
    bool addToAllTills() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void fixSize();
    static constexpr QSize kClientSize{596, 388};
    void applyTabOrder();
    void edSeksjonPropertiesChange();

    QLabel* lblAvdeling_;
    QLabel* lblKasse_;
    QRadioButton* rbSettingsFile_;
    QRadioButton* rbRegistry_;
    QComboBox* edSeksjon_;
    QLineEdit* edInnstilling_;
    QLineEdit* edVerdi_;
    QCheckBox* cbAlle_;
    QPushButton* OKBtn_;
    QPushButton* CancelBtn_;
    FirstShowCentring centring_;
};

}  // namespace tamrik
