#pragma once

#include <functional>
#include <string>
#include <string_view>

// The ids the game's tables name, checked before the data is built. The
// tables are JSON texts: an object of lists of rows, each row an object. A
// rules text says, one rule a line, which field of which list keys its rows
// and which fields name rows of other lists ('#' starts a comment line):
//   unique <table> <list> <field>
//       no two rows of the list hold the same value in the field
//   refers <table> <list> <field> <table> <list> <field> [or <table> <list>
//          <field>]... [except <n>...]
//       every id the first field names (its number, each number of its
//       list, or each key of its map) is the value of a target field in a
//       row of its list; the numbers after "except" stand for none
//   resource <table> <list> <field>
//       the field's text, when not empty, is a path that loads a resource
// Tables are named by their file name in the tables' folder.
struct TableSource
{
    // False when the table's file cannot be read.
    std::function<bool(const std::string& table, std::string& text)> readTable;
    // Whether a resource path (without extension, any ASCII case) loads one.
    std::function<bool(const std::string& path)> isResource;
};

// False, with the table, the list, the row and the id in `error`, for a rule
// that a row breaks, and for a rules text or a table that cannot be read.
bool CheckTableReferences(std::string_view rules, const TableSource& source, std::string& error);
