// The Game Center platform's natives: each forwards to the host's Game Center
// layer, converting strings and arrays on the way.

#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Scripting/Values/GameCenterHost.h"
#include "Runtime/Scripting/Values/ValueCallGroups.h"

namespace
{
// A device without Game Center.
class NullGameCenterHost final : public GameCenterHost
{
public:
    void Authenticate() override {}
    // Stays false after Authenticate too, because the null layer's request does nothing.
    bool IsAuthenticated() override { return false; }
    std::string GetUserName() override { return std::string(); }
    std::string GetUserID() override { return std::string(); }
    bool IsUnderage() override { return false; }
    // The null goes on to the script unchanged, so script code has to expect a player without a
    // picture.
    ScriptObject* GetUserImage() override { return nullptr; }
    void LoadFriends() override {}
    void LoadUsers(ScriptArray*) override {}
    void LoadAchievementDescriptions() override {}
    void LoadAchievements() override {}
    void ReportProgress(const std::string&, double) override {}
    void ResetAllAchievements() override {}
    void ShowDefaultAchievementBanner(bool) override {}
    void ShowAchievementsUI() override {}
    void ReportScore(int64_t, const std::string&) override {}
    void LoadScores(const std::string&) override {}
    void ShowLeaderboardUI() override {}
    void ShowSpecificLeaderboardUI(const std::string&, int32_t) override {}
    void LoadLeaderboardScores(ScriptObject*, const std::string&, int32_t, int32_t, int32_t, int32_t) override {}
    void LoadLeaderboardScoresWithUsers(ScriptObject*, const std::string&, int32_t,
                                        const std::vector<std::string>&) override
    {
    }
    // Matches the empty load functions above: no load ever starts, so a script that polls this
    // flag does not wait for one.
    bool IsLeaderboardLoading(ScriptObject*) override { return false; }
    void DisposeLeaderboard(ScriptObject*) override {}
};

NullGameCenterHost s_NullGameCenterHost;
// Never null, so the natives forward without a test. SetGameCenterHost is the only writer and
// swaps null for the null layer.
GameCenterHost* s_GameCenterHost = &s_NullGameCenterHost;

// The conversion wants the address of a string reference. Here that is the address of the
// parameter, a local copy, so the caller's own reference is not touched.
std::string UTF8(ScriptString* text)
{
    return ScriptStringRefToUTF8(&text);
}

// Text with its length: a missing text is the empty string, never null.
ScriptString* NewText(const std::string& text)
{
    // The length comes from the string's size in UTF-8 bytes, not from a search for the
    // terminator. An accented letter stored as two bytes counts as two.
    return ScriptStringNewLength(text.c_str(), static_cast<int>(text.size()));
}

// Copies a script string array into native strings, keeping order and duplicates: entry i of the
// result is element i of the array. An empty array gives an empty vector. The elements are cast
// without a run-time check, so the array must hold strings.
std::vector<std::string> Texts(ScriptArray* array)
{
    std::vector<std::string> texts;
    const int count = ScriptArrayLength(array);
    // The final size is known, so one allocation up front spares the loop from regrowing the
    // vector.
    texts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        texts.push_back(UTF8(static_cast<ScriptString*>(ScriptArrayGetReference(array, i))));
    return texts;
}

// Starts the request and returns nothing; scripts read the current state through
// Internal_Authenticated.
void GameCenterPlatform_Internal_Authenticate()
{
    s_GameCenterHost->Authenticate();
}

bool GameCenterPlatform_Internal_Authenticated()
{
    return s_GameCenterHost->IsAuthenticated();
}

ScriptString* GameCenterPlatform_Internal_UserName()
{
    return NewText(s_GameCenterHost->GetUserName());
}

ScriptString* GameCenterPlatform_Internal_UserID()
{
    return NewText(s_GameCenterHost->GetUserID());
}

bool GameCenterPlatform_Internal_Underage()
{
    return s_GameCenterHost->IsUnderage();
}

// The host already supplies a script object, so unlike the name and the identifier nothing is
// converted here.
ScriptObject* GameCenterPlatform_Internal_UserImage()
{
    return s_GameCenterHost->GetUserImage();
}

void GameCenterPlatform_Internal_LoadFriends()
{
    s_GameCenterHost->LoadFriends();
}

void GameCenterPlatform_Internal_LoadAchievementDescriptions()
{
    s_GameCenterHost->LoadAchievementDescriptions();
}

void GameCenterPlatform_Internal_LoadAchievements()
{
    s_GameCenterHost->LoadAchievements();
}

void GameCenterPlatform_Internal_ReportProgress(ScriptString* identifier, double percent)
{
    // The converted identifier is a temporary that lives until this call returns. A host that
    // answers later must keep its own copy, not the reference; the same holds for the other
    // natives that pass UTF8 or Texts results.
    s_GameCenterHost->ReportProgress(UTF8(identifier), percent);
}

void GameCenterPlatform_Internal_ReportScore(int64_t score, ScriptString* category)
{
    s_GameCenterHost->ReportScore(score, UTF8(category));
}

void GameCenterPlatform_Internal_LoadScores(ScriptString* category)
{
    s_GameCenterHost->LoadScores(UTF8(category));
}

void GameCenterPlatform_Internal_ShowAchievementsUI()
{
    s_GameCenterHost->ShowAchievementsUI();
}

void GameCenterPlatform_Internal_ShowLeaderboardUI()
{
    s_GameCenterHost->ShowLeaderboardUI();
}

// Hands over the script array itself, unlike the leaderboard load with users, which passes native
// copies made by Texts. Reading the elements is the host's task.
void GameCenterPlatform_Internal_LoadUsers(ScriptArray* playerIDs)
{
    s_GameCenterHost->LoadUsers(playerIDs);
}

void GameCenterPlatform_Internal_ResetAllAchievements()
{
    s_GameCenterHost->ResetAllAchievements();
}

void GameCenterPlatform_Internal_ShowDefaultAchievementBanner(bool show)
{
    s_GameCenterHost->ShowDefaultAchievementBanner(show);
}

void GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(ScriptString* category, int32_t timeScope)
{
    // The time scope is passed on as a plain number without a range check; its values are
    // described at GameCenterHost.
    s_GameCenterHost->ShowSpecificLeaderboardUI(UTF8(category), timeScope);
}

// The leaderboard natives carry the script object as self, which tells the host whose load this
// is. The last four parameters are all int32_t, so a swapped pair would still compile; keep their
// order equal to the host method's.
void GcLeaderboard_Internal_LoadScores(ScriptObject* self, ScriptString* category, int32_t from, int32_t count,
                                       int32_t playerScope, int32_t timeScope)
{
    s_GameCenterHost->LoadLeaderboardScores(self, UTF8(category), from, count, playerScope, timeScope);
}

// Takes neither a range nor a player scope, since the identifiers already name the players. The
// time scope stands before the array, both here and in the host method.
void GcLeaderboard_Internal_LoadScoresWithUsers(ScriptObject* self, ScriptString* category, int32_t timeScope,
                                                ScriptArray* playerIDs)
{
    s_GameCenterHost->LoadLeaderboardScoresWithUsers(self, UTF8(category), timeScope, Texts(playerIDs));
}

// The state belongs to the host, which finds it from the script object; nothing about a
// leaderboard is stored on this side.
bool GcLeaderboard_Loading(ScriptObject* self)
{
    return s_GameCenterHost->IsLeaderboardLoading(self);
}

void GcLeaderboard_Dispose(ScriptObject* self)
{
    s_GameCenterHost->DisposeLeaderboard(self);
}

// Accepts any function type and erases it to const void*. That keeps the list below short, but it
// also means a native whose parameters differ from the script declaration goes unnoticed at
// compile time.
template<class Function>
void Register(const char* name, Function* function)
{
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Returns whichever layer is installed at the moment. Ask again after SetGameCenterHost instead of
// keeping the reference, which still points to the earlier layer.
GameCenterHost& GetGameCenterHost()
{
    return *s_GameCenterHost;
}

// Does not take ownership and does not delete the previous layer. The installed object must live
// until another one, or null, replaces it.
void SetGameCenterHost(GameCenterHost* host)
{
    s_GameCenterHost = host != nullptr ? host : &s_NullGameCenterHost;
}

void RegisterGameCenterCalls()
{
// These are macros rather than constants because the compiler joins only adjacent literals.
// GAME_CENTER_PLATFORM "Internal_UserID" becomes
// "OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID". Both are undefined
// again at the end of the function.
#define GAME_CENTER_PLATFORM "OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::"
#define GC_LEADERBOARD "OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::"
    Register(GAME_CENTER_PLATFORM "Internal_Authenticate", &GameCenterPlatform_Internal_Authenticate);
    Register(GAME_CENTER_PLATFORM "Internal_Authenticated", &GameCenterPlatform_Internal_Authenticated);
    Register(GAME_CENTER_PLATFORM "Internal_UserName", &GameCenterPlatform_Internal_UserName);
    Register(GAME_CENTER_PLATFORM "Internal_UserID", &GameCenterPlatform_Internal_UserID);
    Register(GAME_CENTER_PLATFORM "Internal_Underage", &GameCenterPlatform_Internal_Underage);
    Register(GAME_CENTER_PLATFORM "Internal_UserImage", &GameCenterPlatform_Internal_UserImage);
    Register(GAME_CENTER_PLATFORM "Internal_LoadFriends", &GameCenterPlatform_Internal_LoadFriends);
    Register(GAME_CENTER_PLATFORM "Internal_LoadAchievementDescriptions",
             &GameCenterPlatform_Internal_LoadAchievementDescriptions);
    Register(GAME_CENTER_PLATFORM "Internal_LoadAchievements", &GameCenterPlatform_Internal_LoadAchievements);
    Register(GAME_CENTER_PLATFORM "Internal_ReportProgress", &GameCenterPlatform_Internal_ReportProgress);
    Register(GAME_CENTER_PLATFORM "Internal_ReportScore", &GameCenterPlatform_Internal_ReportScore);
    Register(GAME_CENTER_PLATFORM "Internal_LoadScores", &GameCenterPlatform_Internal_LoadScores);
    Register(GAME_CENTER_PLATFORM "Internal_ShowAchievementsUI", &GameCenterPlatform_Internal_ShowAchievementsUI);
    Register(GAME_CENTER_PLATFORM "Internal_ShowLeaderboardUI", &GameCenterPlatform_Internal_ShowLeaderboardUI);
    Register(GAME_CENTER_PLATFORM "Internal_LoadUsers", &GameCenterPlatform_Internal_LoadUsers);
    Register(GAME_CENTER_PLATFORM "Internal_ResetAllAchievements", &GameCenterPlatform_Internal_ResetAllAchievements);
    Register(GAME_CENTER_PLATFORM "Internal_ShowDefaultAchievementBanner",
             &GameCenterPlatform_Internal_ShowDefaultAchievementBanner);
    Register(GAME_CENTER_PLATFORM "Internal_ShowSpecificLeaderboardUI",
             &GameCenterPlatform_Internal_ShowSpecificLeaderboardUI);
    Register(GC_LEADERBOARD "Internal_LoadScores", &GcLeaderboard_Internal_LoadScores);
    Register(GC_LEADERBOARD "Internal_LoadScoresWithUsers", &GcLeaderboard_Internal_LoadScoresWithUsers);
    // Loading and Dispose are registered without the Internal_ prefix of the other entries; the
    // strings have to follow the script names, not a pattern.
    Register(GC_LEADERBOARD "Loading", &GcLeaderboard_Loading);
    Register(GC_LEADERBOARD "Dispose", &GcLeaderboard_Dispose);
#undef GAME_CENTER_PLATFORM
#undef GC_LEADERBOARD
}
