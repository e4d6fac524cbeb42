/*
 * Turns table requests into bit streams and hands them to the attached peer, and holds the cell
 * and table encoding that both ends of the protocol share. A request starts with its message
 * identifier, then its fields in a fixed order. The stream carries no field tags, so a reader has
 * to take the fields in exactly the order they are written here. Requests put their cells through
 * WriteTableCell, while a reply's rows go through EncodeTable on the serving side and DecodeTable
 * on the receiving side. Replies are not handled by the client class: whoever drains the peer
 * passes the rest of a result packet to DecodeTable.
 */
#include "Platform/Net/NetTableClient.h"

#include "Platform/Net/NetPeer.h"

namespace
{
// The longest text a cell carries.
constexpr size_t kMaxCellTextLength = 65535;
} // namespace

// The null test comes first, so a detached client reports false instead of dereferencing. The peer
// is borrowed: nothing here creates or deletes it, so it has to be detached before it is
// destroyed.
bool NetTableClient::Send(const BitStream& message, const NetAddress& target, bool broadcast)
{
    return m_Peer != nullptr && m_Peer->Send(message, kNetPriorityHigh, kNetReliableOrdered, 0, target, broadcast);
}

// A null password and an empty one are the same on the wire: a single 0 bit with no string after
// it. A reader must test the bit before it expects a string.
void WriteTablePassword(BitStream& stream, const char* password)
{
    const bool hasPassword = password != nullptr && password[0] != '\0';
    stream.WriteBit(hasPassword);
    if (hasPassword)
        stream.WriteCompressedString(password, NetTableClient::kMaxTableNameLength);
}

// Writes identifier, version, table name, password, column names, an empty filter list and row
// identifiers, in that order. Empty lists are valid and go out as a count of 0.
bool NetTableClient::QueryTable(const uint8_t* protocolVersion, const char* tableName, const char* password,
                                const std::vector<std::string>& columns, const std::vector<uint32_t>& rowIDs,
                                const NetAddress& target, bool broadcast)
{
    // Both counts travel in one byte. A list of 256 would be announced as 0 and its entries
    // misread as the next field, so larger lists are refused before anything is built or sent.
    if (columns.size() > 255 || rowIDs.size() > 255)
        return false;
    BitStream message;
    message.Write<uint8_t>(kNetTableQuery);
    // The version has no length prefix, so the pointer must lead to at least three readable bytes
    // and the reader must skip exactly as many.
    message.WriteBytes(protocolVersion, kProtocolVersionSize);
    message.WriteCompressedString(tableName, kMaxTableNameLength);
    WriteTablePassword(message, password);
    message.Write<uint8_t>(uint8_t(columns.size()));
    for (const std::string& column : columns)
        message.WriteCompressedString(column.c_str(), kMaxColumnNameLength);
    // No filters: the service has none to offer.
    message.Write<uint8_t>(0);
    message.Write<uint8_t>(uint8_t(rowIDs.size()));
    for (uint32_t rowID : rowIDs)
        message.Write(rowID);
    return Send(message, target, broadcast);
}

// Sends a row's cells together with their column names and types, so the reader needs no earlier
// knowledge of the table's layout. The mode byte is passed through unchecked.
bool NetTableClient::UpdateRow(const uint8_t* protocolVersion, const char* tableName, const char* password,
                               uint8_t updateMode, const uint32_t* rowID, const std::vector<NetCellUpdate>& cells,
                               const NetAddress& target, bool broadcast)
{
    if (cells.size() > 255)
        return false;
    BitStream message;
    message.Write<uint8_t>(kNetTableUpdateRow);
    message.WriteBytes(protocolVersion, kProtocolVersionSize);
    message.WriteCompressedString(tableName, kMaxTableNameLength);
    WriteTablePassword(message, password);
    message.Write(updateMode);
    // The pointer, not the value, says whether an identifier is present: null sends a 0 bit alone,
    // while a pointer to 0 sends a 1 bit and the identifier 0.
    message.WriteBit(rowID != nullptr);
    if (rowID != nullptr)
        message.Write(*rowID);
    message.Write<uint8_t>(uint8_t(cells.size()));
    for (const NetCellUpdate& cell : cells)
    {
        message.WriteCompressedString(cell.columnName.c_str(), kMaxColumnNameLength);
        // The type has to precede the value, because the reader picks the decoding by it. The
        // cell's present flag is not sent here.
        message.Write<uint8_t>(cell.columnType);
        WriteTableCell(message, cell.columnType, cell.value);
    }
    return Send(message, target, broadcast);
}

// Unlike the other two requests this one carries no protocol version, so a reader must not skip
// three bytes before the table name.
bool NetTableClient::RemoveRow(const char* tableName, const char* password, uint32_t rowID, const NetAddress& target,
                               bool broadcast)
{
    BitStream message;
    message.Write<uint8_t>(kNetTableRemoveRow);
    message.WriteCompressedString(tableName, kMaxTableNameLength);
    WriteTablePassword(message, password);
    message.Write(rowID);
    return Send(message, target, broadcast);
}

