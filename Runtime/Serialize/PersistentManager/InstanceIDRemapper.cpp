/*
 * Hands out instance IDs for file objects in steps of 2 from one growing counter and stores them
 * in two maps, one for each direction, that are changed together. One file at a time may instead
 * own a range in which ID and local identifier convert by arithmetic; both lookups test that range
 * before the maps. The counter never goes down, so neither a removed ID nor a cleared range is
 * given out again.
 */
#include "Runtime/Serialize/PersistentManager/InstanceIDRemapper.h"

#include "Runtime/Core/Strings/Format.h"

#include <limits>

namespace
{
constexpr int64_t kHighestInstanceID = std::numeric_limits<InstanceID>::max();

void ReportNoInstanceID(const ObjectLocation& location, const char* reason)
{
    EngineString message = Format("The object with local identifier %lld of file index %d gets no instance ID: %s",
                                  static_cast<long long>(location.m_LocalID), location.m_FileIndex, reason);
    ErrorString(message.c_str());
}
} // namespace

bool InstanceIDRemapper::IsInPreallocatedRange(InstanceID instanceID) const
{
    return m_RangeFileIndex != -1 && m_RangeStart <= instanceID && instanceID <= m_RangeEnd;
}

bool InstanceIDRemapper::InstanceIDToLocation(InstanceID instanceID, ObjectLocation& location) const
{
    if (IsInPreallocatedRange(instanceID))
    {
        // The inverse of PreallocatedInstanceID: with a range starting at 10002, ID 10008 is local
        // identifier 3.
        location = ObjectLocation{m_RangeFileIndex, (instanceID - m_RangeStart) / 2};
        return true;
    }
    auto it = m_IDToLocation.find(instanceID);
    if (it == m_IDToLocation.end())
    {
        location = ObjectLocation();
        return false;
    }
    location = it->second;
    return true;
}

// 0 when the local identifier lies outside the range: its ID would be one the
// remapper hands out to other objects (above the range) or a run-time ID or
// another file's (below it).
InstanceID InstanceIDRemapper::PreallocatedInstanceID(int64_t localID) const
{
    // Comparing with half the width rejects a huge localID before 2 * localID is formed, which
    // could overflow.
    if (localID < 0 || localID > (int64_t(m_RangeEnd) - m_RangeStart) / 2)
        return 0;
    return InstanceID(m_RangeStart + 2 * localID);
}

InstanceID InstanceIDRemapper::LocationToInstanceID(const ObjectLocation& location)
{
    if (location.m_FileIndex == -1)
        return 0;
    if (m_RangeFileIndex != -1 && location.m_FileIndex == m_RangeFileIndex)
    {
        // Not entered in the maps, since the range computes both directions.
        InstanceID instanceID = PreallocatedInstanceID(location.m_LocalID);
        if (instanceID == 0)
            ReportNoInstanceID(location, "it lies outside the file's preallocated range");
        return instanceID;
    }
    auto found = m_LocationToID.find(location);
    if (found != m_LocationToID.end())
        return found->second;
    // Compared before adding, because the 32-bit sum could overflow.
    if (m_HighestAssignedID > kHighestInstanceID - 2)
    {
        ReportNoInstanceID(location, "the instance IDs are used up");
        return 0;
    }
    m_HighestAssignedID += 2;
    m_LocationToID.emplace(location, m_HighestAssignedID);
    m_IDToLocation.emplace(m_HighestAssignedID, location);
    return m_HighestAssignedID;
}

void InstanceIDRemapper::RemoveInstanceID(InstanceID instanceID)
{
    auto it = m_IDToLocation.find(instanceID);
    if (it == m_IDToLocation.end())
        return;
    // The location goes first, since it is read through the entry erased next.
    m_LocationToID.erase(it->second);
    m_IDToLocation.erase(it);
}

void InstanceIDRemapper::ReserveLowInstanceIDs()
{
    // The counter is only raised here; lowering it would repeat IDs already given out.
    if (m_HighestAssignedID < kReservedLowInstanceIDs)
        m_HighestAssignedID = kReservedLowInstanceIDs;
}

bool InstanceIDRemapper::PreallocateRange(int fileIndex, int64_t highestLocalID, InstanceID& start)
{
    // Worked in 64 bits: a highest ID of 10000 and a highestLocalID of 3 give start 10002 and end
    // 10008.
    int64_t first = int64_t(m_HighestAssignedID) + 2;
    // A negative highestLocalID still reserves one ID, for local identifier 0.
    int64_t span = highestLocalID < 0 ? 0 : highestLocalID;
    if (first > kHighestInstanceID || span > (kHighestInstanceID - first) / 2)
    {
        ReportNoInstanceID(ObjectLocation{fileIndex, highestLocalID},
                           "the file's range would pass the 32-bit instance IDs");
        return false;
    }
    start = InstanceID(first);
    m_RangeStart = start;
    m_RangeEnd = InstanceID(first + 2 * span);
    m_RangeFileIndex = fileIndex;
    m_HighestAssignedID = m_RangeEnd;
    return true;
}

void InstanceIDRemapper::ClearPreallocatedRange()
{
    m_RangeStart = 0;
    m_RangeEnd = 0;
    m_RangeFileIndex = -1;
}
