// The first scene of the built data, loaded as the player loads it: the
// sample turntable on "Body" is bound to its script class with the speed the
// data stores, and turns the body as frames run; the shared assets hold the
// body's clip and controller and the game's two tables, which the run-time
// data component reads.
#include "Classes/Sample/Turntable.h"
#include "Managed/Game/Data/RuntimeData.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Values/NameHash.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/TextAsset.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace
{
// The speed the data builder gives the turntable; the class's own default differs.
constexpr float kStoredDegreesPerSecond = 45.0f;

float LocalYawInDegrees(const GameObject& gameObject)
{
    return QuaternionToEuler(gameObject.GetTransform()->GetLocalRotation()).y * (180.0f / std::numbers::pi_v<float>);
}

// The clip baked from Data/Animations/Bob.clip, loaded with the scene: its
// rotation curve stored compressed and read back, its baked curves playing
// the body's rise to a quarter unit at half a second.
void ExpectBobClip(const PPtr<Object>& reference)
{
    auto* clip = dynamic_cast<AnimationClip*>(PPtrToObject(reference.GetInstanceID()));
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Bob");
    EXPECT_TRUE(clip->IsPersistent());
    EXPECT_TRUE(clip->GetCompressed());
    EXPECT_TRUE(clip->IsLooping());
    ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
    EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKeyCount(), 3);
    const motrix::ClipMuscleConstant* constant = clip->GetMuscleClip();
    ASSERT_NE(constant, nullptr);
    const motrix::Clip& curves = *constant->m_Clip.Get();
    motrix::memory::ChainedAllocator scratch(1024);
    motrix::ClipMemory* memory = motrix::CreateClipMemory(curves, motrix::GetClipCurveCount(curves), scratch);
    motrix::ClipOutput* output = motrix::CreateClipOutput(curves, scratch);
    motrix::EvaluateClip(curves, 0.5f, *memory, *output);
    const float* values = output->m_Values;
    EXPECT_NE(std::find(values, values + motrix::GetClipCurveCount(curves), 0.25f),
              values + motrix::GetClipCurveCount(curves));
}

// The controller built from Data/Animations/Body.controller, loaded and
// awoken with the scene: its constant plays the Bob clip, whose curves its
// bindings hold.
void ExpectBodyController(const PPtr<Object>& reference, const PPtr<Object>& bob)
{
    auto* controller = dynamic_cast<AnimatorController*>(PPtrToObject(reference.GetInstanceID()));
    ASSERT_NE(controller, nullptr);
    EXPECT_STREQ(controller->GetName(), "Body");
    const motrix::ControllerConstant* constant = controller->GetAsset();
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_StateMachineArray.size(), 1u);
    EXPECT_EQ(constant->m_StateMachineArray[0].Get()->m_StateConstantArray.size(), 2u);
    EXPECT_EQ(controller->StringFromID(motrix::HashName("Base.Rest")), "Base.Rest");
    ASSERT_EQ(controller->GetAnimationClips().size(), 1u);
    EXPECT_EQ(controller->GetAnimationClips()[0].GetInstanceID(), bob.GetInstanceID());
    const AnimationSetBindings* bindings = controller->GetAnimationSetBindings();
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->m_Constant->m_Clips[0].m_Clip, PPtrToObject(bob.GetInstanceID()));
    // The body's position and rotation.
    EXPECT_EQ(bindings->m_TransformBindingCount, 2u);
}

