// window_screenshot <program file> <application folder> <picture.png>
// window_screenshot --review <program file> <demo fleet folder> <review.png> <deviations.png> [<status.png>]
//
// Builds the main window as the program does (caption from the program
// file's version, configuration from the application folder), puts three
// demo tills' settings files into it with one changed and one removed
// setting, and saves a picture of the window.
//
// With --review it fetches the first tills of the demo fleet instead, changes
// a setting on one of them, and saves a picture of "Forhåndsvis endringer...",
// one of the "Avvik" tab and, when named, one of the "Status" tab.
//
// window_screenshot --policies <program file> <demo fleet folder> <policy.csv> <policies.png>
//
// Fetches the demo fleet's first forty tills, opens the policy file in the
// "Regler" tab and checks them: the picture shows the results and the trend
// of the checks the compliance log already holds.
//
// window_screenshot --first-start <picture.png>
//
// Starts as the program starts (its own folder, deploy.ini looked up where
// the program looks) and saves a picture of the message a start without a
// configuration shows. Put beside an installed program to see what its
// first start shows.
#include "app/Startup.h"
#include "app/TamrikApplication.h"
#include "app/TfrmMain.h"
#include "data/TillCatalogue.h"
#include "fleet/DemoSettingsFile.h"
#include "ui/DeviationsView.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"
#include "ui/UpdateReviewDialog.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

namespace {

// No one answers: questions are refused, messages go to stderr.
class StderrPrompts : public tamrik::Prompts {
public:
    bool askYesNo(const QString& text, Tone, Default) override {
        QTextStream(stderr) << text << '\n';
        return false;
    }
    void showError(const QString& text) override { QTextStream(stderr) << text << '\n'; }
    void showMessage(const QString& text) override { QTextStream(stderr) << text << '\n'; }
};

// Chooses the first tills the catalogue offers.
class FirstTillsChooser : public tamrik::TillChooser {
public:
    FirstTillsChooser(tamrik::TfrmMain& window, int count) : window_(window), count_(count) {}
    bool Execute(tamrik::TKasseCollection& collection) override {
        collection.clear();
        const tamrik::TillCatalogue catalogue(*window_.connTamrik());
        int taken = 0;
        for (const tamrik::OfferedTill& offered : catalogue.tillsOffered()) {
            if (taken++ == count_) break;
            collection.add() = offered.toKasseItem();
        }
        return true;
    }

private:
    tamrik::TfrmMain& window_;
    int count_;
};

// A main window over the demo fleet whose fetch takes the fleet's first tills.
class DemoFleetWindow {
public:
    DemoFleetWindow(const QString& programFile, const QString& folder, int tills,
                    const std::function<void(tamrik::TfrmMainSetup&)>& adjust = {}) {
        tamrik::TfrmMainSetup setup;
        setup.programFileName = programFile;
        setup.applicationFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        setup.prompts = &prompts_;
        setup.tillChooser = &late_;
        if (adjust) adjust(setup);
        window_ = std::make_unique<tamrik::TfrmMain>(setup);
        chooser_ = std::make_unique<FirstTillsChooser>(*window_, tills);
        late_.target = chooser_.get();
    }
    tamrik::TfrmMain& window() { return *window_; }

    // Shows the window and fetches; returns when the fetch has ended.
    void showAndFetch() {
        window_->resize(1200, 760);
        window_->show();
        window_->findChild<QAction*>(QStringLiteral("actiHentInnstillinger"))->trigger();
        // The fetch goes on from the event loop; the pictures wait for its end.
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (!window_->running()) loop.quit();
        });
        look.start(10);
        loop.exec();
    }

private:
    StderrPrompts prompts_;
    struct LateChooser : tamrik::TillChooser {
        tamrik::TillChooser* target = nullptr;
        bool Execute(tamrik::TKasseCollection& c) override { return target->Execute(c); }
    } late_;
    std::unique_ptr<tamrik::TfrmMain> window_;
    std::unique_ptr<FirstTillsChooser> chooser_;
};

