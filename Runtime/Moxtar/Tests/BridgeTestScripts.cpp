#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"

namespace BridgeScripts
{
namespace
{
const auto s_Base = Moxtar::ClassBuilder<Base>("Game.dll", "Tests", "Base")
                        .Method<static_cast<void (Base::*)()>(&Base::Shared)>("Shared")
                        .Method<&Base::OnlyBase>("OnlyBase")
                        .Method<&Base::Static>("Static");
// The name Shared now has several candidates: Base's method without parameters, a generic
// definition, and this one taking an int32_t. In C++ the derived Shared hides Base's, but through
// Parent the script class still leads to Base's.
const auto s_Derived = Moxtar::ClassBuilder<Derived>("Game.dll", "Tests", "Derived")
                           .Parent<Base>()
                           .GenericMethodDefinition("Shared", 0)
                           .Method<static_cast<void (Derived::*)(int32_t)>(&Derived::Shared)>("Shared");
const auto s_Calls = Moxtar::ClassBuilder<Calls>("Game.dll", "Tests", "Calls")
                         .Method<&Calls::Fail>("Fail")
                         .Method<&Calls::ReturnTrue>("ReturnTrue")
                         .Method<&Calls::FailReturningBool>("FailReturningBool")
                         .Method<&Calls::TakeOne>("TakeOne")
                         .Method<&Calls::TakeTwo>("TakeTwo")
                         .Method<&Calls::Identity>("Identity")
                         .Method<&Calls::Echo>("Echo")
                         .Method<&Calls::StaticIdentity>("StaticIdentity");
const auto s_StackTraceUtility =
    Moxtar::ClassBuilder<StackTraceUtility>("OrvexEngine.dll", "OrvexEngine", "StackTraceUtility")
        .Method<&StackTraceUtility::ExtractStackTrace>("ExtractStackTrace")
        .Method<&StackTraceUtility::SetProjectFolder>("SetProjectFolder")
        .Method<&StackTraceUtility::PostprocessStacktrace>("PostprocessStacktrace")
        .Method<&StackTraceUtility::ExtractStringFromExceptionInternal>("ExtractStringFromExceptionInternal")
        .Method<&StackTraceUtility::ThrowingExtract>("ThrowingExtract");
// The last string is the name scripts go by, so EngineObject is found as "Object". The Parent
// calls below repeat the C++ inheritance, which the builder is told of explicitly.
const auto s_EngineObject = Moxtar::ClassBuilder<EngineObject>("OrvexEngine.dll", "OrvexEngine", "Object");
const auto s_EngineComponent =
    Moxtar::ClassBuilder<EngineComponent>("OrvexEngine.dll", "OrvexEngine", "Component").Parent<EngineObject>();
const auto s_EngineTransform =
    Moxtar::ClassBuilder<EngineTransform>("OrvexEngine.dll", "OrvexEngine", "Transform").Parent<EngineComponent>();
const auto s_EngineAudioClip =
    Moxtar::ClassBuilder<EngineAudioClip>("OrvexEngine.dll", "OrvexEngine.Audio", "AudioClip").Parent<EngineObject>();
const auto s_MeshLookalike = Moxtar::ClassBuilder<MeshLookalike>("OrvexEngine.dll", "OrvexEngine", "Mesh");

// These tests have no scripting API: their registration list registers nothing.
void RegisterNoInternalCalls() {}
} // namespace

// Folder and count are static and outlive the fixture, which resets neither, so a test that checks
// the count has to start from a value it set or read itself.
void StackTraceUtility::SetProjectFolder(System::String* folder)
{
    s_ProjectFolder = Moxtar::ToUTF8(folder);
    ++s_ProjectFolderCalls;
}

System::String* StackTraceUtility::PostprocessStacktrace(System::String* trace, bool)
{
    // The prefix marks a trace that went through here: "at A" comes back as "stripped:at A".
    return System::String::Concat(u"stripped:"_s, trace);
}

void StackTraceUtility::ExtractStringFromExceptionInternal(System::Object* exception, System::String*& message,
                                                           System::String*& stackTrace)
{
    // The message is the whole ToString text, not get_Message. The cast below is unchecked, so the
    // caller must pass an exception object.
    message = exception->ToString();
    stackTrace = static_cast<System::Exception*>(exception)->get_StackTrace();
}

void RegisterBridgeTestClasses()
{
    RegisterMoxtarBridge();
    SetObjectClassRegistrars<BehaviourScripts::StandInCamera>();
}

void BridgeTest::SetUp()
{
    const char* arguments[] = {""};
    // Has to come before the runtime start, which runs the registration list as its first step and
    // needs one installed by then.
    SetInternalCallRegistrationList(&RegisterNoInternalCalls);
    InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    m_Manager = static_cast<MoxtarManager*>(
        CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(m_Manager, nullptr);
    m_Manager->SetAssemblyNames({"OrvexEngine.dll", "", "Game.dll"});
    m_Manager->LoadAssemblies();
    m_Manager->RebuildClassTable();
    CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
    ScriptClass* utility = FindScriptClass("OrvexEngine.dll", "OrvexEngine", "StackTraceUtility");
    // The last argument agrees with the parameter count of each declaration: 1, 2 and 3. Change a
    // signature in the header and its number here has to follow.
    common.setProjectFolder = ScriptClassFindMethod(utility, "SetProjectFolder", 1);
    common.postprocessStacktrace = ScriptClassFindMethod(utility, "PostprocessStacktrace", 2);
    common.extractStringFromExceptionInternal = ScriptClassFindMethod(utility, "ExtractStringFromExceptionInternal", 3);
    // A global flag, cleared as the last step so that the setup above runs with the value it
    // found. TearDown sets it to true again for whatever runs next.
    ScriptExceptionsAreFatal = false;
}

void BridgeTest::TearDown()
{
    ScriptExceptionsAreFatal = true;
    // Only the manager goes; the runtime is not shut down here, so with several tests in one
    // process SetUp calls InitializeScriptRuntime again each time.
    DeleteObject(m_Manager);
}
} // namespace BridgeScripts
