/*
 * Turns a script type into a match rule once, walks one game object, its subtree or its chain of
 * parents with that rule, and hands the matches back as script objects. A Search carries the
 * query, the rule and the results through the walk, and a false return from Visit is what ends it
 * early. Matches are gathered as native pointers first; script objects are made for them only
 * after the walk is over. They leave as one object, a filled list or a new array.
 */
#include "Runtime/Moxtar/ComponentSearch.h"

#include "Platform/Moxtar/Array.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptObjectOperations.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <vector>

namespace
{
constexpr size_t kReservedMatches = 10;

// What a type matches: a native class ID, or (classID -1) a script class.
struct Match
{
    // While this is -1, scriptClass decides the match; any other value makes Matches ignore
    // scriptClass.
    int classID = -1;
    ScriptClass* scriptClass = nullptr;

    bool Matches(const ComponentPair& pair) const
    {
        if (classID != -1)
            return IsDerivedFrom(pair.classID, classID);
        // The cast below relies on this test: only a component with exactly this class ID is read
        // as a MoxtarBehaviour.
        if (pair.classID != MoxtarBehaviour::kClassID)
            return false;
        ScriptClass* klass = static_cast<const MoxtarBehaviour*>(pair.component)->GetScriptClass();
        return ScriptClassIsSubclassOf(klass, scriptClass);
    }
};

// Sets one side of the rule and leaves the other at its empty value. Without a manager no native
// ID can be looked up, so the type is treated as a script class.
Match MatchOf(ScriptClass* klass)
{
    const MoxtarManager* manager = GetMoxtarManager();
    const int classID = manager != nullptr ? manager->ClassIDForExactScriptClass(klass) : -1;
    return Match{classID, classID == -1 ? klass : nullptr};
}

struct Search
{
    // Held by reference, so the query must outlive the search.
    const ComponentQuery& query;
    Match match;
    std::vector<Component*> found;
    // Set by a single search only, which leaves found empty; it stays null when nothing matches.
    Component* first = nullptr;

    // False once a single search has its match.
    bool Visit(GameObject& gameObject)
    {
        // An inactive object is passed over, but true lets the walk go on to its children or
        // parents.
        if (!query.includeInactive && !gameObject.IsActive())
            return true;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            const ComponentPair& pair = gameObject.GetComponentPairAtIndex(i);
            if (!match.Matches(pair))
                continue;
            // A single search keeps its match without a list: it is the hot
            // path of script code's component lookups.
            if (query.single)
            {
                first = pair.component;
                return false;
            }
            // Reserving at the first match spares a search without matches the allocation.
            if (found.empty())
                found.reserve(kReservedMatches);
            found.push_back(pair.component);
        }
        return true;
    }

    // Depth first, the object before its children: if A has children B and C, and B has child D,
    // the order is A, B, D, C. A false from any level unwinds the whole recursion.
    bool VisitChildren(GameObject& gameObject)
    {
        if (!Visit(gameObject))
            return false;
        const Transform* transform = gameObject.GetTransform();
        for (int i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
        {
            GameObject* child = transform->GetChild(i)->GetGameObjectPtr();
            if (child != nullptr && !VisitChildren(*child))
                return false;
        }
        return true;
    }

    // The starting object is visited too, before its parents.
    void VisitParents(GameObject& gameObject)
    {
        for (GameObject* walk = &gameObject; walk != nullptr;)
        {
            if (!Visit(*walk))
                return;
            const Transform* transform = walk->GetTransform();
            const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
            walk = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        }
    }
};

// Writes straight into the list's fields, found by name. With an array of length 4 and 2 matches,
// slots 0 and 1 are set, 2 and 3 are cleared and the size becomes 2; 6 matches need a new array of
// length 6.
ScriptObject* FillList(ScriptObject* list, const std::vector<ScriptObject*>& objects, ScriptClass* elementClass)
{
    ScriptClass* listClass = ScriptObjectClass(list);
    char* base = reinterpret_cast<char*>(list);
    ScriptArray*& items =
        *reinterpret_cast<ScriptArray**>(base + ScriptFieldOffset(ScriptClassFieldFromName(listClass, "_items")));
    int32_t& size = *reinterpret_cast<int32_t*>(base + ScriptFieldOffset(ScriptClassFieldFromName(listClass, "_size")));
    int32_t& version =
        *reinterpret_cast<int32_t*>(base + ScriptFieldOffset(ScriptClassFieldFromName(listClass, "_version")));
    const int count = int(objects.size());
    // A grown array keeps the class of the list's own, so that script code
    // sees the list's element type whatever the search looked for.
    if (items == nullptr)
        items = ScriptArrayNew(elementClass, sizeof(ScriptObject*), count);
    else if (ScriptArrayLength(items) < count)
        items = Moxtar::NewArrayOfClass(ScriptObjectClass(items), count);
    // Runs over the whole array, not just count, so that slots past the new size do not keep old
    // objects referenced.
    for (int i = 0; i < ScriptArrayLength(items); ++i)
        ScriptArraySetReference(items, i, i < count ? objects[size_t(i)] : nullptr);
    size = count;
    // List<T> enumerators compare this counter to notice that the list changed under them.
    ++version;
    return nullptr;
}
} // namespace

ScriptObject* FindComponentsOfScriptType(const ComponentQuery& query)
{
    if (query.systemType == nullptr)
        RaiseArgumentException("Type cannot be null.");
    ScriptClass* klass = ScriptClassFromSystemType(query.systemType);
    Search search{query, MatchOf(klass), {}};
    // The direction counts only for a recursive query, and any value but kTowardParents walks the
    // children.
    if (!query.recursive)
        search.Visit(*query.gameObject);
    else if (query.direction == ComponentQuery::kTowardParents)
        search.VisitParents(*query.gameObject);
    else
        search.VisitChildren(*query.gameObject);

    if (query.single)
        return GetOrCreateScriptObject(search.first);
    std::vector<ScriptObject*> objects;
    objects.reserve(search.found.size());
    for (Component* component : search.found)
        objects.push_back(GetOrCreateScriptObject(component));
    const MoxtarManager* manager = GetMoxtarManager();
    ScriptClass* elementClass =
        query.typedResult || manager == nullptr ? klass : manager->GetCommonScriptingClasses().component;
    if (query.resultList != nullptr)
        return FillList(query.resultList, objects, elementClass);
    return ScriptArrayFromObjects(objects.data(), int(objects.size()), elementClass);
}

ScriptObject* GetComponentOfScriptType(GameObject& gameObject, ScriptObject* systemType)
{
    // A native class needs no walk, as the game object can be asked by class ID; only script
    // classes go through the general search.
    const Match match = MatchOf(ScriptClassFromSystemType(systemType));
    if (match.classID != -1)
        return GetOrCreateScriptObject(gameObject.FindComponentOfClass(match.classID));
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.systemType = systemType;
    query.single = true;
    // Without this, Visit would skip an inactive game object and find nothing on it.
    query.includeInactive = true;
    query.direction = ComponentQuery::kTowardChildren;
    query.typedResult = true;
    return FindComponentsOfScriptType(query);
}
