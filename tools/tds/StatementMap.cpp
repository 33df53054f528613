#include "tds/StatementMap.h"

#include <cctype>
#include <map>
#include <regex>
#include <vector>

namespace tamrik::tds {

namespace {

using Kind = Translation::Kind;

struct Known {
    const char* sqlServer;
    Translation translation;
};

Translation query(const char* sqlite, std::uint16_t command = 0xC1) {
    Translation t;
    t.sqlite = sqlite;
    t.command = command;
    return t;
}

// A fixed text's comparison with the settings file's type, under the collation.
Translation typeQuery(const char* sqlite) {
    Translation t = query(sqlite);
    const std::string literal = "'TAMRIKPOS.INI'";
    t.sqlite.replace(t.sqlite.find(literal), literal.size(), literal + " COLLATE TDS_CI_AS");
    return t;
}

Translation ofKind(Kind kind, std::uint16_t command) {
    Translation t;
    t.kind = kind;
    t.command = command;
    return t;
}

// The fixed texts, whitespace normalised. SQL Server's column name of an
// unnamed expression is empty, hence the AS "" on the SQLite side.
const std::map<std::string, Translation>& fixedTexts() {
    static const std::map<std::string, Translation> table = [] {
        const Known known[] = {
            {"SELECT BO_OBJECT from binaryObject (NOLOCK) where bo_type = 'TAMRIKPOS.INI' AND BO_DIRECTION=1 "
             "AND "
             "BO_STATUS=0",
             typeQuery(
                 "SELECT BO_OBJECT from binaryObject where bo_type = 'TAMRIKPOS.INI' AND BO_DIRECTION=1 AND "
                 "BO_STATUS=0")},
            {"SELECT BO_DATETIME, BO_OBJECT from binaryObject (NOLOCK) where bo_type = 'TAMRIKPOS.INI' AND "
             "BO_DIRECTION=1 AND BO_STATUS=0",
             typeQuery("SELECT BO_DATETIME, BO_OBJECT from binaryObject where bo_type = 'TAMRIKPOS.INI' AND "
                       "BO_DIRECTION=1 AND BO_STATUS=0")},
            {"SELECT BO_DATETIME, BO_OBJECT from binaryObject (NOLOCK) where bo_type = 'TAMRIKPOS.INI' AND "
             "BO_DIRECTION=0 AND BO_STATUS IN (0,2)",
             typeQuery("SELECT BO_DATETIME, BO_OBJECT from binaryObject where bo_type = 'TAMRIKPOS.INI' AND "
                       "BO_DIRECTION=0 AND BO_STATUS IN (0,2)")},
            {"SELECT BO_OBJECT FROM BinaryObject WHERE BO_ID = @P1",
             query("SELECT BO_OBJECT FROM BinaryObject WHERE BO_ID = ?1")},
            {"select max(bo_id) from binaryobject", query("select max(bo_id) AS \"\" from binaryobject")},
            {"SELECT * FROM BinaryObject WHERE BO_DIRECTION=0 AND BO_TYPE='TAMRIKPOS.INI'",
             typeQuery("SELECT * FROM BinaryObject WHERE BO_DIRECTION=0 AND BO_TYPE='TAMRIKPOS.INI'")},
            {"SELECT COUNT(*) FROM BinaryObject WITH (UPDLOCK, TABLOCK, HOLDLOCK)",
             [] {
                 Translation t = query("SELECT COUNT(*) AS \"\" FROM BinaryObject");
                 t.kind = Kind::LockTable;
                 t.table = "BinaryObject";
                 return t;
             }()},
            {"select ku_id,ku_navn,ku_adresse1,ik_avdelingsnummer,ikk_kassenummer, rtrim(ik_avdelingsnummer) "
             "+ "
             "rtrim(ikk_kassenummer) PK from kunde join internkunde on (ku_id=ik_ku_id) join "
             "internkundekasse on ( "
             "ikk_ik_ku_id=ik_ku_id) where ikk_aktiv=1 order by ik_avdelingsnummer,ikk_kassenummer",
             query("select ku_id,ku_navn,ku_adresse1,ik_avdelingsnummer,ikk_kassenummer, "
                   "rtrim(ik_avdelingsnummer) || "
                   "rtrim(ikk_kassenummer) PK from kunde join internkunde on (ku_id=ik_ku_id) join "
                   "internkundekasse "
                   "on ( ikk_ik_ku_id=ik_ku_id) where ikk_aktiv=1 order by "
                   "ik_avdelingsnummer,ikk_kassenummer")},
            {"select Ikk_Ik_Ku_ID, Ikk_Kassenummer, Ik_Avdelingsnummer, Ku_Adresse1, Ikk_Server, "
             "Ikk_Database, "
             "Ikk_Brukernavn, Ikk_Passord, Ikk_AutentiseringType, Ikk_Provider from internkundekasse join "
             "internkunde "
             "on Ikk_Ik_Ku_ID = ik_ku_id join kunde on ku_id=ik_ku_id",
             query("select Ikk_Ik_Ku_ID, Ikk_Kassenummer, Ik_Avdelingsnummer, Ku_Adresse1, Ikk_Server, "
                   "Ikk_Database, "
                   "Ikk_Brukernavn, Ikk_Passord, Ikk_AutentiseringType, Ikk_Provider from internkundekasse "
                   "join "
                   "internkunde on Ikk_Ik_Ku_ID = ik_ku_id join kunde on ku_id=ik_ku_id")},
            {"BEGIN TRANSACTION", ofKind(Kind::BeginTransaction, 0xD4)},
            {"COMMIT TRANSACTION", ofKind(Kind::CommitTransaction, 0xD5)},
            {"ROLLBACK TRANSACTION", ofKind(Kind::RollbackTransaction, 0xD2)},
        };
        std::map<std::string, Translation> m;
        for (const Known& k : known) m.emplace(normalizedWhitespace(k.sqlServer), k.translation);
        return m;
    }();
    return table;
}

std::optional<Translation> setOption(const std::string& text) {
    // What a session of this server does anyway, as SQL Server's defaults
    // for a client (SQLite compares NULLs as ANSI_NULLS ON, pads nothing,
    // runs no implicit transactions): asking for it changes nothing.
    static const std::regex inForce(
        R"(SET (QUOTED_IDENTIFIER ON|ANSI_NULLS ON|ANSI_PADDING ON|ANSI_WARNINGS ON|ANSI_NULL_DFLT_ON ON|)"
        R"(CONCAT_NULL_YIELDS_NULL ON|ARITHABORT OFF|NUMERIC_ROUNDABORT OFF|CURSOR_CLOSE_ON_COMMIT OFF|)"
        R"(IMPLICIT_TRANSACTIONS OFF|XACT_ABORT OFF|LANGUAGE us_english|DATEFORMAT mdy|DATEFIRST 7|)"
        R"(TRANSACTION ISOLATION LEVEL READ COMMITTED))",
        std::regex::icase);
    if (std::regex_match(text, inForce)) return ofKind(Kind::SetInForce, 0xBE);
    static const std::regex set(R"(SET (TEXTSIZE|LOCK_TIMEOUT) (-?[0-9]{1,10}))", std::regex::icase);
    std::smatch m;
    if (!std::regex_match(text, m, set)) return std::nullopt;
    const bool textSize = m[1].str().size() == 8;
    const std::int64_t n = std::stoll(m[2].str());
    if (n < -1 || n > INT32_MAX) return std::nullopt;
    Translation t = ofKind(textSize ? Kind::SetTextSize : Kind::SetLockTimeout, 0xBE);
    t.number = n;
    return t;
}

// "[Name]", a "]" inside written "]]"; the SQLite side quotes the name
// with double quotes, a '"' inside doubled.
const char* const kIdentifier = R"(\[((?:[^\]]|\]\])+)\])";
const char* const kParameter = R"(@P([1-9][0-9]{0,3}))";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string unbracketed(const std::string& bracketed) { return replaced(bracketed, "]]", "]"); }

std::string quoted(const std::string& bracketed) {
    return "\"" + replaced(unbracketed(bracketed), "\"", "\"\"") + "\"";
}

// Splits on a separator that cannot occur inside the parts we accept.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at - from));
        if (at == std::string::npos) return parts;
        from = at + separator.size();
    }
}

