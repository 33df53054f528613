#pragma once

#include "support/Error.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tamrik {

// Which tills a rule is about, as a policy file names them: "*" every till,
// "10" a department, "10/1" a till, or patterns where "*" stands for any
// text ("1*/*"). Numbers compare as sameTillNumbers() compares them:
// trimmed, letter case ignored.
class TillScope {
public:
    static std::optional<TillScope> parse(const QString& text);

    bool covers(QStringView department, QStringView till) const;
    const QString& text() const { return text_; }

private:
    QString text_;
    QRegularExpression department_;
    QRegularExpression till_;
};

enum class RuleKind {
    Equals,   // the till sees exactly `value`
    OneOf,    // the till sees one of the values separated by "|"
    Matches,  // the till's whole value matches a regular expression
    Present,  // the till sees the setting
    Absent,   // the till does not see the setting
};

QString ruleKindName(RuleKind kind);

// One line of a policy file.
struct PolicyRule {
    int lineNumber = 0;
    TillScope scope;
    QString type;     // "TamrikPOS.ini" or "Registeret": where a fix puts a missing setting
    QString section;  // trimmed
    QString setting;  // trimmed
    RuleKind kind = RuleKind::Equals;
    QString value;  // trimmed: the till sees values trimmed
    QStringList choices;
    QRegularExpression pattern;
    // The value remediation sets; none when the rule cannot be fixed. An
    // absent rule is fixed by removing the setting.
    std::optional<QString> fix;

    bool fixable() const { return kind == RuleKind::Absent || fix.has_value(); }
    // Whether a till that sees `seen` (none: it sees no such setting) keeps the rule.
    bool keptBy(const std::optional<QString>& seen) const;
    // What the rule asks, for a person: "\"Epson\"", "en av \"COM3\" | \"COM4\"",
    // "verdi som passer /^[0-9]+$/", "finnes", "finnes ikke".
    QString asks() const;
};

// A policy: the rules of one file, named after it.
struct Policy {
    QString name;  // the file's name without its folder and ".csv"
    QString path;
    std::vector<PolicyRule> rules;

    // Whether any rule is about this till.
    bool covers(QStringView department, QStringView till) const;
};

// A policy file that cannot be read: the message names the file, the line
// and the reason.
class PolicyFileError : public Error {
public:
    using Error::Error;
};

// A policy file: CSV in UTF-8 with a header naming the columns scope, type
// (optional, default "TamrikPOS.ini"), section, setting, rule, value and fix
// (both optional where the rule needs none). One rule a line.
class PolicyFile {
public:
    static Policy parse(const QByteArray& bytes, const QString& name);
    static Policy load(const QString& path);
    // The policy's name for a file path: "bergen" for "/x/bergen.csv".
    static QString nameOf(const QString& path);
    // What a person needs to write one, for --help and the window.
    static QString formatHelp();
};

}  // namespace tamrik
