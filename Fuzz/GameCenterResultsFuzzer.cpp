// Sequences of the host's Game Center result calls made from the input
// bytes: list sizes and indices (negative and past the end too), records of
// every kind with their texts, flags, score halves and dates, arrays of
// records with null entries, pictures, the leaderboard setters, and the
// callbacks set or not. Script exceptions (null records, indices outside the
// description cache, negative sizes) are what bad calls may raise; nothing
// else may happen.
#include "Fuzz/FuzzSupport.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
using namespace OrvexEngine::SocialPlatforms;
using namespace OrvexEngine::SocialPlatforms::GameCenter;
using Platform = GameCenterPlatform;

// The natives the result methods reach, with the wrappers' exact types: an
// authenticated player without a picture, a log that prints nothing,
// textures without engine textures.
void Log(int32_t, System::String*, OrvexEngine::Object*) {}
void CreateTexture(OrvexEngine::Texture2D*, int32_t, int32_t, OrvexEngine::TextureFormat, bool, bool, void*) {}
// Registered below for both Internal_Authenticated and Internal_Underage, so the local player
// counts as signed in and underage at once.
bool Authenticated()
{
    return true;
}
// Answers for the user name and the user ID alike, so the two are equal texts for the local
// player.
System::String* UserText()
{
    return u"G:fuzz"_s;
}
OrvexEngine::Texture2D* NoPicture()
{
    return nullptr;
}
void DisposeLeaderboard(GcLeaderboard*) {}
bool LeaderboardLoading(GcLeaderboard*)
{
    return false;
}

// Builds the script objects a result call takes from the input bytes. Reading past the end gives
// zeros, and a zero byte means a record that is present, an empty string and no picture, so a
// record cut off by the end of the input is still completed.
class Input : public FuzzSupport::InputBytes
{
public:
    using InputBytes::InputBytes;

    // Small, so that sizes stay small; negative ones included.
    int32_t Size() { return static_cast<int8_t>(Byte()); }
    bool Flag() { return (Byte() & 1) != 0; }
    // One byte decides the string: 255 gives null, otherwise its remainder by 16 is the length. A
    // byte of 37 asks for 5 characters, and fewer come back if the input ends first.
    System::String* String()
    {
        const uint8_t length = Byte();
        if (length == 255)
            return nullptr;
        const std::string text = Text(length % 16);
        // The length is passed along because the input's text may hold zero bytes, which would end
        // a plain C string early.
        return Moxtar::NewString(text.c_str(), static_cast<int>(text.size()));
    }
    OrvexEngine::Texture2D* Picture() { return Flag() ? Moxtar::New<OrvexEngine::Texture2D>() : nullptr; }

    // The order of these reads is the layout of a record in the input, here and in the readers
    // below. Moving or adding one changes what previously saved inputs mean.
    GcUserProfileData* Profile()
    {
        if (Byte() == 255)
            return nullptr;
        auto* record = Moxtar::New<GcUserProfileData>();
        record->userName = String();
        record->userID = String();
        // Takes all 32 bits, so the host's flag can be something other than 0 or 1.
        record->isFriend = Value<int32_t>();
        record->image = Picture();
        return record;
    }
    GcAchievementDescriptionData* Description()
    {
        if (Byte() == 255)
            return nullptr;
        auto* record = Moxtar::New<GcAchievementDescriptionData>();
        record->identifier = String();
        record->title = String();
        record->image = Picture();
        record->achievedDescription = String();
        record->unachievedDescription = String();
        record->hidden = Value<int32_t>();
        record->points = Value<int32_t>();
        return record;
    }
    GcAchievementData* Achievement()
    {
        if (Byte() == 255)
            return nullptr;
        auto* record = Moxtar::New<GcAchievementData>();
        record->identifier = String();
        // The eight bytes are taken as they are, so negative, infinite and NaN percentages occur
        // too.
        record->percentCompleted = Value<double>();
        record->completed = Value<int32_t>();
        record->hidden = Value<int32_t>();
        record->lastReportedDate = Value<int32_t>();
        return record;
    }
    GcScoreData* Score()
    {
        if (Byte() == 255)
            return nullptr;
        auto* record = Moxtar::New<GcScoreData>();
        record->category = String();
        // The two halves are read independently, so their combination can be a 64-bit score of
        // either sign.
        record->valueLow = Value<int32_t>();
        record->valueHigh = Value<int32_t>();
        record->date = Value<int32_t>();
        record->formattedValue = String();
        record->playerID = String();
        record->rank = Value<int32_t>();
        return record;
    }
    // An array of records as the host makes it: untyped, of the record's class.
    template<class T>
    System::Array* Records(T* (Input::*read)())
    {
        // 255 gives a null array, other values a length of 0 to 7: 10 makes 2 entries and 254
        // makes 6. An entry is null where its reader meets a 255 first.
        const uint8_t count = Byte();
        if (count == 255)
            return nullptr;
        System::Array* records = Moxtar::NewArray(Moxtar::TypeOf<T>(), count % 8);
        for (int32_t i = 0; i < records->get_Length(); ++i)
            reinterpret_cast<System::Object**>(records->GetData())[i] = (this->*read)();
        return records;
    }
};

// Callbacks that look at what they receive.
void HearFlag(System::Object*, bool) {}
template<class T>
void HearArray(System::Object*, Moxtar::Array<T*>* array)
{
    if (array == nullptr)
        return;
    // Calling ToString uses the element instead of only passing it by, and an exception it raises
    // travels back through the result call that invoked the callback.
    for (T* element : *array)
        if (element != nullptr)
            element->ToString();
}

