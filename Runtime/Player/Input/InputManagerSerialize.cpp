#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <type_traits>

namespace
{
// The meta flag the stored layout carries on the axis list and on these fields.
constexpr uint32_t kStoredMetaFlag = 0x800;

// Files hold a key by its name. A reader converts only a name that was
// stored; an unknown or empty name is no key.
template<class TransferFunction>
void TransferKey(TransferFunction& transfer, int32_t& key, const char* name)
{
    if constexpr (TransferFunction::IsReading())
    {
        EngineString keyName;
        bool stored = true;
        if constexpr (requires { transfer.TransferIfStored(keyName, name); })
            stored = transfer.TransferIfStored(keyName, name, kStoredMetaFlag);
        else
            transfer.Transfer(keyName, name, kStoredMetaFlag);
        if (stored)
            key = StringToKey(keyName);
    }
    else
    {
        EngineString keyName(KeyToString(key));
        transfer.Transfer(keyName, name, kStoredMetaFlag);
    }
}
} // namespace

template<class TransferFunction>
void InputAxis::Serialize(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    // The remapping pass visits the axes for this alone: they hold no references.
    if constexpr (TransferFunction::IsReading() || std::is_same_v<TransferFunction, PPtrRemapper>)
        m_NameHash = HashStringFNV1aMixed(m_Name.c_str());
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKey(transfer, negativeButton, "negativeButton");
    TransferKey(transfer, positiveButton, "positiveButton");
    TransferKey(transfer, altNegativeButton, "altNegativeButton");
    TransferKey(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", kStoredMetaFlag);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", kStoredMetaFlag);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

template<class TransferFunction>
void InputManager::Serialize(TransferFunction& transfer)
{
    GlobalGameManager::Serialize(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes", kStoredMetaFlag);
    // The first layout had no Submit and Cancel axes.
    if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
    {
        if (transfer.IsStoredVersionAtMost(1))
            AddDefaultSubmitCancelAxes();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(InputManager)