// The text of a table file authored in Data/Tables.
std::string AuthoredTable(const char* name)
{
    std::ifstream stream(std::string(ORVEX_GAME_TABLES_FOLDER) + "/" + name + ".json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// A table of the shared assets: a text asset named after its file, holding its text.
void ExpectTable(const PPtr<Object>& reference, const char* name)
{
    auto* asset = dynamic_cast<TextAsset*>(PPtrToObject(reference.GetInstanceID()));
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->GetName(), name);
    EXPECT_EQ(std::string(asset->GetScript().data(), asset->GetScript().size()), AuthoredTable(name));
}

// The player starts and stops once per process.
TEST(BuiltFirstScene, BindsTheTurntableToItsClassWithTheStoredSpeedAndTurnsTheBody)
{
    if (RunTestInFreshProcess())
        return;
    InitializeRuntime();
    RegisterScripting();
    ASSERT_TRUE(InitializeScriptRuntime("", "", 0, nullptr));
    {
        LogCapture console;
        ASSERT_TRUE(PlayerInitEngineNoGraphics(ORVEX_PLAYER_DATA_FOLDER));
        ASSERT_TRUE(PlayerInitEngineGraphics());
        PlayerStartFirstScene();
        EXPECT_FALSE(console.Contains("Turntable")) << console.Text();
    }

    std::vector<Object*> behaviours;
    FindObjectsOfClass(MoxtarBehaviour::kClassID, behaviours, false);
    ASSERT_EQ(behaviours.size(), 2u);
    const auto isTurntable = [](Object* object) {
        return static_cast<MoxtarBehaviour*>(object)->GetScriptFullClassName() == "Sample.Turntable";
    };
    std::stable_partition(behaviours.begin(), behaviours.end(), isTurntable);
    auto& behaviour = static_cast<MoxtarBehaviour&>(*behaviours[0]);
    auto& runtimeData = static_cast<MoxtarBehaviour&>(*behaviours[1]);
    ASSERT_NE(behaviour.GetGameObjectPtr(), nullptr);
    const GameObject& body = *behaviour.GetGameObjectPtr();
    EXPECT_STREQ(body.GetName(), "Body");

    // The script asset is the one of the shared assets that the scripting manager lists.
    MoxtarScript* script = behaviour.GetScript();
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->IsPersistent());
    EXPECT_EQ(script->GetAssemblyName(), Sample::kSampleAssemblyName);
    EXPECT_EQ(script->GetScriptFullClassName(), "Sample.Turntable");
    EXPECT_EQ(GetMoxtarManager()->GetScripts().count(PPtr<MoxtarScript>(script)), 1u);
    std::vector<Object*> scripts;
    FindObjectsOfClass(MoxtarScript::kClassID, scripts, false);
    EXPECT_EQ(scripts.size(), 2u) << "the scene load made no copy of the assets";
    // The shared assets open with the preload list, which names the script assets.
    std::vector<Object*> preloads;
    FindObjectsOfClass(PreloadData::kClassID, preloads, false);
    ASSERT_EQ(preloads.size(), 1u);
    const dynamic_array<PPtr<Object>>& assets = static_cast<PreloadData*>(preloads[0])->m_Assets;
    ASSERT_EQ(assets.size(), 6u);
    EXPECT_EQ(assets[0], PPtr<Object>(script));
    ExpectBobClip(assets[1]);
    ExpectBodyController(assets[2], assets[1]);
    ExpectTable(assets[3], "GameTables");
    ExpectTable(assets[4], "MessengerTables");
    EXPECT_EQ(assets[5], PPtr<Object>(runtimeData.GetScript()));

    // The run-time data component on its own root object refers to the two tables.
    ASSERT_NE(runtimeData.GetGameObjectPtr(), nullptr);
    EXPECT_STREQ(runtimeData.GetGameObjectPtr()->GetName(), "RuntimeData");
    auto* data = Moxtar::As<Game::RuntimeData>(runtimeData.GetInstance());
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->tablesText, nullptr);
    ASSERT_NE(data->extraTablesText, nullptr);
    EXPECT_EQ(data->tablesText->GetInstanceID(), assets[3].GetInstanceID());
    EXPECT_EQ(data->extraTablesText->GetInstanceID(), assets[4].GetInstanceID());
    ScriptClass* klass = FindScriptClass(Sample::kSampleAssemblyName, "Sample", "Turntable");
    ASSERT_NE(klass, nullptr);
    EXPECT_EQ(script->GetScriptClass(), klass);
    EXPECT_EQ(behaviour.GetScriptClass(), klass);

    auto* turntable = Moxtar::As<Sample::Turntable>(behaviour.GetInstance());
    ASSERT_NE(turntable, nullptr);
    EXPECT_EQ(turntable->degreesPerSecond, kStoredDegreesPerSecond);

    // Each frame's Update turns the body by the speed times that frame's delta.
    EXPECT_EQ(LocalYawInDegrees(body), 0.0f);
    float expected = 0.0f;
    for (int frame = 0; frame < 10; ++frame)
    {
        PlayerLoop();
        expected += kStoredDegreesPerSecond * GetTimeManager().GetDeltaTime();
    }
    EXPECT_GT(expected, 0.0f);
    EXPECT_NEAR(LocalYawInDegrees(body), expected, 1e-3f);

    PlayerStop();
    CleanupScriptRuntime();
    CleanupRuntime();
}

// The default GUI skin of the built-in file, found as the GUI finds it: the
// skin behaviour names the GUISkin script class, and its generated textures
// sit at their rows.
TEST(BuiltFirstScene, TheBuiltinFileHoldsTheDefaultGUISkinAndItsTextures)
{
    if (RunTestInFreshProcess())
        return;
    InitializeRuntime();
    RegisterScripting();
    ASSERT_TRUE(InitializeScriptRuntime("", "", 0, nullptr));
    ASSERT_TRUE(PlayerInitEngineNoGraphics(ORVEX_PLAYER_DATA_FOLDER));
    ASSERT_TRUE(PlayerInitEngineGraphics());
    PlayerStartFirstScene();

    auto* skin = dynamic_cast<MoxtarBehaviour*>(GetDefaultGUISkin());
    ASSERT_NE(skin, nullptr);
    EXPECT_STREQ(skin->GetName(), "GameSkin");
    MoxtarScript* script = skin->GetScript();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetScriptFullClassName(), "OrvexEngine.GUISkin");
    EXPECT_EQ(script->GetAssemblyName(), "OrvexEngine.dll");
    for (const char* name : {"GameSkin/button.png", "GameSkin/button hover.png", "GameSkin/textfield hover.png"})
    {
        auto* texture = dynamic_cast<Texture2D*>(FindBuiltinObject(Texture2D::kClassID, name));
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->GetWidth(), 8);
        EXPECT_EQ(std::string("GameSkin/") + texture->GetName() + ".png", name);
    }

    PlayerStop();
    CleanupScriptRuntime();
    CleanupRuntime();
}
} // namespace
