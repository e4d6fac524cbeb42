/*
 * Packs the arguments of a script call into parallel arrays of values, pointers and kinds. The Add
 * methods append at m_Count through AddValue, which copies into a slot and points at it, or
 * AddPointer, which keeps the given pointer. The recorded kind later tells a copy which pointers
 * to re-aim.
 */
#include "Runtime/Moxtar/ScriptCallArguments.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"

#include <cstring>

namespace
{
bool ReportIfFull(int32_t count)
{
    // A count of 9 still passes and fills the last slot; 10 is reported.
    if (count < ScriptCallArguments::kMaxArguments)
        return false;
    ReportMessage("A script call takes at most 10 arguments; the extra argument is dropped", 0, __FILE__, __LINE__,
                  kLogModeError);
    return true;
}
} // namespace

ScriptCallArguments::ScriptCallArguments(const ScriptCallArguments& other)
{
    *this = other;
}

ScriptCallArguments& ScriptCallArguments::operator=(const ScriptCallArguments& other)
{
    std::memcpy(static_cast<void*>(this), &other, sizeof(ScriptCallArguments));
    // The byte copy leaves value pointers aimed at the other block's slots, so this must follow
    // it.
    RepointInlineValues();
    return *this;
}

void ScriptCallArguments::Clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof(ScriptCallArguments));
}

bool ScriptCallArguments::IsInlineValue(int index) const
{
    switch (GetKind(index))
    {
    // These must stay the kinds added through AddValue: one left out would keep pointing into the
    // source after a copy.
    case kBoolean:
    case kInt:
    case kFloat:
    case kEnum:
    case kInt64:
    case kIntPtr: return true;
    default: return false;
    }
}

void ScriptCallArguments::RepointInlineValues()
{
    for (int i = 0; i < m_Count; ++i)
        if (IsInlineValue(i))
            m_Arguments[i] = &m_Values[i];
}

void ScriptCallArguments::AddValue(ArgumentKind kind, const void* value, size_t size)
{
    if (ReportIfFull(m_Count))
        return;
    // Clears what a narrower value leaves unwritten: a boolean fills 1 of the 8 bytes. No size may
    // exceed 8.
    m_Values[m_Count] = 0;
    std::memcpy(&m_Values[m_Count], value, size);
    m_Arguments[m_Count] = &m_Values[m_Count];
    m_Kinds[m_Count] = kind;
    ++m_Count;
}

void ScriptCallArguments::AddPointer(ArgumentKind kind, void* pointer)
{
    if (ReportIfFull(m_Count))
        return;
    // The value slot at this index stays unused, keeping the arrays in step: int, object, float
    // use value slots 0 and 2.
    m_Arguments[m_Count] = pointer;
    m_Kinds[m_Count] = kind;
    ++m_Count;
}

void ScriptCallArguments::AddBoolean(bool value)
{
    AddValue(kBoolean, &value, 1);
}

void ScriptCallArguments::AddInt(int32_t value)
{
    AddValue(kInt, &value, sizeof(value));
}

void ScriptCallArguments::AddFloat(float value)
{
    AddValue(kFloat, &value, sizeof(value));
}

void ScriptCallArguments::AddString(const char* utf8)
{
    AddPointer(kString, ScriptStringNew(utf8));
}

void ScriptCallArguments::AddObject(ScriptObject* object)
{
    AddPointer(kObject, object);
}

void ScriptCallArguments::AddStruct(void* data)
{
    AddPointer(kStruct, data);
}

void ScriptCallArguments::AddArray(ScriptArray* array)
{
    AddPointer(kArray, array);
}

void ScriptCallArguments::AddEnum(int32_t value)
{
    AddValue(kEnum, &value, sizeof(value));
}

void ScriptCallArguments::AddInt64(int64_t value)
{
    AddValue(kInt64, &value, sizeof(value));
}

void ScriptCallArguments::AddIntPtr(intptr_t value)
{
    AddValue(kIntPtr, &value, sizeof(value));
}
