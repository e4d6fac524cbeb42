#pragma once

// Script classes whose fields are transferred: a small engine assembly with
// the value types, the four classes held by value, the attributes and the
// callback interface, and game classes with fields of every kind. The
// fixture's scripting manager has loaded both assemblies and knows the
// engine classes as its common classes.

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Moxtar/GUIStyleTypes.h"
#include "Runtime/Moxtar/ScriptFieldTransfer.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"

#include <deque>
#include <vector>

namespace FieldScripts
{
using System::Collections::Generic::List;
template<class T>
using Array = Moxtar::Array<T>;

// Engine assembly.
class Object : public System::Object
{
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;
};
class MoxtarBehaviour : public Object
{
};
class Texture : public Object
{
};
class Material : public Object
{
};
class SerializeField : public System::Attribute
{
};
class SerializePrivateVariables : public System::Attribute
{
};
class FormerlySerializedAsAttribute : public System::Attribute
{
public:
    System::String* m_oldName;
};
class ISerializationCallbackReceiver
{
public:
    virtual void OnBeforeSerialize() = 0;
    virtual void OnAfterDeserialize() = 0;
};

struct Vector2
{
    float x, y;
};
struct Vector3
{
    float x, y, z;
};
struct Vector4
{
    float x, y, z, w;
};
struct Rect
{
    float x, y, width, height;
};
struct Quaternion
{
    float x, y, z, w;
};
// Column-major: element (row r, column c) at c * 4 + r.
struct Matrix4x4
{
    float m[16];
};
struct Bounds
{
    Vector3 center, extents;
};
struct Color
{
    float r, g, b, a;
};
struct Color32
{
    uint8_t r, g, b, a;
};
struct LayerMask
{
    uint32_t m_Mask;
};

// The classes held by value: the first field points at the native record.
// The records live in a pool that each test empties when it ends.
template<class Record>
class Wrapper : public System::Object
{
public:
    void _ctor() { m_Ptr = &s_Records.emplace_back(); }
    Record& Get() { return *m_Ptr; }

