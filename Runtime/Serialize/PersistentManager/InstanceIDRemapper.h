#pragma once

#include "Runtime/Core/Log/LogAssert.h"

#include <cstdint>
#include <map>

// Where an object lives on disk: the manager-wide index of its serialized
// file (-1 = none) and its local identifier inside that file.
struct ObjectLocation
{
    int m_FileIndex = -1;
    int64_t m_LocalID = 0;

    auto operator<=>(const ObjectLocation&) const = default;
};

// Gives every object location one positive, even instance ID and answers the
// reverse question. Run-time objects have negative IDs, so the two never meet.
// A file being loaded as a scene may own a preallocated range in which the ID
// is computed from the local identifier instead of being stored. No lock of
// its own: the persistent manager's mutex guards every call.
class InstanceIDRemapper
{
public:
    static constexpr InstanceID kReservedLowInstanceIDs = 10000;

    // False, with location (-1, 0), when the ID belongs to no file.
    bool InstanceIDToLocation(InstanceID instanceID, ObjectLocation& location) const;
    // Assigns an ID when the location is new. 0 for file index -1, and 0 with
    // an error when the location cannot have an ID without aliasing another
    // object's (outside the preallocated range, or past the 32-bit IDs).
    InstanceID LocationToInstanceID(const ObjectLocation& location);
    void RemoveInstanceID(InstanceID instanceID);

    // Persistent IDs continue above kReservedLowInstanceIDs.
    void ReserveLowInstanceIDs();
    InstanceID GetHighestAssignedID() const { return m_HighestAssignedID; }

    // Reserves start = highest + 2 .. start + 2 x highestLocalID for the file
    // and makes it the highest assigned ID; false, with an error and nothing
    // changed, when the range does not fit in 32 bits.
    bool PreallocateRange(int fileIndex, int64_t highestLocalID, InstanceID& start);
    void ClearPreallocatedRange();
    bool HasPreallocatedRange() const { return m_RangeFileIndex != -1; }

private:
    bool IsInPreallocatedRange(InstanceID instanceID) const;
    InstanceID PreallocatedInstanceID(int64_t localID) const;

    std::map<ObjectLocation, InstanceID> m_LocationToID;
    std::map<InstanceID, ObjectLocation> m_IDToLocation;
    InstanceID m_HighestAssignedID = 0;
    InstanceID m_RangeStart = 0;
    InstanceID m_RangeEnd = 0;
    int m_RangeFileIndex = -1;
};
