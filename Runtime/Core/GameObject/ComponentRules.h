#pragma once

#include <vector>

// An ascending set of class IDs without duplicates.
typedef std::vector<int> ComponentClassSet;

// The built-in rules of which components need, exclude or may repeat beside
// each other on one game object. Built on the first query, once the class
// registry is complete; rules written for a base class reach its sub-classes.
const ComponentClassSet& GetComponentRequirements(int classID);
const ComponentClassSet& GetComponentConflicts(int classID);
bool AllowsMultipleComponents(int classID);

void BuildComponentRules();
void AddComponentRequirement(int classID, int requiredClassID);
void AddComponentConflict(int classID, int conflictingClassID);
