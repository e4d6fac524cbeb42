#pragma once

// A scripting manager over the engine's script classes and a small game
// assembly, with frames run as the player loop runs them.

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Resources.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/YieldInstructions.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "TestSupport/BehaviourFrames.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ScriptingTests
{
using OrvexEngine::Camera;

// What the game scripts did, one entry per event.
std::vector<std::string>& ScriptLog();

// A game script that counts its updates and takes messages.
class Counter : public OrvexEngine::MoxtarBehaviour
{
public:
    void Update() { ++updates; }
    void Add(int32_t value) { total += value; }
    void Ping() { ScriptLog().push_back("Ping"); }
    System::Collections::IEnumerator* Tick();

    int32_t updates;
    int32_t total;
};

void RegisterScriptingTestClasses();

// "<exception class>: <message>" of the script exception the call raised, or
// "no exception".
std::string RaisedMessage(const std::function<void()>& call);

class ScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void Frame(double seconds = 0.02) { m_Frames.Run(seconds); }
    // Runs `body`, then zeroes the stack it used, for script objects that the
    // collection at tear-down must finalize. The collector scans stacks
    // conservatively: an address left behind in a dead frame would keep the
    // object, and the engine record its finalizer gives back, alive.
    static void RunThenClearStack(const std::function<void()>& body);
    // A new game object made by script code, destroyed after the test.
    OrvexEngine::GameObject* NewGameObject(const char16_t* name);
    // Destroys the engine object of a script object after the test.
    template<class T>
    T* Track(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // The engine object behind a script object.
    template<class T>
    static T* Native(OrvexEngine::Object* object)
    {
        return static_cast<T*>(object->GetCachedPtr());
    }

    LogCapture m_Console;
    MoxtarManager* m_Manager = nullptr;
    BehaviourFrames m_Frames;
    std::vector<InstanceID> m_Objects;
};
} // namespace ScriptingTests
