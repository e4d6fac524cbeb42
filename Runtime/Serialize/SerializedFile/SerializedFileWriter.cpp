#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"

#include "Runtime/Core/Utilities/EngineVersion.h"

SerializedFileWriter::SerializedFileWriter(int version) : m_Version(version), m_EngineVersion(kEngineVersion) {}

void SerializedFileWriter::AddObject(int64_t, Object&, int16_t) {}

void SerializedFileWriter::AddObjects(std::span<Object* const> objects, int64_t firstLocalIdentifier)
{
    for (Object* object : objects)
        AddObject(firstLocalIdentifier++, *object);
}

void SerializedFileWriter::AddRawObject(int64_t, int, std::vector<uint8_t>, int16_t, bool) {}

void SerializedFileWriter::SetTypeTree(int32_t, const TypeTree&) {}

int16_t SerializedFileWriter::AddScriptTypeReference(int32_t fileIndex, int64_t localIdentifier)
{
    m_ScriptTypes.push_back({fileIndex, localIdentifier});
    return int16_t(m_ScriptTypes.size() - 1);
}

void SerializedFileWriter::AddExternalReference(const ExternalFileReference& reference)
{
    m_Externals.push_back(reference);
}

std::vector<uint8_t> SerializedFileWriter::WriteToBytes() const
{
    return {};
}

bool SerializedFileWriter::WriteToFile(const char*) const
{
    return false;
}
