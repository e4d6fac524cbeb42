#pragma once

// Small script classes the runtime's tests run against.

#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Coroutine.h"
#include "Platform/Moxtar/Delegate.h"
#include "Platform/Moxtar/Runtime.h"
#include "Platform/Moxtar/String.h"

#include <gtest/gtest.h>

#include <atomic>

namespace TestScripts
{
class SerializeField : public System::Attribute
{
};

class IWalker
{
public:
    virtual int32_t Steps() = 0;
};

struct Point
{
    float x;
    float y;
};

struct Segment
{
    Point from;
    Point to;
};

enum class Mood : uint8_t
{
    Calm,
    Angry,
};

class Animal : public System::Object
{
public:
    virtual System::String* Speak() { return u"..."_s; }
    int32_t AddLegs(int32_t count)
    {
        m_Legs += count;
        return m_Legs;
    }
    static int32_t Twice(int32_t value) { return value * 2; }
    static Segment Join(Point from, Point to) { return {from, to}; }
    float Scale(Point point, float factor) { return (point.x + point.y) * factor; }
    void Fail() { Moxtar::ThrowInvalidOperation("animal failure"); }
    void _ctor() { m_Legs = 4; }

    int32_t m_Legs;
    System::String* m_Name;
    float m_Speed;
};

class Dog : public Animal, public IWalker
{
public:
    System::String* Speak() override { return u"Woof"_s; }
    int32_t Steps() override { return 2 * m_Legs; }

    Animal* m_Friend;
    Point m_Position;
    Mood m_Mood;
};

// Stands in for the engine's object class: its script twin keeps the instance
// ID and the cached native pointer right after the object header.
class EngineObject : public System::Object
{
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;
};

class Finalizable : public System::Object
{
public:
    void Finalize() override;

    static inline std::atomic<int> s_Finalized{0};
    static inline std::atomic<int> s_FinalizedOffMainThread{0};
};

class Node : public System::Object
{
public:
    Node* m_Next;
    int32_t m_Value;
};

// A static the collector must treat as a root.
inline Node* s_StaticRoot = nullptr;

class RuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override { Moxtar::InitializeRuntime("Test Domain"); }
};
} // namespace TestScripts
