/*
 * Clones an object, or a game object with its components and children, in two passes. The first
 * creates the copies, links the hierarchy and records source and clone IDs in a TempRemapTable.
 * The second sends each remaining object's data through memory and redirects its references, which
 * works only because all copies exist by then. The public functions then rename the clone, place
 * it if asked, and awaken the copies last.
 */
#include "Runtime/Serialize/Cloning/CloneObject.h"

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>

namespace
{
constexpr const char* kCloneSuffix = "(Clone)";

// Only the source ID counts, so FindClone can search with a pair whose clone half is a dummy 0.
bool ComparePairsBySource(const TempRemapTable::Pair& a, const TempRemapTable::Pair& b)
{
    return a.first < b.first;
}

// An empty object of the source's class; a script-backed behaviour is bound
// to its source's script first, so that reading the data finds its fields.
Object* ProduceClonedObject(Object& source)
{
    Object* clone = CreateObjectOfClass(source.GetClassID(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    if (clone != nullptr && IsDerivedFrom(source.GetClassID(), ClassID::MoxtarBehaviour))
        GetScriptingBridge().PrepareBehaviourClone(clone, &source);
    return clone;
}

// Declared early because this function and ProduceClonedChildren call each other, one level of the
// hierarchy per round.
Transform* ProduceClonedGameObject(GameObject& source, Transform* sourceTransform, TempRemapTable& table);

void ProduceClonedChildren(Transform& source, Transform& clone, TempRemapTable& table)
{
    for (int i = 0; i < source.GetChildCount(); ++i)
    {
        Transform* child = source.GetChild(i);
        GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        // Missing children are skipped, so the clone may have fewer children than the source,
        // though in the same order.
        if (childObject == nullptr)
            continue;
        if (Transform* clonedChild = ProduceClonedGameObject(*childObject, child, table))
        {
            // Both directions of the link are set here, since the data pass does not transfer
            // them.
            clonedChild->SetParentInternal(&clone);
            clone.AppendChildInternal(clonedChild);
        }
    }
}

// The game object with its components in the same order and, when a
// transform is given, its children; returns the copy's transform.
Transform* ProduceClonedGameObject(GameObject& source, Transform* sourceTransform, TempRemapTable& table)
{
    auto* clone = static_cast<GameObject*>(
        CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefaultNoLock));
    if (clone == nullptr)
        return nullptr;
    table.Add(source.GetInstanceID(), clone->GetInstanceID());
    // Done here because CopyClonedData leaves game objects out.
    GameObject::CopyFieldsForClone(source, *clone);

    for (int i = 0; i < source.GetComponentCount(); ++i)
    {
        Component* component = source.GetComponentAtIndex(i);
        Object* cloned = component != nullptr ? ProduceClonedObject(*component) : nullptr;
        if (cloned == nullptr)
            continue;
        auto* clonedComponent = static_cast<Component*>(cloned);
        // Appending rather than writing at index i leaves no gap when a component could not be
        // cloned.
        clone->AppendComponentPairInternal(source.GetComponentPairAtIndex(i).classID, clonedComponent);
        clonedComponent->SetGameObjectInternal(clone);
        table.Add(component->GetInstanceID(), clonedComponent->GetInstanceID());
    }

    // Asked for only after the loop, which is what gives the clone its components.
    Transform* cloneTransform = sourceTransform != nullptr ? clone->GetTransform() : nullptr;
    if (cloneTransform == nullptr)
        return nullptr;
    // For a plain Transform this is the only copy of its local placement, as CopyClonedData skips
    // that class.
    cloneTransform->CopyLocalTRS(*sourceTransform);
    ProduceClonedChildren(*sourceTransform, *cloneTransform, table);
    return cloneTransform;
}

// Cloning a component therefore clones its whole game object and the children below it. Null means
// the source is cloned alone.
GameObject* RootGameObjectOf(Object& source)
{
    if (source.GetClassID() == GameObject::kClassID)
        return static_cast<GameObject*>(&source);
    if (IsDerivedFrom(source.GetClassID(), Component::kClassID))
        return static_cast<Component&>(source).GetGameObjectPtr();
    return nullptr;
}

void CollectAndProduce(Object& source, TempRemapTable& table)
{
    // Held while all copies are created with kCreateObjectDefaultNoLock, and given up before the
    // data pass.
    ObjectMapLock lock;
    if (GameObject* root = RootGameObjectOf(source))
        ProduceClonedGameObject(*root, root->GetTransform(), table);
    else if (Object* clone = ProduceClonedObject(source))
        table.Add(source.GetInstanceID(), clone->GetInstanceID());
    // FindClone searches by halves and needs the pairs in source order.
    table.Sort();
}

// Writes the source into memory and reads the bytes into the clone, then
// points the clone's references into the copied set at the copies. The
// hierarchy links are not transferred under kSerializeClone: producing the
// copies built them.
void CopyObjectData(Object& source, Object& clone, BlockMemoryCacheWriter& memory, const TempRemapTable& table)
{
    BinaryObjectWriter writer(kSerializeClone, memory);
    source.VirtualSerialize(writer);
    // Must come before the reader is set up, because the memory's TotalLength is only set when
    // writing finishes.
    writer.End();

    MemoryCacherReadBlocks cacher(memory.Blocks(), memory.TotalLength(), memory.BlockSize());
    BinaryObjectReader reader(kSerializeClone | kSerializeCloneRead, clone.GetMemoryLabel(), cacher, 0,
                              memory.TotalLength());
    clone.VirtualSerialize(reader);
    reader.End();

    // The bytes just read still carry the source's references, so remapping has to follow the
    // read.
    RemapFunctorTempRemapTable functor(table);
    PPtrRemapper remapper(kSerializeClone, true);
    remapper.SetGenerateIDFunctor(&functor);
    clone.VirtualSerialize(remapper);
}

void CopyClonedData(const TempRemapTable& table)
{
    // One buffer serves all pairs: each object overwrites the previous one's bytes, and finishing
    // sets the new length.
    BlockMemoryCacheWriter memory(kMemTempAlloc);
    for (const TempRemapTable::Pair& pair : table)
    {
        Object* source = FindLiveObject(pair.first);
        Object* clone = FindLiveObject(pair.second);
        if (source == nullptr || clone == nullptr)
            continue;
        const int classID = source->GetClassID();
        // Both were completed while the copies were produced. The test is for the exact class, so
        // a class derived from Transform still has its data copied.
        if (classID == GameObject::kClassID || classID == Transform::kClassID)
            continue;
        CopyObjectData(*source, *clone, memory, table);
    }
}

// "Tree" becomes "Tree(Clone)", and cloning that gives "Tree(Clone)(Clone)". Callers pass only the
// returned clone, so copied children keep their names.
void AppendCloneSuffix(Object& clone)
{
    EngineString name(clone.GetName());
    name += kCloneSuffix;
    clone.SetName(name.c_str());
}

Transform* TransformOfClone(Object& clone)
{
    GameObject* gameObject = RootGameObjectOf(clone);
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
} // namespace

void TempRemapTable::Sort()
{
    std::sort(m_Pairs.begin(), m_Pairs.end(), &ComparePairsBySource);
}

// Requires a sorted table; 0 means that the source was not cloned.
InstanceID TempRemapTable::FindClone(InstanceID source) const
{
    const Pair* found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), Pair(source, 0), &ComparePairsBySource);
    return found != m_Pairs.end() && found->first == source ? found->second : 0;
}

