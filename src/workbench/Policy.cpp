/*
 * Reads a CSV policy file into rules about what tills must see, and answers which tills a rule
 * covers and whether a seen value keeps it. PolicyFile::parse hands each record to ruleOf, which
 * checks and normalises every field and throws on the first fault. That CsvError is rewrapped as a
 * PolicyFileError naming the file, so a file with any bad line yields no policy. TillScope turns
 * department and till patterns into anchored, case-insensitive expressions, and keptBy and asks
 * judge and describe a value by the rule's kind.
 */
#include "workbench/Policy.h"

#include "support/CsvRecords.h"
#include "support/Text.h"
#include "workbench/SettingText.h"
#include "workbench/SettingsRow.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace tamrik {

namespace {

// A number pattern: "*" for any text, everything else literal, whole,
// letter case ignored.
QRegularExpression numberPattern(QStringView text) {
    // Each literal part is escaped and the parts are joined by ".*"; e.g. "1*" splits into "1" and
    // "", giving "1.*", which matches "1", "12" and "105" but not "21"; "*" alone gives ".*",
    // which matches anything, empty text included.
    QStringList parts;
    for (const QStringView part : text.split(u'*')) parts << QRegularExpression::escape(part.toString());
    const QString expression = parts.join(QStringLiteral(".*"));
    return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::CaseInsensitiveOption);
}

// The enumerators index both kColumns and each record's fields, so their order must match the
// array; the three columns marked false are the ones ruleOf accepts empty.
enum Column { ColScope, ColType, ColSection, ColSetting, ColRule, ColValue, ColFix, ColumnCount };
const CsvColumn kColumns[ColumnCount] = {{"scope", true},   {"type", false}, {"section", true},
                                         {"setting", true}, {"rule", true},  {"value", false},
                                         {"fix", false}};

// Matches against ruleKindName, so renaming a kind changes what a policy file must say; e.g. "
// One-Of " reads as OneOf.
std::optional<RuleKind> ruleKindOf(const QString& text) {
    for (const RuleKind kind :
         {RuleKind::Equals, RuleKind::OneOf, RuleKind::Matches, RuleKind::Present, RuleKind::Absent})
        if (text::trimmed(text).compare(ruleKindName(kind), Qt::CaseInsensitive) == 0) return kind;
    return std::nullopt;
}

QString quoted(const QString& value) { return u'"' + value + u'"'; }

