#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The application's property list: the keys of its "Info" file. One entry a
// line, "Key = value"; a value in brackets is a list ("[A, B]"), "true" and
// "false" are Booleans, anything else is text (numbers are read from text).
// Blank lines and lines starting with "#" are skipped.
class HostPropertyList
{
public:
    // Replaces the contents; false (and empty) when a line has no "=".
    bool Parse(std::string_view text);
    // False when the file cannot be read or parsed.
    bool LoadFromFile(const std::string& path);
    void Set(std::string key, std::vector<std::string> values, bool isList);

    bool Has(std::string_view key) const;
    std::optional<bool> GetBool(std::string_view key) const;
    std::optional<std::string> GetString(std::string_view key) const;
    // A text whose leading part is a decimal number; 0 for other text.
    std::optional<int> GetInt(std::string_view key) const;
    // A list's items; a single value counts as a list of one.
    std::vector<std::string> GetList(std::string_view key) const;

private:
    struct Value
    {
        std::vector<std::string> items;
        bool isList = false;
    };
    const Value* Find(std::string_view key) const;
    std::map<std::string, Value, std::less<>> m_Values;
};

// The main bundle's property list.
HostPropertyList& GetMainPropertyList();
