#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tds/Bytes.h"
#include "tds/Value.h"

namespace tamrik::tds {

// The ALL_HEADERS block in front of every batch, RPC and transaction
// request: we read the transaction descriptor and check every length.
struct RequestHeaders {
    std::uint64_t transactionDescriptor = 0;
};
RequestHeaders readAllHeaders(ByteReader& r);

// An SQL batch: the headers, then the text in UTF-16 to the end.
struct SqlBatch {
    RequestHeaders headers;
    std::u16string text;
};
SqlBatch parseSqlBatch(const Bytes& payload);

// One parameter of an RPC call.
struct RpcParameter {
    std::u16string name;
    bool output = false;
    Value value;
};

// Procedures called by number that a driver uses.
enum class ProcId : std::uint16_t {
    CursorOpen = 2,
    ExecuteSql = 10,
    Prepare = 11,
    Execute = 12,
    PrepExec = 13,
    Unprepare = 15,
};

struct RpcCall {
    std::optional<ProcId> procId;  // called by number
    std::u16string procName;       // or by name
    std::vector<RpcParameter> parameters;
};

struct RpcRequest {
    RequestHeaders headers;
    std::vector<RpcCall> calls;  // several when batched with the 0xFF separator
};
RpcRequest parseRpc(const Bytes& payload);

enum class TransactionRequestType : std::uint16_t { Begin = 5, Commit = 7, Rollback = 8 };
struct TransactionRequest {
    RequestHeaders headers;
    TransactionRequestType type;
    std::u16string name;        // empty: an unnamed transaction
    bool beginAnother = false;  // commit/rollback that opens the next transaction at once
    std::u16string nextName;    // the name of that next one
};
TransactionRequest parseTransactionRequest(const Bytes& payload);

// Reads one value in the form TYPE_INFO then data, as parameters carry it.
Value readTypedValue(ByteReader& r);

}  // namespace tamrik::tds
