#pragma once

#include "Runtime/Moxtar/ScriptingTypes.h"

// The arguments of one call into script code, in call order. Value arguments
// live in the block's own slots; the argument pointers are what the runtime
// receives.
struct ScriptCallArguments
{
    enum
    {
        kMaxArguments = 10
    };
    enum ArgumentKind : int32_t
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kString = 3,
        kObject = 4,
        kStruct = 5,
        kArray = 6,
        kEnum = 7,
        kInt64 = 8,
        kIntPtr = 9,
    };

    ScriptCallArguments() { Clear(); }
    // A copy points its value arguments at its own slots, never at the
    // source's, so it stays valid when the source goes away.
    ScriptCallArguments(const ScriptCallArguments& other);
    ScriptCallArguments& operator=(const ScriptCallArguments& other);

    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    // A new script string made from the UTF-8 text each time.
    void AddString(const char* utf8);
    void AddObject(ScriptObject* object);
    // The data is not copied and must outlive the call.
    void AddStruct(void* data);
    void AddArray(ScriptArray* array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(intptr_t value);

    void Clear();
    int32_t GetCount() const { return m_Count; }
    void SetCount(int32_t count) { m_Count = count; }
    void** GetArguments() { return m_Arguments; }
    ArgumentKind GetKind(int index) const { return static_cast<ArgumentKind>(m_Kinds[index]); }
    bool IsInlineValue(int index) const;

    uint64_t m_Values[kMaxArguments];
    void* m_Arguments[kMaxArguments];
    int32_t m_Kinds[kMaxArguments];
    int32_t m_Count;

private:
    // A full block reports an error and drops the argument.
    void AddValue(ArgumentKind kind, const void* value, size_t size);
    void AddPointer(ArgumentKind kind, void* pointer);
    void RepointInlineValues();
};