    Record* m_Ptr;
    static inline std::deque<Record> s_Records;
};
class ScriptAnimationCurve : public Wrapper<AnimationCurve>
{
};
class ScriptGradient : public Wrapper<Gradient>
{
};
class ScriptRectOffset : public Wrapper<RectOffset>
{
};
class ScriptGUIStyle : public Wrapper<GUIStyle>
{
public:
    void InternalOnAfterDeserialize()
    {
        s_AfterDeserialize.push_back(this);
        if (s_Throw)
            Moxtar::ThrowInvalidOperation("style hook");
    }
    static inline std::vector<ScriptGUIStyle*> s_AfterDeserialize;
    static inline bool s_Throw = false;
};

// Game assembly.
enum class SmallKind : uint8_t
{
    A,
    B
};
enum class WideKind : int32_t
{
    X,
    Y
};
enum class LongKind : int64_t
{
    P
};

struct Pair
{
    float a, b;
};
class Inner : public System::Object
{
public:
    void _ctor() { value = 7; }
    int32_t value;
    System::String* label;
};

class Table : public MoxtarBehaviour
{
public:
    int32_t number;
    bool flag;
    System::String* text;
    Array<float>* values;
};

class Words : public MoxtarBehaviour
{
public:
    Array<System::String*>* words;
};

class Everything : public MoxtarBehaviour
{
public:
    bool b;
    char16_t c;
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    float f;
    double d;
    System::String* s;
    Vector2 v2;
    Vector3 v3;
    Vector4 v4;
    Rect rect;
    Quaternion q;
    Matrix4x4 matrix;
    Bounds bounds;
    Color color;
    Color32 color32;
    LayerMask mask;
    SmallKind small;
    WideKind wide;
    ScriptAnimationCurve* curve;
    ScriptGradient* gradient;
    ScriptRectOffset* offset;
    ScriptGUIStyle* style;
    Texture* texture;
    Pair pair;
    Inner* inner;
    Array<int32_t>* ints;
    List<int32_t>* intList;
    Array<bool>* bools;
    Array<System::String*>* strings;
    Array<Vector3>* points;
    Array<Matrix4x4>* matrices;
    Array<Inner*>* inners;
    List<Pair>* pairs;
    Array<ScriptRectOffset*>* offsets;
    Array<Texture*>* textures;
};

// The same ints held in an array and in a list.
class IntArray : public MoxtarBehaviour
{
public:
    Array<int32_t>* values;
};
class IntList : public MoxtarBehaviour
{
public:
    List<int32_t>* values;
};

// A serializable generic class, closed over int.
template<class T>
class Wrap : public System::Object
{
public:
    T value;
};

// Which fields are serialized.
class Access : public MoxtarBehaviour
{
public:
    int32_t open;
    int32_t marked;
    int32_t hidden;
    int32_t notSerialized;
    int32_t readOnly;
    static inline int32_t s_Static = 0;
    int32_t dotted;
    LongKind longKind;
    Access* self;
    System::Action<int32_t>* callback;
    Wrap<int32_t>* wrapped;
    int32_t last;
};
class PrivateSerialized : public MoxtarBehaviour
{
public:
    int32_t hidden;
};
class Node : public System::Object
{
public:
    Node* self;
    List<Node*>* children;
    int32_t value;
};
class NodeOwner : public MoxtarBehaviour
{
public:
    Node* root;
};

class Truncated : public MoxtarBehaviour
{
public:
    int32_t first;
    Array<int32_t>* ints;
    int32_t after;
    System::String* text;
    Array<float>* later;
};

class Styles : public MoxtarBehaviour
{
public:
    Array<ScriptGUIStyle*>* styles;
};

class References : public MoxtarBehaviour
{
public:
    Texture* texture;
    Material* material;
};

// Records the callbacks in the order they ran.
class Callbacks : public System::Object, public ISerializationCallbackReceiver
{
public:
    void OnBeforeSerialize() override { s_Calls.push_back("before " + std::to_string(id)); }
    void OnAfterDeserialize() override { s_Calls.push_back("after " + std::to_string(id)); }
    int32_t id;
    static inline std::vector<std::string> s_Calls;
};
class OuterCallbacks : public MoxtarBehaviour, public ISerializationCallbackReceiver
{
public:
    void OnBeforeSerialize() override { Callbacks::s_Calls.push_back("before outer"); }
    void OnAfterDeserialize() override { Callbacks::s_Calls.push_back("after outer " + std::to_string(nested->id)); }
    Callbacks* nested;
    int32_t id;
};

// Read from a Table's stored fields: "number" now a float, "flag" renamed.
class Reshaped : public MoxtarBehaviour
{
public:
    float number;
    bool switched;
    System::String* text;
    Array<int32_t>* absent;
    // "number" read again under an old name: an int no converter makes a string of.
    System::String* numberText;
};

// Arrays whose stored elements lack parts the reading class has: Flat is
// stored, Deeper reads it.
class Flat : public MoxtarBehaviour
{
public:
    Array<float>* words;
    Array<Vector2>* points;
    LayerMask mask;
};

class Deeper : public MoxtarBehaviour
{
public:
    Array<System::String*>* words;
    Array<Vector3>* points;
    LayerMask mask;
};

class Narrow : public MoxtarBehaviour
{
public:
    bool b;
    char16_t c;
    int32_t i;
    Array<uint8_t>* bytes;
    Array<int32_t>* ints;
    List<Inner*>* inners;
    Vector3 v3;
    Texture* texture;
};

class Swapped : public MoxtarBehaviour
{
public:
    int16_t i16;
    char16_t c;
    Color32 color;
    double d;
    bool flag;
    int32_t after;
    Array<int16_t>* shorts;
};

// Narrow values, a byte array, a struct in place and a list of class elements.
class Packed : public MoxtarBehaviour
{
public:
    int16_t s;
    uint8_t b;
    Array<uint8_t>* bytes;
    Pair pair;
    List<Inner*>* inners;
};

// A stored array of ints, read into a list of ints by a class whose nested
// class field is not stored.
class StoredInts : public MoxtarBehaviour
{
public:
    Array<int32_t>* values;
};
class ListedInts : public MoxtarBehaviour
{
public:
    List<int32_t>* values;
    Inner* inner;
};

class Transposed : public MoxtarBehaviour
{
public:
    Matrix4x4 matrix;
    System::String* text;
    Array<int32_t>* none;
    Array<Inner*>* inners;
};

class Holder : public System::Object
{
public:
    Texture* texture;
};
class Nesting : public MoxtarBehaviour
{
public:
    Texture* direct;
    Array<Holder*>* holders;
    Array<Material*>* materials;
};

class BaseFields : public MoxtarBehaviour
{
public:
    int32_t base;
};
class DerivedFields : public BaseFields
{
public:
    int32_t derived;
};

// Stored under the names older code gave its fields; Renamed reads it
// through the former names on its fields.
class OldNames : public MoxtarBehaviour
{
public:
    int32_t count;
    int32_t current;
    Inner* holder;
    Array<float>* samples;
};
class RenamedBase : public MoxtarBehaviour
{
public:
    // Formerly "count".
    int32_t total;
};
class RenamedInner : public System::Object
{
public:
    // Formerly "value".
    int32_t amount;
    System::String* label;
};
class Renamed : public RenamedBase
{
public:
    // Formerly "count", but stored under this name too.
    int32_t current;
    // Formerly "holder".
    RenamedInner* box;
    // Formerly "gone", then "samples".
    Array<float>* values;
    // Formerly "missing", which is not stored either.
    int32_t kept;
};

// Ten levels of nesting: Chain<1> is the behaviour, Chain<10> the last.
template<int N>
class Chain : public std::conditional_t<N == 1, MoxtarBehaviour, System::Object>
{
public:
    Chain<N + 1>* next;
    Array<int32_t>* list;
    int32_t value;
};
template<>
class Chain<10> : public System::Object
{
public:
    int32_t value;
};

// Two of the classes held by value, each in a field of its own.
class Records : public MoxtarBehaviour
{
public:
    ScriptAnimationCurve* curve;
    ScriptRectOffset* offset;
};

// Two fields that each go too deep.
class TwoChains : public MoxtarBehaviour
{
public:
    Chain<2>* first;
    Chain<2>* second;
};

class ScriptFieldTest : public BridgeScripts::BridgeTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    template<class T>
    T* New()
    {
        return static_cast<T*>(NewDefaultScriptObject(Moxtar::TypeOf<T>()));
    }
    // The bytes the object's fields write, through its class's cache when given.
    std::vector<uint8_t> Write(ScriptObject* object, MoxtarScriptCache* cache = nullptr, uint32_t flags = 0);
    // Reads the bytes into the object; returns where the reader ended.
    size_t Read(const std::vector<uint8_t>& bytes, ScriptObject* object, MoxtarScriptCache* cache = nullptr,
                uint32_t flags = 0);
    // The plan the reader runs for the class, built for this call.
    ScriptTransferCommandList Plan(ScriptClass* klass, const ScriptFieldOperations& operations);
};
} // namespace FieldScripts
