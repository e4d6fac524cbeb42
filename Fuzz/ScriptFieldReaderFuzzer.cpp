// Reads arbitrary bytes into the fields of a fixed script class with fields
// of every kind (numbers, strings, engine value types, the classes held by
// value, references, nested structs and classes, arrays and lists of them),
// over blocks of a size the input chooses. The bytes are read twice into the
// same object, so that the second read meets the arrays, lists and objects the
// first one left, and once more as data of the other byte order; then through
// the converting read, once under the class's own type tree (fixed-size array
// elements at computed positions), once under the same tree with every array
// element looked up on its own, and once into a class whose fields find the
// stored ones only under their former names.
#include "Fuzz/FuzzSupport.h"
#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Modules/CoreRegistration.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/GUIStyleTypes.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/MoxtarScriptCache.h"
#include "Runtime/Moxtar/ScriptFieldTransfer.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace
{
using Moxtar::Array;
using Moxtar::ClassBuilder;
using System::Collections::Generic::List;

class EngineObject : public System::Object
{
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;
};
class Behaviour : public EngineObject
{
};
struct Vector3
{
    float x, y, z;
};
struct Matrix4x4
{
    float m[16];
};
struct Color32
{
    uint8_t r, g, b, a;
};
// The records live in a pool emptied after each input, when no script object
// of the input is used any more (the collector's heap is not scanned for leaks).
template<class Record>
class Wrapper : public System::Object
{
public:
    void _ctor() { m_Ptr = &s_Records.emplace_back(); }
    Record* m_Ptr;
    static inline std::deque<Record> s_Records;
};
class Curve : public Wrapper<AnimationCurve>
{
};
class GradientWrapper : public Wrapper<Gradient>
{
};
class Offset : public Wrapper<RectOffset>
{
};
class Style : public Wrapper<GUIStyle>
{
};
struct Pair
{
    float a;
    uint8_t flag;
};
class Inner : public System::Object
{
public:
    int16_t value;
    System::String* label;
    Array<int32_t>* numbers;
};
class Fixed : public Behaviour
{
public:
    bool b;
    int64_t wide;
    System::String* text;
    Vector3 point;
    Matrix4x4 matrix;
    Color32 color;
    Curve* curve;
    GradientWrapper* gradient;
    Offset* offset;
    Style* style;
    EngineObject* reference;
    Pair pair;
    Inner* inner;
    Array<uint8_t>* bytes;
    List<int32_t>* ints;
    Array<System::String*>* strings;
    Array<Matrix4x4>* matrices;
    Array<Inner*>* inners;
    List<Pair>* pairs;
    Array<Style*>* styles;
    Array<Curve*>* curves;
    Array<EngineObject*>* references;
};

class FormerlySerializedAsAttribute : public System::Attribute
{
public:
    System::String* m_oldName;
};
// Its fields are stored under other names: "wide", "inner", "pairs", "strings".
class Renamed : public Behaviour
{
public:
    int32_t count;
    Inner* box;
    List<Pair>* couples;
    Array<System::String*>* words;
};

template<const char* kOldName>
System::Object* NewFormerName()
{
    auto* attribute = Moxtar::New<FormerlySerializedAsAttribute>();
    attribute->m_oldName = Moxtar::NewString(kOldName);
    return attribute;
}
constexpr char kWide[] = "wide";
constexpr char kInner[] = "inner";
constexpr char kGone[] = "gone";
constexpr char kPairs[] = "pairs";
constexpr char kStrings[] = "strings";

template<const char* kOldName>
void AddFormerName(ClassBuilder<Renamed>& builder)
{
    builder.Get()->m_Fields.back().m_CustomAttributes.push_back(
        {&Moxtar::TypeOf<FormerlySerializedAsAttribute>, &NewFormerName<kOldName>});
}

constexpr char kEngine[] = "FuzzEngine.dll";
constexpr char kGame[] = "FuzzGame.dll";

void RegisterClasses()
{
    ClassBuilder<EngineObject>(kEngine, "OrvexEngine", "Object");
    ClassBuilder<Behaviour>(kEngine, "OrvexEngine", "MoxtarBehaviour").Parent<EngineObject>();
    ClassBuilder<Vector3>(kEngine, "OrvexEngine", "Vector3");
    ClassBuilder<Matrix4x4>(kEngine, "OrvexEngine", "Matrix4x4");
    ClassBuilder<Color32>(kEngine, "OrvexEngine", "Color32");
    ClassBuilder<Curve>(kEngine, "OrvexEngine", "AnimationCurve").Constructor<&Curve::_ctor>();
    ClassBuilder<GradientWrapper>(kEngine, "OrvexEngine", "Gradient").Constructor<&GradientWrapper::_ctor>();
    ClassBuilder<Offset>(kEngine, "OrvexEngine", "RectOffset").Constructor<&Offset::_ctor>();
    ClassBuilder<Style>(kEngine, "OrvexEngine", "GUIStyle").Constructor<&Style::_ctor>();
    ClassBuilder<Pair>(kGame, "Fuzz", "Pair")
        .Flags(Moxtar::kClassSerializable)
        .Field("a", &Pair::a)
        .Field("flag", &Pair::flag);
    ClassBuilder<Inner>(kGame, "Fuzz", "Inner")
        .Flags(Moxtar::kClassSerializable)
        .Field("value", &Inner::value)
        .Field("label", &Inner::label)
        .Field("numbers", &Inner::numbers);
    ClassBuilder<Fixed>(kGame, "Fuzz", "Fixed")
        .Parent<Behaviour>()
        .Field("b", &Fixed::b)
        .Field("wide", &Fixed::wide)
        .Field("text", &Fixed::text)
        .Field("point", &Fixed::point)
        .Field("matrix", &Fixed::matrix)
        .Field("color", &Fixed::color)
        .Field("curve", &Fixed::curve)
        .Field("gradient", &Fixed::gradient)
        .Field("offset", &Fixed::offset)
        .Field("style", &Fixed::style)
        .Field("reference", &Fixed::reference)
        .Field("pair", &Fixed::pair)
        .Field("inner", &Fixed::inner)
        .Field("bytes", &Fixed::bytes)
        .Field("ints", &Fixed::ints)
        .Field("strings", &Fixed::strings)
        .Field("matrices", &Fixed::matrices)
        .Field("inners", &Fixed::inners)
        .Field("pairs", &Fixed::pairs)
        .Field("styles", &Fixed::styles)
        .Field("curves", &Fixed::curves)
        .Field("references", &Fixed::references);
    ClassBuilder<FormerlySerializedAsAttribute>(kEngine, "OrvexEngine", "FormerlySerializedAsAttribute")
        .Parent<System::Attribute>()
        .Field("m_oldName", &FormerlySerializedAsAttribute::m_oldName);
    ClassBuilder<Renamed> renamed(kGame, "Fuzz", "Renamed");
    renamed.Parent<Behaviour>().Field("count", &Renamed::count);
    AddFormerName<kWide>(renamed);
    renamed.Field("box", &Renamed::box);
    AddFormerName<kInner>(renamed);
    renamed.Field("couples", &Renamed::couples);
    AddFormerName<kGone>(renamed);
    AddFormerName<kPairs>(renamed);
    renamed.Field("words", &Renamed::words);
    AddFormerName<kStrings>(renamed);
}

void RegisterNoInternalCalls() {}

MoxtarScriptCache* gCache = nullptr;
TypeTree gTree;
TypeTree gOneByOneTree;

ScriptObject* NewFixed()
{
    ScriptObject* object = ScriptObjectNew(Moxtar::TypeOf<Fixed>());
    ScriptObjectRunConstructorLogged(object);
    return object;
}

void ReadInto(ScriptObject* object, CacheReaderBase& cacher, size_t size)
{
    BinaryObjectReader reader(kSerializeObjectLoad, kMemDefault, cacher, 0, size);
    TransferScriptFields(reader, object, ScriptObjectClass(object), gCache);
    reader.End();
}

// Data of the other byte order: its plan is built for the read and not kept.
void ReadSwappedInto(ScriptObject* object, CacheReaderBase& cacher, size_t size)
{
    SwappedBinaryObjectReader reader(kSerializeObjectLoad, kMemDefault, cacher, 0, size);
    TransferScriptFields(reader, object, ScriptObjectClass(object), gCache);
    reader.End();
}

void BuildTree(ScriptObject* object, TypeTree& tree)
{
    TypeTreeBuilder builder(0, tree, object, 0);
    builder.BeginNode("Base", "Fixed", object, 0);
    TransferScriptFields(builder, object, ScriptObjectClass(object), gCache);
    builder.EndNode();
}

// The plan of the object's class comes from its cache when given, else is built for the call.
void ReadConvertingInto(ScriptObject* object, CacheReaderBase& cacher, size_t size, const TypeTree& tree,
                        MoxtarScriptCache* cache)
{
    TypeTreeMatchingReader reader;
    reader.Begin(tree.Root(), 0, size, kSerializeObjectLoad, kMemDefault).Begin(cacher, 0, size);
    TypeConverterFunction converter;
    reader.BeginField("Base", "Fixed", &converter, true);
    TransferScriptFields(reader, object, ScriptObjectClass(object), cache);
    reader.EndField();
    reader.End();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Memory first, so that every label stays on the malloc-backed allocator
    // the address sanitizer sees; the runtime then needs its main thread.
    InitializeThreadMemory();
    SetMainThread();
    RegisterCore();
    RegisterMoxtarBridge();
    RunStartupCallbacks();
    RegisterAllClasses();
    InitializeClassRegistry();
    GetManagerContext().InitializeClassIDs();
    SetConsolePrintHook(&FuzzSupport::SilenceConsole);
    SetInternalCallRegistrationList(&RegisterNoInternalCalls);
    const char* arguments[] = {""};
    InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    ScriptExceptionsAreFatal = false;
    RegisterClasses();
    auto* manager = static_cast<MoxtarManager*>(
        CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->SetAssemblyNames({kEngine, "", kGame});
    manager->LoadAssemblies();
    CommonScriptingClasses& common = manager->GetCommonScriptingClasses();
    common.object = Moxtar::TypeOf<EngineObject>();
    common.moxtarBehaviour = Moxtar::TypeOf<Behaviour>();
    common.systemObject = Moxtar::TypeOf<System::Object>();
    common.vector3 = Moxtar::TypeOf<Vector3>();
    common.matrix4x4 = Moxtar::TypeOf<Matrix4x4>();
    common.color32 = Moxtar::TypeOf<Color32>();
    common.animationCurve = Moxtar::TypeOf<Curve>();
    common.gradient = Moxtar::TypeOf<GradientWrapper>();
    common.rectOffset = Moxtar::TypeOf<Offset>();
    common.guiStyle = Moxtar::TypeOf<Style>();
    common.formerlySerializedAsAttribute = Moxtar::TypeOf<FormerlySerializedAsAttribute>();
    gCache = MoxtarScriptCache::Acquire(Moxtar::TypeOf<Fixed>(), nullptr);
    BuildTree(NewFixed(), gTree);
    BuildTree(NewFixed(), gOneByOneTree);
    for (size_t i = 0; i < gOneByOneTree.NodeCount(); ++i)
    {
        const TypeTreeIterator node(&gOneByOneTree, i);
        if (strcmp(node.Name(), "data") != 0 || !node.Parent().Node().m_IsArray)
            continue;
        // Number elements are retyped to a type that converts to the declared one.
        if (!node.FirstChild().IsEnd())
            gOneByOneTree.GetNode(i).m_ByteSize = -1;
        else if (strcmp(node.Type(), "int") == 0)
            gOneByOneTree.SetType(i, "unsigned int");
        else if (strcmp(node.Type(), "UInt8") == 0)
            gOneByOneTree.SetType(i, "SInt8");
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Header: block size (multiple of 4, 4..1024).
    const size_t blockSize = 4 * (size_t(data[0]) + 1);
    std::vector<uint8_t> bytes(data + 1, data + size);
    std::vector<uint8_t*> blocks = FuzzSupport::SplitIntoBlocks(bytes, blockSize);
    if (blocks.empty())
        return 0;
    MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), blockSize);
    ScriptObject* object = NewFixed();
    ReadInto(object, cacher, bytes.size());
    ReadInto(object, cacher, bytes.size());
    ReadSwappedInto(object, cacher, bytes.size());
    ReadConvertingInto(object, cacher, bytes.size(), gTree, gCache);
    ReadConvertingInto(object, cacher, bytes.size(), gOneByOneTree, gCache);
    ReadConvertingInto(ScriptObjectNew(Moxtar::TypeOf<Renamed>()), cacher, bytes.size(), gTree, nullptr);
    Curve::s_Records.clear();
    GradientWrapper::s_Records.clear();
    Offset::s_Records.clear();
    Style::s_Records.clear();
    return 0;
}
