#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Serialize/FlatTransfer.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <type_traits>

namespace
{
constexpr int kAnimatorControllerVersion = 5;
// The stored size reserves the arena's first block and is trusted up to
// this many times the bytes left to read: records take several times their
// stored bytes in memory (an empty blend tree node, stored in 64 bytes, holds
// three blend data records, about five times that). A constant that needs
// more takes further blocks.
constexpr size_t kControllerRecordExpansion = 8;

// The behaviour ranges as the back-ends see them: stored as a map, held as
// an array of pairs.
struct StateRangeMapField
{
    dynamic_array<std::pair<StateKey, StateRange>>& entries;
};
} // namespace

template<>
struct SerializeTraits<StateRangeMapField>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(StateRangeMapField& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries);
    }
};

template<class TransferFunction>
void StateMachineBehaviourVectorDescription::Serialize(TransferFunction& transfer)
{
    StateRangeMapField ranges{m_StateMachineBehaviourRanges};
    transfer.Transfer(ranges, "m_StateMachineBehaviourRanges");
    transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    if constexpr (TransferFunction::IsReading())
    {
        // In key order, each key once (the first stored), as a map would hold them.
        auto lessByKey = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(m_StateMachineBehaviourRanges.begin(), m_StateMachineBehaviourRanges.end(), lessByKey);
        m_StateMachineBehaviourRanges.erase(
            std::unique(m_StateMachineBehaviourRanges.begin(), m_StateMachineBehaviourRanges.end(),
                        [](const auto& a, const auto& b) { return a.first == b.first; }),
            m_StateMachineBehaviourRanges.end());
    }
}

const StateRange* StateMachineBehaviourVectorDescription::FindRange(const StateKey& key) const
{
    const auto found = std::lower_bound(m_StateMachineBehaviourRanges.begin(), m_StateMachineBehaviourRanges.end(), key,
                                        [](const auto& entry, const StateKey& k) { return entry.first < k; });
    return found != m_StateMachineBehaviourRanges.end() && found->first == key ? &found->second : nullptr;
}

void StateMachineBehaviourVectorDescription::Clear()
{
    m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourIndices.clear();
}

void AnimatorController::CheckReadController()
{
    if (m_Controller == nullptr || motrix::IsControllerConstantConsistent(*m_Controller))
        return;
    const EngineString message =
        Format("AnimatorController '%s' holds controller data that cannot be evaluated; it plays nothing.", GetName());
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    // Its records stay in the arena until the controller is cleared.
    m_Controller = nullptr;
}

// The name table and the behaviour description hold no references: the
// reference walk visits only the clips and the behaviours.
template<class TransferFunction>
void AnimatorController::TransferControllerData(TransferFunction& transfer)
{
    motrix::TransferConstantWithSize(m_Controller, "m_Controller", m_ControllerSize, "m_ControllerSize", m_Arena,
                                     transfer, kControllerRecordExpansion);
    constexpr bool kVisitsData = !std::is_same_v<TransferFunction, PPtrRemapper>;
    if constexpr (kVisitsData)
        transfer.Transfer(m_TOS, "m_TOS");
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    if constexpr (kVisitsData)
        transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Align();
}

template<class TransferFunction>
void AnimatorController::Serialize(TransferFunction& transfer)
{
    RuntimeAnimatorController::Serialize(transfer);
    transfer.SetVersion(kAnimatorControllerVersion);
    transfer.Align();
    TransferControllerData(transfer);
    if constexpr (TransferFunction::IsReading())
        CheckReadController();
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)
