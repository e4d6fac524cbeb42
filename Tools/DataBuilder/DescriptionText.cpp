/*
 * Turns the indented text of a scene or prefab into a tree of objects, components and raw field
 * lines, and edits such trees. Each line goes through ParseLine, which closes the blocks its
 * indentation has left and hands it to the parser for the top level, an object or a component. A
 * stack of open blocks carries the context from line to line and points straight into the vectors
 * being filled. The merge, rebase and file functions work on the parsed tree and recurse through
 * children.
 */
#include "Tools/DataBuilder/DescriptionText.h"

#include "Tools/DataBuilder/SourceText.h"

#include <sstream>

namespace
{
// Equals std::string::npos, and ParseLine has already returned for a line without a first
// character, so no real indentation can collide with it.
constexpr size_t kNoIndent = size_t(-1);

// An open block: an object, or a component or a scene's settings (no
// object), the indentation of its own line and of the entries inside it
// (kNoIndent until the first one).
struct Block
{
    size_t indent;
    size_t entryIndent;
    // These point into vectors that are still growing. That holds because a vector gains an
    // element only from a line at the elements' own level, and such a line first closes the blocks
    // of the earlier siblings. Adding to a vector while a block for one of its elements is open
    // would leave the pointer dangling.
    ObjectDescription* object;
    ComponentDescription* component;
};

bool ParseObjectLine(const std::string& rest, ObjectDescription& object, std::string& problem)
{
    if (rest.empty())
    {
        problem = "an object needs a name";
        return false;
    }
    object.name = rest;
    return true;
}

// One entry inside an object: a child, an attribute or a component. Answers
// the block the entry opens, if any.
bool ParseObjectEntry(const std::string& content, size_t indent, int number, ObjectDescription& object,
                      std::vector<Block>& blocks, std::string& problem)
{
    std::istringstream words(content);
    std::string keyword;
    words >> keyword;
    const std::string rest = RestOfLine(words);
    if (keyword == "object")
    {
        // The child joins the tree before its name is checked, so a failed parse leaves a partly
        // filled entry behind.
        ObjectDescription& child = object.children.emplace_back();
        child.line = number;
        if (!ParseObjectLine(rest, child, problem))
            return false;
        blocks.push_back({indent, kNoIndent, &child, nullptr});
        return true;
    }
    if (keyword == "copy")
    {
        // active is an optional, so even "active false" above the copy line counts as an earlier
        // entry and is refused.
        if (rest.empty() || !object.copyOf.empty() || object.active || !object.layer.empty() || !object.tag.empty() ||
            !object.components.empty() || !object.children.empty())
        {
            problem = "copy names a prefab, once, as the object's first entry";
            return false;
        }
        object.copyOf = rest;
        return true;
    }
    if (keyword == "active")
    {
        if (rest != "true" && rest != "false")
        {
            problem = "active is true or false";
            return false;
        }
        object.active = rest == "true";
        return true;
    }
    if (keyword == "layer" || keyword == "tag")
    {
        if (rest.empty())
        {
            problem = keyword + " needs a name";
            return false;
        }
        (keyword == "layer" ? object.layer : object.tag) = rest;
        return true;
    }
    // Whatever is not one of the keywords above is taken as a class name. A field line placed
    // directly under an object, such as "m_Speed 3", is turned away here because of its second
    // word.
    if (!rest.empty())
    {
        problem = "'" + keyword + "' is not an entry of an object: a component line holds its class name alone";
        return false;
    }
    ComponentDescription& component = object.components.emplace_back();
    component.className = keyword;
    component.line = number;
    // The component pointer makes ParseLine read the lines below as fields; while it is set, the
    // object pointer goes unused.
    blocks.push_back({indent, kNoIndent, &object, &component});
    return true;
}

bool ParseFieldEntry(const std::string& content, int number, ComponentDescription& component, std::string& problem)
{
    // The content arrives trimmed, so a blank in it stands between two words. The line is stored
    // whole, without deciding where the path ends and the value starts.
    if (content.find_first_of(" \t") == std::string::npos)
    {
        problem = "the field " + content + " needs a value";
        return false;
    }
    component.fields.push_back({content, std::string(), number});
    return true;
}

// A top-level entry: a root object, or in a scene a block of its settings.
bool ParseTopLevelEntry(const std::string& content, size_t indent, int number, std::vector<ObjectDescription>& roots,
                        std::vector<ComponentDescription>* settings, std::vector<Block>& blocks, std::string& problem)
{
    std::istringstream words(content);
    std::string keyword;
    words >> keyword;
    const std::string rest = RestOfLine(words);
    if (keyword == "object")
    {
        ObjectDescription& root = roots.emplace_back();
        root.line = number;
        if (!ParseObjectLine(rest, root, problem))
            return false;
        blocks.push_back({indent, kNoIndent, &root, nullptr});
        return true;
    }
    if (settings == nullptr || !rest.empty())
    {
        problem = settings == nullptr ? "a description holds objects at its top level, not '" + keyword + "'"
                                      : "a scene holds objects and settings blocks (a class name alone) at its top "
                                        "level, not '" +
                                            content + "'";
        return false;
    }
    // Settings hold one block per class, unlike an object's components, where a repeated class
    // name adds another entry.
    for (const ComponentDescription& block : *settings)
    {
        if (block.className == keyword)
        {
            problem = "the scene's " + keyword + " are given on line " + std::to_string(block.line);
            return false;
        }
    }
    ComponentDescription& block = settings->emplace_back();
    block.className = keyword;
    block.line = number;
    blocks.push_back({indent, kNoIndent, nullptr, &block});
    return true;
}

bool ParseLine(const std::string& raw, int number, std::vector<ObjectDescription>& roots,
               std::vector<ComponentDescription>* settings, std::vector<Block>& blocks, std::string& problem)
{
    const size_t indent = raw.find_first_not_of(' ');
    // The npos test has to come first, as raw[indent] needs a real index. The Trimmed test
    // precedes the tab test so that a line that trims to nothing is skipped instead of reported
    // for a tab.
    if (indent == std::string::npos || raw[indent] == '#' || Trimmed(raw).empty())
        return true;
    if (raw[indent] == '\t')
    {
        problem = "indent with spaces, not tabs";
        return false;
    }
    const std::string content = Trimmed(raw);
    // A line belongs to the nearest block indented less than itself. With an object at 0 and its
    // component at 2 open, a line at 4 is a field, a line at 2 closes the component and goes to
    // the object, and a line at 0 closes both and is top level.
    while (!blocks.empty() && indent <= blocks.back().indent)
        blocks.pop_back();
    if (blocks.empty())
        return ParseTopLevelEntry(content, indent, number, roots, settings, blocks, problem);
    Block& block = blocks.back();
    if (block.entryIndent == kNoIndent)
        block.entryIndent = indent;
    // The block's first entry has fixed the indentation for the rest. With entries at 2, a line at
    // 4 after "active true" is too deep, since that entry opened no block. With a component at 2
    // and its fields at 4, a line at 3 fits neither.
    if (indent != block.entryIndent)
    {
        problem = indent > block.entryIndent ? "this line is indented below an entry that holds nothing"
                                             : "this line's indentation matches no open block";
        return false;
    }
    if (block.component != nullptr)
        return ParseFieldEntry(content, number, *block.component, problem);
    // This call may grow blocks and so invalidate the reference taken above; nothing may read it
    // afterwards.
    return ParseObjectEntry(content, indent, number, *block.object, blocks, problem);
}

// The reference is the end of the line: " ref <path>".
void RebaseFields(std::vector<FieldLine>& fields, const std::string& from, const std::string& to)
{
    const std::string marker = " ref " + from;
    for (FieldLine& field : fields)
    {
        // With from "Hall" and to "Scene/Hall", "door ref Hall/Door" matches at 4 and ends at 13,
        // on the '/', giving "door ref Scene/Hall/Door". "door ref Hallway" is left alone, because
        // the match ends on a 'w' and not at a whole name.
        const size_t at = field.text.rfind(marker);
        if (at == std::string::npos)
            continue;
        const size_t end = at + marker.size();
        if (end == field.text.size() || field.text[end] == '/')
            field.text = field.text.substr(0, at) + " ref " + to + field.text.substr(end);
    }
}
} // namespace

