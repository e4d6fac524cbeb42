/*
 * Checks how game objects, transforms and rect transforms are serialized: the type trees they
 * generate, the bytes they write, the references a remapper visits and how older stored data is
 * read. Tests create objects with Make and hand them to Track, whose list the fixture deletes
 * from. Written sizes and patched offsets follow from the order and size of the fields, so adding
 * or moving a serialized field changes several expectations together. The tests of older data pair
 * a byte buffer with a type tree describing it and read both through ReadObjectMatching.
 */
#include "Runtime/Core/GameObject/SceneGraphSerialize.h"
#include "TestSupport/LogCapture.h"

#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

// Builds an object in engine storage and gives it the instance ID by which references are written
// and compared. The caller owns the result; without Track nothing here deletes it.
template<class T>
T& Make()
{
    // Storage and construction are separate steps: the allocator provides raw memory and placement
    // new builds the object in it, both under the same memory label.
    T* object = new (AllocateObjectStorage(sizeof(T), kMemBaseObject)) T(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(object);
    return *object;
}

// The fields directly under the root, as "name:type".
Strings TopLevelFields(Object& object, uint32_t flags)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, flags);
    Strings fields;
    // Moving only between siblings keeps the walk on one level, so a vector field gives one entry
    // such as "m_Children:vector" and its inner array nodes stay out.
    for (TypeTreeIterator it = TypeTreeIterator(&tree, 0).FirstChild(); !it.IsEnd(); it = it.NextSibling())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    return fields;
}

// Records the references a remapper visits, as (instance ID, meta flags).
class RecordingFunctor : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID oldInstanceID, uint32_t metaFlags) override
    {
        // Handing back the same ID asks for no change, so the object can be compared with its
        // references afterwards.
        visits.emplace_back(oldInstanceID, metaFlags);
        return oldInstanceID;
    }
    std::vector<std::pair<InstanceID, uint32_t>> visits;
};

// Runs the object's own serialization with the remapper as the transfer, so the visits come back
// in the order in which the fields are transferred.
std::vector<std::pair<InstanceID, uint32_t>> References(Object& object)
{
    RecordingFunctor functor;
    PPtrRemapper remapper(0, false);
    // The remapper gets the address of a local functor, so the functor has to be set before the
    // serialization and stay alive until it ends.
    remapper.SetGenerateIDFunctor(&functor);
    object.VirtualSerialize(remapper);
    return functor.visits;
}

// A rect transform as older data stored it: the anchored position under its former key.
struct OldRectTransform
{
    Vector2f position{12.0f, -7.0f};
    // Gives the current class's name, so that the tree built from this struct presents itself as a
    // rect transform.
    static const char* GetTypeString() { return RectTransform::kClassName; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(position, "m_Position");
    }
};

class SceneGraphSerializeTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Deletes in the order of tracking. A test must not delete a tracked object itself, or
        // this loop would reach a dead pointer.
        for (Object* object : m_Objects)
            DeleteObject(object);
    }
    // Returns its argument, so that creating and registering an object fit in one expression.
    template<class T>
    T& Track(T& object)
    {
        m_Objects.push_back(&object);
        return object;
    }

    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(SceneGraphSerializeTest, TransformTypeTreeNamesEveryFieldAndCloningLeavesOutReferences)
{
    Transform& transform = Track(Make<Transform>());
    EXPECT_EQ(TopLevelFields(transform, 0),
              (Strings{"m_GameObject:PPtr<GameObject>", "m_LocalRotation:Quaternionf", "m_LocalPosition:Vector3f",
                       "m_LocalScale:Vector3f", "m_Children:vector", "m_Father:PPtr<Transform>"}));
    // With the clone flag the game object, child and father references drop out, and three of the
    // six fields remain.
    EXPECT_EQ(TopLevelFields(transform, kSerializeClone),
              (Strings{"m_LocalRotation:Quaternionf", "m_LocalPosition:Vector3f", "m_LocalScale:Vector3f"}));

    RectTransform& rect = Track(Make<RectTransform>());
    Strings rectFields = TopLevelFields(rect, kSerializeClone);
    // The first three entries are the rotation, position and scale inherited from Transform,
    // already compared above, so the comparison starts at the fourth.
    EXPECT_EQ(Strings(rectFields.begin() + 3, rectFields.end()),
              (Strings{"m_AnchorMin:Vector2f", "m_AnchorMax:Vector2f", "m_AnchoredPosition:Vector2f",
                       "m_SizeDelta:Vector2f", "m_Pivot:Vector2f"}));
}