// Reads one record into a rule; any fault is a CsvError naming the field.
PolicyRule ruleOf(const CsvTable& table, size_t r) {
    const int at = table.lineNumber(r);
    const auto field = [&](Column c) { return table.field(r, c); };
    // failCsvField must not return, since scope and kind are dereferenced right after their
    // checks.
    const auto fail = [&](const char* column, const QString& why) {
        failCsvField(at, QLatin1String(column), why);
    };
    PolicyRule rule;
    rule.lineNumber = at;

    const auto scope = TillScope::parse(field(ColScope));
    if (!scope)
        fail("scope", QStringLiteral("'%1' er ikke *, AVD, AVD/KASSE eller et mønster som 1*/*")
                          .arg(text::trimmed(field(ColScope))));
    rule.scope = *scope;

    const QString type = text::trimmed(field(ColType));
    // An empty type cell means the settings file; either accepted spelling, in any letter case, is
    // stored in its canonical form.
    if (type.isEmpty() || type.compare(typeTamrikPosIni(), Qt::CaseInsensitive) == 0)
        rule.type = typeTamrikPosIni();
    else if (type.compare(typeRegisteret(), Qt::CaseInsensitive) == 0)
        rule.type = typeRegisteret();
    else
        fail("type", QStringLiteral("ukjent type '%1'").arg(type));

    rule.section = text::trimmed(field(ColSection));
    if (rule.section.isEmpty()) fail("section", QStringLiteral("tomt"));
    rule.setting = text::trimmed(field(ColSetting));
    if (rule.setting.isEmpty()) fail("setting", QStringLiteral("tomt"));

    const auto kind = ruleKindOf(field(ColRule));
    if (!kind)
        fail("rule", QStringLiteral("ukjent regel '%1' (equals, one-of, matches, present, absent)")
                         .arg(text::trimmed(field(ColRule))));
    rule.kind = *kind;
    rule.value = text::trimmed(field(ColValue));
    const QString fix = text::trimmed(field(ColFix));
    if (!fix.isEmpty()) rule.fix = fix;

    switch (rule.kind) {
        case RuleKind::Equals:
            if (rule.value.isEmpty())
                fail("value", QStringLiteral("equals trenger en verdi (en tom verdi fjerner innstillingen: "
                                             "bruk absent)"));
            if (rule.fix && *rule.fix != rule.value)
                fail("fix", QStringLiteral("equals rettes med sin egen verdi; la fix stå tom"));
            // Equals is fixed by its own value, so every equals rule leaves here with a fix set.
            rule.fix = rule.value;
            break;
        case RuleKind::OneOf:
            // e.g. "A| B" gives choices "A" and "B", while "A||B" holds an empty choice and fails;
            // an empty value also splits into one empty choice. Choices and fix match exactly,
            // letter case included.
            for (const QString& choice : rule.value.split(u'|')) rule.choices << text::trimmed(choice);
            if (rule.value.isEmpty() || rule.choices.contains(QString()))
                fail("value", QStringLiteral("one-of trenger verdier skilt med |, ingen av dem tomme"));
            if (rule.fix && !rule.choices.contains(*rule.fix))
                fail("fix", QStringLiteral("%1 er ikke en av verdiene").arg(quoted(*rule.fix)));
            break;
        case RuleKind::Matches:
            // Anchored, so the whole value must match; unlike scopes, letter case counts here.
            rule.pattern = QRegularExpression(QRegularExpression::anchoredPattern(rule.value));
            if (rule.value.isEmpty() || !rule.pattern.isValid())
                fail("value", QStringLiteral("ugyldig regulært uttrykk '%1': %2")
                                  .arg(rule.value, rule.pattern.errorString()));
            if (rule.fix && !rule.pattern.match(*rule.fix).hasMatch())
                fail("fix", QStringLiteral("%1 passer ikke uttrykket").arg(quoted(*rule.fix)));
            break;
        case RuleKind::Present:
            if (!rule.value.isEmpty())
                fail("value", QStringLiteral("present tar ingen verdi (fix er verdien som settes)"));
            break;
        case RuleKind::Absent:
            // The fault names the fix column when a fix was given, and the value column otherwise.
            if (!rule.value.isEmpty() || rule.fix)
                fail(rule.fix ? "fix" : "value",
                     QStringLiteral("absent tar ingen verdi: den rettes ved å fjerne innstillingen"));
            break;
    }
    // A fix is written into the till's file: it must stand on one line there.
    if (const auto why = whyNotOneLine(rule.section, rule.setting, rule.fix.value_or(QString())))
        failCsvLine(at, QStringLiteral("innstillingen %1 i seksjonen [%2] kan ikke stå på én linje i "
                                       "TamrikPOS.ini: %3")
                            .arg(rule.setting, rule.section, *why));
    return rule;
}

}  // namespace

std::optional<TillScope> TillScope::parse(const QString& text) {
    const QString trimmed = text::trimmed(text);
    // An empty text, more than one slash, or an empty side of the slash is refused; e.g. "12"
    // means department 12 with any till, while "12/" and "/3" give none.
    if (trimmed.isEmpty() || trimmed.count(u'/') > 1) return std::nullopt;
    const qsizetype slash = trimmed.indexOf(u'/');
    const QString department = text::trimmed(slash < 0 ? trimmed : trimmed.left(slash));
    const QString till = slash < 0 ? QStringLiteral("*") : text::trimmed(trimmed.mid(slash + 1));
    if (department.isEmpty() || till.isEmpty()) return std::nullopt;
    TillScope scope;
    scope.text_ = trimmed;
    scope.department_ = numberPattern(department);
    scope.till_ = numberPattern(till);
    return scope;
}

// Both sides are trimmed before matching, so " 12 " is covered by the scope "12".
bool TillScope::covers(QStringView department, QStringView till) const {
    return department_.match(text::trimmedView(department)).hasMatch() &&
           till_.match(text::trimmedView(till)).hasMatch();
}

QString ruleKindName(RuleKind kind) {
    switch (kind) {
        case RuleKind::Equals:
            return QStringLiteral("equals");
        case RuleKind::OneOf:
            return QStringLiteral("one-of");
        case RuleKind::Matches:
            return QStringLiteral("matches");
        case RuleKind::Present:
            return QStringLiteral("present");
        case RuleKind::Absent:
            return QStringLiteral("absent");
    }
    return {};
}

