/*
 * Moves a material to and from stored form with one template for both directions, so the order of
 * the Transfer calls is the stored layout. Before writing, the saved sheet may be filled up from
 * the shader's defaults and the tag IDs become names; after reading, the names become IDs again.
 */
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <map>
#include <string>

template<class TransferFunction>
void Material::Serialize(TransferFunction& transfer)
{
    NamedObject::Serialize(transfer);
    transfer.SetVersion(6);
    if constexpr (TransferFunction::IsWriting())
    {
        // A written material names every property its shader declares.
        Shader* shader = m_Shader;
        const Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
        // Runs only while no run-time sheet exists; with one, the saved sheet is written as it
        // stands.
        if (m_Properties == nullptr && instance != nullptr && instance->GetDefaultProperties() != nullptr)
            m_SavedProperties.AddNewShaderProperties(*instance->GetDefaultProperties());
    }
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    // Tags travel as text: their IDs depend on the order of registration.
    std::map<std::string, std::string> tags;
    if constexpr (TransferFunction::IsWriting())
    {
        for (const auto& [tag, value] : m_TagMap)
            tags[Lumacode::GetTagName(tag)] = Lumacode::GetTagName(value);
    }
    // A transfer that offers TransferIfStored reports whether the tags were present. If they were
    // not, the material keeps the tags it has.
    bool tagsRead = TransferFunction::IsReading();
    if constexpr (requires { transfer.TransferIfStored(tags, "stringTagMap"); })
        tagsRead = transfer.TransferIfStored(tags, "stringTagMap");
    else
        transfer.Transfer(tags, "stringTagMap");
    if (tagsRead)
    {
        // Emptied first, so that tags absent from the stored data do not survive the read.
        m_TagMap.clear();
        for (const auto& [tag, value] : tags)
        {
            const int valueID = Lumacode::GetTagID(value);
            m_TagMap[Lumacode::GetTagID(tag)] = valueID;
        }
    }

    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

IMPLEMENT_OBJECT_SERIALIZE(Material)