// Rewrites "[c] = @Pn" lists; empty when a part has another shape. A
// condition (allowIsNull) compares under the collation; an assignment is
// recorded in `writes`.
std::optional<std::string> assignments(const std::string& text, const std::string& separator,
                                       bool allowIsNull,
                                       std::vector<std::pair<std::string, int>>* writes = nullptr) {
    static const std::regex assign(std::string(kIdentifier) + " = " + kParameter);
    static const std::regex isNullTest(std::string(kIdentifier) + " IS NULL");
    std::string out;
    for (const std::string& part : split(text, separator)) {
        std::smatch m;
        if (!out.empty()) out += separator;
        if (std::regex_match(part, m, assign)) {
            out += quoted(m[1]) + " = ?" + m[2].str();
            if (allowIsNull) out += " COLLATE TDS_CI_AS";
            if (writes) writes->emplace_back(unbracketed(m[1]), std::stoi(m[2].str()));
        } else if (allowIsNull && std::regex_match(part, m, isNullTest)) {
            out += quoted(m[1]) + " IS NULL";
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// UPDATE TOP (1) [T] SET [a] = @P1, ... WHERE [k] = @Pn AND [m] IS NULL ...
std::optional<Translation> updateOneRow(const std::string& text) {
    static const std::regex shape(std::string("UPDATE TOP \\(1\\) ") + kIdentifier + " SET (.+) WHERE (.+)");
    std::smatch m;
    if (!std::regex_match(text, m, shape)) return std::nullopt;
    std::vector<std::pair<std::string, int>> writes;
    const auto set = assignments(m[2], ", ", false, &writes);
    const auto where = assignments(m[3], " AND ", true);
    if (!set || !where) return std::nullopt;
    const std::string table = quoted(m[1]);
    Translation t = query(("UPDATE " + table + " SET " + *set + " WHERE rowid = (SELECT rowid FROM " + table +
                           " WHERE " + *where + " LIMIT 1)")
                              .c_str(),
                          0xC5);
    t.table = unbracketed(m[1]);
    t.writes = std::move(writes);
    return t;
}

// DELETE TOP (1) FROM [T] WHERE [k] = @P1 AND [m] IS NULL ...
std::optional<Translation> deleteOneRow(const std::string& text) {
    static const std::regex shape(std::string("DELETE TOP \\(1\\) FROM ") + kIdentifier + " WHERE (.+)");
    std::smatch m;
    if (!std::regex_match(text, m, shape)) return std::nullopt;
    const auto where = assignments(m[2], " AND ", true);
    if (!where) return std::nullopt;
    const std::string table = quoted(m[1]);
    Translation t = query(("DELETE FROM " + table + " WHERE rowid = (SELECT rowid FROM " + table + " WHERE " +
                           *where + " LIMIT 1)")
                              .c_str(),
                          0xC4);
    t.table = unbracketed(m[1]);
    return t;
}

// INSERT INTO [T] ([a], [b]) VALUES (@P1, @P2) and INSERT INTO [T] DEFAULT VALUES
std::optional<Translation> insertRow(const std::string& text) {
    static const std::regex defaults(std::string("INSERT INTO ") + kIdentifier + " DEFAULT VALUES");
    static const std::regex shape(std::string("INSERT INTO ") + kIdentifier +
                                  " \\((.+)\\) VALUES \\((.+)\\)");
    static const std::regex column(kIdentifier);
    static const std::regex parameter(kParameter);
    std::smatch m;
    if (std::regex_match(text, m, defaults)) {
        return query(("INSERT INTO " + quoted(m[1]) + " DEFAULT VALUES").c_str(), 0xC3);
    }
    if (!std::regex_match(text, m, shape)) return std::nullopt;
    const auto columns = split(m[2], ", ");
    const auto values = split(m[3], ", ");
    if (columns.size() != values.size()) return std::nullopt;
    std::string columnList, valueList;
    std::vector<std::pair<std::string, int>> writes;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::smatch c, p;
        if (!std::regex_match(columns[i], c, column) || !std::regex_match(values[i], p, parameter))
            return std::nullopt;
        columnList += (i ? ", " : "") + quoted(c[1]);
        valueList += (i ? ", ?" : "?") + p[1].str();
        writes.emplace_back(unbracketed(c[1]), std::stoi(p[1].str()));
    }
    Translation t = query(
        ("INSERT INTO " + quoted(m[1]) + " (" + columnList + ") VALUES (" + valueList + ")").c_str(), 0xC3);
    t.table = unbracketed(m[1]);
    t.writes = std::move(writes);
    return t;
}

}  // namespace

std::string normalizedWhitespace(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::optional<std::vector<Translation>> translateSetBatch(const std::string& sqlServerText) {
    std::vector<Translation> sets;
    std::string statement;
    const auto take = [&]() {
        const std::string text = normalizedWhitespace(statement);
        statement.clear();
        if (text.empty()) return true;
        const auto t = setOption(text);
        if (t) sets.push_back(*t);
        return t.has_value();
    };
    for (const char c : sqlServerText) {
        if (c == '\n' || c == ';') {
            if (!take()) return std::nullopt;
        } else {
            statement += c;
        }
    }
    if (!take() || sets.size() < 2) return std::nullopt;
    return sets;
}

std::optional<Translation> translate(const std::string& sqlServerText) {
    const std::string text = normalizedWhitespace(sqlServerText);
    if (auto it = fixedTexts().find(text); it != fixedTexts().end()) return it->second;
    if (auto t = setOption(text)) return t;
    if (auto t = updateOneRow(text)) return t;
    if (auto t = deleteOneRow(text)) return t;
    if (auto t = insertRow(text)) return t;
    return std::nullopt;
}

}  // namespace tamrik::tds
