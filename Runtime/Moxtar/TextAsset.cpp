/*
 * Moves a text asset to and from its stored form, base fields first, then the script bytes and the
 * path name, and makes the script string from its text. The field order is the stored order.
 */
#include "Runtime/Moxtar/TextAsset.h"

#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
constexpr uint32_t kScriptMetaFlags = 0x4000001;
constexpr uint32_t kPathNameMetaFlags = 1;
} // namespace

template<class TransferFunction>
void TextAsset::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.Transfer(m_Script, "m_Script", kScriptMetaFlags);
    transfer.Transfer(m_PathName, "m_PathName", kPathNameMetaFlags);
}

IMPLEMENT_OBJECT_SERIALIZE(TextAsset)
// Shaders serialize their text through it.
INSTANTIATE_OBJECT_SERIALIZE(TextAsset)

const EngineString& TextAsset::GetScriptClassName() const
{
    // Static, so the returned reference stays valid after the call.
    static const EngineString empty;
    return empty;
}

ScriptString* TextAssetText(const TextAsset& asset)
{
    return ScriptStringNew(asset.GetScript().c_str());
}
