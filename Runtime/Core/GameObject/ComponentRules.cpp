#include "Runtime/Core/GameObject/ComponentRules.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

#include <algorithm>
#include <initializer_list>
#include <map>

namespace
{
typedef std::map<int, ComponentClassSet> ComponentRuleTable;

struct ComponentRules
{
    ComponentRuleTable requiredComponents;
    ComponentRuleTable conflictingComponents;
    ComponentClassSet allowMultipleComponents;
    bool built = false;
};

ComponentRules& Rules()
{
    static ComponentRules rules;
    return rules;
}

void InsertSorted(ComponentClassSet& set, int classID)
{
    auto it = std::lower_bound(set.begin(), set.end(), classID);
    if (it == set.end() || *it != classID)
        set.insert(it, classID);
}

void AddRule(ComponentRuleTable& table, int classID, int otherClassID)
{
    std::vector<int> derived;
    FindAllDerivedClasses(classID, derived, false);
    for (int derivedClassID : derived)
        InsertSorted(table[derivedClassID], otherClassID);
    InsertSorted(table[classID], otherClassID);
}

void Require(int classID, std::initializer_list<int> required)
{
    for (int requiredClassID : required)
        AddComponentRequirement(classID, requiredClassID);
}

void Conflict(int classID, std::initializer_list<int> conflicting)
{
    for (int conflictingClassID : conflicting)
        AddComponentConflict(classID, conflictingClassID);
}

void EnsureBuilt()
{
    if (!Rules().built)
        BuildComponentRules();
}

constexpr int kTransform = 4;
constexpr int kCamera = 20;
constexpr int kAudioBehaviour = 180;
constexpr int kRectTransform = 224;
} // namespace

void AddComponentRequirement(int classID, int requiredClassID)
{
    AddRule(Rules().requiredComponents, classID, requiredClassID);
}

void AddComponentConflict(int classID, int conflictingClassID)
{
    if (classID == -1 || conflictingClassID == -1)
        return;
    AddRule(Rules().conflictingComponents, classID, conflictingClassID);
}

void BuildComponentRules()
{
    ComponentRules& rules = Rules();
    rules.built = true;
    rules.requiredComponents.clear();
    rules.conflictingComponents.clear();
    rules.allowMultipleComponents.clear();

    for (int classID : {25, 33, 12, 15, 76, 198, 199, 20, 108, 212, 54, 50, 53})
        Require(classID, {kTransform});
    Require(230, {kTransform, 50});
    Require(247, {50});
    Require(133, {kTransform});
    Require(82, {kTransform});
    Require(81, {kTransform});
    Require(167, {kTransform});
    for (int classID : {169, 168, 170, 164, 165, 166})
        Require(classID, {kAudioBehaviour});
    Require(102, {kTransform, 23});
    Require(56, {kTransform});
    Require(57, {54});
    Require(75, {54});
    Require(124, {kCamera});
    Require(92, {kCamera});
    Require(122, {kTransform});
    Require(223, {kRectTransform});
    Require(183, {kTransform, 137});

    Conflict(33, {102, 212});
    Conflict(102, {33});
    Conflict(23, {212});
    Conflict(212, {33, 23});
    for (int classID : {54, 56, 57, 75})
        Conflict(classID, {50, 53, 230});
    for (int classID : {50, 53, 230})
        Conflict(classID, {54, 56, 57, 75});
    Conflict(246, {54, 56, 57});
    Conflict(248, {54, 56, 248});

    for (int classID : {231, 232, 233, 234, 235, 247, 59,  138, 144, 153, 145, 82,
                        191, 45,  114, 148, 65,  135, 136, 64,  58,  61,  68,  60})
        InsertSorted(rules.allowMultipleComponents, classID);
}

const ComponentClassSet& GetComponentRequirements(int classID)
{
    EnsureBuilt();
    return Rules().requiredComponents[classID];
}

const ComponentClassSet& GetComponentConflicts(int classID)
{
    EnsureBuilt();
    return Rules().conflictingComponents[classID];
}

bool AllowsMultipleComponents(int classID)
{
    EnsureBuilt();
    const ComponentClassSet& allowed = Rules().allowMultipleComponents;
    return std::binary_search(allowed.begin(), allowed.end(), classID);
}
