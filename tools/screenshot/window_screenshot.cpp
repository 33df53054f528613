// window_screenshot <program file> <application folder> <picture.png>
//
// Builds the main window as the program does (caption from the program
// file's version, configuration from the application folder), puts three
// demo tills' settings files into it with one changed and one removed
// setting, and saves a picture of the window.
#include "app/TamrikApplication.h"
#include "app/TfrmMain.h"
#include "fleet/DemoSettingsFile.h"
#include "ui/SettingsGrid.h"
#include "ui/SettingsGridModel.h"
#include "ui/SettingsGridView.h"

#include <QTextStream>
#include <QTimer>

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
        w.AddToLog(QStringLiteral("Hentet TamrikPOS.ini fra avd. %1 kasse %2").arg(till.Ik_Avdelingsnummer, till.Ik_Kassenummer), false);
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

int main(int argc, char** argv) {
    tamrik::TamrikApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: window_screenshot <program file> <application folder> <picture.png>\n";
        return 2;
    }
    StderrPrompts prompts;
    tamrik::TfrmMainSetup setup;
    setup.programFileName = args.at(0);
    setup.applicationFolder = args.at(1).endsWith(QLatin1Char('/')) ? args.at(1) : args.at(1) + QLatin1Char('/');
    setup.prompts = &prompts;
    tamrik::TfrmMain w(setup);
    if (!w.startedUp()) return 1;

    fillWithDemoTills(w);
    w.show();
    expandFirstTill(*w.grMain());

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
