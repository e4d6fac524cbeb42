/*
 * Tests the search for components by script type on a scene of two objects: a root with a
 * Recorder, and its child with a DerivedRecorder and a Receiver. A test builds a query, switches
 * on what it is about, runs the search and compares the script instances found with those of the
 * components the fixture added. Matches come back as an array, as one object when a single result
 * is asked for, or in the caller's list, in which case the search returns null. A null type ends
 * in a managed exception, which RaisedText turns into text to compare.
 */
#include "Platform/Moxtar/Collections.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ComponentSearch.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"

#include <functional>
#include <string>
#include <vector>

namespace ComponentSearchTests
{
using namespace BehaviourScripts;
using Moxtar::TypeOf;
using System::Collections::Generic::List;

namespace
{
class ComponentSearchTest : public BehaviourTest
{
protected:
    // The base SetUp has to run first, since it prepares the manager that script components need.
    // The order of the AddScript calls matters too: the tests expect the child's DerivedRecorder
    // ahead of its Receiver.
    void SetUp() override
    {
        BehaviourTest::SetUp();
        m_Root = &MakeObject("Root");
        m_Child = &MakeChild(*m_Root, "Child");
        m_RootRecorder = &AddScript<Recorder>(*m_Root);
        m_ChildDerived = &AddScript<DerivedRecorder>(*m_Child);
        m_ChildReceiver = &AddScript<Receiver>(*m_Child);
    }

    // Sets only the start object, the type and a typed result. Recursion, direction, inactive
    // objects, single result and result list keep the query's defaults until a test changes them.
    ComponentQuery Query(ScriptClass* klass, GameObject& from)
    {
        ComponentQuery query;
        query.gameObject = &from;
        query.systemType = ScriptClassTypeObject(klass);
        query.typedResult = true;
        return query;
    }

    static std::vector<ScriptObject*> Elements(ScriptObject* array)
    {
        // A null array gives an empty vector, so a caller cannot tell a null result from an array
        // without elements.
        std::vector<ScriptObject*> elements;
        for (int i = 0; array != nullptr && i < ScriptArrayLength(static_cast<ScriptArray*>(array)); ++i)
            elements.push_back(ScriptArrayGetReference(static_cast<ScriptArray*>(array), i));
        return elements;
    }