// Every vector and quaternion field of both classes, and each of its float
// components, carries 0x200000; the reference fields do not.
TEST_F(SceneGraphSerializeTest, VectorFieldsAndTheirComponentsCarryTheVectorFlag)
{
    struct Expected
    {
        const char* field;
        uint32_t metaFlags;
    };
    // The rows follow the order of the tree, because the loop below pairs them by index: six
    // inherited fields first, then the five of the rect transform.
    const Expected expected[] = {
        {"m_GameObject", 0x10041},  {"m_LocalRotation", 0x200800}, {"m_LocalPosition", 0x200800},
        {"m_LocalScale", 0x200800}, {"m_Children", 0x10041},       {"m_Father", 0x10001},
        {"m_AnchorMin", 0x200000},  {"m_AnchorMax", 0x200000},     {"m_AnchoredPosition", 0x200000},
        {"m_SizeDelta", 0x200000},  {"m_Pivot", 0x200000},
    };
    RectTransform& rect = Track(Make<RectTransform>());
    TypeTree tree;
    GenerateTypeTree(rect, tree, 0);
    size_t index = 0;
    for (TypeTreeIterator it = TypeTreeIterator(&tree, 0).FirstChild(); !it.IsEnd(); it = it.NextSibling(), ++index)
    {
        // Has to be an ASSERT: a field beyond the table would otherwise make the next lines read
        // past its end.
        ASSERT_LT(index, std::size(expected));
        EXPECT_STREQ(it.Name(), expected[index].field);
        EXPECT_EQ(it.Node().m_MetaFlag, expected[index].metaFlags) << it.Name();
        // References and the child list have nested nodes too, but those are not float components,
        // so only the field's own flag is compared for them.
        if (std::string(it.Type()) != "Vector2f" && std::string(it.Type()) != "Vector3f" &&
            std::string(it.Type()) != "Quaternionf")
            continue;
        for (TypeTreeIterator component = it.FirstChild(); !component.IsEnd(); component = component.NextSibling())
            EXPECT_EQ(component.Node().m_MetaFlag, expected[index].metaFlags) << it.Name() << "." << component.Name();
    }
    // Catches the opposite case, a tree with fewer fields than the table has rows.
    EXPECT_EQ(index, std::size(expected));

    // Plain transforms get the same flags as the rect transform's inherited fields.
    Transform& transform = Track(Make<Transform>());
    TypeTree transformTree;
    GenerateTypeTree(transform, transformTree, 0);
    // The rotation is the second field; the game object reference stands before it.
    TypeTreeIterator rotation = TypeTreeIterator(&transformTree, 0).FirstChild().NextSibling();
    EXPECT_STREQ(rotation.Name(), "m_LocalRotation");
    EXPECT_EQ(rotation.Node().m_MetaFlag, 0x200800u);
    EXPECT_EQ(rotation.FirstChild().Node().m_MetaFlag, 0x200800u);
}

TEST_F(SceneGraphSerializeTest, GameObjectTypeTree)
{
    GameObject& gameObject = Track(Make<GameObject>());
    EXPECT_EQ(TopLevelFields(gameObject, 0), (Strings{"m_Component:vector", "m_Layer:unsigned int", "m_Name:string",
                                                      "m_Tag:UInt16", "m_IsActive:bool"}));
    TypeTree tree;
    GenerateTypeTree(gameObject, tree, 0);
    EXPECT_EQ(tree.GetNode(0).m_Version, 4);
    // The component list's pairs: the class ID, then the reference in file form.
    const std::string dump = DumpTypeTree(tree, 5);
    // The dump is cut where the next field, m_Layer, begins, leaving the component list alone. The
    // sizes add up from the leaves: a reference is 4 + 8 = 12 bytes, and a pair is 4 + 12 = 16.
    EXPECT_EQ(dump.substr(0, dump.find("1 unsigned int")), "1 vector m_Component -1 0x10041\n"
                                                           "2 Array Array -1 0x10041\n"
                                                           "3 int size 4 0x10041\n"
                                                           "3 pair data 16 0x10041\n"
                                                           "4 int first 4 0x10041\n"
                                                           "4 PPtr<Component> second 12 0x10041\n"
                                                           "5 int m_FileID 4 0x10041\n"
                                                           "5 SInt64 m_PathID 8 0x10041\n");
}