// Seen none means the till lacks the setting, which keeps only an absent rule and breaks every
// other kind.
bool PolicyRule::keptBy(const std::optional<QString>& seen) const {
    switch (kind) {
        case RuleKind::Equals:
            return seen && *seen == value;
        case RuleKind::OneOf:
            return seen && choices.contains(*seen);
        case RuleKind::Matches:
            return seen && pattern.match(*seen).hasMatch();
        case RuleKind::Present:
            return seen.has_value();
        case RuleKind::Absent:
            return !seen;
    }
    return false;
}

// Describes, for messages, what the rule asks of a value; a matches rule shows its raw expression
// between slashes.
QString PolicyRule::asks() const {
    switch (kind) {
        case RuleKind::Equals:
            return quoted(value);
        case RuleKind::OneOf: {
            QStringList each;
            for (const QString& choice : choices) each << quoted(choice);
            return QStringLiteral("en av ") + each.join(QStringLiteral(" | "));
        }
        case RuleKind::Matches:
            return QStringLiteral("verdi som passer /%1/").arg(value);
        case RuleKind::Present:
            return QStringLiteral("finnes");
        case RuleKind::Absent:
            return QStringLiteral("finnes ikke");
    }
    return {};
}

// True when any rule covers the till, so a policy with no rules covers none.
bool Policy::covers(QStringView department, QStringView till) const {
    return std::any_of(rules.begin(), rules.end(),
                       [&](const PolicyRule& rule) { return rule.scope.covers(department, till); });
}

Policy PolicyFile::parse(const QByteArray& bytes, const QString& name) {
    Policy policy;
    policy.name = name;
    try {
        const CsvTable table = CsvTable::parse(bytes, kColumns, QStringLiteral("filen"));
        // Rules keep the file's order; the first faulty record ends the parse.
        for (size_t r = 0; r < table.size(); ++r) policy.rules.push_back(ruleOf(table, r));
    } catch (const CsvError& e) {
        throw PolicyFileError(QStringLiteral("policyfilen %1: %2").arg(name, e.message()));
    }
    return policy;
}

Policy PolicyFile::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PolicyFileError(
            QStringLiteral("kan ikke lese policyfilen %1: %2").arg(path, file.errorString()));
    // path is set only for a policy loaded from disk, never by parse.
    Policy policy = parse(file.readAll(), nameOf(path));
    policy.path = path;
    return policy;
}

QString PolicyFile::nameOf(const QString& path) {
    const QFileInfo info(path);
    // suffix is the text after the last dot, so "regler.CSV" gives "regler", "a.b.csv" gives
    // "a.b", and "regler.txt" keeps its full name.
    return info.suffix().compare(u"csv", Qt::CaseInsensitive) == 0 ? info.completeBaseName()
                                                                   : info.fileName();
}

QString PolicyFile::formatHelp() {
    // Describes for the person writing the file the checks made in ruleOf and TillScope::parse, so
    // a change to those checks leaves this text out of step until it is edited too.
    return QStringLiteral(
        "Policyfilen er CSV i UTF-8 med overskrift, én regel per linje:\n"
        "  scope    hvilke kasser: * alle, AVD, AVD/KASSE eller et mønster (1*/*)\n"
        "  type     TamrikPOS.ini (standard) eller Registeret; kolonnen kan utelates\n"
        "  section  seksjon\n"
        "  setting  innstilling\n"
        "  rule     equals   kassen ser nøyaktig value\n"
        "           one-of   kassen ser en av verdiene i value, skilt med |\n"
        "           matches  hele verdien passer det regulære uttrykket i value\n"
        "           present  innstillingen finnes\n"
        "           absent   innstillingen finnes ikke\n"
        "  value    verdien regelen spør etter\n"
        "  fix      verdien remediate setter (equals: value; absent: fjernes);\n"
        "           uten fix rettes one-of, matches og present ikke\n"
        "Reglene gjelder det kassen ser: første seksjon og første linje med et navn,\n"
        "store og små bokstaver i navn likt, verdier uten blanke rundt.\n");
}

}  // namespace tamrik
