/*
 * Checks JSON tables against a text of rules, one per line: values that must be unique, ids that
 * must exist in other tables, and names that must be resources. CheckTableReferences splits each
 * line into words and hands it to CheckUnique, CheckRefers or CheckResources, which get their rows
 * from one shared Tables cache. The first bad rule or failing row ends the run with a message in
 * the caller's error string. That string has to be empty at the start, because Tables judges a
 * load by it.
 */
#include "Tools/DataBuilder/TableReferences.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace
{
using Json = nlohmann::json;

// Three words of a rule, in the order they are written there; the rules fill it by position, so
// the members must keep this order.
struct FieldPath
{
    std::string table;
    std::string list;
    std::string field;
};

std::string Describe(const FieldPath& path)
{
    return path.list + "." + path.field;
}

// Loads each table on first use and keeps it for the later rules. It holds the source by
// reference, so the source has to outlive it.
class Tables
{
public:
    explicit Tables(const TableSource& source) : m_Source(source) {}

    // The rows of a table's list; null, with the reason, when there is none.
    const Json* Rows(const FieldPath& path, std::string& error)
    {
        // Map entries stay where they are when others are added, so rows handed out earlier remain
        // valid while further tables load.
        auto found = m_Tables.find(path.table);
        if (found == m_Tables.end())
        {
            std::string text;
            Json parsed;
            if (!m_Source.readTable(path.table, text))
                error = path.table + ": cannot be read";
            else
            {
                // The last argument turns exceptions off: broken JSON comes back as a discarded
                // value and is reported like any other failure.
                parsed = Json::parse(text, nullptr, false);
                if (parsed.is_discarded() || !parsed.is_object())
                    error = path.table + ": not a JSON object of lists";
            }
            // Leaving before the emplace keeps a failed table out of the cache, so what is found
            // there is known to be an object.
            if (!error.empty())
                return nullptr;
            found = m_Tables.emplace(path.table, std::move(parsed)).first;
        }
        const auto list = found->second.find(path.list);
        if (list == found->second.end() || !list->is_array())
        {
            error = path.table + ": has no list " + path.list;
            return nullptr;
        }
        return &*list;
    }

private:
    const TableSource& m_Source;
    std::map<std::string, Json> m_Tables;
};

// "row <n>" with the row's own id where it has one, for the messages.
std::string RowName(const Json& row, size_t index)
{
    // Counts from 1, so index 0 reads "row 1".
    std::string name = "row " + std::to_string(index + 1);
    if (row.is_object())
        if (const auto id = row.find("id"); id != row.end() && id->is_number_integer())
            name += " (id " + std::to_string(id->get<long long>()) + ")";
    return name;
}

// A row's field; null when the row is no object or lacks it.
const Json* FieldOf(const Json& row, const std::string& field)
{
    if (!row.is_object())
        return nullptr;
    const auto value = row.find(field);
    return value != row.end() ? &*value : nullptr;
}

// "<table>: <list> row <n> (id <id>)", where a message places a row.
std::string RowPlace(const FieldPath& path, const Json& row, size_t index)
{
    return path.table + ": " + path.list + " " + RowName(row, index);
}

// Takes the whole text or fails: "-1" passes, while "12a", "+5", an empty text and a number too
// large for long long do not.
bool ParseInteger(std::string_view text, long long& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The ids a field's value names: a number, the numbers of a list, the keys
// of a map. False for any other value.
bool NamedIds(const Json& value, std::vector<long long>& ids)
{
    // Only numbers stored as integers count; 3.0 is refused.
    if (value.is_number_integer())
    {
        ids.push_back(value.get<long long>());
        return true;
    }
    // An empty list or map names no ids and still succeeds, so a row may refer to nothing that
    // way. After a failure ids may hold the part read so far.
    if (value.is_array())
    {
        for (const Json& element : value)
        {
            if (!element.is_number_integer())
                return false;
            ids.push_back(element.get<long long>());
        }
        return true;
    }
    if (value.is_object())
    {
        // JSON keys are text, so {"101": 2, "102": 1} gives the ids 101 and 102; the values play
        // no part.
        for (const auto& [key, unused] : value.items())
        {
            long long id = 0;
            if (!ParseInteger(key, id))
                return false;
            ids.push_back(id);
        }
        return true;
    }
    return false;
}

// Fails at the first row that lacks an integer in the field or repeats an earlier one.
bool CheckUnique(Tables& tables, const FieldPath& path, std::string& error)
{
    const Json* rows = tables.Rows(path, error);
    if (rows == nullptr)
        return false;
    std::map<long long, size_t> seen;
    for (size_t i = 0; i < rows->size(); ++i)
    {
        const Json* value = FieldOf((*rows)[i], path.field);
        if (value == nullptr || !value->is_number_integer())
        {
            error = path.table + ": " + path.list + " row " + std::to_string(i + 1) + " has no number " + path.field;
            return false;
        }
        // emplace leaves an existing entry alone and returns it, which gives the message the
        // earlier row: ids 5, 7, 5 report that row 3 repeats the 5 of row 1.
        const auto [previous, added] = seen.emplace(value->get<long long>(), i);
        if (!added)
        {
            error = path.table + ": " + path.list + " row " + std::to_string(i + 1) + " repeats the " + path.field +
                    " " + std::to_string(value->get<long long>()) + " of row " + std::to_string(previous->second + 1);
            return false;
        }
    }
    return true;
}

// Pools the ids of all the targets first, then looks up each id the referring rows name; an id
// passes when any one target holds it or when it is in none.
bool CheckRefers(Tables& tables, const FieldPath& from, const std::vector<FieldPath>& targets,
                 const std::set<long long>& none, std::string& error)
{
    std::set<long long> known;
    std::string held;
    for (const FieldPath& to : targets)
    {
        const Json* rows = tables.Rows(to, error);
        if (rows == nullptr)
            return false;
        // Target rows without an integer in the field are skipped, not refused; they simply offer
        // no id.
        for (const Json& target : *rows)
            if (const Json* value = FieldOf(target, to.field); value != nullptr && value->is_number_integer())
                known.insert(value->get<long long>());
        held += (held.empty() ? "" : " or ") + to.table + " " + Describe(to);
    }
    const Json* rows = tables.Rows(from, error);
    if (rows == nullptr)
        return false;
    for (size_t i = 0; i < rows->size(); ++i)
    {
        const Json& row = (*rows)[i];
        const Json* value = FieldOf(row, from.field);
        std::vector<long long> ids;
        // The field is required in each referring row. A row that refers to nothing needs an id
        // from none, an empty list or an empty map.
        if (value == nullptr || !NamedIds(*value, ids))
        {
            error = RowPlace(from, row, i) + " has no ids in " + from.field;
            return false;
        }
        for (const long long id : ids)
        {
            if (none.contains(id) || known.contains(id))
                continue;
            error = RowPlace(from, row, i) + ": " + from.field + " names " + std::to_string(id) + ", which no row of " +
                    held + " holds";
            return false;
        }
    }
    return true;
}

bool CheckResources(Tables& tables, const TableSource& source, const FieldPath& path, std::string& error)
{
    const Json* rows = tables.Rows(path, error);
    if (rows == nullptr)
        return false;
    for (size_t i = 0; i < rows->size(); ++i)
    {
        const Json& row = (*rows)[i];
        const Json* value = FieldOf(row, path.field);
        if (value == nullptr || !value->is_string())
        {
            error = RowPlace(path, row, i) + " has no text " + path.field;
            return false;
        }
        const std::string resource = value->get<std::string>();
        // An empty text passes as naming no resource, but a missing field was already refused
        // above.
        if (!resource.empty() && !source.isResource(resource))
        {
            error = RowPlace(path, row, i) + ": " + path.field + " names " + resource +
                    ", which no file below Resources/ is";
            return false;
        }
    }
    return true;
}
} // namespace

// Messages about a malformed rule start with its line number; those of a failed check name the
// table and mostly the row instead.
bool CheckTableReferences(std::string_view rules, const TableSource& source, std::string& error)
{
    Tables tables(source);
    std::istringstream lines{std::string(rules)};
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);)
    {
        ++lineNumber;
        std::istringstream words(line);
        std::vector<std::string> word;
        for (std::string w; words >> w;)
            word.push_back(w);
        // '#' marks a comment only at the start of the first word; further along it is part of a
        // word like any other.
        if (word.empty() || word[0].front() == '#')
            continue;
        const std::string where = "references line " + std::to_string(lineNumber) + ": ";
        bool passed = false;
        // A known rule with the wrong number of words matches no branch and ends as "not a rule".
        if (word[0] == "unique" && word.size() == 4)
            passed = CheckUnique(tables, {word[1], word[2], word[3]}, error);
        else if (word[0] == "resource" && word.size() == 4)
            passed = CheckResources(tables, source, {word[1], word[2], word[3]}, error);
        else if (word[0] == "refers" && word.size() >= 7)
        {
            // The targets, three words each, joined by "or"; then the ids
            // that stand for none.
            std::vector<FieldPath> targets{{word[4], word[5], word[6]}};
            size_t next = 7;
            // In "refers A l f B l id or C l id except 0" the word at 7 is "or", so 8 to 10 become
            // the second target and next moves to 11, the "except". An "or" with fewer than three
            // words after it is left for the check below to refuse.
            while (next + 3 < word.size() && word[next] == "or")
            {
                targets.push_back({word[next + 1], word[next + 2], word[next + 3]});
                next += 4;
            }
            std::set<long long> none;
            if (next < word.size() && (word[next] != "except" || next + 1 == word.size()))
            {
                error = where + "a target is three words, and \"except\" takes numbers";
                return false;
            }
            // Without "except" next equals the word count, so the loop does not run and none stays
            // empty.
            for (size_t i = next + 1; i < word.size(); ++i)
            {
                long long id = 0;
                if (!ParseInteger(word[i], id))
                {
                    error = where + "'" + word[i] + "' is no number";
                    return false;
                }
                none.insert(id);
            }
            passed = CheckRefers(tables, {word[1], word[2], word[3]}, targets, none, error);
        }
        else
        {
            error = where + "not a rule";
            return false;
        }
        if (!passed)
            return false;
    }
    return true;
}
