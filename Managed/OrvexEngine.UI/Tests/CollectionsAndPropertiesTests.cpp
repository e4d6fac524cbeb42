// The UI library's building blocks: the indexed set, the object and list
// pools and the property-change helpers.
#include "Managed/OrvexEngine.UI/Controls/ColorBlock.h"
#include "Managed/OrvexEngine.UI/Core/IndexedSet.h"
#include "Managed/OrvexEngine.UI/Core/ObjectPool.h"
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine.UI/Utility/SetPropertyUtility.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/String.h"

#include <cmath>
#include <string>

namespace UITests
{
namespace
{
using OrvexEngine::Color;
using OrvexEngine::UI::ColorBlock;
using OrvexEngine::UI::IndexedSet;
using OrvexEngine::UI::ListPool;
using OrvexEngine::UI::ObjectPool;
using OrvexEngine::UI::SetPropertyUtility;
using TextSet = IndexedSet<System::String*>;

class UICollections : public UITest
{
protected:
    // The set's elements in list order, as one text.
    static std::string Order(TextSet* set)
    {
        std::string order;
        for (int32_t i = 0; i < set->get_Count(); ++i)
            order += Moxtar::ToUTF8(set->get_Item(i));
        return order;
    }
};

// Removing A from A, B, C moves C into place 0 and gives "CB", so a removal costs no shifting but
// does not keep the order. Adding A a second time changes nothing.
TEST_F(UICollections, AnIndexedSetKeepsOneOfEachAndFillsARemovedPlaceWithTheLast)
{
    TextSet* set = TextSet::New();
    System::String* a = u"A"_s;
    System::String* b = u"B"_s;
    System::String* c = u"C"_s;
    set->Add(a);
    set->Add(b);
    set->Add(c);
    set->Add(a);
    EXPECT_EQ(set->get_Count(), 3);

    EXPECT_TRUE(set->Remove(a));
    EXPECT_EQ(Order(set), "CB");
    EXPECT_EQ(set->IndexOf(c), 0);
    EXPECT_EQ(set->IndexOf(b), 1);
    EXPECT_EQ(set->IndexOf(a), -1);
    EXPECT_FALSE(set->Contains(a));
    EXPECT_FALSE(set->Remove(a));

    // Replacing an element moves the mapping with it.
    set->set_Item(1, a);
    EXPECT_EQ(Order(set), "CA");
    EXPECT_EQ(set->IndexOf(a), 1);
    EXPECT_FALSE(set->Contains(b));

    // With a predicate that is always true, each removal may pull the last element into the gap.
    // One skipped there would leave the count above zero.
    set->RemoveAll(TextSet::Predicate::Create<[](System::String*) { return true; }>());
    EXPECT_EQ(set->get_Count(), 0);
    EXPECT_FALSE(set->Contains(c));
}

TEST_F(UICollections, AnIndexedSetRefusesInsertionAndEnumeration)
{
    TextSet* set = TextSet::New();
    // Runs the call and returns the type name of the managed exception it raised, or "nothing"
    // when it came back normally, so a missing exception shows up as a readable mismatch.
    const auto raised = [](auto&& call) -> std::string {
        try
        {
            call();
        }
        catch (const Moxtar::ManagedException& e)
        {
            return Moxtar::ToUTF8(e.Get()->GetType()->get_Name());
        }
        return "nothing";
    };
    EXPECT_EQ(raised([set] { set->Insert(0, u"A"_s); }), "NotSupportedException");
    EXPECT_EQ(raised([set] { set->GetEnumerator(); }), "InvalidOperationException");
    // The refused insertion must fail before it touches the set.
    EXPECT_EQ(set->get_Count(), 0);
}

TEST_F(UICollections, AfterSortEveryIndexIsTheNewPosition)
{
    TextSet* set = TextSet::New();
    for (const char* text : {"E", "B", "D", "A", "C", "F"})
        set->Add(Moxtar::NewString(text));
    // A removal before the sort leaves the map out of list order.
    set->Remove(u"B"_s);
    set->Sort(TextSet::Comparison::Create<[](System::String* x, System::String* y) {
        // Only the sign of the result matters to the sort.
        return int32_t(Moxtar::ToUTF8(x).compare(Moxtar::ToUTF8(y)));
    }>());
    EXPECT_EQ(Order(set), "ACDEF");
    // Indexes kept from before the sort would still put E at 0, where A now stands, so each
    // element is looked up by its new position.
    for (int32_t i = 0; i < set->get_Count(); ++i)
        EXPECT_EQ(set->IndexOf(set->get_Item(i)), i) << Moxtar::ToUTF8(set->get_Item(i));
}

// Counts how often the pool's two callbacks ran on it. The fields have no initializers here; the
// expected counts rely on a new object starting at zero.
class PooledThing : public System::Object
{
public:
    int32_t gets;
    int32_t releases;
};
const auto s_PooledThing = Moxtar::ClassBuilder<PooledThing>(kTestImage, kTestNamespace, "PooledThing");

TEST_F(UICollections, APoolHandsBackWhatWasReleasedAndCountsWhatItMade)
{
    using Pool = ObjectPool<PooledThing*>;
    // The first callback runs on each Get, also for a newly made object, and the second on each
    // Release. Two gets around one release therefore count 2 and 1.
    Pool* pool = Pool::New(Pool::Action::Create<[](PooledThing* thing) { ++thing->gets; }>(),
                           Pool::Action::Create<[](PooledThing* thing) { ++thing->releases; }>());
    PooledThing* first = pool->Get();
    EXPECT_EQ(pool->get_countAll(), 1);
    EXPECT_EQ(pool->get_countActive(), 1);
    pool->Release(first);
    EXPECT_EQ(pool->get_countInactive(), 1);
    EXPECT_EQ(pool->get_countActive(), 0);
    // The same object comes back, so the pool took it from its store and did not make another.
    EXPECT_EQ(pool->Get(), first);
    EXPECT_EQ(first->gets, 2);
    EXPECT_EQ(first->releases, 1);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(UICollections, ARepeatedReleaseIsLoggedOnceAndNeverHandsTheObjectOutTwice)
{
    using Pool = ObjectPool<PooledThing*>;
    // Both callbacks may be null; the pool then just stores and hands out.
    Pool* pool = Pool::New(nullptr, nullptr);
    PooledThing* thing = pool->Get();
    pool->Release(thing);
    pool->Release(thing);
    EXPECT_EQ(m_Console.Lines().size(), 1u) << m_Console.Text();
    EXPECT_TRUE(m_Console.Contains("released to its pool twice"));
    // The second release is turned down, so the store holds the object once. Stored twice, it
    // would go to both of the next two callers.
    EXPECT_EQ(pool->get_countInactive(), 1);
    PooledThing* first = pool->Get();
    PooledThing* second = pool->Get();
    EXPECT_EQ(first, thing);
    EXPECT_NE(second, thing);
    // One object from the first Get and one made because the store was empty at the last Get.
    EXPECT_EQ(pool->get_countAll(), 2);
}

TEST_F(UICollections, AReleasedListComesBackEmpty)
{
    auto* list = ListPool<int32_t>::Get();
    list->Add(7);
    list->Add(8);
    ListPool<int32_t>::Release(list);
    auto* again = ListPool<int32_t>::Get();
    // The same pointer shows that this is the list that held 7 and 8, emptied, and not a fresh
    // one.
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->get_Count(), 0);
    ListPool<int32_t>::Release(again);
}

TEST_F(UICollections, PropertySettersReportAChangeByTheirTypesEquality)
{
    const float nan = std::nanf("");
    float stored = nan;
    // A float is compared by its Equals, for which NaN equals NaN. SetColor compares channel by
    // channel with the operator, for which NaN differs even from itself.
    EXPECT_FALSE(SetPropertyUtility::SetStruct(stored, nan)) << "NaN to NaN is no change for a float";
    EXPECT_TRUE(SetPropertyUtility::SetStruct(stored, 1.0f));
    EXPECT_EQ(stored, 1.0f);

    Color color{nan, 0, 0, 1};
    EXPECT_TRUE(SetPropertyUtility::SetColor(color, Color{nan, 0, 0, 1})) << "a NaN channel is always a change";
    color = Color{1, 0, 0, 1};
    EXPECT_FALSE(SetPropertyUtility::SetColor(color, Color{1, 0, 0, 1}));

    ColorBlock block = ColorBlock::get_defaultColorBlock();
    // Colour blocks are compared by value: two separate defaults are equal, and a different fade
    // duration alone makes a change.
    EXPECT_FALSE(SetPropertyUtility::SetStruct(block, ColorBlock::get_defaultColorBlock()));
    ColorBlock slower = ColorBlock::get_defaultColorBlock();
    slower.set_fadeDuration(0.5f);
    EXPECT_TRUE(SetPropertyUtility::SetStruct(block, slower));
    EXPECT_EQ(block.get_fadeDuration(), 0.5f);

    System::String* reference = nullptr;
    EXPECT_FALSE(SetPropertyUtility::SetClass(reference, static_cast<System::String*>(nullptr)));
    System::String* text = u"one"_s;
    EXPECT_TRUE(SetPropertyUtility::SetClass(reference, text));
    EXPECT_FALSE(SetPropertyUtility::SetClass(reference, text));
    EXPECT_TRUE(SetPropertyUtility::SetClass(reference, static_cast<System::String*>(nullptr)));
    EXPECT_EQ(reference, nullptr);
}

// Comparison follows the engine's rule that a destroyed object equals null, although the pointer
// itself is not null.
TEST_F(UICollections, AReferenceSetterCountsADestroyedEngineObjectAsNull)
{
    OrvexEngine::RectTransform* root = MakeRect("Root");
    OrvexEngine::GameObject* first = MakeRect("First", root)->get_gameObject();
    OrvexEngine::GameObject* second = MakeRect("Second", root)->get_gameObject();
    OrvexEngine::GameObject* stored = nullptr;
    // Destroyed at once and not at the end of a frame, since this test runs none.
    OrvexEngine::Object::DestroyImmediate(first);
    EXPECT_FALSE(SetPropertyUtility::SetClass(stored, first)) << "null to a destroyed object";
    EXPECT_EQ(stored, nullptr);

    stored = first;
    OrvexEngine::Object::DestroyImmediate(second);
    EXPECT_FALSE(SetPropertyUtility::SetClass(stored, second)) << "one destroyed object to another";
    // A result of false leaves the stored pointer untouched, so it still names the first destroyed
    // object and not the one passed in.
    EXPECT_EQ(stored, first);
    EXPECT_FALSE(SetPropertyUtility::SetClass(stored, static_cast<OrvexEngine::GameObject*>(nullptr)));
    EXPECT_EQ(stored, first);

    OrvexEngine::GameObject* live = MakeRect("Live", root)->get_gameObject();
    // Going from a destroyed object to a live one is a change from null to something, so it is
    // stored.
    EXPECT_TRUE(SetPropertyUtility::SetClass(stored, live));
    EXPECT_EQ(stored, live);
}
} // namespace
} // namespace UITests
