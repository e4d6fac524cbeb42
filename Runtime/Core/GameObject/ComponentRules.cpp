/*
 * Holds three tables, one each for required, conflicting and repeatable component classes, and
 * builds them on the first query. Requirements and conflicts are spread to derived classes when a
 * rule is written, so a lookup needs one class ID and no walk up the hierarchy. The class on the
 * other side of a rule is stored as given, which leaves it to the caller to test for classes
 * derived from it. Every set is kept ascending and free of duplicates by one insertion helper.
 */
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
    // A function-local static is constructed on first use, so the tables are ready even for a call
    // made during static initialization.
    static ComponentRules rules;
    return rules;
}

void InsertSorted(ComponentClassSet& set, int classID)
{
    // lower_bound finds the first entry not less than classID. In {4, 20}, 10 goes in before 20,
    // while 4 lands on itself and is not added again. The binary search in
    // AllowsMultipleComponents relies on this order.
    auto it = std::lower_bound(set.begin(), set.end(), classID);
    if (it == set.end() || *it != classID)
        set.insert(it, classID);
}

void AddRule(ComponentRuleTable& table, int classID, int otherClassID)
{
    std::vector<int> derived;
    // The rule is copied to the classes derived at this moment; a class registered later does not
    // receive it until the tables are built again.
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
} // namespace

// An added rule lasts until the next BuildComponentRules, which clears the tables. The same holds
// for conflicts.
void AddComponentRequirement(int classID, int requiredClassID)
{
    AddRule(Rules().requiredComponents, classID, requiredClassID);
}

void AddComponentConflict(int classID, int conflictingClassID)
{
    // -1 is the ID that stands for no class, so a rule naming it on either side is dropped.
    if (classID == -1 || conflictingClassID == -1)
        return;
    AddRule(Rules().conflictingComponents, classID, conflictingClassID);
}

void BuildComponentRules()
{
    // Clearing first makes a rebuild start from nothing, so rules of an earlier build do not
    // linger.
    ComponentRules& rules = Rules();
    rules.built = true;
    rules.requiredComponents.clear();
    rules.conflictingComponents.clear();
    rules.allowMultipleComponents.clear();

    // The rules of classes this build does not contain are kept so that the tables are complete.
    for (int classID : {ClassID::Renderer, AbsentClassID(33), AbsentClassID(12), AbsentClassID(15), AbsentClassID(76),
                        ClassID::ParticleSystem, AbsentClassID(199), ClassID::Camera, AbsentClassID(108),
                        ClassID::SpriteRenderer, AbsentClassID(54), AbsentClassID(50), ClassID::Collider2D})
        Require(classID, {ClassID::Transform});
    Require(AbsentClassID(230), {ClassID::Transform, AbsentClassID(50)});
    Require(AbsentClassID(247), {AbsentClassID(50)});
    Require(AbsentClassID(133), {ClassID::Transform});
    Require(ClassID::AudioSource, {ClassID::Transform});
    Require(ClassID::AudioListener, {ClassID::Transform});
    Require(AbsentClassID(167), {ClassID::Transform});
    for (int classID : {AbsentClassID(169), AbsentClassID(168), AbsentClassID(170), AbsentClassID(164),
                        AbsentClassID(165), AbsentClassID(166)})
        Require(classID, {ClassID::AudioBehaviour});
    Require(AbsentClassID(102), {ClassID::Transform, AbsentClassID(23)});
    Require(ClassID::Collider, {ClassID::Transform});
    Require(AbsentClassID(57), {AbsentClassID(54)});
    Require(AbsentClassID(75), {AbsentClassID(54)});
    Require(ClassID::FlareLayer, {ClassID::Camera});
    Require(ClassID::GUILayer, {ClassID::Camera});
    Require(AbsentClassID(122), {ClassID::Transform});
    Require(ClassID::Canvas, {ClassID::RectTransform});
    Require(AbsentClassID(183), {ClassID::Transform, AbsentClassID(137)});

    // A conflict is stored in one direction: it is found when the first class is looked up, not
    // the second. Where both classes should refuse each other, each needs its own entry, as this
    // line and the next ones do for 33 and 102.
    Conflict(AbsentClassID(33), {AbsentClassID(102), ClassID::SpriteRenderer});
    Conflict(AbsentClassID(102), {AbsentClassID(33)});
    Conflict(AbsentClassID(23), {ClassID::SpriteRenderer});
    Conflict(ClassID::SpriteRenderer, {AbsentClassID(33), AbsentClassID(23)});
    // This loop and the next write the same pairs from both sides, so it does not matter which
    // group's component is on the game object first.
    for (int classID : {AbsentClassID(54), ClassID::Collider, AbsentClassID(57), AbsentClassID(75)})
        Conflict(classID, {AbsentClassID(50), ClassID::Collider2D, AbsentClassID(230)});
    for (int classID : {AbsentClassID(50), ClassID::Collider2D, AbsentClassID(230)})
        Conflict(classID, {AbsentClassID(54), ClassID::Collider, AbsentClassID(57), AbsentClassID(75)});
    Conflict(AbsentClassID(246), {AbsentClassID(54), ClassID::Collider, AbsentClassID(57)});
    Conflict(AbsentClassID(248), {AbsentClassID(54), ClassID::Collider, AbsentClassID(248)});

    // These IDs are entered as they stand and are not spread to derived classes, unlike
    // requirements and conflicts. A derived class that may repeat needs its own entry.
    for (int classID :
         {AbsentClassID(231), AbsentClassID(232),   AbsentClassID(233), AbsentClassID(234), AbsentClassID(235),
          AbsentClassID(247), AbsentClassID(59),    AbsentClassID(138), AbsentClassID(144), AbsentClassID(153),
          AbsentClassID(145), ClassID::AudioSource, AbsentClassID(191), AbsentClassID(45),  ClassID::MoxtarBehaviour,
          AbsentClassID(148), AbsentClassID(65),    AbsentClassID(135), AbsentClassID(136), AbsentClassID(64),
          AbsentClassID(58),  AbsentClassID(61),    AbsentClassID(68),  AbsentClassID(60)})
        InsertSorted(rules.allowMultipleComponents, classID);
}

const ComponentClassSet& GetComponentRequirements(int classID)
{
    EnsureBuilt();
    // Indexing creates an empty set for a class without rules, so a query can insert into the
    // table. Callers keep the returned reference while they make further queries, which works
    // because std::map does not move its elements on insertion; a rebuild does invalidate it.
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
