#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamrik::tds {

// What a known SQL Server statement becomes on the SQLite side.
struct Translation {
    enum class Kind {
        Query,      // run `sqlite`
        LockTable,  // take `table`'s write lock for the transaction, then run `sqlite`
        BeginTransaction,
        CommitTransaction,
        RollbackTransaction,
        SetTextSize,     // `number` bytes
        SetLockTimeout,  // `number` milliseconds, -1 without end
        SetInForce,      // a SET option that is in force already (SQLite quotes identifiers in "")
    };
    Kind kind = Kind::Query;
    std::string sqlite;  // parameters written ?1, ?2, ... after SQL Server's @P1, @P2, ...
    std::string table;   // LockTable's table, and the table an INSERT or UPDATE writes
    // The columns an INSERT or UPDATE writes, each with its parameter's
    // number (from 1): checked against the column before the write.
    std::vector<std::pair<std::string, int>> writes;
    std::int64_t number = 0;
    std::uint16_t command = 0xC1;  // for the done token: select, insert, update, ...
};

// The statement shapes this server knows: the SQL Server texts the tool
// sends, each with its SQLite equivalent, plus the generated row update
// and insert. Text compares as SQL Server's collation does (trailing
// blanks and letter case ignored). Whitespace runs count as one blank; everything else must
// match exactly, so a changed text is refused until it is taught here.
// Nothing for an unknown statement.
std::optional<Translation> translate(const std::string& sqlServerText);

// A batch of two or more SET statements, one a line or separated by ";",
// as a client sends at connect: each one's translation, or nothing when
// any of them is unknown (so the batch is refused whole).
std::optional<std::vector<Translation>> translateSetBatch(const std::string& sqlServerText);

// Whitespace runs as one blank, none at the ends.
std::string normalizedWhitespace(const std::string& text);

}  // namespace tamrik::tds
