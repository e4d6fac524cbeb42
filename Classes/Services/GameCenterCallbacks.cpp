/*
 * Calls static methods of the Game Center script class, either at once or through a queue of name
 * and integer pairs that is emptied one entry per delivery call. Both routes end in Invoke, which
 * attaches the thread, finds the method and runs it. Threads that queue and the thread that
 * delivers share the queue under one mutex. The record writer builds the objects passed as
 * arguments, placing values by field position and not by field name.
 */
#include "Classes/Services/GameCenterCallbacks.h"

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <deque>
#include <vector>

namespace
{
// The name is held as a bare pointer, so the text has to outlive the entry's time in the queue.
struct QueuedCallback
{
    const char* name;
    int32_t value;
};
// An 8-byte pointer, a 4-byte integer and 4 bytes of padding make 16; a target with 4-byte
// pointers stops the build here.
static_assert(sizeof(QueuedCallback) == 16, "a queued callback is a name and an integer in 16 bytes");

Mutex gGameCenterQueueMutex;
std::deque<QueuedCallback> gGameCenterQueue;

// Arguments are added only once the class and the method are found; when either is missing the
// call is dropped without a message.
template<class AddArguments>
void Invoke(const char* name, AddArguments addArguments)
{
    // Declared first so that it is destroyed last: the thread stays attached until the invocation
    // object is gone.
    ScriptThreadAttachScope attach;
    ScriptClass* platform = GetGameCenterPlatformClass();
    if (platform == nullptr)
        return;
    ScriptingInvocation invocation(platform, name);
    if (!invocation.m_Method)
        return;
    addArguments(invocation.m_Arguments);
    invocation.InvokeDiscardingException();
}

// The offset is applied to the start of the object itself, so it has to count whatever precedes
// the first field.
template<class T>
T* FieldAddress(ScriptObject* record, const ScriptField* field)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(record) + ScriptFieldOffset(field));
}
} // namespace

void GameCenterQueueCallback(const char* name, int32_t value)
{
    MutexLock lock(gGameCenterQueueMutex);
    gGameCenterQueue.push_back({name, value});
}

void GameCenterQueueCallbackNoArg(const char* name)
{
    GameCenterQueueCallback(name, kGameCenterNoArgument);
}

void GameCenterDeliverQueuedCallback()
{
    // The lock is recursive: a script method that queues another callback
    // from here does not wait for itself.
    MutexLock lock(gGameCenterQueueMutex);
    if (gGameCenterQueue.empty())
        return;
    // The entry stays at the front while its method runs. If A is called and queues B, the queue
    // is A, B; the removal below takes A, and B waits for the next delivery.
    const QueuedCallback callback = gGameCenterQueue.front();
    // The marker shares the range of real arguments, so a queued -1000 reaches the method as a
    // call without an argument.
    if (callback.value == kGameCenterNoArgument)
        GameCenterInvokeNoArg(callback.name);
    else
        GameCenterInvokeInt(callback.name, callback.value);
    gGameCenterQueue.pop_front();
}

void GameCenterInvokeNoArg(const char* name)
{
    Invoke(name, [](ScriptCallArguments&) {});
}

void GameCenterInvokeInt(const char* name, int32_t value)
{
    Invoke(name, [&](ScriptCallArguments& arguments) { arguments.AddInt(value); });
}

void GameCenterInvokeObject(const char* name, ScriptObject* object)
{
    Invoke(name, [&](ScriptCallArguments& arguments) { arguments.AddObject(object); });
}

void GameCenterInvokeObjectInt(const char* name, ScriptObject* object, int32_t value)
{
    Invoke(name, [&](ScriptCallArguments& arguments) {
        arguments.AddObject(object);
        arguments.AddInt(value);
    });
}

ScriptThreadAttachScope::ScriptThreadAttachScope()
{
    // A failed attach leaves the flag false, and the destructor then has nothing to detach.
    if (!IsMainThread())
        m_Attached = AttachScriptThread(ScriptDomainGet()) != nullptr;
}

ScriptThreadAttachScope::~ScriptThreadAttachScope()
{
    if (m_Attached)
        DetachScriptThread();
}

ScriptRecordWriter::ScriptRecordWriter(ScriptClass* klass) : m_Class(klass)
{
    // Without a class the record stays null, each setter becomes a no-op and Get returns null, so
    // a chain of calls needs no check in between.
    if (klass != nullptr)
        m_Record = ScriptObjectNew(klass);
}

// Walks the field list from the start on each call and counts only fields with an offset of zero
// or more. With offsets 16, -1 and 24, the first call gives 16, the second 24 and the third null.
void* ScriptRecordWriter::NextField()
{
    if (m_Record == nullptr)
        return nullptr;
    std::vector<const ScriptField*> fields;
    ScriptClassGetFields(m_Class, fields);
    int index = 0;
    for (const ScriptField* field : fields)
    {
        if (ScriptFieldOffset(field) < 0)
            continue;
        if (index++ == m_Next)
        {
            ++m_Next;
            return FieldAddress<void>(m_Record, field);
        }
    }
    return nullptr;
}

ScriptRecordWriter& ScriptRecordWriter::String(const std::string& value)
{
    // The field's type is not checked here or in the other setters: the order of the calls has to
    // match the types of the class's fields.
    if (void* field = NextField())
        *static_cast<ScriptString**>(field) = ScriptStringNew(value.c_str());
    return *this;
}

ScriptRecordWriter& ScriptRecordWriter::Int(int32_t value)
{
    if (void* field = NextField())
        *static_cast<int32_t*>(field) = value;
    return *this;
}

ScriptRecordWriter& ScriptRecordWriter::Double(double value)
{
    if (void* field = NextField())
        *static_cast<double*>(field) = value;
    return *this;
}

ScriptRecordWriter& ScriptRecordWriter::Object(ScriptObject* value)
{
    if (void* field = NextField())
        *static_cast<ScriptObject**>(field) = value;
    return *this;
}

ScriptArray* NewScriptRecordArray(ScriptClass* klass, int count)
{
    if (klass == nullptr)
        return nullptr;
    // The element size is that of a reference: the array holds pointers to records, not the
    // records themselves.
    return ScriptArrayNew(klass, sizeof(ScriptObject*), count);
}

namespace
{
const CommonScriptingClasses* Common()
{
    return FindCommonScriptingClasses();
}
} // namespace

ScriptClass* GetGameCenterPlatformClass()
{
    return Common() != nullptr ? Common()->gameCenterPlatform : nullptr;
}

ScriptClass* GetGcUserProfileDataClass()
{
    return Common() != nullptr ? Common()->gcUserProfileData : nullptr;
}

ScriptClass* GetGcAchievementDescriptionDataClass()
{
    return Common() != nullptr ? Common()->gcAchievementDescriptionData : nullptr;
}

ScriptClass* GetGcAchievementDataClass()
{
    return Common() != nullptr ? Common()->gcAchievementData : nullptr;
}

ScriptClass* GetGcScoreDataClass()
{
    return Common() != nullptr ? Common()->gcScoreData : nullptr;
}
