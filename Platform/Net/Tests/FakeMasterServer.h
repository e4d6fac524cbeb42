/*
 * Runs a small table service that acts when a test calls Update, which drains the peer and passes
 * the packets to Handle. Handle picks the request by its first byte and decodes the rest in the
 * order NetTableClient writes it. Updates and removals change the row map, and a query builds a
 * fresh table from it. A request that breaks off early is dropped without a reply, a count or a
 * change to the rows, so a test sees it as silence.
 */
#pragma once

// An in-process master server for the networking tests: a table server of
// the kit on its own peer that keeps the rows hosts register, answers their
// registration with its identifier (200) and table queries with the rows of
// the table (78), and can send any packet a test wants a client to see.

#include "Platform/Net/NetPeer.h"
#include "Platform/Net/NetTableClient.h"

#include <map>
#include <string>
#include <vector>

class FakeMasterServer
{
public:
    // The master server's own columns, before the host's eight and the GUID.
    static constexpr int kOwnColumns = 4;

    explicit FakeMasterServer(NetTransportKind kind)
    {
        m_Peer.Startup(32, 0, kind);
        m_Peer.SetMaximumIncomingConnections(32);
    }

    NetAddress Address() const { return m_Peer.GetInternalID(); }
    NetPeer& Peer() { return m_Peer; }

    // Handles what arrived.
    void Update()
    {
        // A received packet has to go back to the peer that delivered it, so Handle must copy
        // whatever it wants to keep.
        while (NetPacket* packet = m_Peer.Receive())
        {
            Handle(*packet);
            m_Peer.DeallocatePacket(packet);
        }
    }

    void Send(const BitStream& message, const NetAddress& target)
    {
        m_Peer.Send(message, kNetPriorityHigh, kNetReliableOrdered, 0, target, false);
    }

    // A row as its host last sent it; guid is taken from the packet that carried the update, not
    // from its contents.
    struct Row
    {
        std::string table;
        std::vector<NetCellUpdate> cells;
        std::string guid;
    };
    const std::map<uint32_t, Row>& Rows() const { return m_Rows; }
    // This and updates rise after a request has been decoded, so malformed ones are not counted.
    int queries = 0;
    int updates = 0;

private:
    // Reads the start the three requests share. Removal carries no version, so its caller passes
    // false. The password is read to move the stream past it and is not compared with anything.
    static bool ReadHead(BitStream& stream, bool withVersion, std::string& table)
    {
        char text[NetTableClient::kMaxColumnNameLength + 1];
        bool hasPassword = false;
        if ((withVersion && !stream.IgnoreBytes(NetTableClient::kProtocolVersionSize)) ||
            !stream.ReadCompressedString(text, sizeof(text)) || !stream.ReadBit(hasPassword))
            return false;
        // The name has to be copied out before the password is read into the same buffer.
        table = text;
        return !hasPassword || stream.ReadCompressedString(text, sizeof(text));
    }

    void Handle(NetPacket& packet)
    {
        if (packet.Length() == 0)
            return;
        BitStream stream(packet.Data(), packet.Length());
        stream.IgnoreBytes(1);
        std::string table;
        switch (packet.Data()[0])
        {
        case kNetTableUpdateRow:
        {
            uint8_t mode = 0, count = 0;
            bool hasRow = false;
            uint32_t rowID = 0;
            if (!ReadHead(stream, true, table) || !stream.Read(mode) || !stream.ReadBit(hasRow) ||
                (hasRow && !stream.Read(rowID)) || !stream.Read(count))
                return;
            // Filled locally and stored after the last cell has been read, so an update that
            // breaks off midway leaves the old row untouched.
            Row row{table, {}, packet.guid.ToString()};
            char name[NetTableClient::kMaxColumnNameLength + 1];
            for (int i = 0; i < count; ++i)
            {
                NetCellUpdate cell;
                uint8_t type = 0;
                if (!stream.ReadCompressedString(name, sizeof(name)) || !stream.Read(type) ||
                    !ReadTableCell(stream, NetTableColumnType(type), cell.value))
                    return;
                cell.columnName = name;
                cell.columnType = NetTableColumnType(type);
                row.cells.push_back(cell);
            }
            ++updates;
            // Without an identifier the host is registering a new row, so it is given the next
            // number and told of it. With one, no reply is sent.
            if (!hasRow)
            {
                rowID = m_NextRow++;
                BitStream reply;
                reply.Write<uint8_t>(200);
                reply.Write(rowID);
                Send(reply, packet.systemAddress);
            }
            // Replaces the whole row: cells left out of this update are gone, not kept from the
            // previous one.
            m_Rows[rowID] = row;
            return;
        }
        case kNetTableQuery:
        {
            if (!ReadHead(stream, true, table))
                return;
            ++queries;
            NetTable result;
            for (const char* own : {"row", "address", "port", "time"})
                result.columns.push_back(NetTableColumn{own, kNetColumnNumeric});
            for (const auto& [rowID, row] : m_Rows)
            {
                if (row.table != table)
                    continue;
                // The first matching row supplies the host's columns; afterwards the size no
                // longer equals four, so this runs once. Eight host cells give 4 + 8 + 1 = 13
                // columns. Later rows are placed by position, so hosts of one table must send the
                // same cells in the same order. A table without rows answers with the four own
                // columns alone.
                if (result.columns.size() == kOwnColumns)
                {
                    for (const NetCellUpdate& cell : row.cells)
                        result.columns.push_back(NetTableColumn{cell.columnName, cell.columnType});
                    result.columns.push_back(NetTableColumn{"GUID", kNetColumnText});
                }
                NetTableRow& out = result.rows.emplace_back();
                out.rowID = rowID;
                // All four own cells hold the row identifier as a number, so row 3 shows 3.0 in
                // each.
                out.cells.assign(kOwnColumns, NetTableCell{true, double(rowID), {}, {}});
                // These values count as present because ReadTableCell marked them so.
                for (const NetCellUpdate& cell : row.cells)
                    out.cells.push_back(cell.value);
                out.cells.push_back(NetTableCell{true, 0.0, row.guid, {}});
            }
            BitStream reply;
            reply.Write<uint8_t>(kNetTableQueryResult);
            EncodeTable(reply, result);
            Send(reply, packet.systemAddress);
            return;
        }
        case kNetTableRemoveRow:
        {
            uint32_t rowID = 0;
            // The row is found by its identifier alone; the table name is read just to reach it.
            // An unknown identifier changes nothing, and no reply is sent either way.
            if (ReadHead(stream, false, table) && stream.Read(rowID))
                m_Rows.erase(rowID);
            return;
        }
        // Connection notices also arrive through Receive and end up here.
        default: return;
        }
    }

    NetPeer m_Peer;
    std::map<uint32_t, Row> m_Rows;
    // Rises with each registration and is never lowered, so the number of a removed row is not
    // handed out again.
    uint32_t m_NextRow = 1;
};