TEST_F(SceneGraphSerializeTest, TransformRoundTripKeepsValuesAndLinks)
{
    GameObject& gameObject = Track(Make<GameObject>());
    Transform& source = Track(Make<Transform>());
    Transform& child = Track(Make<Transform>());
    Transform& father = Track(Make<Transform>());
    gameObject.AttachComponent(&source);
    // The quaternion has unit length, as 0.36 + 0.64 = 1, and the three equal scale factors are
    // what the scale type check below depends on.
    source.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    source.AppendChildInternal(&child);
    source.SetParentInternal(&father);

    std::vector<uint8_t> bytes = WriteObjectToBytes(source);
    // In field order: the game object reference 12, rotation, position and scale 16 + 12 + 12 =
    // 40, the child count 4, one child 12 and the father 12, together 80.
    EXPECT_EQ(bytes.size(), 12u + 40u + 4u + 12u + 12u);
    Transform& copy = Track(Make<Transform>());
    // The reader returns how many bytes it consumed, so equality shows that nothing was left over.
    EXPECT_EQ(ReadObjectFromBytes(bytes, copy), bytes.size());
    EXPECT_EQ(copy.GetGameObjectPtr(), &gameObject);
    EXPECT_EQ(copy.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(copy.GetLocalRotation(), source.GetLocalRotation());
    EXPECT_EQ(copy.GetLocalScale(), Vector3f(2, 2, 2));
    // The 80 bytes have no room for a scale type, so the copy must work it out from the scale it
    // read.
    EXPECT_EQ(copy.GetScaleType(), kUniformScale);
    ASSERT_EQ(copy.GetChildCount(), 1);
    EXPECT_EQ(copy.GetChild(0), &child);
    EXPECT_EQ(copy.GetParent(), &father);
    // Cloning drops the child count along with the references, which leaves only the 40 bytes of
    // rotation, position and scale.
    EXPECT_EQ(WriteObjectToBytes(source, kSerializeClone).size(), 40u);
}

TEST_F(SceneGraphSerializeTest, GameObjectRoundTripKeepsComponentsAndFields)
{
    GameObject& source = Track(Make<GameObject>());
    Transform& transform = Track(Make<Transform>());
    RectTransform& rect = Track(Make<RectTransform>());
    source.AttachComponent(&transform);
    source.AttachComponent(&rect);
    source.SetName("Player");
    source.SetTag(3);
    // A new game object is inactive, so only true can show that the flag was really read into the
    // copy.
    source.SetSelfActiveInternal(true);

    std::vector<uint8_t> bytes = WriteObjectToBytes(source);
    GameObject& copy = Track(Make<GameObject>());
    EXPECT_EQ(ReadObjectFromBytes(bytes, copy), bytes.size());
    ASSERT_EQ(copy.GetComponentCount(), 2);
    EXPECT_EQ(copy.GetComponentPairAtIndex(0).classID, Transform::kClassID);
    EXPECT_EQ(copy.GetComponentAtIndex(0), &transform);
    EXPECT_EQ(copy.GetComponentPairAtIndex(1).classID, RectTransform::kClassID);
    EXPECT_EQ(copy.GetComponentAtIndex(1), &rect);
    EXPECT_STREQ(copy.GetName(), "Player");
    EXPECT_EQ(copy.GetTag(), 3);
    EXPECT_TRUE(copy.IsSelfActive());
}

TEST_F(SceneGraphSerializeTest, RectTransformRoundTripKeepsItsPlacement)
{
    RectTransform& source = Track(Make<RectTransform>());
    // All five values differ from each other, so two fields swapped in reading or writing would
    // show up.
    source.SetAnchorMin(Vector2f(0, 0.25f));
    source.SetAnchorMax(Vector2f(1, 0.75f));
    source.SetPivot(Vector2f(0, 1));
    source.SetSizeDelta(Vector2f(-10, 20));
    source.SetAnchoredPosition(Vector2f(5, -5));

    std::vector<uint8_t> bytes = WriteObjectToBytes(source, kSerializeClone);
    // The inherited rotation, position and scale take 40 bytes, and five Vector2f fields of 8
    // bytes each take another 40.
    EXPECT_EQ(bytes.size(), 40u + 40u);
    RectTransform& copy = Track(Make<RectTransform>());
    EXPECT_EQ(ReadObjectFromBytes(bytes, copy, kSerializeClone), bytes.size());
    EXPECT_EQ(copy.GetAnchorMin(), Vector2f(0, 0.25f));
    EXPECT_EQ(copy.GetAnchorMax(), Vector2f(1, 0.75f));
    EXPECT_EQ(copy.GetPivot(), Vector2f(0, 1));
    EXPECT_EQ(copy.GetSizeDelta(), Vector2f(-10, 20));
    EXPECT_EQ(copy.GetAnchoredPosition(), Vector2f(5, -5));
}

TEST_F(SceneGraphSerializeTest, RemapperSeesOwnedAndBackReferencesWithTheirFlags)
{
    GameObject& gameObject = Track(Make<GameObject>());
    Transform& transform = Track(Make<Transform>());
    Transform& child = Track(Make<Transform>());
    Transform& father = Track(Make<Transform>());
    gameObject.AttachComponent(&transform);
    transform.AppendChildInternal(&child);
    transform.SetParentInternal(&father);
    typedef std::vector<std::pair<InstanceID, uint32_t>> Visits;

    EXPECT_EQ(References(gameObject), (Visits{{transform.GetInstanceID(), 0x10041}}));
    // Visits follow the field order. The father's flags differ from those of the other two by the
    // 0x40 bit alone.
    EXPECT_EQ(References(transform), (Visits{{gameObject.GetInstanceID(), 0x10041},
                                             {child.GetInstanceID(), 0x10041},
                                             {father.GetInstanceID(), 0x10001}}));
}

TEST_F(SceneGraphSerializeTest, StoredGameObjectsBeforeVersionFourAreActiveWhenPersistent)
{
    GameObject& source = Track(Make<GameObject>());
    source.SetName("Old");
    TypeTree tree;
    GenerateTypeTree(source, tree, 0);
    // The source was never made active, so the stored flag is false. All cases read these same
    // bytes; only the version in the tree changes.
    std::vector<uint8_t> bytes = WriteObjectToBytes(source);

    // Only version 3 read into a persistent object overrides the stored false. Version 3 without
    // persistence and version 4 with it both keep the stored value.
    struct Case
    {
        int storedVersion;
        bool persistent;
        bool active;
    } cases[] = {{3, true, true}, {3, false, false}, {4, true, false}};
    for (const Case& c : cases)
    {
        tree.GetNode(0).m_Version = int16_t(c.storedVersion);
        GameObject& copy = Track(Make<GameObject>());
        // Has to come before the read, which decides by this state whether an old object becomes
        // active.
        copy.SetIsPersistent(c.persistent);
        ReadObjectMatching(tree, bytes, copy);
        EXPECT_STREQ(copy.GetName(), "Old");
        EXPECT_EQ(copy.IsSelfActive(), c.active) << c.storedVersion << " " << c.persistent;
        // Clears the state again, so that the fixture deletes the copy as a non-persistent object.
        copy.SetIsPersistent(false);
    }
}

TEST_F(SceneGraphSerializeTest, FormerKeyOfTheAnchoredPositionIsRead)
{
    OldRectTransform old;
    TypeTree tree;
    BuildTypeTree(old, tree);
    RectTransform& rect = Track(Make<RectTransform>());
    // The tree holds nothing but the m_Position key, so the expected value can only have come
    // through the former name.
    ReadObjectMatching(tree, WriteToBytes(old), rect);
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(12.0f, -7.0f));
}

