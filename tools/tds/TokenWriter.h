#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tds/Bytes.h"
#include "tds/Value.h"

namespace tamrik::tds {

// Done-token status bits.
inline constexpr std::uint16_t kDoneFinal = 0x0000;
inline constexpr std::uint16_t kDoneMore = 0x0001;
inline constexpr std::uint16_t kDoneError = 0x0002;
inline constexpr std::uint16_t kDoneCount = 0x0010;
inline constexpr std::uint16_t kDoneAttention = 0x0020;

// Environment changes we report.
enum class EnvChange : std::uint8_t {
    Database = 1,
    Language = 2,
    PacketSize = 4,
    Collation = 7,
    BeginTransaction = 8,
    CommitTransaction = 9,
    RollbackTransaction = 10,
    ResetConnection = 18,  // the acknowledgement of a reset, both values empty
};

// A server message for an INFO or ERROR token.
struct ServerMessage {
    std::int32_t number = 0;
    std::uint8_t state = 1;
    std::uint8_t severity = 16;  // "class": 10 and below informational, 11 and up an error
    std::u16string text;
};

// Builds the token stream of one answer (TDS 7.4 forms).
class TokenWriter {
public:
    explicit TokenWriter(std::u16string serverName) : serverName_(std::move(serverName)) {}

    // Acknowledges the login at the TDS version agreed on.
    void loginAck(const std::u16string& programName, std::uint32_t tdsVersion);
    void envChange(EnvChange type, const std::u16string& newValue, const std::u16string& oldValue);
    void envChangeBytes(EnvChange type, const Bytes& newValue, const Bytes& oldValue);
    void collation();  // our one collation, Latin1_General_CI_AS
    void info(const ServerMessage& message) { message_(0xAB, message); }
    void error(const ServerMessage& message) { message_(0xAA, message); }
    void columnMetadata(const std::vector<Column>& columns);
    // One row; binary and (max) values are cut to `textSize` bytes, as
    // SET TEXTSIZE asks.
    void row(const std::vector<Column>& columns, const std::vector<Value>& values, std::int64_t textSize);
    void done(std::uint16_t status, std::uint16_t command, std::uint64_t rowCount) {
        done_(0xFD, status, command, rowCount);
    }
    void doneInProc(std::uint16_t status, std::uint16_t command, std::uint64_t rowCount) {
        done_(0xFF, status, command, rowCount);
    }
    void doneProc(std::uint16_t status, std::uint16_t command) { done_(0xFE, status, command, 0); }
    void returnStatus(std::int32_t status);
    void returnIntValue(std::uint16_t ordinal, const std::u16string& name, std::int32_t value);

    Bytes& bytes() noexcept { return out_.bytes(); }
    // Where the column metadata, each row and each done token end: the
    // places an answer may be cut and still parse.
    const std::vector<std::size_t>& tokenEnds() const noexcept { return tokenEnds_; }
    bool empty() const noexcept { return out_.size() == 0; }

    // Command codes for done tokens.
    static constexpr std::uint16_t kSelect = 0xC1;
    static constexpr std::uint16_t kInsert = 0xC3;
    static constexpr std::uint16_t kDelete = 0xC4;
    static constexpr std::uint16_t kUpdate = 0xC5;
    static constexpr std::uint16_t kSet = 0xBE;
    static constexpr std::uint16_t kTransaction = 0xD4;

private:
    void message_(std::uint8_t token, const ServerMessage& message);
    void done_(std::uint8_t token, std::uint16_t status, std::uint16_t command, std::uint64_t rowCount);
    void typeInfo(const Column& column);
    void plp(const std::uint8_t* data, std::size_t size);

    std::u16string serverName_;
    ByteWriter out_;
    std::vector<std::size_t> tokenEnds_;
};

}  // namespace tamrik::tds
