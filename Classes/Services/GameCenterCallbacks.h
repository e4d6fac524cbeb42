#pragma once

// How the Game Center wrappers report to the script class GameCenterPlatform
// (namespace "OrvexEngine.SocialPlatforms.GameCenter"): data is handed over
// at once by a direct invocation of one of its static methods, on whatever
// thread the game service completed on; the "done" signal of an operation
// is queued and delivered on the main thread, one per frame, by the player
// loop. A script therefore sees an operation's records before its completion.

#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>
#include <string>

// The queued value that calls the method without an argument.
constexpr int32_t kGameCenterNoArgument = -1000;

// `name` is a static string: it is kept, never copied.
void GameCenterQueueCallback(const char* name, int32_t value);
void GameCenterQueueCallbackNoArg(const char* name);
// Once per frame (the player loop's GameCenterCallbackHook): invokes the
// oldest queued callback, when there is one, and removes it.
void GameCenterDeliverQueuedCallback();

// Direct invocations; a method that throws has its exception logged.
void GameCenterInvokeNoArg(const char* name);
void GameCenterInvokeInt(const char* name, int32_t value);
void GameCenterInvokeObject(const char* name, ScriptObject* object);
void GameCenterInvokeObjectInt(const char* name, ScriptObject* object, int32_t value);

// Off the main thread, attaches the calling thread to the script runtime for
// its lifetime; on the main thread it does nothing.
class ScriptThreadAttachScope
{
public:
    ScriptThreadAttachScope();
    ~ScriptThreadAttachScope();
    ScriptThreadAttachScope(const ScriptThreadAttachScope&) = delete;
    ScriptThreadAttachScope& operator=(const ScriptThreadAttachScope&) = delete;

private:
    bool m_Attached = false;
};

// A new script record of the class, filled field by field in declaration
// order; fields the class lacks are skipped. Null when the class is missing.
class ScriptRecordWriter
{
public:
    explicit ScriptRecordWriter(ScriptClass* klass);
    ScriptRecordWriter& String(const std::string& value);
    ScriptRecordWriter& Int(int32_t value);
    ScriptRecordWriter& Double(double value);
    ScriptRecordWriter& Object(ScriptObject* value);
    ScriptObject* Get() const { return m_Record; }

private:
    // The next field's address, or null when the class has no more.
    void* NextField();

    ScriptClass* m_Class;
    ScriptObject* m_Record = nullptr;
    int m_Next = 0;
};

// An array of the records, in order; elements that are null stay null.
ScriptArray* NewScriptRecordArray(ScriptClass* klass, int count);

// The classes of the Game Center script side, looked up once by the
// scripting manager; null when there is no manager or no such class.
ScriptClass* GetGameCenterPlatformClass();
ScriptClass* GetGcUserProfileDataClass();
ScriptClass* GetGcAchievementDescriptionDataClass();
ScriptClass* GetGcAchievementDataClass();
ScriptClass* GetGcScoreDataClass();
