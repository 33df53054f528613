#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tds/DatabaseFolder.h"
#include "tds/PacketChannel.h"
#include "tds/Requests.h"
#include "tds/ServerOptions.h"
#include "tds/SqliteFile.h"
#include "tds/StatementMap.h"
#include "tds/Tls.h"
#include "tds/TokenWriter.h"

namespace tamrik::tds {

// One client connection from pre-login to close: logs the client in
// against the configured login, then answers SQL batches, RPC calls and
// transaction requests on its database's SQLite file. A protocol fault ends
// the connection; a statement fault is answered with an error token.
class Session {
public:
    // `tls`: the server's certificate, or nullptr when it offers no encryption.
    Session(PacketChannel& channel, const ServerOptions& options, DatabaseFolder& databases,
            const TlsContext* tls);
    void run();

private:
    bool logIn();
    // Runs the TLS handshake carried in pre-login messages; false when the
    // client went away meanwhile.
    bool handshake();
    void serve(const Message& message);
    void serveBatch(const Message& message, TokenWriter& out);
    void serveRpc(const Message& message, TokenWriter& out);
    void serveTransactionRequest(const Message& message, TokenWriter& out);
    // Runs one statement and writes its tokens; false when it failed.
    bool execute(const std::u16string& text, const std::vector<Value>& parameters, TokenWriter& out,
                 bool inProcedure);
    // `moreFollows`: another statement of the same batch comes after it.
    void apply(const Translation& translation, const std::vector<Value>& parameters, TokenWriter& out,
               std::uint16_t doneToken, bool moreFollows = false);
    // The parameters an INSERT or UPDATE writes, brought to their columns'
    // types as SQL Server converts them; a StatementError when one cannot be.
    std::vector<Value> checkedWrites(const Translation& t, const std::vector<Value>& parameters) const;
    void beginTransaction(TokenWriter& out, const std::u16string& name);
    void endTransaction(bool commit, TokenWriter& out, const std::u16string& name);
    void checkTransactionDescriptor(const RequestHeaders& headers) const;
    // What a reset asked with a request undoes, as SQL Server's
    // sp_reset_connection: the SET options go back to the login's, and an
    // open transaction is rolled back unless `keepTransaction`.
    void resetSession(bool keepTransaction, TokenWriter& out);
    // Waits the database's answer delay; true when the client cancelled meanwhile.
    bool delayCancelled();
    void sendAttentionAck();
    TokenWriter writer() const;
    void log(const std::string& line) const;

    PacketChannel& channel_;
    const ServerOptions& options_;
    DatabaseFolder& databases_;
    const TlsContext* tls_;
    std::unique_ptr<TlsSession> tlsSession_;
    std::string databaseName_;
    std::string databaseKey_;
    std::unique_ptr<SqliteFile> database_;
    std::int64_t textSize_ = 4096;  // SQL Server's default until SET TEXTSIZE
    int transactionCount_ = 0;
    std::uint64_t transactionDescriptor_ = 0;
    std::uint64_t nextDescriptor_ = 1;
    std::u16string transactionName_;  // of the outermost transaction
    std::map<std::int32_t, std::u16string> prepared_;
    std::int32_t nextHandle_ = 1;
};

}  // namespace tamrik::tds