    // Borrowed pointers: the base fixture destroys the objects after the test, and the components
    // go with them.
    GameObject* m_Root = nullptr;
    GameObject* m_Child = nullptr;
    ::MoxtarBehaviour* m_RootRecorder = nullptr;
    ::MoxtarBehaviour* m_ChildDerived = nullptr;
    ::MoxtarBehaviour* m_ChildReceiver = nullptr;
};

TEST_F(ComponentSearchTest, AScriptClassFindsItsOwnAndDerivedScriptsOwnObjectFirst)
{
    ComponentQuery query = Query(TypeOf<Recorder>(), *m_Root);
    // Without recursion only the root is searched, giving one match. With it the child's
    // DerivedRecorder matches as well, because it derives from Recorder.
    EXPECT_EQ(Elements(FindComponentsOfScriptType(query)), std::vector<ScriptObject*>{m_RootRecorder->GetInstance()});
    query.recursive = true;
    EXPECT_EQ(Elements(FindComponentsOfScriptType(query)),
              (std::vector<ScriptObject*>{m_RootRecorder->GetInstance(), m_ChildDerived->GetInstance()}));

    ComponentQuery parents = Query(TypeOf<Recorder>(), *m_Child);
    parents.recursive = true;
    parents.direction = ComponentQuery::kTowardParents;
    // Going up from the child, both its DerivedRecorder and the root's Recorder would match. A
    // single result is the nearest one, returned as the object itself and not in an array.
    parents.single = true;
    EXPECT_EQ(FindComponentsOfScriptType(parents), m_ChildDerived->GetInstance());
}

TEST_F(ComponentSearchTest, ANativeTypeFindsScriptBehavioursThatDeriveFromItsClass)
{
    ComponentQuery query = Query(TypeOf<EngineBehaviour>(), *m_Child);
    // Without a typed result the array is one of Component, the class checked below, although the
    // search was for EngineBehaviour.
    query.typedResult = false;
    ScriptObject* found = FindComponentsOfScriptType(query);
    EXPECT_EQ(Elements(found),
              (std::vector<ScriptObject*>{m_ChildDerived->GetInstance(), m_ChildReceiver->GetInstance()}));
    EXPECT_EQ(ScriptObjectClass(found), ScriptArrayClass(TypeOf<EngineComponent>(), 1));
    EXPECT_EQ(GetComponentOfScriptType(*m_Child, ScriptClassTypeObject(TypeOf<EngineBehaviour>())),
              m_ChildDerived->GetInstance());
}

TEST_F(ComponentSearchTest, InactiveObjectsCountOnlyWhenAskedExceptForTheSingleComponentFastPath)
{
    // Switches off the child only, so the search from the root still starts at an active object
    // and the Receiver is the one thing the flag decides about.
    m_Child->SetActive(false);
    ComponentQuery query = Query(TypeOf<Receiver>(), *m_Root);
    query.recursive = true;
    EXPECT_TRUE(Elements(FindComponentsOfScriptType(query)).empty());
    query.includeInactive = true;
    EXPECT_EQ(Elements(FindComponentsOfScriptType(query)), std::vector<ScriptObject*>{m_ChildReceiver->GetInstance()});
    // Asked directly on the inactive child, the single-component path returns the Receiver with no
    // flag set.
    EXPECT_EQ(GetComponentOfScriptType(*m_Child, ScriptClassTypeObject(TypeOf<Receiver>())),
              m_ChildReceiver->GetInstance());
}

TEST_F(ComponentSearchTest, FillingAListClearsItsSurplusSlotsAndBumpsItsVersion)
{
    auto* list = List<System::Object*>::New();
    // The list itself serves as filler: any non-null reference will do to show later that a slot
    // was cleared. Version and capacity are read after the loop, because adding changes them.
    for (int i = 0; i < 5; ++i)
        list->Add(list);
    const int32_t version = list->_version;
    const int32_t capacity = ScriptArrayLength(list->_items);
    ComponentQuery query = Query(TypeOf<Recorder>(), *m_Root);
    query.recursive = true;
    query.resultList = list;
    EXPECT_EQ(FindComponentsOfScriptType(query), nullptr);
    // Two matches replace the five old entries. The array is long enough and is kept, so slots 2
    // and up must be nulled, or they would keep the old references alive.
    EXPECT_EQ(list->get_Count(), 2);
    EXPECT_EQ(list->_version, version + 1);
    // Fatal on failure, because the loop below reads up to the old capacity.
    ASSERT_EQ(ScriptArrayLength(list->_items), capacity);
    EXPECT_EQ(list->get_Item(1), m_ChildDerived->GetInstance());
    for (int i = 2; i < capacity; ++i)
        EXPECT_EQ(ScriptArrayGetReference(list->_items, i), nullptr) << i;
}

// A list whose array is too short gets one of exactly the count; it keeps the
// class of the list's own array, whatever element class the search asked for.
TEST_F(ComponentSearchTest, AListTooShortForTheMatchesGetsAnArrayOfExactlyTheCount)
{
    auto* list = List<Recorder*>::New();
    ComponentQuery query = Query(TypeOf<Recorder>(), *m_Root);
    query.recursive = true;
    // Asks for the untyped result on purpose: an array returned by the search would then be one of
    // Component, while the list must still hold an array of Recorder.
    query.typedResult = false;
    query.resultList = list;
    EXPECT_EQ(FindComponentsOfScriptType(query), nullptr);
    ASSERT_EQ(list->get_Count(), 2);
    EXPECT_EQ(ScriptArrayLength(list->_items), 2);
    EXPECT_EQ(ScriptObjectClass(list->_items), ScriptArrayClass(TypeOf<Recorder>(), 1));
    EXPECT_EQ(list->get_Item(0), m_RootRecorder->GetInstance());
}

// Gives "<class>: <message>" for a managed exception. The fixed text for a search that raises
// nothing makes the comparison fail with a readable reason; other C++ exceptions pass through.
std::string RaisedText(const std::function<void()>& search)
{
    try
    {
        search();
    }
    catch (const Moxtar::ManagedException& thrown)
    {
        return ScriptClassName(ScriptObjectClass(thrown.Get())) + std::string(": ") +
               ScriptStringToUTF8(thrown.Get()->get_Message());
    }
    return "nothing raised";
}

TEST_F(ComponentSearchTest, ANullTypeRaisesArgumentException)
{
    ComponentQuery query = Query(TypeOf<Recorder>(), *m_Root);
    query.systemType = nullptr;
    EXPECT_EQ(RaisedText([&] { FindComponentsOfScriptType(query); }), "ArgumentException: Type cannot be null.");
    // The single-component path stands on the same search for a type of no native class.
    EXPECT_EQ(RaisedText([&] { GetComponentOfScriptType(*m_Root, nullptr); }),
              "ArgumentException: Type cannot be null.");
}
} // namespace
} // namespace ComponentSearchTests