// Replaces all the callbacks together, so none set by an earlier input or call stays behind.
void SetCallbacks(bool set)
{
    Platform::authenticateCallback = set ? Platform::BoolCallback::New(nullptr, &HearFlag) : nullptr;
    // These share the one delegate made above, so authenticateCallback has to be assigned first;
    // when it is null, they are all cleared.
    Platform::friendsCallback = Platform::progressCallback = Platform::scoreCallback = Platform::leaderboardCallback =
        Platform::resetCallback = Platform::authenticateCallback;
    Platform::achievementDescriptionsCallback =
        set ? Platform::ArrayCallback<AchievementInfo>::New(nullptr, &HearArray<AchievementInfo>) : nullptr;
    Platform::achievementsCallback =
        set ? Platform::ArrayCallback<Achievement>::New(nullptr, &HearArray<Achievement>) : nullptr;
    Platform::scoresCallback =
        set ? Platform::ArrayCallback<LeaderboardScore>::New(nullptr, &HearArray<LeaderboardScore>) : nullptr;
    Platform::usersCallback =
        set ? Platform::ArrayCallback<PlayerProfile>::New(nullptr, &HearArray<PlayerProfile>) : nullptr;
}

// Makes one result call: a byte picks it by its remainder by 20, and the call's arguments come
// from the bytes after it. A byte of 45 gives 5, which is SetUser. As the input sets the order, a
// record may be stored before its list was ever sized.
void Run(Input& input, GcLeaderboard* load)
{
    switch (input.Byte() % 20)
    {
    case 0: Platform::ClearFriends(input.Size()); break;
    case 1: Platform::SetFriends(input.Profile(), input.Size()); break;
    case 2: Platform::SetFriendImage(input.Picture(), input.Size()); break;
    case 3: Platform::TriggerFriendsCallbackWrapper(input.Value<int32_t>()); break;
    case 4: Platform::ClearUsers(input.Size()); break;
    case 5: Platform::SetUser(input.Profile(), input.Size()); break;
    case 6: Platform::SetUserImage(input.Picture(), input.Size()); break;
    case 7: Platform::TriggerUsersCallbackWrapper(); break;
    case 8: Platform::ClearAchievementDescriptions(input.Size()); break;
    case 9: Platform::SetAchievementDescription(input.Description(), input.Size()); break;
    case 10: Platform::SetAchievementDescriptionImage(input.Picture(), input.Size()); break;
    case 11: Platform::TriggerAchievementDescriptionCallback(); break;
    case 12: Platform::AchievementCallbackWrapper(input.Records(&Input::Achievement)); break;
    case 13: Platform::ScoreLoaderCallbackWrapper(input.Records(&Input::Score)); break;
    // Cases 14 to 16 act on the one leaderboard kept for the whole input, so scores, range and
    // title from earlier calls are still there for later ones.
    case 14: load->SetScores(input.Records(&Input::Score)); break;
    case 15: load->SetLocalScore(input.Score()); break;
    case 16:
        load->SetMaxRange(input.Value<uint32_t>());
        load->SetTitle(input.String());
        break;
    case 17: Platform::AuthenticateCallbackWrapper(input.Value<int32_t>()); break;
    case 18:
    {
        // Read once, so the four callbacks hear the same result; if one raises, those after it are
        // skipped.
        const bool success = input.Flag();
        Platform::ProgressCallbackWrapper(success);
        Platform::ScoreCallbackWrapper(success);
        Platform::LeaderboardCallbackWrapper(success);
        Platform::TriggerResetAchievementCallback(success);
        break;
    }
    // Only the remainder 19 arrives here, which lets callbacks appear or vanish between two result
    // calls.
    default: SetCallbacks(input.Flag()); break;
    }
}

template<class Function>
void Register(const char* name, Function* function)
{
    // The cast drops the function's type, so a signature that differs from the wrapper's is not
    // caught when compiling and would go wrong only once the call is made.
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    Moxtar::InitializeRuntime("Fuzz");
    Register("OrvexEngine.Debug::Internal_Log", &Log);
    Register("OrvexEngine.Texture2D::Internal_Create", &CreateTexture);
    Register("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticated", &Authenticated);
    Register("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Underage", &Authenticated);
    Register("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName", &UserText);
    Register("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID", &UserText);
    Register("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserImage", &NoPicture);
    Register("OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose", &DisposeLeaderboard);
    Register("OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading", &LeaderboardLoading);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    // These statics outlive a run. Clearing them makes the outcome depend on this input's bytes
    // alone, so a failure can be repeated from its input.
    Platform::achievementDescriptionCache = nullptr;
    Platform::friends = Platform::users = nullptr;
    Platform::localUser = nullptr;
    Platform::leaderboards = nullptr;
    SetCallbacks(input.Flag());
    // The second byte decides whether the leaderboard is made around a script-side Leaderboard or
    // around null.
    auto* load = Moxtar::New<GcLeaderboard>(input.Flag() ? Moxtar::New<Leaderboard>() : nullptr);
    // A call uses up at least its selecting byte, so the loop ends by itself; the limit of 256
    // keeps long inputs quick.
    for (int calls = 0; !input.Empty() && calls < 256; ++calls)
    {
        // The try stands inside the loop so that an exception ends just the one call, and the next
        // runs on the state it left. Other kinds of exception are not caught and stop the fuzzer.
        try
        {
            Run(input, load);
        }
        catch (const Moxtar::ManagedException&)
        {
        }
    }
    // Runs the finalizers already waiting now, so that their work falls in this run and not in a
    // later input's.
    Moxtar::RunPendingFinalizers();
    return 0;
}
