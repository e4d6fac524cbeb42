#pragma once

#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderTestDevice.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Shaders made from text with a name map in its slot, on the test device,
// destroyed with the fixture.
class ShaderAssetTest : public testing::Test
{
protected:
    ShaderAssetTest() { SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper.object); }
    ~ShaderAssetTest() override
    {
        SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        Shader::ClearPendingLists();
    }

    Shader& MakeShader(const std::string& text = {})
    {
        Shader* shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(shader);
        m_Shaders.push_back(shader);
        if (!text.empty())
            shader->SetScript(text);
        return *shader;
    }

    // A shader built from text and stored in the name map under its name.
    Shader& AddNamedShader(const std::string& text)
    {
        Shader& shader = MakeShader(text);
        mapper->AddShader(&shader, shader.GetName());
        return shader;
    }

    void Destroy(Shader& shader)
    {
        std::erase(m_Shaders, &shader);
        DeleteObject(&shader);
    }

    ShaderTestDevice device;
    ScopedObject<ScriptMapper> mapper;

private:
    std::vector<Shader*> m_Shaders;
};

// A subshader of one pass that runs on the test device.
inline std::string RunnableSubShader(const std::string& passHead = {})
{
    return "SubShader { " + Lumacode::ProgramPass(passHead) + " }";
}
