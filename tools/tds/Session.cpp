#include "tds/Session.h"

#include <chrono>
#include <cstdio>

#include "tds/Codepage.h"
#include "tds/Collation.h"
#include "tds/Login.h"
#include "tds/WriteCheck.h"

namespace tamrik::tds {

namespace {

constexpr std::uint32_t kTds73A = 0x730A0003;
constexpr std::uint32_t kTds73B = 0x730B0003;
constexpr std::uint32_t kTds74 = 0x74000004;
constexpr std::int32_t kLoginFailed = 18456;
constexpr std::int32_t kCannotOpenDatabase = 4060;
constexpr std::int32_t kUnknownStatement = 50001;
constexpr std::uint16_t kDoneToken = 0xFD;
constexpr std::int64_t kDefaultTextSize = 4096;  // SQL Server's until SET TEXTSIZE
constexpr std::uint16_t kDoneInProcToken = 0xFF;
const std::u16string kServerName = u"TDSTEST";

Bytes descriptorBytes(std::uint64_t descriptor) {
    ByteWriter w;
    w.u64le(descriptor);
    return std::move(w.bytes());
}

std::string parameterText(const Value& v) {
    if (auto* t = std::get_if<std::u16string>(&v)) return toUtf8(*t);
    throw statementError(214, "Procedure expects a text parameter.");
}

// Parameter values by their number: "@P3" is the third; unnamed ones keep their place.
std::vector<Value> numberedValues(const std::vector<RpcParameter>& parameters, std::size_t from) {
    std::vector<Value> values;
    for (std::size_t i = from; i < parameters.size(); ++i) {
        const std::u16string& name = parameters[i].name;
        std::size_t index = values.size() + 1;
        if (name.size() > 2 && name[0] == u'@' && name[1] == u'P') {
            try {
                index = std::stoul(toUtf8(name.substr(2)));
            } catch (const std::exception&) {
                throw statementError(8145,
                                     "Parameter " + toUtf8(name) + " is not a parameter of this statement.");
            }
        }
        if (index == 0 || index > 2100) throw statementError(8003, "Too many parameters.");
        if (values.size() < index) values.resize(index);
        values[index - 1] = parameters[i].value;
    }
    return values;
}

// SQL Server answers a newer client with the newest version it speaks and
// an older one with the client's own; below 7.3 the date and time types we
// send do not exist, so such a client is refused.
std::optional<std::uint32_t> negotiatedVersion(std::uint32_t asked) {
    if (asked == kTds73A || asked == kTds73B || asked == kTds74) return asked;
    if ((asked >> 24) > 0x74 && (asked >> 24) < 0x80) return kTds74;
    return std::nullopt;
}

}  // namespace

Session::Session(PacketChannel& channel, const ServerOptions& options, DatabaseFolder& databases,
                 const TlsContext* tls)
    : channel_(channel), options_(options), databases_(databases), tls_(tls) {}

bool Session::handshake() {
    tlsSession_ = std::make_unique<TlsSession>(*tls_);
    for (bool done = false; !done;) {
        const auto message = channel_.receive();
        if (!message) return false;
        if (message->type != PacketType::PreLogin)
            throw ProtocolError("expected the TLS handshake in pre-login");
        done = tlsSession_->handshake(message->payload);
        const Bytes answer = tlsSession_->takeOutput();
        if (!answer.empty()) channel_.send(answer, PacketType::PreLogin);
    }
    channel_.encryptWith(tlsSession_.get());
    return true;
}

TokenWriter Session::writer() const { return TokenWriter(kServerName); }

void Session::log(const std::string& line) const {
    std::fprintf(stderr, "tds_test_server: %s\n", line.c_str());
}

void Session::run() {
    try {
        if (!logIn()) return;
        const bool silent = options_.silent.count(databaseKey_) > 0;
        if (const auto stall = options_.stallAfterBytes.find(databaseKey_);
            stall != options_.stallAfterBytes.end())
            channel_.stallAfter(stall->second);
        while (auto message = channel_.receive()) {
            if (silent) continue;  // logged in, then never a word
            serve(*message);
        }
    } catch (const ProtocolError& e) {
        log(std::string("closing the connection: ") + e.what());
    } catch (const std::exception& e) {
        log(std::string("closing the connection after a failure: ") + e.what());
    }
}

bool Session::logIn() {
    auto preLogin = channel_.receive();
    if (!preLogin) return false;
    if (preLogin->type != PacketType::PreLogin) throw ProtocolError("expected pre-login");
    const PreLoginRequest request = parsePreLogin(preLogin->payload);
    const Encryption agreed = agreedEncryption(request.encryption, tls_ != nullptr);
    channel_.send(preLoginResponse(agreed));
    if (agreed == Encryption::NotSupported &&
        (request.encryption == Encryption::On || request.encryption == Encryption::Required)) {
        throw ProtocolError("the client requires encryption, which this server does not offer");
    }
    if (agreed != Encryption::NotSupported && !handshake()) return false;

    auto loginMessage = channel_.receive();
    if (!loginMessage) return false;
    if (loginMessage->type != PacketType::Login7) throw ProtocolError("expected LOGIN7");
    if (agreed == Encryption::Off) {  // the login only: the rest goes in the clear
        channel_.encryptWith(nullptr);
        tlsSession_.reset();
    }
    const LoginRequest login = parseLogin7(loginMessage->payload);

    TokenWriter out = writer();
    const auto refuse = [&](std::int32_t number, const std::u16string& text) {
        ServerMessage m;
        m.number = number;
        m.severity = 14;
        m.text = text;
        out.error(m);
        out.done(kDoneError, 0, 0);
        channel_.send(out.bytes());
        return false;
    };
    const std::u16string loginFailed = u"Login failed for user '" + login.userName + u"'.";
    const auto version = negotiatedVersion(login.tdsVersion);
    if (!version) return refuse(kLoginFailed, loginFailed + u" This server speaks TDS 7.3 and 7.4 only.");
    if (login.integratedSecurity || login.userName != options_.user || login.password != options_.password) {
        log("login refused for user '" + toUtf8(login.userName) + "'");
        return refuse(kLoginFailed, loginFailed);
    }
    databaseName_ = toUtf8(login.database);
    databaseKey_ = DatabaseFolder::key(databaseName_);
    const auto file = databaseName_.empty() ? std::nullopt : databases_.find(databaseName_);
    if (!file) {
        refuse(kCannotOpenDatabase,
               u"Cannot open database \"" + login.database + u"\" requested by the login. The login failed.");
        return false;
    }
    try {
        database_ = std::make_unique<SqliteFile>(file->string());
    } catch (const StatementError& e) {
        log(e.what());
        return refuse(kCannotOpenDatabase, u"Cannot open database \"" + login.database +
                                               u"\" requested by the login. The login failed.");
    }

    const std::size_t packetSize =
        login.packetSize >= 512 && login.packetSize <= PacketChannel::kMaxPacketSize ? login.packetSize
                                                                                     : 4096;
    out.envChange(EnvChange::Database, login.database, u"master");
    ServerMessage changed;
    changed.number = 5701;
    changed.severity = 0;
    changed.state = 2;
    changed.text = u"Changed database context to '" + login.database + u"'.";
    out.info(changed);
    out.collation();
    out.envChange(EnvChange::Language, u"us_english", u"");
    out.loginAck(u"Microsoft SQL Server", *version);
    out.envChange(EnvChange::PacketSize, fromUtf8(std::to_string(packetSize)),
                  fromUtf8(std::to_string(packetSize)));
    out.done(kDoneFinal, 0, 0);
    channel_.send(out.bytes());
    channel_.setPacketSize(packetSize);
    return true;
}

void Session::sendAttentionAck() {
    TokenWriter out = writer();
    out.done(kDoneAttention, 0, 0);
    channel_.send(out.bytes());
}

bool Session::delayCancelled() {
    const auto it = options_.answerDelayMs.find(databaseKey_);
    if (it == options_.answerDelayMs.end()) return false;
    if (!channel_.waitForInput(it->second)) return false;
    auto message = channel_.receive();
    if (!message) throw ProtocolError("connection closed while a request was served");
    if (message->type != PacketType::Attention)
        throw ProtocolError("a new request before the answer to the last");
    return true;
}

void Session::serve(const Message& message) {
    if (message.type == PacketType::Attention) {  // came after the answer: acknowledge only
        sendAttentionAck();
        return;
    }
    if (message.withdrawn) {  // nothing to run, and no attention to acknowledge
        TokenWriter out = writer();
        out.done(kDoneFinal, 0, 0);
        channel_.send(out.bytes());
        return;
    }
    if (delayCancelled()) {  // cancelled before the first byte of the answer
        sendAttentionAck();
        return;
    }
    TokenWriter out = writer();
    if (message.resetConnection) resetSession(message.keepTransaction, out);
    switch (message.type) {
        case PacketType::SqlBatch:
            serveBatch(message, out);
            break;
        case PacketType::Rpc:
            serveRpc(message, out);
            break;
        case PacketType::TransactionManager:
            serveTransactionRequest(message, out);
            break;
        default:
            throw ProtocolError("unexpected message type " + std::to_string(int(message.type)) +
                                " after login");
    }
    // Cancelled while the answer went out: it ends after the token in
    // flight, and the acknowledgement follows as a message of its own.
    if (channel_.sendUnlessCancelled(out.bytes(), out.tokenEnds()) == PacketChannel::Sent::CutShort)
        sendAttentionAck();
}

void Session::resetSession(bool keepTransaction, TokenWriter& out) {
    textSize_ = kDefaultTextSize;
    database_->setLockTimeout(-1);
    if (!keepTransaction && transactionCount_ > 0) {
        database_->run("ROLLBACK");
        out.envChangeBytes(EnvChange::RollbackTransaction, {}, descriptorBytes(transactionDescriptor_));
        transactionCount_ = 0;
        transactionDescriptor_ = 0;
        transactionName_.clear();
    }
    out.envChangeBytes(EnvChange::ResetConnection, {}, {});
}

void Session::checkTransactionDescriptor(const RequestHeaders& headers) const {
    if (headers.transactionDescriptor != transactionDescriptor_) {
        throw statementError(3910, "Transaction context in use by another session.");
    }
}

void Session::serveBatch(const Message& message, TokenWriter& out) {
    const SqlBatch batch = parseSqlBatch(message.payload);
    try {
        checkTransactionDescriptor(batch.headers);
    } catch (const StatementError& e) {
        out.error(e.message());
        out.done(kDoneError, 0, 0);
        return;
    }
    execute(batch.text, {}, out, false);
}

bool Session::execute(const std::u16string& text, const std::vector<Value>& parameters, TokenWriter& out,
                      bool inProcedure) {
    const std::uint16_t doneToken = inProcedure ? kDoneInProcToken : kDoneToken;
    const std::uint16_t more = inProcedure ? kDoneMore : 0;
    const std::string sql = toUtf8(text);
    if (options_.logStatements) log(databaseName_ + ": " + normalizedWhitespace(sql));
    if (const auto sets = inProcedure ? std::nullopt : translateSetBatch(sql)) {
        for (std::size_t i = 0; i < sets->size(); ++i)
            apply((*sets)[i], {}, out, kDoneToken, i + 1 < sets->size());
        return true;
    }
    const auto translation = translate(sql);
    try {
        if (!translation) {
            log("refused statement: " + normalizedWhitespace(sql));
            throw statementError(kUnknownStatement, "tds_test_server does not know the statement: " +
                                                        normalizedWhitespace(sql).substr(0, 400));
        }
        apply(*translation, parameters, out, doneToken);
        return true;
    } catch (const StatementError& e) {
        out.error(e.message());
        if (transactionCount_ > 0 && !database_->inTransaction()) {  // SQLite ended it
            out.envChangeBytes(EnvChange::RollbackTransaction, {}, descriptorBytes(transactionDescriptor_));
            transactionCount_ = 0;
            transactionDescriptor_ = 0;
        }
        const std::uint16_t status = kDoneError | more;
        if (inProcedure)
            out.doneInProc(status, translation ? translation->command : 0, 0);
        else
            out.done(status, translation ? translation->command : 0, 0);
        return false;
    }
}

void Session::apply(const Translation& t, const std::vector<Value>& parameters, TokenWriter& out,
                    std::uint16_t doneToken, bool moreFollows) {
    const std::uint16_t more = doneToken == kDoneInProcToken || moreFollows ? kDoneMore : 0;
    const auto done = [&](std::uint16_t status, std::uint64_t rows) {
        if (doneToken == kDoneInProcToken)
            out.doneInProc(status | more, t.command, rows);
        else
            out.done(status | more, t.command, rows);
    };
    switch (t.kind) {
        case Translation::Kind::LockTable:
            // A write that changes nothing takes the file's write lock for the
            // rest of the transaction, or fails after the lock time-out.
            database_->run("UPDATE \"" + t.table + "\" SET rowid = rowid WHERE 0");
            [[fallthrough]];
        case Translation::Kind::Query: {
            const StatementResult result = database_->run(t.sqlite, checkedWrites(t, parameters));
            if (result.hasRows) {
                out.columnMetadata(result.columns);
                for (const auto& row : result.rows) out.row(result.columns, row, textSize_);
                done(kDoneCount, result.rows.size());
            } else {
                done(kDoneCount, static_cast<std::uint64_t>(result.rowsAffected));
            }
            return;
        }
        case Translation::Kind::BeginTransaction:
            beginTransaction(out, {});
            done(kDoneFinal, 0);
            return;
        case Translation::Kind::CommitTransaction:
        case Translation::Kind::RollbackTransaction:
            endTransaction(t.kind == Translation::Kind::CommitTransaction, out, {});
            done(kDoneFinal, 0);
            return;
        case Translation::Kind::SetTextSize:
            textSize_ = t.number == 0 ? kDefaultTextSize : t.number < 0 ? INT32_MAX : t.number;
            done(kDoneFinal, 0);
            return;
        case Translation::Kind::SetInForce:
            done(kDoneFinal, 0);
            return;
        case Translation::Kind::SetLockTimeout:
            database_->setLockTimeout(t.number);
            done(kDoneFinal, 0);
            return;
    }
}

std::vector<Value> Session::checkedWrites(const Translation& t, const std::vector<Value>& parameters) const {
    if (t.writes.empty()) return parameters;
    std::vector<Value> checked = parameters;
    const std::string table = databaseName_ + ".dbo." + t.table;
    const char* statement = t.command == TokenWriter::kInsert ? "INSERT" : "UPDATE";
    for (const auto& [column, number] : t.writes) {
        if (number < 1 || std::size_t(number) > checked.size()) continue;  // SQLite reports the missing one
        Value& value = checked[std::size_t(number) - 1];
        value = checkedForColumn(value, database_->tableColumn(t.table, column), table, statement);
    }
    return checked;
}

void Session::beginTransaction(TokenWriter& out, const std::u16string& name) {
    if (transactionCount_++ > 0) return;  // nested: counted, as @@TRANCOUNT; an inner name is not kept
    database_->run("BEGIN");
    transactionName_ = name;
    transactionDescriptor_ = nextDescriptor_++;
    out.envChangeBytes(EnvChange::BeginTransaction, descriptorBytes(transactionDescriptor_), {});
}

void Session::endTransaction(bool commit, TokenWriter& out, const std::u16string& name) {
    if (transactionCount_ == 0) {
        throw commit
            ? statementError(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.")
            : statementError(3903,
                             "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
    }
    // A commit ignores the name; a rollback names the outermost transaction
    // or nothing, and with any other name leaves the transaction as it is.
    // Transaction names compare case-sensitively, whatever the collation.
    if (!commit && !name.empty() && name != transactionName_) {
        throw statementError(6401, "Cannot roll back " + toUtf8(name) +
                                       ". No transaction or savepoint of that name was found.");
    }
    if (commit && --transactionCount_ > 0) return;
    transactionCount_ = 0;
    database_->run(commit ? "COMMIT" : "ROLLBACK");
    out.envChangeBytes(commit ? EnvChange::CommitTransaction : EnvChange::RollbackTransaction, {},
                       descriptorBytes(transactionDescriptor_));
    transactionDescriptor_ = 0;
    transactionName_.clear();
}

void Session::serveTransactionRequest(const Message& message, TokenWriter& out) {
    const TransactionRequest request = parseTransactionRequest(message.payload);
    try {
        checkTransactionDescriptor(request.headers);
        if (request.type == TransactionRequestType::Begin) {
            beginTransaction(out, request.name);
        } else {
            endTransaction(request.type == TransactionRequestType::Commit, out, request.name);
            if (request.beginAnother) beginTransaction(out, request.nextName);
        }
        out.done(kDoneFinal, TokenWriter::kTransaction, 0);
    } catch (const StatementError& e) {
        out.error(e.message());
        out.done(kDoneError, TokenWriter::kTransaction, 0);
    }
}

void Session::serveRpc(const Message& message, TokenWriter& out) {
    const RpcRequest request = parseRpc(message.payload);
    for (std::size_t c = 0; c < request.calls.size(); ++c) {
        const RpcCall& call = request.calls[c];
        const std::uint16_t more = c + 1 < request.calls.size() ? kDoneMore : 0;
        bool ok = true;
        std::optional<std::int32_t> handleOut;
        bool cursorOutputs = false;
        try {
            checkTransactionDescriptor(request.headers);
            const auto& p = call.parameters;
            const auto need = [&p](std::size_t n) {
                if (p.size() < n)
                    throw statementError(201, "Procedure expects a parameter that was not supplied.");
            };
            if (!call.procId) {
                log("refused statement: procedure " + toUtf8(call.procName));
                throw statementError(2812,
                                     "Could not find stored procedure '" + toUtf8(call.procName) + "'.");
            }
            switch (*call.procId) {
                case ProcId::CursorOpen: {
                    // A statement without rows gets no cursor: SQL Server runs
                    // it directly and says so. A real cursor is not served.
                    need(2);
                    const std::string text = parameterText(p[1].value);
                    const auto translation = translate(text);
                    if (!translation || translation->kind == Translation::Kind::Query ||
                        translation->kind == Translation::Kind::LockTable) {
                        log("refused statement: cursor over " + normalizedWhitespace(text));
                        throw statementError(16937, "A server cursor is not allowed on this statement.");
                    }
                    ServerMessage direct;
                    direct.number = 16954;
                    direct.severity = 10;
                    direct.text = u"Executing SQL directly; no cursor.";
                    out.info(direct);
                    ok = execute(fromUtf8(text), {}, out, true);
                    cursorOutputs = true;
                    break;
                }
                case ProcId::ExecuteSql:
                    need(1);
                    ok = execute(fromUtf8(parameterText(p[0].value)), numberedValues(p, 2), out, true);
                    break;
                case ProcId::Prepare:
                case ProcId::PrepExec: {
                    need(3);
                    const std::int32_t handle = nextHandle_++;
                    prepared_[handle] = fromUtf8(parameterText(p[2].value));
                    if (*call.procId == ProcId::PrepExec) {
                        ok = execute(prepared_[handle], numberedValues(p, 3), out, true);
                    }
                    handleOut = handle;
                    break;
                }
                case ProcId::Execute:
                case ProcId::Unprepare: {
                    need(1);
                    const auto* handle = std::get_if<std::int64_t>(&p[0].value);
                    const auto it =
                        handle ? prepared_.find(static_cast<std::int32_t>(*handle)) : prepared_.end();
                    if (it == prepared_.end())
                        throw statementError(8179, "Could not find prepared statement with handle.");
                    if (*call.procId == ProcId::Execute)
                        ok = execute(it->second, numberedValues(p, 1), out, true);
                    else
                        prepared_.erase(it);
                    break;
                }
                default:
                    log("refused statement: procedure number " + std::to_string(int(*call.procId)));
                    throw statementError(2812, "Could not find stored procedure number " +
                                                   std::to_string(int(*call.procId)) + ".");
            }
        } catch (const StatementError& e) {
            out.error(e.message());
            ok = false;
        }
        out.returnStatus(ok ? 0 : 1);
        if (handleOut) out.returnIntValue(0, call.parameters[0].name, *handleOut);
        if (cursorOutputs) {
            // No cursor (0); the options as asked; no row count.
            for (std::size_t i = 0; i < call.parameters.size(); ++i) {
                const RpcParameter& parameter = call.parameters[i];
                if (!parameter.output) continue;
                const auto* asked = std::get_if<std::int64_t>(&parameter.value);
                const std::int32_t value = i == 0 ? 0 : i == 4 ? -1 : asked ? std::int32_t(*asked) : 0;
                out.returnIntValue(static_cast<std::uint16_t>(i), parameter.name, value);
            }
        }
        out.doneProc(static_cast<std::uint16_t>((ok ? kDoneFinal : kDoneError) | more), 0xE0);
    }
}

}  // namespace tamrik::tds
