#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <string>
#include <string_view>

// A named block of text or raw bytes from a data file; script code reads it as
// a string. Script assets and shaders keep their source text in it too.
class TextAsset : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(TextAsset)

    // The bytes are kept as stored, NUL bytes included.
    typedef std::basic_string<char, std::char_traits<char>, LabelledStringAllocator<char, kMemTextAsset>> Bytes;

    explicit TextAsset(MemoryLabel label) : NamedObject(label) {}

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }

    // Stores the text and answers true; shaders parse it too and answer
    // whether it built.
    virtual bool SetScript(std::string_view text)
    {
        m_Script.assign(text.data(), text.size());
        return true;
    }
    // The name a script asset or a shader gives itself; a plain text asset
    // answers one shared empty string.
    virtual const EngineString& GetScriptClassName() const;
    const Bytes& GetScript() const { return m_Script; }
    const EngineString& GetPathName() const { return m_PathName; }
    void SetPathName(const char* path) { m_PathName = path; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    Bytes m_Script;
    EngineString m_PathName;
};

// The asset's text as script code reads it: the bytes up to the first NUL, as UTF-8.
ScriptString* TextAssetText(const TextAsset& asset);