TEST_F(SceneGraphSerializeTest, ReferencesToObjectsOfTheWrongClassAreReadAsNull)
{
    GameObject& gameObject = Track(Make<GameObject>());
    Transform& source = Track(Make<Transform>());
    Transform& child = Track(Make<Transform>());
    source.AppendChildInternal(&child);
    std::vector<uint8_t> bytes = WriteObjectToBytes(source);
    // Point the child and the game object references at each other's objects.
    InstanceID childID = child.GetInstanceID();
    InstanceID gameObjectID = gameObject.GetInstanceID();
    memcpy(bytes.data(), &childID, sizeof(childID));
    // The child reference starts at byte 56: 12 for the game object reference, 40 for rotation,
    // position and scale, and 4 for the child count. The game object reference is at byte 0.
    memcpy(bytes.data() + 12 + 40 + 4, &gameObjectID, sizeof(gameObjectID));

    Transform& copy = Track(Make<Transform>());
    ReadObjectFromBytes(bytes, copy);
    EXPECT_EQ(copy.GetGameObjectPtr(), nullptr);
    // The list keeps its entry although the reference resolves to null; removing it is left to
    // CheckConsistency.
    ASSERT_EQ(copy.GetChildCount(), 1);
    EXPECT_EQ(copy.GetChild(0), nullptr);
    // Capturing starts only here, so the count below covers the consistency check and not the
    // read.
    LogCapture messages;
    copy.CheckConsistency();
    EXPECT_EQ(copy.GetChildCount(), 0);
    EXPECT_EQ(messages.Count("CheckConsistency: Transform child can't be loaded"), 1);
}
