/*
 * Builds a QTranslator that answers Qt's own dialog and menu texts from a fixed Bokmål table and
 * hands every other request to an installed Qt Norwegian catalogue, if one loads. The table is
 * copied once into a hash keyed on context and source text when the translator is built. translate
 * looks there first and asks the fallback only on a miss. installedNorwegian tries three catalogue
 * names in Qt's translations folder and keeps the first that loads, so the returned translator
 * holds the table whether or not a catalogue is found.
 */
#include "app/QtTranslations.h"

#include <QByteArray>
#include <QHash>
#include <QLibraryInfo>
#include <QPair>

namespace tamrik {

namespace {

// One table entry: the Qt context and English source text Qt asks with, and the text to give back;
// all three are string literals with static lifetime, read as UTF-8 for the answer.
struct QtText {
    const char* context;
    const char* source;
    const char* bokmaal;
};

// Qt's texts that this program's dialogs show, in Bokmål.
constexpr QtText kBokmaal[] = {
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "&Yes", "&Ja"},
    {"QPlatformTheme", "&No", "&Nei"},
    {"QPlatformTheme", "Yes to &All", "Ja til &alle"},
    {"QPlatformTheme", "N&o to All", "N&ei til alle"},
    {"QPlatformTheme", "Cancel", "Avbryt"},
    {"QPlatformTheme", "Close", "Lukk"},
    {"QPlatformTheme", "Save", "Lagre"},
    {"QPlatformTheme", "Open", "Åpne"},
    {"QPlatformTheme", "Apply", "Bruk"},
    {"QPlatformTheme", "Discard", "Forkast"},
    {"QPlatformTheme", "Help", "Hjelp"},
    {"QPlatformTheme", "Abort", "Avbryt"},
    {"QPlatformTheme", "Retry", "Prøv igjen"},
    {"QPlatformTheme", "Ignore", "Ignorer"},
    {"QMessageBox", "Show Details...", "Vis detaljer ..."},
    {"QMessageBox", "Hide Details...", "Skjul detaljer ..."},
    {"QFileDialog", "Look in:", "Se i:"},
    {"QFileDialog", "Back", "Tilbake"},
    {"QFileDialog", "Forward", "Fremover"},
    {"QFileDialog", "Parent Directory", "Overordnet mappe"},
    {"QFileDialog", "Create New Folder", "Opprett ny mappe"},
    {"QFileDialog", "List View", "Listevisning"},
    {"QFileDialog", "Detail View", "Detaljvisning"},
    {"QFileDialog", "Files of type:", "Filtype:"},
    {"QFileDialog", "File &name:", "Fil&navn:"},
    {"QFileDialog", "&Open", "&Åpne"},
    {"QFileDialog", "&Save", "&Lagre"},
    {"QFileDialog", "&Choose", "&Velg"},
    {"QFileDialog", "Open", "Åpne"},
    {"QFileDialog", "Save As", "Lagre som"},
    {"QFileDialog", "New Folder", "Ny mappe"},
    {"QFileDialog", "&New Folder", "&Ny mappe"},
    {"QFileDialog", "&Rename", "&Gi nytt navn"},
    {"QFileDialog", "&Delete", "&Slett"},
    {"QFileDialog", "Show &hidden files", "Vis &skjulte filer"},
    {"QFileDialog", "All Files (*)", "Alle filer (*)"},
    {"QFileDialog", "Directory:", "Mappe:"},
    {"QFileDialog", "Directories", "Mapper"},
    {"QFileDialog", "Recent Places", "Nylige steder"},
    {"QFileDialog", "My Computer", "Min datamaskin"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
     "%1 finnes allerede.\nVil du erstatte den?"},
    {"QFileSystemModel", "Name", "Navn"},
    {"QFileSystemModel", "Size", "Størrelse"},
    {"QFileSystemModel", "Type", "Type"},
    {"QFileSystemModel", "Date Modified", "Endret"},
    {"QFileSystemModel", "My Computer", "Min datamaskin"},
    {"QFileSystemModel", "Computer", "Datamaskin"},
    {"QLineEdit", "&Undo", "&Angre"},
    {"QLineEdit", "&Redo", "&Gjør om"},
    {"QLineEdit", "Cu&t", "Klipp &ut"},
    {"QLineEdit", "&Copy", "&Kopier"},
    {"QLineEdit", "&Paste", "&Lim inn"},
    {"QLineEdit", "Delete", "Slett"},
    {"QLineEdit", "Select All", "Merk alt"},
    {"QWidgetTextControl", "&Undo", "&Angre"},
    {"QWidgetTextControl", "&Redo", "&Gjør om"},
    {"QWidgetTextControl", "Cu&t", "Klipp &ut"},
    {"QWidgetTextControl", "&Copy", "&Kopier"},
    {"QWidgetTextControl", "Copy &Link Location", "Kopier &lenkeadresse"},
    {"QWidgetTextControl", "&Paste", "&Lim inn"},
    {"QWidgetTextControl", "Delete", "Slett"},
    {"QWidgetTextControl", "Select All", "Merk alt"},
    {"QAbstractSpinBox", "&Select All", "&Merk alt"},
    {"QAbstractSpinBox", "&Step up", "&Øk"},
    {"QAbstractSpinBox", "Step &down", "&Senk"},
};

// Lookup ignores disambiguation and n, so an entry answers every plural form and every
// disambiguated use of its context and source pair.
class BokmaalQtTexts : public QTranslator {
public:
    explicit BokmaalQtTexts(std::unique_ptr<QTranslator> fallback) : fallback_(std::move(fallback)) {
        // A repeated context and source pair would keep only the last entry's text, because
        // QHash::insert replaces an existing key.
        for (const QtText& text : kBokmaal)
            texts_.insert({QByteArray(text.context), QByteArray(text.source)},
                          QString::fromUtf8(text.bokmaal));
    }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        // Keys are QByteArray copies of the C strings, so matching compares content rather than
        // pointers.
        const auto it = texts_.constFind({QByteArray(context), QByteArray(sourceText)});
        if (it != texts_.cend()) return *it;
        // Without a fallback, an empty QString tells Qt there is no translation, and Qt shows its
        // English source text.
        return fallback_ ? fallback_->translate(context, sourceText, disambiguation, n) : QString();
    }
    // The base class reports emptiness from loaded catalogue data, which this object never loads
    // itself, so it is overridden to say the table has texts.
    bool isEmpty() const override { return false; }

private:
    QHash<QPair<QByteArray, QByteArray>, QString> texts_;
    std::unique_ptr<QTranslator> fallback_;
};

// Bokmål first, then the generic Norwegian name, then Nynorsk; each attempt gets a fresh
// translator so a failed load leaves nothing half-loaded. Returns nullptr when none of the three
// loads from Qt's translations folder.
std::unique_ptr<QTranslator> installedNorwegian() {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_nb", "qtbase_no", "qtbase_nn"}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QLatin1String(name), folder)) return translator;
    }
    return nullptr;
}

}  // namespace

// The table translator owns the fallback, so the caller owns both through this one pointer.
std::unique_ptr<QTranslator> loadNorwegianQtTranslator() {
    return std::make_unique<BokmaalQtTexts>(installedNorwegian());
}

}  // namespace tamrik
