/*
 * Runs CheckTableReferences over small JSON tables held in memory and compares its verdict and its
 * error text. Check serves a map of tables through a TableSource's two callbacks, so the tables
 * come from no file. With copies the shared tables and makes one edit, so a failing case differs
 * from the passing tables in a single place. The first test therefore carries the others: kTables
 * must satisfy kRules for an error to be blamed on the edit.
 */
#include "Tools/DataBuilder/TableReferences.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// Two tables of the shape of the game's, and rules over them.
const std::map<std::string, std::string> kTables = {
    {"Game.json", R"({"items": [{"id": 1, "kind": 1, "icon": "Icons/A"}, {"id": 2, "kind": 2, "icon": ""}],
                     "jobs": [{"id": 1, "needs": {"2": 3}, "perks": [1]}, {"id": 2, "needs": {}, "perks": []}],
                     "levels": [{"id": 1, "contactKey": 0}, {"id": 2, "contactKey": 7}]})"},
    {"Chat.json", R"({"contacts": [{"id": 1, "number": 7}]})"}};
// In needs the ids are the object's keys: the "2" of {"2": 3} must be an item's id, while the 3 is
// no item's id and still passes. In perks they are the list's elements, and either target may hold
// them. Level 1's contactKey 0 passes only through "except 0", as the one contact has number 7.
constexpr const char* kRules = "# comment\n"
                               "unique Game.json jobs id\n"
                               "refers Game.json jobs needs Game.json items id\n"
                               "refers Game.json jobs perks Game.json items kind or Chat.json contacts id\n"
                               "refers Game.json levels contactKey Chat.json contacts number except 0\n"
                               "resource Game.json items icon\n";

bool Check(const std::string& rules, const std::map<std::string, std::string>& tables, std::string& error)
{
    TableSource source;
    source.readTable = [&](const std::string& table, std::string& text) {
        const auto found = tables.find(table);
        // This is the failure that the last test sees as "Missing.json: cannot be read".
        if (found == tables.end())
            return false;
        text = found->second;
        return true;
    };
    source.isResource = [](const std::string& path) { return path == "Icons/A"; };
    return CheckTableReferences(rules, source, error);
}

// The tables with one text replaced.
std::map<std::string, std::string> With(const std::string& table, const std::string& from, const std::string& to)
{
    std::map<std::string, std::string> tables = kTables;
    std::string& text = tables[table];
    // Only the first match is replaced, and `from` must occur, since replace throws
    // std::out_of_range for npos.
    text.replace(text.find(from), from.size(), to);
    return tables;
}
} // namespace

TEST(TableReferences, TablesWhoseIdsAllResolvePass)
{
    std::string error;
    EXPECT_TRUE(Check(kRules, kTables, error)) << error;
}

TEST(TableReferences, ARepeatedOrDanglingIdFailsWithTheTableTheRowAndTheId)
{
    // Rows are counted from 1 in the messages. An edit's search text must be long enough to hit
    // the intended list first: {"id": 2 alone would match the items, so "needs" is part of it.
    const struct
    {
        std::map<std::string, std::string> tables;
        const char* error;
    } cases[] = {
        {With("Game.json", R"({"id": 2, "needs")", R"({"id": 1, "needs")"),
         "Game.json: jobs row 2 repeats the id 1 of row 1"},
        {With("Game.json", R"({"2": 3})", R"({"9": 3})"),
         "Game.json: jobs row 1 (id 1): needs names 9, which no row of Game.json items.id holds"},
        {With("Game.json", R"("perks": [1]})", R"("perks": [1, 5]})"),
         "Game.json: jobs row 1 (id 1): perks names 5, which no row of Game.json items.kind or Chat.json contacts.id "
         "holds"},
        {With("Game.json", R"("contactKey": 7)", R"("contactKey": 8)"),
         "Game.json: levels row 2 (id 2): contactKey names 8, which no row of Chat.json contacts.number holds"},
        {With("Game.json", R"("icon": "Icons/A")", R"("icon": "Icons/B")"),
         "Game.json: items row 1 (id 1): icon names Icons/B, which no file below Resources/ is"},
        {With("Game.json", R"("needs": {}, )", ""), "Game.json: jobs row 2 (id 2) has no ids in needs"},
        {With("Game.json", R"("jobs")", R"("work")"), "Game.json: has no list jobs"},
        {With("Chat.json", "[", ""), "Chat.json: not a JSON object of lists"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE(Check(kRules, c.tables, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(TableReferences, ARuleItCannotReadFailsWithItsLine)
{
    // In order: no field, a target without its field, "except" without a value, an "or" target
    // without its field, an exception that is no number, and an unknown rule word.
    for (const char* rules : {"unique Game.json jobs\n", "refers Game.json jobs needs Game.json items\n",
                              "refers Game.json jobs needs Game.json items id except\n",
                              "refers Game.json jobs needs Game.json items id or Chat.json contacts\n",
                              "refers Game.json jobs needs Game.json items id except one\n", "counts Game.json a b\n"})
    {
        std::string error;
        EXPECT_FALSE(Check(std::string("# rules\n") + rules, kTables, error)) << rules;
        // With position 0, rfind can match only at the start, so this tests the prefix and leaves
        // the rest of the message free.
        EXPECT_EQ(error.rfind("references line 2: ", 0), 0u) << error;
    }
    std::string error;
    EXPECT_FALSE(Check("unique Missing.json jobs id\n", kTables, error));
    EXPECT_EQ(error, "Missing.json: cannot be read");
}
