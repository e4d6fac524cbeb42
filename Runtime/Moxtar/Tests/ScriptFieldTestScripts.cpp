/*
 * Registers engine and game script classes with the scripting runtime, then gives tests a fixture
 * that writes, reads and plans transfers of their fields. The registrations are namespace-scope
 * constants, so they are made during static initialisation, in the order they stand here; the
 * former-name step relies on that order because it edits classes registered above it. SetUp then
 * names and loads the two assemblies and fills the manager's table of common classes. Write and
 * Read pass an object through the field transfer code, while Plan builds only the command list
 * from a class. Static logs and switches on the script types outlive a single test, so SetUp and
 * TearDown reset them.
 */
#include "Runtime/Moxtar/Tests/ScriptFieldTestScripts.h"

#include "Platform/Moxtar/Delegate.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "TestSupport/SerializeTestSupport.h"

#include <cstring>

namespace FieldScripts
{
namespace
{
using Moxtar::ClassBuilder;
using Moxtar::kClassSerializable;
using Moxtar::kFieldFamily;
using Moxtar::kFieldInitOnly;
using Moxtar::kFieldLiteral;
using Moxtar::kFieldNotSerialized;
using Moxtar::kFieldPrivate;
using Moxtar::kFieldPublic;
using Moxtar::TypeOf;

// Both assembly names are used twice: the builders register classes under them, and SetUp hands
// the same constants to the manager. Keeping one constant for each means the registered and the
// loaded names cannot drift apart.
constexpr char kEngine[] = "FieldTestEngine.dll";
constexpr char kGame[] = "FieldTestGame.dll";

// Ties the C++ type T to a script class in the engine assembly and namespace. The script name is
// passed separately because it can differ from the C++ one, as with ScriptAnimationCurve, which is
// registered as AnimationCurve.
template<class T>
ClassBuilder<T> Engine(const char* name)
{
    return ClassBuilder<T>(kEngine, "OrvexEngine", name);
}
// Game-side counterpart of Engine, with its own assembly and the Fields namespace. The Chain
// classes go round this helper because they use another namespace.
template<class T>
ClassBuilder<T> Game(const char* name)
{
    return ClassBuilder<T>(kGame, "Fields", name);
}

// A public field of the engine base, which the walk never reaches.
const auto s_Object = Engine<Object>("Object").Field("m_InstanceID", &Object::m_InstanceID);
const auto s_MoxtarBehaviour = Engine<MoxtarBehaviour>("MoxtarBehaviour").Parent<Object>();
const auto s_Texture = Engine<Texture>("Texture").Parent<Object>();
const auto s_Material = Engine<Material>("Material").Parent<Object>();
const auto s_SerializeField = Engine<SerializeField>("SerializeField").Parent<System::Attribute>();
const auto s_SerializePrivateVariables =
    Engine<SerializePrivateVariables>("SerializePrivateVariables").Parent<System::Attribute>();
// The field is registered as private, yet NewFormerName assigns the C++ member directly, so
// building an attribute needs no lookup by field name.
const auto s_FormerlySerializedAsAttribute =
    Engine<FormerlySerializedAsAttribute>("FormerlySerializedAsAttribute")
        .Parent<System::Attribute>()
        .Field("m_oldName", &FormerlySerializedAsAttribute::m_oldName, kFieldPrivate);
// SetUp finds these two methods by the names given here, with zero parameters. Renaming one here
// means renaming it there and in the classes that implement the interface.
const auto s_Receiver = Engine<ISerializationCallbackReceiver>("ISerializationCallbackReceiver")
                            .Method<&ISerializationCallbackReceiver::OnBeforeSerialize>("OnBeforeSerialize")
                            .Method<&ISerializationCallbackReceiver::OnAfterDeserialize>("OnAfterDeserialize");
// From Vector2 to LayerMask no fields are registered, so these classes offer no members to
// enumerate. SetUp enters each one in the common class table, where it can be recognised by its
// class.
const auto s_Vector2 = Engine<Vector2>("Vector2");
const auto s_Vector3 = Engine<Vector3>("Vector3");
const auto s_Vector4 = Engine<Vector4>("Vector4");
const auto s_Rect = Engine<Rect>("Rect");
const auto s_Quaternion = Engine<Quaternion>("Quaternion");
const auto s_Matrix4x4 = Engine<Matrix4x4>("Matrix4x4");
const auto s_Bounds = Engine<Bounds>("Bounds");
const auto s_Color = Engine<Color>("Color");
const auto s_Color32 = Engine<Color32>("Color32");
const auto s_LayerMask = Engine<LayerMask>("LayerMask");
// The four classes from here to GUIStyle register a constructor, which gives the runtime a way to
// initialise an instance. Each also has a static s_Records list that TearDown empties.
const auto s_AnimationCurve =
    Engine<ScriptAnimationCurve>("AnimationCurve").Constructor<&ScriptAnimationCurve::_ctor>();
const auto s_Gradient = Engine<ScriptGradient>("Gradient").Constructor<&ScriptGradient::_ctor>();
const auto s_RectOffset = Engine<ScriptRectOffset>("RectOffset").Constructor<&ScriptRectOffset::_ctor>();
const auto s_GUIStyle = Engine<ScriptGUIStyle>("GUIStyle")
                            .Constructor<&ScriptGUIStyle::_ctor>()
                            .Method<&ScriptGUIStyle::InternalOnAfterDeserialize>("InternalOnAfterDeserialize");

const auto s_SmallKind = Game<SmallKind>("SmallKind");
const auto s_WideKind = Game<WideKind>("WideKind");
const auto s_LongKind = Game<LongKind>("LongKind");
// Classes that serve as plain data carry kClassSerializable, while the behaviours get
// MoxtarBehaviour as an ancestor and no such flag. A new data class registered without the flag
// would differ from all the others here.
const auto s_Pair = Game<Pair>("Pair").Flags(kClassSerializable).Field("a", &Pair::a).Field("b", &Pair::b);
// Unlike Pair, Inner registers a constructor as well as its fields. RenamedInner later takes over
// the label field unchanged and gives value a new name, so the two registrations belong together.
const auto s_Inner = Game<Inner>("Inner")
                         .Flags(kClassSerializable)
                         .Constructor<&Inner::_ctor>()
                         .Field("value", &Inner::value)
                         .Field("label", &Inner::label);
const auto s_Table = Game<Table>("Table")
                         .Parent<MoxtarBehaviour>()
                         .Field("number", &Table::number)
                         .Field("flag", &Table::flag)
                         .Field("text", &Table::text)
                         .Field("values", &Table::values);
const auto s_Words = Game<Words>("Words").Parent<MoxtarBehaviour>().Field("words", &Words::words);
// Gathers many kinds of field in one class, single values first and collections from ints onwards,
// so that one transfer of one object passes through all of them. A member left out of this list is
// unknown to the runtime even if the C++ struct has it.
const auto s_Everything = Game<Everything>("Everything")
                              .Parent<MoxtarBehaviour>()
                              .Field("b", &Everything::b)
                              .Field("c", &Everything::c)
                              .Field("i8", &Everything::i8)
                              .Field("u8", &Everything::u8)
                              .Field("i16", &Everything::i16)
                              .Field("u16", &Everything::u16)
                              .Field("i32", &Everything::i32)
                              .Field("u32", &Everything::u32)
                              .Field("i64", &Everything::i64)
                              .Field("u64", &Everything::u64)
                              .Field("f", &Everything::f)
                              .Field("d", &Everything::d)
                              .Field("s", &Everything::s)
                              .Field("v2", &Everything::v2)
                              .Field("v3", &Everything::v3)
                              .Field("v4", &Everything::v4)
                              .Field("rect", &Everything::rect)
                              .Field("q", &Everything::q)
                              .Field("matrix", &Everything::matrix)
                              .Field("bounds", &Everything::bounds)
                              .Field("color", &Everything::color)
                              .Field("color32", &Everything::color32)
                              .Field("mask", &Everything::mask)
                              .Field("small", &Everything::small)
                              .Field("wide", &Everything::wide)
                              .Field("curve", &Everything::curve)
                              .Field("gradient", &Everything::gradient)
                              .Field("offset", &Everything::offset)
                              .Field("style", &Everything::style)
                              .Field("texture", &Everything::texture)
                              .Field("pair", &Everything::pair)
                              .Field("inner", &Everything::inner)
                              .Field("ints", &Everything::ints)
                              .Field("intList", &Everything::intList)
                              .Field("bools", &Everything::bools)
                              .Field("strings", &Everything::strings)
                              .Field("points", &Everything::points)
                              .Field("matrices", &Everything::matrices)
                              .Field("inners", &Everything::inners)
                              .Field("pairs", &Everything::pairs)
                              .Field("offsets", &Everything::offsets)
                              .Field("textures", &Everything::textures);
const auto s_IntArray = Game<IntArray>("IntArray").Parent<MoxtarBehaviour>().Field("values", &IntArray::values);
const auto s_IntList = Game<IntList>("IntList").Parent<MoxtarBehaviour>().Field("values", &IntList::values);
// The backtick and 1 follow the runtime's naming for a generic type with one type parameter. Only
// the int32_t instance is registered, and it is described as generic three ways: by the flag, by
// the type code and by its argument list. These have to agree.
const auto s_Wrap = Game<Wrap<int32_t>>("Wrap`1")
                        .Flags(kClassSerializable | Moxtar::kClassGenericInstance)
                        .TypeCode(Moxtar::kTypeGenericInstance)
                        .GenericArguments<int32_t>()
                        .Field("value", &Wrap<int32_t>::value);
// Varies what decides whether a field takes part: visibility, the not-serialized, init-only and
// literal flags, and static storage. FieldAttribute takes no field name and so belongs to the
// Field call before it, here marked; inserting a field between them would move the attribute. The
// constant reuses the address of s_Static, since only its flags matter for telling it apart. The
// name my.dotted deliberately differs from the member dotted, because a C++ member name cannot
// contain a dot.
const auto s_Access = Game<Access>("Access")
                          .Parent<MoxtarBehaviour>()
                          .Field("open", &Access::open)
                          .Field("marked", &Access::marked, kFieldPrivate)
                          .FieldAttribute<SerializeField>()
                          .Field("hidden", &Access::hidden, kFieldFamily)
                          .Field("notSerialized", &Access::notSerialized, kFieldPublic | kFieldNotSerialized)
                          .Field("readOnly", &Access::readOnly, kFieldPublic | kFieldInitOnly)
                          .StaticField("s_Static", &Access::s_Static)
                          .StaticField("kConstant", &Access::s_Static, kFieldPublic | kFieldLiteral)
                          .Field("my.dotted", &Access::dotted)
                          .Field("longKind", &Access::longKind)
                          .Field("self", &Access::self)
                          .Field("callback", &Access::callback)
                          .Field("wrapped", &Access::wrapped)
                          .Field("last", &Access::last);
// The attribute sits on the class, and the private field has none of its own. This is the reverse
// of Access, where the private field marked carries SerializeField itself.
const auto s_PrivateSerialized = Game<PrivateSerialized>("PrivateSerialized")
                                     .Parent<MoxtarBehaviour>()
                                     .Attribute<SerializePrivateVariables>()
                                     .Field("hidden", &PrivateSerialized::hidden, kFieldPrivate);
const auto s_Node = Game<Node>("Node")
                        .Flags(kClassSerializable)
                        .Field("self", &Node::self)
                        .Field("children", &Node::children)
                        .Field("value", &Node::value);
const auto s_NodeOwner = Game<NodeOwner>("NodeOwner").Parent<MoxtarBehaviour>().Field("root", &NodeOwner::root);
const auto s_Truncated = Game<Truncated>("Truncated")
                             .Parent<MoxtarBehaviour>()
                             .Field("first", &Truncated::first)
                             .Field("ints", &Truncated::ints)
                             .Field("after", &Truncated::after)
                             .Field("text", &Truncated::text)
                             .Field("later", &Truncated::later);
const auto s_Styles = Game<Styles>("Styles").Parent<MoxtarBehaviour>().Field("styles", &Styles::styles);
const auto s_References = Game<References>("References")
                              .Parent<MoxtarBehaviour>()
                              .Field("texture", &References::texture)
                              .Field("material", &References::material);
// Implements declares the interface, and the two Method calls supply the class's own versions
// under the interface's method names. Callbacks is a data class and OuterCallbacks a behaviour, so
// receivers exist at both levels.
const auto s_Callbacks = Game<Callbacks>("Callbacks")
                             .Flags(kClassSerializable)
                             .Implements<ISerializationCallbackReceiver>()
                             .Method<&Callbacks::OnBeforeSerialize>("OnBeforeSerialize")
                             .Method<&Callbacks::OnAfterDeserialize>("OnAfterDeserialize")
                             .Field("id", &Callbacks::id);
const auto s_OuterCallbacks = Game<OuterCallbacks>("OuterCallbacks")
                                  .Parent<MoxtarBehaviour>()
                                  .Implements<ISerializationCallbackReceiver>()
                                  .Method<&OuterCallbacks::OnBeforeSerialize>("OnBeforeSerialize")
                                  .Method<&OuterCallbacks::OnAfterDeserialize>("OnAfterDeserialize")
                                  .Field("nested", &OuterCallbacks::nested)
                                  .Field("id", &OuterCallbacks::id);
const auto s_Reshaped = Game<Reshaped>("Reshaped")
                            .Parent<MoxtarBehaviour>()
                            .Field("number", &Reshaped::number)
                            .Field("switched", &Reshaped::switched)
                            .Field("text", &Reshaped::text)
                            .Field("absent", &Reshaped::absent)
                            .Field("numberText", &Reshaped::numberText);
// Flat and Deeper register the same three names in the same order: words, points, mask. Renaming a
// field in one of them ends that match, so change both together.
const auto s_Flat = Game<Flat>("Flat")
                        .Parent<MoxtarBehaviour>()
                        .Field("words", &Flat::words)
                        .Field("points", &Flat::points)
                        .Field("mask", &Flat::mask);
const auto s_Deeper = Game<Deeper>("Deeper")
                          .Parent<MoxtarBehaviour>()
                          .Field("words", &Deeper::words)
                          .Field("points", &Deeper::points)
                          .Field("mask", &Deeper::mask);
const auto s_Narrow = Game<Narrow>("Narrow")
                          .Parent<MoxtarBehaviour>()
                          .Field("b", &Narrow::b)
                          .Field("c", &Narrow::c)
                          .Field("i", &Narrow::i)
                          .Field("bytes", &Narrow::bytes)
                          .Field("ints", &Narrow::ints)
                          .Field("inners", &Narrow::inners)
                          .Field("v3", &Narrow::v3)
                          .Field("texture", &Narrow::texture);
const auto s_Swapped = Game<Swapped>("Swapped")
                           .Parent<MoxtarBehaviour>()
                           .Field("i16", &Swapped::i16)
                           .Field("c", &Swapped::c)
                           .Field("color", &Swapped::color)
                           .Field("d", &Swapped::d)
                           .Field("flag", &Swapped::flag)
                           .Field("after", &Swapped::after)
                           .Field("shorts", &Swapped::shorts);
const auto s_Packed = Game<Packed>("Packed")
                          .Parent<MoxtarBehaviour>()
                          .Field("s", &Packed::s)
                          .Field("b", &Packed::b)
                          .Field("bytes", &Packed::bytes)
                          .Field("pair", &Packed::pair)
                          .Field("inners", &Packed::inners);
const auto s_StoredInts = Game<StoredInts>("StoredInts").Parent<MoxtarBehaviour>().Field("values", &StoredInts::values);
const auto s_ListedInts = Game<ListedInts>("ListedInts")
                              .Parent<MoxtarBehaviour>()
                              .Field("values", &ListedInts::values)
                              .Field("inner", &ListedInts::inner);
const auto s_Transposed = Game<Transposed>("Transposed")
                              .Parent<MoxtarBehaviour>()
                              .Field("matrix", &Transposed::matrix)
                              .Field("text", &Transposed::text)
                              .Field("none", &Transposed::none)
                              .Field("inners", &Transposed::inners);
const auto s_Holder = Game<Holder>("Holder").Flags(kClassSerializable).Field("texture", &Holder::texture);
const auto s_Nesting = Game<Nesting>("Nesting")
                           .Parent<MoxtarBehaviour>()
                           .Field("direct", &Nesting::direct)
                           .Field("holders", &Nesting::holders)
                           .Field("materials", &Nesting::materials);
const auto s_BaseFields = Game<BaseFields>("BaseFields").Parent<MoxtarBehaviour>().Field("base", &BaseFields::base);
// The parent is BaseFields rather than MoxtarBehaviour, so the fields of one object are spread
// over two registered classes. Looking at DerivedFields alone would find derived but miss base.
const auto s_DerivedFields =
    Game<DerivedFields>("DerivedFields").Parent<BaseFields>().Field("derived", &DerivedFields::derived);

// Holds the names that the Renamed classes refer back to. For example, holder here corresponds to
// box in Renamed, and samples to values, through the attributes added further down.
const auto s_OldNames = Game<OldNames>("OldNames")
                            .Parent<MoxtarBehaviour>()
                            .Field("count", &OldNames::count)
                            .Field("current", &OldNames::current)
                            .Field("holder", &OldNames::holder)
                            .Field("samples", &OldNames::samples);
const auto s_RenamedBase =
    Game<RenamedBase>("RenamedBase").Parent<MoxtarBehaviour>().Field("total", &RenamedBase::total);
const auto s_RenamedInner = Game<RenamedInner>("RenamedInner")
                                .Flags(kClassSerializable)
                                .Field("amount", &RenamedInner::amount)
                                .Field("label", &RenamedInner::label);
// Former names are put on both levels: total is declared by RenamedBase, the other four fields
// here. Both total and current name count as their former name, although OldNames also has a field
// called current.
const auto s_Renamed = Game<Renamed>("Renamed")
                           .Parent<RenamedBase>()
                           .Field("current", &Renamed::current)
                           .Field("box", &Renamed::box)
                           .Field("values", &Renamed::values)
                           .Field("kept", &Renamed::kept);

// Creates one attribute object holding the old name. The name is a template argument rather than a
// parameter, so each name yields a separate function without arguments, whose plain address can be
// stored in a field's attribute list.
template<const char* kOldName>
System::Object* NewFormerName()
{
    auto* attribute = Moxtar::New<FormerlySerializedAsAttribute>();
    attribute->m_oldName = Moxtar::NewString(kOldName);
    return attribute;
}

// Places the former-name attribute with kOldName on the class's field.
template<const char* kOldName>
bool AddFormerName(Moxtar::Class* klass, const char* field)
{
    // Compares names by content and appends to the matching field, so repeated calls for one field
    // add up instead of replacing each other. A name that matches nothing adds nothing. The
    // class's Field calls must have run first, since the search covers only what m_Fields already
    // holds.
    for (Moxtar::Field& candidate : klass->m_Fields)
        if (std::strcmp(candidate.m_Name, field) == 0)
            candidate.m_CustomAttributes.push_back({&TypeOf<FormerlySerializedAsAttribute>, &NewFormerName<kOldName>});
    // The constant result lets calls be joined with && in one initialiser. Since && stops at the
    // first false, returning false here would skip the calls that follow.
    return true;
}
// Named arrays are required because a string literal cannot be a template argument. At namespace
// scope they have static storage, so their addresses are constant expressions and stay valid for
// the whole run.
constexpr char kCount[] = "count";
constexpr char kValue[] = "value";
constexpr char kHolder[] = "holder";
constexpr char kGone[] = "gone";
constexpr char kSamples[] = "samples";
constexpr char kMissing[] = "missing";
// Must stay below the classes it edits, because constants in one source file are initialised from
// top to bottom. The calls run left to right, so values receives gone first and samples second; of
// those, OldNames has only samples. Likewise missing, placed on kept, matches no field of
// OldNames.
const bool s_FormerNames =
    AddFormerName<kCount>(s_RenamedBase.Get(), "total") && AddFormerName<kValue>(s_RenamedInner.Get(), "amount") &&
    AddFormerName<kCount>(s_Renamed.Get(), "current") && AddFormerName<kHolder>(s_Renamed.Get(), "box") &&
    AddFormerName<kGone>(s_Renamed.Get(), "values") && AddFormerName<kSamples>(s_Renamed.Get(), "values") &&
    AddFormerName<kMissing>(s_Renamed.Get(), "kept");

// Indexed directly by the chain number, so N = 3 gives C3. Slot 0 is a filler because registration
// starts at 1, and extending the chain needs a new entry here as well as a new end value in
// RegisterChain.
constexpr const char* kChainNames[] = {"", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"};
// Registers link N and then, by compile-time recursion, the links after it up to 10. One call with
// N = 1 therefore registers ten classes.
template<int N>
bool RegisterChain()
{
    ClassBuilder<Chain<N>> builder(kGame, "Ns", kChainNames[N]);
    // The compile-time condition is what ends the recursion. With an ordinary if, the other branch
    // would still be compiled for N = 10 and would ask for RegisterChain<11>, then 12, and so on.
    // The last link also registers value alone, without next or list.
    if constexpr (N == 10)
        builder.Flags(kClassSerializable).Field("value", &Chain<N>::value);
    else
    {
        // Only C1 is a behaviour and can head the chain; C2 to C10 are data classes. The template
        // keyword is needed because the builder's type depends on N, and without it the < would be
        // parsed as a comparison.
        if constexpr (N == 1)
            builder.template Parent<MoxtarBehaviour>();
        else
            builder.Flags(kClassSerializable);
        builder.Field("next", &Chain<N>::next).Field("list", &Chain<N>::list).Field("value", &Chain<N>::value);
        RegisterChain<N + 1>();
    }
    return true;
}
// The bool exists to make the registration run during static initialisation, before any test's
// SetUp loads the assemblies.
const bool s_Chain = RegisterChain<1>();
const auto s_Records = Game<Records>("Records")
                           .Parent<MoxtarBehaviour>()
                           .Field("curve", &Records::curve)
                           .Field("offset", &Records::offset);
const auto s_TwoChains = Game<TwoChains>("TwoChains")
                             .Parent<MoxtarBehaviour>()
                             .Field("first", &TwoChains::first)
                             .Field("second", &TwoChains::second);
} // namespace

void ScriptFieldTest::SetUp()
{
    // The base set-up comes first because the next statements already use m_Manager. TearDown
    // mirrors this by calling its base last.
    BridgeTest::SetUp();
    // Position matters in this list: the entry in the middle puts the game assembly at index 2
    // instead of 1. The names have to be set before LoadAssemblies, which takes no arguments of
    // its own.
    m_Manager->SetAssemblyNames({kEngine, "", kGame});
    m_Manager->LoadAssemblies();
    // Taken by reference, so the assignments below change the manager's own table. Plan later
    // passes the address of that same table to the field walk; a copy here would leave it
    // unfilled.
    CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
    common.object = TypeOf<Object>();
    common.moxtarBehaviour = TypeOf<MoxtarBehaviour>();
    common.systemObject = TypeOf<System::Object>();
    common.systemMulticastDelegate = TypeOf<System::MulticastDelegate>();
    common.serializeField = TypeOf<SerializeField>();
    common.serializePrivateVariables = TypeOf<SerializePrivateVariables>();
    common.formerlySerializedAsAttribute = TypeOf<FormerlySerializedAsAttribute>();
    common.iSerializationCallbackReceiver = TypeOf<ISerializationCallbackReceiver>();
    // Relies on the interface class having been assigned just above. The 0 is the parameter count,
    // matching the two methods registered without parameters.
    common.onBeforeSerialize = ScriptClassFindMethod(common.iSerializationCallbackReceiver, "OnBeforeSerialize", 0);
    common.onAfterDeserialize = ScriptClassFindMethod(common.iSerializationCallbackReceiver, "OnAfterDeserialize", 0);
    common.vector2 = TypeOf<Vector2>();
    common.vector3 = TypeOf<Vector3>();
    common.vector4 = TypeOf<Vector4>();
    common.rect = TypeOf<Rect>();
    common.quaternion = TypeOf<Quaternion>();
    common.matrix4x4 = TypeOf<Matrix4x4>();
    common.bounds = TypeOf<Bounds>();
    common.color = TypeOf<Color>();
    common.color32 = TypeOf<Color32>();
    common.layerMask = TypeOf<LayerMask>();
    common.animationCurve = TypeOf<ScriptAnimationCurve>();
    common.gradient = TypeOf<ScriptGradient>();
    common.rectOffset = TypeOf<ScriptRectOffset>();
    common.guiStyle = TypeOf<ScriptGUIStyle>();
    // These are static members, so whatever an earlier test recorded or switched on would still be
    // there. Resetting them before the test body also covers a test that set s_Throw and ended
    // early.
    ScriptGUIStyle::s_AfterDeserialize.clear();
    ScriptGUIStyle::s_Throw = false;
    Callbacks::s_Calls.clear();
}

void ScriptFieldTest::TearDown()
{
    // The record lists are static too and would otherwise carry entries from one test into the
    // next. They are emptied while the base fixture is still set up.
    ScriptAnimationCurve::s_Records.clear();
    ScriptGradient::s_Records.clear();
    ScriptRectOffset::s_Records.clear();
    ScriptGUIStyle::s_Records.clear();
    BridgeTest::TearDown();
}

std::vector<uint8_t> ScriptFieldTest::Write(ScriptObject* object, MoxtarScriptCache* cache, uint32_t flags)
{
    // The helper supplies the writer and returns the bytes, while the lambda decides what is
    // written. The class is taken from the object itself, so an object of a derived class is
    // written with its own class's fields, whatever the caller believes it to be.
    return CollectWrittenBytes(flags, [&](BinaryObjectWriter& writer) {
        TransferScriptFields(writer, object, ScriptObjectClass(object), cache);
    });
}

size_t ScriptFieldTest::Read(const std::vector<uint8_t>& bytes, ScriptObject* object, MoxtarScriptCache* cache,
                             uint32_t flags)
{
    // The cacher wants a pointer to a writable block pointer, while the input is const, hence the
    // cast and the named local. No copy is made, so the vector must stay alive and unresized until
    // the read is finished.
    uint8_t* block = const_cast<uint8_t*>(bytes.data());
    // There is only one block, so its size is set one above the data length and every position
    // falls in block 0. For 12 bytes the length is 12 and the block size 13; for an empty vector
    // the block size is 1, never zero.
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    BinaryObjectReader reader(flags, kMemTempAlloc, cacher, 0, bytes.size());
    TransferScriptFields(reader, object, ScriptObjectClass(object), cache);
    // Returns what the reader reports on finishing, so a test can check the outcome of the read as
    // well as the object's fields.
    return reader.End();
}

// Builds the command list for a class without any object, which lets tests inspect the plan apart
// from a transfer. The context takes its key from operations, so the two cannot disagree, and it
// points at the common table that SetUp filled, so SetUp must have run.
ScriptTransferCommandList ScriptFieldTest::Plan(ScriptClass* klass, const ScriptFieldOperations& operations)
{
    ScriptTransferCommandList list;
    ScriptFieldWalkContext context{klass, klass, &m_Manager->GetCommonScriptingClasses(), 0, operations.key};
    BuildScriptTransferCommands(context, operations, list, false);
    return list;
}
} // namespace FieldScripts
