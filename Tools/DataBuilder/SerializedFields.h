#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Object;

// An object reference as a description writes it: "none", "ref <object
// path>", "asset <asset path>" or "builtin <name>".
struct ObjectReferenceText
{
    enum Form
    {
        kNone,
        kSceneObject,
        kAsset,
        kBuiltin
    };
    Form form = kNone;
    std::string name;
};

// Finds the object a reference names, of a class that fits the field's
// reference type (its type-tree name, "PPtr<Sprite>" or "PPtr<$Image>").
// False with a message when there is none.
using ObjectReferenceResolver = std::function<bool(const ObjectReferenceText& reference, std::string_view typeName,
                                                   InstanceID& target, std::string& error)>;

// Whether the object may be stored in a field of the reference type: a native
// class named in "PPtr<Class>" or a script class (or a native class's script
// twin) named in "PPtr<$Class>", or one derived from it.
bool ObjectFitsReferenceType(Object& object, std::string_view typeName);
// The same for an object of the native class that is not at hand; a script
// class name is taken for the native class of that name.
bool ClassFitsReferenceType(int classID, std::string_view typeName);

// The serialized fields of one object, read through its own serialization
// with their layout (its type tree) and current values, changed by field
// path and written back into the object.
//
// A path names a field (by its stored name, blanks and all) and the fields inside it with '.' ("m_Color.r"), an
// element of an array with "[i]" ("m_Materials[0]"); naming an element past
// the end grows the array with elements of zero value. A value is the text
// of the line after the path:
//   - a number for each number inside the field, in stored order
//     ("m_LocalPosition 0 1.5 0", "m_Rect 0 0 640 1136"); true and false
//     stand for 1 and 0;
//   - "#RRGGBB" or "#RRGGBBAA" for a colour;
//   - "euler <x> <y> <z>" in degrees for a rotation;
//   - the text for a string, all of the rest of the line, or a quoted text
//     with \" \\ \n escapes ("" for the empty one);
//   - "[]" for an empty array;
//   - an object reference (ObjectReferenceText) for a reference field.
class SerializedFields
{
public:
    // One stored value and the values inside it; the node indexes the tree.
    struct Value
    {
        size_t node = 0;
        // A leaf's bytes, or a string's text.
        std::string bytes;
        // Fields of a structure, or the elements of an array.
        std::vector<Value> children;
    };

    explicit SerializedFields(Object& object);

    // False when the object's stored bytes do not follow its layout (the
    // object cannot be described field by field).
    bool IsReadable() const { return m_Readable; }
    // A line "<path> <value>", whose path may hold blanks: the longest
    // leading words that name a field are its path.
    bool Set(std::string_view line, const ObjectReferenceResolver& resolver, std::string& error);
    // Reads the values into the object through its serialization.
    void Apply();

    // The layout with the current values, a line per field, indented by depth:
    // "<name> <type>[ = <value>]" (arrays give their length).
    std::string Describe() const;

private:
    bool Parse(size_t node, const std::vector<uint8_t>& bytes, size_t& position, Value& value) const;
    void Write(const Value& value, std::string& out) const;
    // A value of the node with every number zero and every array empty.
    Value DefaultValue(size_t node) const;
    bool Find(std::string_view path, Value*& value, std::string& error);
    bool Assign(Value& value, std::string_view text, const ObjectReferenceResolver& resolver, std::string& error) const;
    bool AssignNumbers(Value& value, std::string_view text, std::string& error) const;
    void DescribeValue(const Value& value, int depth, const std::string& name, std::string& out) const;

    const TypeTreeNode& NodeOf(const Value& value) const { return m_Tree.GetNode(value.node); }
    const char* NameOf(const Value& value) const;
    const char* TypeOf(const Value& value) const;
    // The array node a field holds: the field itself or its only child.
    Value* ArrayOf(Value& value) const;

    Object& m_Object;
    TypeTree m_Tree;
    Value m_Root;
    bool m_Readable = false;
};