// Fetches eight demo tills, changes a printer name on the first of them and
// opens the review on it; then shows the deviations.
int reviewPictures(tamrik::TamrikApplication& app, const QStringList& args) {
    DemoFleetWindow demo(args.at(0), args.at(1), 8);
    if (!demo.window().startedUp()) return 1;
    tamrik::TfrmMain& w = demo.window();
    demo.showAndFetch();

    // A new printer on the first till that has one; a removed line on the next.
    tamrik::SettingsTable& t = w.workbench().memInnstilling();
    bool changed = false, removed = false;
    for (t.first(); !t.eof() && !(changed && removed); t.next()) {
        const tamrik::SettingsRow& row = t.current();
        if (!changed && row.Navn.compare(QStringLiteral("Navn"), Qt::CaseInsensitive) == 0) {
            t.edit();
            t.setNyVerdi(QStringLiteral("Epson TM-T88VII"));
            t.post();
            changed = true;
        } else if (changed && !removed && row.Ik_Kassenummer() != QStringLiteral("1")) {
            t.edit();
            t.setHandling(tamrik::HandlingFjern);
            t.post();
            removed = true;
        }
    }
    w.findChild<QAction*>(QStringLiteral("actiForhandsvisEndringer"))->trigger();

    int exitCode = 1;
    QTimer::singleShot(700, &w, [&] {
        tamrik::UpdateReviewDialog* review = w.review();
        if (review) {
            for (int r = 0; r < review->tillTable()->rowCount(); ++r) {
                if (review->tillTable()->item(r, 2)->text().contains(QStringLiteral("endret"))) {
                    review->tillTable()->setCurrentCell(r, 0);
                    break;
                }
            }
        }
        QTimer::singleShot(300, &w, [&, review] {
            const bool reviewSaved = review && review->grab().save(args.at(2));
            if (review) review->close();
            w.findChild<QTabWidget*>(QStringLiteral("pgMain"))
                ->setCurrentWidget(w.findChild<tamrik::DeviationsView*>(QStringLiteral("tsAvvik")));
            QTimer::singleShot(500, &w, [&, reviewSaved] {
                QTreeWidget* tree = w.findChild<tamrik::DeviationsView*>(QStringLiteral("tsAvvik"))->tree();
                if (tree->topLevelItemCount() > 1) {
                    tree->topLevelItem(0)->setExpanded(true);
                    tree->topLevelItem(1)->setExpanded(true);
                }
                QTimer::singleShot(300, &w, [&, reviewSaved] {
                    exitCode = reviewSaved && w.grab().save(args.at(3)) ? 0 : 1;
                    if (args.size() < 5) {
                        QCoreApplication::exit(0);
                        return;
                    }
                    w.findChild<QTabWidget*>(QStringLiteral("pgMain"))
                        ->setCurrentWidget(w.findChild<QWidget*>(QStringLiteral("tsStatus")));
                    QTimer::singleShot(300, &w, [&] {
                        if (!w.grab().save(args.at(4))) exitCode = 1;
                        QCoreApplication::exit(0);
                    });
                });
            });
        });
    });
    app.exec();
    if (exitCode != 0) QTextStream(stderr) << "could not save the pictures\n";
    return exitCode;
}

// Fetches the demo fleet's first tills, opens a policy file in "Regler"
// and checks them; the trend shows the checks the compliance log holds.
int policyPicture(tamrik::TamrikApplication& app, const QStringList& args) {
    const QString policy = args.at(2);
    DemoFleetWindow demo(args.at(0), args.at(1), 40, [&](tamrik::TfrmMainSetup& setup) {
        setup.policyFileChooser = [policy] { return QStringList{policy}; };
    });
    tamrik::TfrmMain& w = demo.window();
    if (!w.startedUp()) return 1;
    demo.showAndFetch();
    w.findChild<QTabWidget*>(QStringLiteral("pgMain"))
        ->setCurrentWidget(w.findChild<QWidget*>(QStringLiteral("tsRegler")));
    w.findChild<QPushButton*>(QStringLiteral("btnApnePolicy"))->click();
    w.findChild<QPushButton*>(QStringLiteral("btnKontroller"))->click();
    int exitCode = 1;
    QTimer::singleShot(500, &w, [&] {
        exitCode = w.grab().save(args.at(3)) ? 0 : 1;
        QCoreApplication::exit(0);
    });
    app.exec();
    if (exitCode != 0) QTextStream(stderr) << "could not save " << args.at(3) << '\n';
    return exitCode;
}

tamrik::TillRow demoTill(int kuId, const QString& avd, const QString& kasse, const QString& address) {
    tamrik::TillRow t;
    t.Ik_Ku_Id = kuId;
    t.Ik_Avdelingsnummer = avd;
    t.Ik_Kassenummer = kasse;
    t.Ku_Adresse1 = address;
    return t;
}

