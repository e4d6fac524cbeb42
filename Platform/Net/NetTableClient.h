#pragma once

// The kit's table service client: a table server keeps named tables whose
// rows are written and removed by their hosts and read by anyone. The client
// sends its requests through the peer it is attached to; the server answers
// with the identifiers below and the table encoding of EncodeTable.

#include "Platform/Net/BitStream.h"
#include "Platform/Net/NetKitTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class NetPeer;

enum NetTableMessageID : uint8_t
{
    kNetTableQuery = 75,
    kNetTableUpdateRow = 76,
    kNetTableRemoveRow = 77,
    kNetTableQueryResult = 78,
    kNetTableUnknownTable = 79,
    kNetTableIncorrectPassword = 80,
};

enum NetTableColumnType : uint8_t
{
    kNetColumnNumeric = 0,
    kNetColumnText = 1,
    kNetColumnBytes = 2,
};

struct NetTableCell
{
    bool present = false;
    double numeric = 0.0;
    std::string text;
    std::vector<uint8_t> bytes;

    friend bool operator==(const NetTableCell&, const NetTableCell&) = default;
};

// One cell of a row update.
struct NetCellUpdate
{
    // At most kMaxColumnNameLength characters.
    std::string columnName;
    NetTableColumnType columnType = kNetColumnNumeric;
    NetTableCell value;
};

struct NetTableRow
{
    uint32_t rowID = 0;
    std::vector<NetTableCell> cells;
};

struct NetTableColumn
{
    std::string name;
    NetTableColumnType type = kNetColumnNumeric;
};

struct NetTable
{
    std::vector<NetTableColumn> columns;
    std::vector<NetTableRow> rows;
};

class NetTableClient
{
public:
    static constexpr size_t kMaxTableNameLength = 32;
    static constexpr size_t kMaxColumnNameLength = 256;
    static constexpr size_t kProtocolVersionSize = 3;

    void Attach(NetPeer* peer) { m_Peer = peer; }
    void Detach() { m_Peer = nullptr; }
    NetPeer* GetPeer() const { return m_Peer; }

    // Each sends with priority 1, reliability 3, channel 0; false when not
    // attached or the peer cannot send.
    bool QueryTable(const uint8_t* protocolVersion, const char* tableName, const char* password,
                    const std::vector<std::string>& columns, const std::vector<uint32_t>& rowIDs,
                    const NetAddress& target, bool broadcast);
    bool UpdateRow(const uint8_t* protocolVersion, const char* tableName, const char* password, uint8_t updateMode,
                   const uint32_t* rowID, const std::vector<NetCellUpdate>& cells, const NetAddress& target,
                   bool broadcast);
    bool RemoveRow(const char* tableName, const char* password, uint32_t rowID, const NetAddress& target,
                   bool broadcast);

private:
    bool Send(const BitStream& message, const NetAddress& target, bool broadcast);

    NetPeer* m_Peer = nullptr;
};

// Writes the password bit and, when there is one, the password.
void WriteTablePassword(BitStream& stream, const char* password);
void WriteTableCell(BitStream& stream, NetTableColumnType type, const NetTableCell& cell);
// Reads a cell of the type; false when the stream is short.
bool ReadTableCell(BitStream& stream, NetTableColumnType type, NetTableCell& cell);

// The table as the server sends it after kNetTableQueryResult.
void EncodeTable(BitStream& stream, const NetTable& table);
// False for a table cut short or with counts its bytes cannot hold.
bool DecodeTable(BitStream& stream, NetTable& table);
