#pragma once

// Stand-ins for the script classes the bridge calls, and a fixture with a
// scripting manager that has loaded them.

#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace BridgeScripts
{
class Base : public System::Object
{
public:
    void Shared() {}
    void OnlyBase(int32_t) {}
    static void Static() {}
};

class Derived : public Base
{
public:
    void Shared(int32_t) {}
};

class Calls : public System::Object
{
public:
    void Fail() { Moxtar::ThrowInvalidOperation("boom"); }
    bool ReturnTrue() { return true; }
    bool FailReturningBool()
    {
        Fail();
        return true;
    }
    int32_t TakeOne(int32_t value)
    {
        ++s_Runs;
        return value;
    }
    int32_t TakeTwo(int32_t a, int32_t b) { return a * 10 + b; }
    System::Object* Identity(System::Object* value) { return value; }
    System::String* Echo(System::String* value) { return value; }
    static System::Object* StaticIdentity(System::Object* value) { return value; }

    static inline int s_Runs = 0;
};

// The engine assembly's stack-trace helpers, as the log and the exception
// logging call them.
class StackTraceUtility : public System::Object
{
public:
    static System::String* ExtractStackTrace() { return u"Trace"_s; }
    static void SetProjectFolder(System::String* folder);
    static System::String* PostprocessStacktrace(System::String* trace, bool);
    static void ExtractStringFromExceptionInternal(System::Object* exception, System::String*& message,
                                                   System::String*& stackTrace);
    static void ThrowingExtract(System::Object*, System::String*&, System::String*&)
    {
        Moxtar::Throw<System::ArgumentException>();
    }

    static inline std::string s_ProjectFolder;
    static inline int s_ProjectFolderCalls = 0;
};

// The engine assembly's object classes: a script object of an engine object
// keeps the instance ID and the native address right after its header.
class EngineObject : public System::Object
{
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;
};
class EngineComponent : public EngineObject
{
};
class EngineTransform : public EngineComponent
{
};
// OrvexEngine.Audio.AudioClip: found in the second namespace searched.
class EngineAudioClip : public EngineObject
{
};
// Named like the native class Mesh but not an engine object class.
class MeshLookalike : public System::Object
{
};

// The test program's classes: the bridge's.
void RegisterBridgeTestClasses();

class BridgeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    LogCapture m_Console;
    // Holds the engine and game assemblies, the second name empty, and the
    // stack-trace methods of StackTraceUtility.
    MoxtarManager* m_Manager = nullptr;
};
} // namespace BridgeScripts
