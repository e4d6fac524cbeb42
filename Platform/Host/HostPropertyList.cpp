/*
 * Reads "Key = value" text into a map and answers typed lookups from it. Each value is stored as a
 * list of strings with a flag for the bracketed form, and turned into a Boolean or number only
 * when asked for. Loading runs from LoadFromFile through Parse to Set, and the getters all rest on
 * Find.
 */
#include "Platform/Host/HostPropertyList.h"

#include "Platform/Host/HostText.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
// Works on the text between the brackets: "A,,B" gives "A", "" and "B", while "A," gives only "A"
// because a blank rest ends the loop. Blank text gives no items.
std::vector<std::string> SplitList(std::string_view inner)
{
    std::vector<std::string> items;
    while (!TrimBlanks(inner).empty())
    {
        const size_t comma = inner.find(',');
        items.emplace_back(TrimBlanks(inner.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        inner.remove_prefix(comma + 1);
    }
    return items;
}
} // namespace

bool HostPropertyList::Parse(std::string_view text)
{
    m_Values.clear();
    while (!text.empty())
    {
        const size_t end = text.find('\n');
        const std::string_view line = TrimBlanks(text.substr(0, end));
        // The last line may have no line feed; npos + 1 would wrap to 0, remove nothing and repeat
        // that line forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        // Only the first "=" splits the line, so "Key = a=b" stores "a=b".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
        {
            // Drops the lines already read, so a failed parse never leaves half a list.
            m_Values.clear();
            return false;
        }
        const std::string_view value = TrimBlanks(line.substr(equals + 1));
        // The size test keeps front() and back() off an empty value; "Key =" is stored as one
        // empty string.
        const bool isList = value.size() >= 2 && value.front() == '[' && value.back() == ']';
        std::vector<std::string> items =
            isList ? SplitList(value.substr(1, value.size() - 2)) : std::vector<std::string>{std::string(value)};
        Set(std::string(TrimBlanks(line.substr(0, equals))), std::move(items), isList);
    }
    return true;
}

bool HostPropertyList::LoadFromFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Returns before Parse, so an unreadable file leaves the current values in place, whereas a
    // malformed one empties them.
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str());
}

void HostPropertyList::Set(std::string key, std::vector<std::string> values, bool isList)
{
    // A repeated key replaces the earlier value.
    m_Values[std::move(key)] = Value{std::move(values), isList};
}

const HostPropertyList::Value* HostPropertyList::Find(std::string_view key) const
{
    const auto found = m_Values.find(key);
    return found != m_Values.end() ? &found->second : nullptr;
}

bool HostPropertyList::Has(std::string_view key) const
{
    return Find(key) != nullptr;
}

std::optional<bool> HostPropertyList::GetBool(std::string_view key) const
{
    const Value* value = Find(key);
    if (value == nullptr || value->isList || value->items.empty())
        return std::nullopt;
    const std::string& text = value->items.front();
    // The words match by exact case; other text counts by its leading integer, so "2" is true
    // while "yes" and "0" are false.
    return text == "true" || text == "YES" || std::atoi(text.c_str()) != 0;
}

std::optional<std::string> HostPropertyList::GetString(std::string_view key) const
{
    const Value* value = Find(key);
    if (value == nullptr || value->isList || value->items.empty())
        return std::nullopt;
    return value->items.front();
}

std::optional<int> HostPropertyList::GetInt(std::string_view key) const
{
    const std::optional<std::string> text = GetString(key);
    if (!text)
        return std::nullopt;
    return int(std::strtol(text->c_str(), nullptr, 10));
}

std::vector<std::string> HostPropertyList::GetList(std::string_view key) const
{
    const Value* value = Find(key);
    return value != nullptr ? value->items : std::vector<std::string>{};
}

HostPropertyList& GetMainPropertyList()
{
    static HostPropertyList list;
    return list;
}