bool ParseDescription(const std::string& text, std::vector<ObjectDescription>& roots, std::string& error,
                      std::vector<ComponentDescription>* settings)
{
    std::istringstream lines(text);
    std::vector<Block> blocks;
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        // getline splits at '\n' only, so text with CRLF line ends leaves a '\r' on each line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string problem;
        if (!ParseLine(line, number, roots, settings, blocks, problem))
        {
            error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
    }
    // Both vectors are appended to and not cleared, so they have to come in empty for this test to
    // speak of this text alone.
    if (roots.empty() && (settings == nullptr || settings->empty()))
    {
        error = "the description holds no object";
        return false;
    }
    return true;
}

void MergeDescription(ObjectDescription& base, const ObjectDescription& additions)
{
    // Tests whether a value was given, not the value itself, so an added "active false" does
    // switch the base off. The base keeps its own name, copyOf, file and line.
    if (additions.active)
        base.active = additions.active;
    if (!additions.layer.empty())
        base.layer = additions.layer;
    if (!additions.tag.empty())
        base.tag = additions.tag;
    for (const ComponentDescription& component : additions.components)
    {
        ComponentDescription* same = nullptr;
        // The search also sees components appended by earlier rounds. If the additions list a
        // class twice and the base lacks it, the second one's fields join the first.
        for (ComponentDescription& candidate : base.components)
        {
            if (candidate.className == component.className)
            {
                same = &candidate;
                break;
            }
        }
        if (same == nullptr)
            base.components.push_back(component);
        else
            same->fields.insert(same->fields.end(), component.fields.begin(), component.fields.end());
    }
    for (const ObjectDescription& child : additions.children)
    {
        ObjectDescription* same = nullptr;
        for (ObjectDescription& candidate : base.children)
        {
            if (candidate.name == child.name)
            {
                same = &candidate;
                break;
            }
        }
        // A new child is copied with its whole subtree; a known one is merged entry by entry, into
        // the first child of that name.
        if (same == nullptr)
            base.children.push_back(child);
        else
            MergeDescription(*same, child);
    }
}

void RebaseReferences(ObjectDescription& object, const std::string& from, const std::string& to)
{
    for (ComponentDescription& component : object.components)
        RebaseFields(component.fields, from, to);
    for (ObjectDescription& child : object.children)
        RebaseReferences(child, from, to);
}

void SetDescriptionFile(ComponentDescription& component, const std::string& file)
{
    component.file = file;
    for (FieldLine& field : component.fields)
        field.file = file;
}

// Overwrites the file of everything below the object, so it has to run before entries of another
// description are merged in, or their origin is lost.
void SetDescriptionFile(ObjectDescription& object, const std::string& file)
{
    object.file = file;
    for (ComponentDescription& component : object.components)
        SetDescriptionFile(component, file);
    for (ObjectDescription& child : object.children)
        SetDescriptionFile(child, file);
}