// Writes the one member that matches the type and ignores the others, the present flag included.
// The type itself is not written; the caller has to send it beforehand, per cell or per column.
void WriteTableCell(BitStream& stream, NetTableColumnType type, const NetTableCell& cell)
{
    switch (type)
    {
    case kNetColumnNumeric: stream.Write(cell.numeric); return;
    case kNetColumnText: stream.WriteCompressedString(cell.text.c_str(), kMaxCellTextLength); return;
    case kNetColumnBytes:
        // The byte count goes first so that the reader knows where the cell ends: three bytes of
        // data become a four-byte 3 followed by the data, seven bytes in all.
        stream.Write<uint32_t>(uint32_t(cell.bytes.size()));
        stream.WriteBytes(cell.bytes.data(), cell.bytes.size());
        return;
    }
}

// The present flag is set before anything is read, so after a false return the cell may claim a
// value it never received and should be discarded. A type outside the three known ones fails.
bool ReadTableCell(BitStream& stream, NetTableColumnType type, NetTableCell& cell)
{
    cell.present = true;
    switch (type)
    {
    case kNetColumnNumeric: return stream.Read(cell.numeric);
    case kNetColumnText:
    {
        std::vector<char> text(kMaxCellTextLength + 1);
        if (!stream.ReadCompressedString(text.data(), text.size()))
            return false;
        cell.text = text.data();
        return true;
    }
    case kNetColumnBytes:
    {
        uint32_t size = 0;
        // The announced size is held against what is left in the stream before any memory is
        // reserved, so a corrupt count cannot cause a huge allocation. With 20 unread bits, 20 / 8
        // allows 2 bytes and a size of 3 is refused.
        if (!stream.Read(size) || size > stream.GetNumberOfUnreadBits() / 8)
            return false;
        cell.bytes.resize(size);
        return stream.ReadBytes(cell.bytes.data(), size);
    }
    }
    return false;
}

// Names and types are sent once, ahead of the rows; a cell then costs one presence bit, plus its
// value when that bit is set.
void EncodeTable(BitStream& stream, const NetTable& table)
{
    stream.Write<uint8_t>(uint8_t(table.columns.size()));
    for (const NetTableColumn& column : table.columns)
    {
        stream.WriteCompressedString(column.name.c_str(), NetTableClient::kMaxColumnNameLength);
        stream.Write<uint8_t>(column.type);
    }
    stream.Write<uint32_t>(uint32_t(table.rows.size()));
    for (const NetTableRow& row : table.rows)
    {
        stream.Write(row.rowID);
        for (size_t i = 0; i < table.columns.size(); ++i)
        {
            // A row with fewer cells than there are columns is padded with absent ones, and cells
            // beyond the last column are not sent, so the reader can count on one bit per column.
            const bool present = i < row.cells.size() && row.cells[i].present;
            stream.WriteBit(present);
            if (present)
                WriteTableCell(stream, table.columns[i].type, row.cells[i]);
        }
    }
}

// Empties the table first, then fills it while reading. After a false return it may hold the
// columns and rows read so far, so callers must not use it.
bool DecodeTable(BitStream& stream, NetTable& table)
{
    table = NetTable{};
    uint8_t columnCount = 0;
    if (!stream.Read(columnCount))
        return false;
    std::vector<char> name(NetTableClient::kMaxColumnNameLength + 1);
    for (int i = 0; i < columnCount; ++i)
    {
        uint8_t type = 0;
        if (!stream.ReadCompressedString(name.data(), name.size()) || !stream.Read(type) || type > kNetColumnBytes)
            return false;
        table.columns.push_back(NetTableColumn{name.data(), NetTableColumnType(type)});
    }
    uint32_t rowCount = 0;
    // Every row takes at least its identifier and one bit per column.
    const size_t rowBits = 32 + table.columns.size();
    // Dividing the unread bits avoids the overflow that multiplying the row count could cause, and
    // the divisor is at least 32. With two columns a row needs 34 bits, so 100 unread bits allow 2
    // rows and a count of 3 is refused before the resize.
    if (!stream.Read(rowCount) || rowCount > stream.GetNumberOfUnreadBits() / rowBits)
        return false;
    table.rows.resize(rowCount);
    for (NetTableRow& row : table.rows)
    {
        stream.Read(row.rowID);
        // New cells start as not present, so a 0 bit needs no further work below.
        row.cells.resize(table.columns.size());
        for (size_t i = 0; i < table.columns.size(); ++i)
        {
            bool present = false;
            if (!stream.ReadBit(present))
                return false;
            if (present && !ReadTableCell(stream, table.columns[i].type, row.cells[i]))
                return false;
        }
    }
    return true;
}
