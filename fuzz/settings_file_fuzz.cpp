// fuzz-links: workbench
// Reads arbitrary bytes as a till's settings file and checks what the rows
// may look like: never a crash, a hang or a row the rules would not add.
#include "support/Text.h"
#include "workbench/SettingsWorkbench.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdlib>

using namespace tamrik;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = text.split(QChar(u'\n'));

    SettingsWorkbench wb;
    wb.memKasse().empty();
    TillRow till;
    till.Ik_Ku_Id = 1;
    till.Ik_Avdelingsnummer = "10";
    till.Ik_Kassenummer = "1";
    (void)wb.memKasse().append(till);
    wb.LoadSettingsRows("10", "1", lines);

    const SettingsTable& t = wb.memInnstilling();
    for (int i = 0; i < t.count(); ++i) {
        const SettingsRow& r = t.rowAt(i);
        check(!r.Navn.contains(u'='));
        check(text::trimmed(r.Navn) == r.Navn);
        check(text::trimmed(r.GammelVerdi) == r.GammelVerdi);
        check(text::trimmed(r.Seksjon) == r.Seksjon);
        check(!r.Navn.startsWith(u'#') && !r.Navn.startsWith(u'/') && !r.Navn.startsWith(u';'));
        check(r.handlingCode() == HandlingIngenEndring && !r.Endret && !r.NyVerdi);
        check(t.findKey(1, "1", r.Type(), r.Seksjon, r.Navn) != 0);
    }
    return 0;
}