void fillWithDemoTills(tamrik::TfrmMain& w) {
    tamrik::SettingsWorkbench& wb = w.workbench();
    const tamrik::TillRow tills[] = {demoTill(101, "10", "1", "Storgata 1, Oslo"),
                                     demoTill(101, "10", "2", "Storgata 1, Oslo"),
                                     demoTill(102, "20", "1", "Bryggen 4, Bergen")};
    wb.memKasse().empty();
    int index = 0;
    for (const tamrik::TillRow& till : tills) {
        (void)wb.memKasse().append(till);
        wb.LoadSettingsRows(till.Ik_Avdelingsnummer, till.Ik_Kassenummer,
                            tamrik::tools::demoSettingsFile(index++, 1));
    }
    // One changed setting and one marked for removal, so both colours show.
    tamrik::SettingsTable& t = wb.memInnstilling();
    t.first();
    t.next();
    t.edit();
    t.setNyVerdi(t.current().GammelVerdi + QStringLiteral("0"));
    t.post();
    t.next();
    t.edit();
    t.setHandling(tamrik::HandlingFjern);
    t.post();
    w.AddToLog(QStringLiteral("Starter henting av TamrikPOS.ini fra kasser."), false);
    for (const tamrik::TillRow& till : tills) {
        w.AddToLog(QStringLiteral("Hentet TamrikPOS.ini fra avd. %1 kasse %2")
                       .arg(till.Ik_Avdelingsnummer, till.Ik_Kassenummer),
                   false);
    }
    w.AddToLog(QStringLiteral("Fullført henting av TamrikPOS.ini fra kasser."), false);
}

// Opens the first department's first till group.
void expandFirstTill(tamrik::SettingsGrid& grid) {
    tamrik::SettingsGridView* view = grid.viewMain();
    QModelIndex group = grid.model().index(0, 0);
    while (group.isValid() && grid.model().isGroupRow(group)) {
        view->expand(group);
        group = grid.model().index(0, 0, group);
    }
    grid.focusFirstRow();
    view->scrollToTop();  // the group rows above the first setting stay in sight
}

}  // namespace

// The message box the window opens at start, taken while it waits for OK.
int firstStartPicture(const QString& picture) {
    const tamrik::TfrmMainSetup setup = tamrik::programSetup();
    bool saved = false;
    QTimer::singleShot(700, [&] {
        QWidget* box = QApplication::activeModalWidget();
        saved = box && box->grab().save(picture);
        if (box) box->close();
    });
    const tamrik::TfrmMain w(setup);
    if (w.startedUp()) QTextStream(stderr) << "the program started: a configuration was found\n";
    if (!saved) QTextStream(stderr) << "could not save " << picture << '\n';
    return saved && !w.startedUp() ? 0 : 1;
}

int main(int argc, char** argv) {
    tamrik::TamrikApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if ((args.size() == 5 || args.size() == 6) && args.front() == QStringLiteral("--review"))
        return reviewPictures(app, args.mid(1));
    if (args.size() == 5 && args.front() == QStringLiteral("--policies"))
        return policyPicture(app, args.mid(1));
    if (args.size() == 2 && args.front() == QStringLiteral("--first-start"))
        return firstStartPicture(args.at(1));
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: window_screenshot <program file> <application folder> <picture.png>\n";
        return 2;
    }
    StderrPrompts prompts;
    tamrik::TfrmMainSetup setup;
    setup.programFileName = args.at(0);
    setup.applicationFolder =
        args.at(1).endsWith(QLatin1Char('/')) ? args.at(1) : args.at(1) + QLatin1Char('/');
    setup.prompts = &prompts;
    tamrik::TfrmMain w(setup);
    if (!w.startedUp()) return 1;

    fillWithDemoTills(w);
    w.show();
    expandFirstTill(*w.findChild<tamrik::SettingsGrid*>(QStringLiteral("grMain")));

    int exitCode = 1;
    // Let the window be laid out and painted before the picture is taken.
    QTimer::singleShot(500, &w, [&] {
        exitCode = w.grab().save(args.at(2)) ? 0 : 1;
        QCoreApplication::exit(0);  // quit() would ask the close question
    });
    app.exec();
    if (exitCode != 0) QTextStream(stderr) << "could not save " << args.at(2) << '\n';
    return exitCode;
}