InstanceID RemapFunctorTempRemapTable::GenerateInstanceID(InstanceID oldInstanceID, uint32_t /*metaFlags*/)
{
    const InstanceID clone = m_Table.FindClone(oldInstanceID);
    // References out of the copied set stay as they are. With pairs 10 to 71 and 20 to 72, 20
    // becomes 72 while 30 stays 30.
    return clone != 0 ? clone : oldInstanceID;
}

// Pass an empty table: the data pass works through every pair in it, including any left from an
// earlier clone. The result corresponds to the source itself, so cloning a component returns the
// component's copy, not its game object. The copies are not yet awake.
Object* CloneObjectImpl(Object* source, TempRemapTable& table)
{
    if (source == nullptr)
        return nullptr;
    CollectAndProduce(*source, table);
    CopyClonedData(table);
    return PPtrToObject(table.FindClone(source->GetInstanceID()));
}

// Run this once data, name and placement are final. Every live copy is queued before the first one
// is awakened.
void AwakeAndActivateClonedObjects(const TempRemapTable& table)
{
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const TempRemapTable::Pair& pair : table)
    {
        if (Object* clone = FindLiveObject(pair.second))
        {
            clone->SetHideFlags(0);
            queue.Add(*clone);
        }
    }
    queue.AwakeAll(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

Object* CloneObject(Object* source)
{
    TempRemapTable table;
    Object* clone = CloneObjectImpl(source, table);
    if (clone == nullptr)
        return nullptr;
    AppendCloneSuffix(*clone);
    AwakeAndActivateClonedObjects(table);
    return clone;
}

// The caller still has to pass the same table to AwakeAndActivateClonedObjects. Position and
// rotation are ignored when the clone has no transform.
Object* InstantiateObjectUnawoken(Object* source, const Vector3f& position, const Quaternionf& rotation,
                                  TempRemapTable& table)
{
    Object* clone = CloneObjectImpl(source, table);
    if (clone == nullptr)
        return nullptr;
    AppendCloneSuffix(*clone);
    if (Transform* transform = TransformOfClone(*clone))
    {
        // A rect transform computes its rect first, so that placing it
        // starts from its current layout.
        if (IsDerivedFrom(transform->GetClassID(), RectTransform::kClassID))
            transform->AwakeAfterLoad(kDefaultAwakeFromLoad);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
    return clone;
}

// The table lives just long enough to awaken the copies after placement; a null source gives null.
Object* InstantiateObject(Object* source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable table;
    Object* clone = InstantiateObjectUnawoken(source, position, rotation, table);
    if (clone != nullptr)
        AwakeAndActivateClonedObjects(table);
    return clone;
}
