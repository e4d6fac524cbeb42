/*
 * Keeps typed values in a map in memory and moves them to and from a text file. Load fills the map
 * through ParseLine, which undoes the escaping and rebuilds each value from its kind; Synchronize
 * goes the other way through Kind, Escape and FormatValue. The two directions must stay in step,
 * since a line that does not parse is dropped without notice. Load has to come before Synchronize,
 * because it sets the path that is written to.
 */
#include "Platform/Host/Services/UserDefaults.h"

#include "Platform/Host/Services/SandboxFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

// File format: one entry per line, three tab-separated fields: the kind ("s"
// for a string, else "n" and the number's type encoding), the escaped key and
// the escaped value (decimal integer, or a floating value in hexadecimal
// notation so it reads back exactly).
namespace
{
// Replaces the characters that structure the file, so that a tab or newline inside a key or value
// cannot split its field or line.
std::string Escape(const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        switch (c)
        {
        case '\\': escaped += "\\\\"; break;
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        // A backslash at the very end has no partner, which makes the text malformed.
        if (++i == text.size())
            return false;
        switch (text[i])
        {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty fields are kept: a line of "s", a key and nothing after the second tab still gives
    // three fields, which is how an empty string is stored.
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

bool ParseNumber(const std::string& encoding, const std::string& text, HostValue& value)
{
    if (encoding.empty() || text.empty())
        return false;
    char* end = nullptr;
    // strtod and strtoll set errno on overflow but do not clear it, so an old error would reject
    // good text.
    errno = 0;
    if (encoding == "f" || encoding == "d")
    {
        const double real = std::strtod(text.c_str(), &end);
        if (*end != '\0' || errno != 0)
            return false;
        value = HostValue::Number(encoding.c_str(), real);
        return true;
    }
    const long long integer = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0)
        return false;
    value = HostValue::Number(encoding.c_str(), int64_t(integer));
    return true;
}

bool ParseLine(const std::string& line, std::string& key, HostValue& value)
{
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() != 3 || fields[0].empty() || !Unescape(fields[1], key))
        return false;
    if (fields[0] == "s")
    {
        std::string text;
        if (!Unescape(fields[2], text))
            return false;
        value = HostValue::String(std::move(text));
        return true;
    }
    return fields[0][0] == 'n' && ParseNumber(fields[0].substr(1), fields[2], value);
}

std::string Kind(const HostValue& value)
{
    return value.type == HostValue::Type::kString ? "s" : "n" + Escape(value.encoding);
}

std::string FormatValue(const HostValue& value)
{
    if (value.type == HostValue::Type::kString)
        return Escape(value.text);
    char number[64];
    // For example, 0.5 is written as 0x1p-1, which strtod reads back in ParseNumber.
    if (value.IsFloatingNumber())
        std::snprintf(number, sizeof(number), "%a", value.real);
    else
        std::snprintf(number, sizeof(number), "%lld", static_cast<long long>(value.integer));
    return number;
}
} // namespace

void UserDefaults::Load(const std::string& path)
{
    m_Path = path;
    m_Values.clear();
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line))
    {
        std::string key;
        HostValue value;
        // A later line with the same key replaces the earlier one.
        if (ParseLine(line, key, value))
            m_Values[key] = std::move(value);
    }
}

void UserDefaults::SetInteger(const std::string& key, int64_t value)
{
    m_Values[key] = HostValue::Number("q", value);
}

void UserDefaults::SetFloat(const std::string& key, float value)
{
    m_Values[key] = HostValue::Number("f", double(value));
}

void UserDefaults::SetObject(const std::string& key, HostValue value)
{
    m_Values[key] = std::move(value);
}

// The pointer stays valid until the key is removed or the store is loaded again; setting the key
// again changes the value it points to.
const HostValue* UserDefaults::ValueForKey(const std::string& key) const
{
    auto found = m_Values.find(key);
    return found == m_Values.end() ? nullptr : &found->second;
}

void UserDefaults::RemoveObject(const std::string& key)
{
    m_Values.erase(key);
}

bool UserDefaults::Synchronize()
{
    if (m_Path.empty())
        return false;
    std::ostringstream text;
    for (const auto& [key, value] : m_Values)
    {
        if (value.type == HostValue::Type::kString || value.type == HostValue::Type::kNumber)
            text << Kind(value) << '\t' << Escape(key) << '\t' << FormatValue(value) << '\n';
    }
    std::error_code error;
    // The error is not looked at here: without the folder the temporary file cannot be opened, and
    // the flush below then fails.
    std::filesystem::create_directories(std::filesystem::path(m_Path).parent_path(), error);
    const std::string temporary = m_Path + ".tmp";
    {
        // The block closes the file before the rename, and the flush brings write errors to light
        // while the old file is still untouched.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text.str();
        if (!file.flush())
            return false;
    }
    // Overwrites the error left by the folder step, so the result tells about the rename alone.
    std::filesystem::rename(temporary, m_Path, error);
    return !error;
}

UserDefaults& GetStandardUserDefaults()
{
    // Created at first use and never destroyed, so it stays usable while other statics are torn
    // down. Its path is fixed at that moment: a later SetSandboxRoot does not move it.
    static UserDefaults* defaults = [] {
        auto* created = new UserDefaults();
        created->Load(GetSandboxLibraryPath() + "/Preferences/UserDefaults.txt");
        return created;
    }();
    return *defaults;
}
