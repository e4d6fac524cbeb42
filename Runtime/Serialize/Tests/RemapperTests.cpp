/*
 * Checks how references are walked and rewritten during serialization. The remapper hands each
 * reference's ID and meta flags to a functor and stores back the ID that it returns. A
 * table-backed functor records those calls, so the tests can compare their order as well as the
 * result. Plain structs cover nested, list and set references, and sample objects cover direct
 * pointers and the collection of strong references through a cycle.
 */
#include "Runtime/Serialize/IDCollectorFunctor.h"
#include "Runtime/Serialize/Tests/SampleObject.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Maps IDs through a table and records the meta flags each reference came with.
class TableFunctor : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID id, uint32_t metaFlags) override
    {
        // Recorded before the lookup, so IDs without a table entry appear too; those come back
        // unchanged.
        m_Seen.push_back({id, metaFlags});
        auto it = m_Table.find(id);
        return it == m_Table.end() ? id : it->second;
    }
    std::map<InstanceID, InstanceID> m_Table;
    std::vector<std::pair<InstanceID, uint32_t>> m_Seen;
};

struct Inner
{
    PPtr<Object> m_Reference;
    int32_t m_Plain = 0;
    static const char* GetTypeString() { return "Inner"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_Plain, "m_Plain", 0x800);
        transfer.Transfer(m_Reference, "m_Reference", 0x1);
    }
};

struct Outer
{
    Inner m_Inner;
    std::vector<Inner> m_List;
    // Set elements cannot be edited in place, and new IDs may sort differently, so remapping has
    // to rebuild the order.
    std::set<PPtr<Object>, bool (*)(const PPtr<Object>&, const PPtr<Object>&)> m_Set{
        [](const PPtr<Object>& a, const PPtr<Object>& b) { return a.GetInstanceID() < b.GetInstanceID(); }};
    std::vector<float> m_Floats;
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // This flag adds to the 0x1 that Inner passes for its reference; m_List passes none, so
        // its reference arrives with 0x1 alone.
        transfer.Transfer(m_Inner, "m_Inner", kMetaStrongReference);
        transfer.Transfer(m_List, "m_List");
        transfer.Transfer(m_Set, "m_Set");
        transfer.Transfer(m_Floats, "m_Floats");
    }
};

TEST(RemapperTest, ReferencesAreReplacedWithCumulativeMetaFlagsAndPlainDataIsLeftAlone)
{
    Outer outer;
    outer.m_Inner.m_Reference = PPtr<Object>(10);
    // The same number as the reference above, so a remapper that touched plain integers would turn
    // it into 100.
    outer.m_Inner.m_Plain = 10;
    outer.m_List.resize(1);
    outer.m_List[0].m_Reference = PPtr<Object>(30);
    outer.m_Set.insert(PPtr<Object>(10));
    outer.m_Set.insert(PPtr<Object>(20));
    outer.m_Floats = {1.0f};

    TableFunctor functor;
    // In the set, 10 becomes 100 and 20 becomes 5, which reverses their order; 30 has no entry and
    // stays.
    functor.m_Table = {{10, 100}, {20, 5}};
    PPtrRemapper remapper(kSerializeClone, false);
    remapper.SetGenerateIDFunctor(&functor);
    outer.Serialize(remapper);

    EXPECT_EQ(outer.m_Inner.m_Reference.GetInstanceID(), 100);
    EXPECT_EQ(outer.m_Inner.m_Plain, 10);
    EXPECT_EQ(outer.m_List[0].m_Reference.GetInstanceID(), 30);
    std::vector<InstanceID> set;
    for (const PPtr<Object>& reference : outer.m_Set)
        set.push_back(reference.GetInstanceID());
    // The remapped set is still ordered.
    EXPECT_EQ(set, (std::vector<InstanceID>{5, 100}));
    // Calls follow field order, and the set is visited in its old order, 10 before 20.
    const std::vector<std::pair<InstanceID, uint32_t>> seen = {
        {10, kMetaStrongReference | 0x1}, {30, 0x1}, {10, 0}, {20, 0}};
    EXPECT_EQ(functor.m_Seen, seen);
    EXPECT_EQ(remapper.GetMetaFlags(), 0u);
}

TEST(RemapperTest, DirectPointersAreReloadedOnlyWhenResolving)
{
    SampleObject* owner = NewSampleObject();
    SampleObject* replacement = NewSampleObject();
    SampleObject* object = NewSampleObject();
    object->m_Owner = owner;
    TableFunctor functor;
    functor.m_Table = {{owner->GetInstanceID(), replacement->GetInstanceID()}};

    // The functor maps the owner to the replacement here too, yet the pointer must stay as it was.
    PPtrRemapper walker(kSerializeLayoutProbe | kSerializeReferenceWalk, false);
    walker.SetGenerateIDFunctor(&functor);
    object->VirtualSerialize(walker);
    EXPECT_EQ(object->m_Owner, owner);
    // The last call is the owner's, because m_Owner is the final field that SampleObject
    // transfers.
    EXPECT_EQ(functor.m_Seen.back(), std::make_pair(owner->GetInstanceID(), uint32_t(0x10001)));

    PPtrRemapper cloner(kSerializeClone, true);
    cloner.SetGenerateIDFunctor(&functor);
    object->VirtualSerialize(cloner);
    EXPECT_EQ(object->m_Owner, replacement);

    // An ID with no object gives null.
    functor.m_Table = {{replacement->GetInstanceID(), -999998}};
    // The table is keyed by the replacement, since the previous pass left m_Owner pointing there.
    object->VirtualSerialize(cloner);
    EXPECT_EQ(object->m_Owner, nullptr);
    DeleteObject(object);
    DeleteObject(replacement);
    DeleteObject(owner);
}

TEST(RemapperTest, CollectorFollowsStrongReferencesOnlyAndStopsOnCycles)
{
    SampleObject* a = NewSampleObject();
    SampleObject* b = NewSampleObject();
    SampleObject* weak = NewSampleObject();
    // m_Target is strong, m_Owner (0x10001) is not.
    a->m_Target = PPtr<Object>(b);
    b->m_Target = PPtr<Object>(a);
    a->m_Owner = weak;

    std::set<InstanceID> collected;
    // The starting object belongs to the result, and b's reference back to a must not restart the
    // walk.
    CollectPPtrs(*a, collected);
    EXPECT_EQ(collected, (std::set<InstanceID>{a->GetInstanceID(), b->GetInstanceID()}));

    // The references keep their targets.
    EXPECT_EQ(a->m_Target.GetInstanceID(), b->GetInstanceID());
    EXPECT_EQ(b->m_Target.GetInstanceID(), a->GetInstanceID());

    // Null and dangling strong references add nothing.
    for (InstanceID target : {0, -999996})
    {
        std::set<InstanceID> single;
        weak->m_Target = PPtr<Object>(target);
        CollectPPtrs(*weak, single);
        EXPECT_EQ(single, (std::set<InstanceID>{weak->GetInstanceID()}));
        EXPECT_EQ(weak->m_Target.GetInstanceID(), target);
    }
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(weak);
}
} // namespace
