/*
 * Starts the script runtime, resets a tag, an input and a time manager for each test and puts them
 * into the manager context, from which the destructor removes them. RaisedMessage runs a call and
 * turns the script exception it raises into text that a test can compare.
 */
#pragma once

// The player-wide state the value natives read (the tag, input and time
// managers) and the script runtime their results live in.

#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Runtime.h"
#include "Platform/Moxtar/String.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Scripting/Values/Tests/ListedTouches.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ScriptValuesTest : public ::testing::Test
{
protected:
    ScriptValuesTest()
    {
        Moxtar::InitializeRuntime("Script Values");
        m_Tags->Reset();
        SetManagerPtrInContext(ManagerContext::kTagManager, m_Tags.object);
        m_Input->Reset();
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input.object);
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time.object);
    }
    ~ScriptValuesTest() override
    {
        // The destructor body runs before the members are destroyed, so the context is not left
        // pointing at a dead manager.
        SetManagerPtrInContext(ManagerContext::kTagManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    }

    // The message of the script exception of class E that `call` raises.
    template<class E, class F>
    static std::string RaisedMessage(F&& call)
    {
        try
        {
            call();
        }
        catch (const Moxtar::ManagedException& raised)
        {
            // A wrong exception class only records a failure; the message is still returned, so
            // the caller's comparison runs too.
            EXPECT_NE(Moxtar::As<E>(raised.Get()), nullptr);
            return Moxtar::ToUTF8(raised.Get()->get_Message());
        }
        // Reached when call returns normally. ADD_FAILURE does not leave the function, so empty
        // text is returned.
        ADD_FAILURE() << "nothing was raised";
        return {};
    }

    ScopedObject<TagManager> m_Tags;
    ScopedObject<InputManager> m_Input;
    ScopedObject<TimeManager> m_Time;
};
