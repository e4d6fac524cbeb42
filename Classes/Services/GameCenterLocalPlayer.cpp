/*
 * Signs the local player in and loads profiles and photos for scripts, turning the game service's
 * asynchronous answers into calls on the script class. Records and pictures are passed by direct
 * invocation, while the signal that ends a load is queued, so it arrives after them. Friends and
 * other users share one path, from identifiers to profiles to photos, and a flag selects the
 * script methods. Service completions may run off the main thread, so those that create script
 * objects attach their thread first.
 */
#include "Classes/Services/GameCenterLocalPlayer.h"

#include "Classes/Services/GameCenterCallbacks.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostViews.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Graphics/ImageCodecs/LoadImage.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"

#include <atomic>

namespace
{
// Textures made for scripts are created from code.
constexpr int kAwakeFromCode = 4;

// The photos of all player lists in flight, counted together.
std::atomic<int> gPhotosLoaded{0};

// A new texture of the size; false when it could not take that size, and the
// texture is then handed over as it is, without contents.
bool NewPhotoTexture(int width, int height, Texture2D*& texture)
{
    texture = NewTextureFromCode<Texture2D>(kAwakeFromCode, kMemTexture);
    return texture->InitTexture(width, height, kTexFormatARGB32, 0, 1, 1);
}

// The texture takes the size the service reports before the PNG data is decoded into it. If that
// size is refused, decoding is skipped and the script still gets a texture object.
ScriptObject* ConvertImage(const GameServiceImage& image)
{
    Texture2D* texture = nullptr;
    if (NewPhotoTexture(image.width, image.height, texture))
        LoadImage(*texture, image.png.data(), image.png.size(), false, false);
    return GetOrCreateScriptObject(texture);
}
} // namespace

bool LoadGameKit()
{
    // The static is initialized by the first call; later calls return that answer even if the
    // service's state has changed.
    static const bool present = GetGameService().IsPresent();
    return present;
}

bool SystemVersionAtLeast(const char* version)
{
    return IsSystemVersionAtLeast(version);
}

ScriptObject* GameCenterPlaceholderTexture()
{
    Texture2D* texture = nullptr;
    NewPhotoTexture(kGameCenterPlaceholderSize, kGameCenterPlaceholderSize, texture);
    return GetOrCreateScriptObject(texture);
}

// Only the presence of a picture decides: one that arrives together with an error is still used.
ScriptObject* GameCenterImageToTexture(const std::optional<GameServiceImage>& image, const GameServiceError&)
{
    return image ? ConvertImage(*image) : GameCenterPlaceholderTexture();
}

HostViewController* GameCenterRootViewController()
{
    const HostWindow* window = GetSharedApplication().GetKeyWindow();
    return window != nullptr ? window->GetRootViewController() : nullptr;
}

// Availability is settled here once, and the version is compared only when the service is present.
// The other methods test this flag before they ask the service anything.
GameCenterLocalPlayer::GameCenterLocalPlayer() : m_Available(LoadGameKit() && SystemVersionAtLeast("4.1")) {}

GameCenterLocalPlayer& GetGameCenterPlayer()
{
    static GameCenterLocalPlayer player;
    return player;
}

// The two early answers reach the script before this method returns; an outcome from the service
// goes through the queue and arrives on a later delivery.
void GameCenterLocalPlayer::Authenticate()
{
    if (!m_Available)
    {
        GameCenterInvokeInt("AuthenticateCallbackWrapper", 0);
        return;
    }
    if (IsAuthenticated())
    {
        GameCenterInvokeInt("AuthenticateCallbackWrapper", 1);
        return;
    }
    GameService& service = GetGameService();
    // Older systems take no handler: the completion form hears the one outcome.
    if (!service.AcceptsAuthenticateHandler())
    {
        // The error is not looked at, because ReportAuthentication asks the service whether the
        // player is signed in. The captured object must outlive the request, as the static one in
        // GetGameCenterPlayer does.
        service.Authenticate([this](GameServiceError) { ReportAuthentication(); });
        return;
    }
    service.AuthenticateWithHandler([this](GameServiceScreen* signIn, GameServiceError) {
        if (signIn == nullptr)
        {
            ReportAuthentication();
            return;
        }
        // Shown on the main thread; the outcome comes with a later run.
        GetMainRunLoop().Dispatch([signIn] {
            // The root view controller is looked up when the task runs, not when the handler
            // fired; without one the sign-in screen is not shown.
            if (HostViewController* root = GameCenterRootViewController())
                GameServicePresentScreen(*root, *signIn, true);
        });
    });
}

void GameCenterLocalPlayer::ReportAuthentication()
{
    if (!IsAuthenticated())
    {
        GameCenterQueueCallback("AuthenticateCallbackWrapper", 0);
        return;
    }
    // A missing photo does not turn the sign-in into a failure: the placeholder takes its place
    // and 1 is still queued.
    GetGameService().LoadPhoto(GetUserID(), [this](std::optional<GameServiceImage> photo, GameServiceError error) {
        ScriptThreadAttachScope attach;
        ScriptObject* texture = GameCenterImageToTexture(photo, error);
        // The ID is stored before the callback is queued, so a script that hears of the success
        // and asks for the image finds it set. An ID is kept instead of a pointer because the
        // texture may be destroyed in the meantime.
        if (texture != nullptr)
            m_UserImage = ScriptObjectInstanceID(texture);
        GameCenterQueueCallback("AuthenticateCallbackWrapper", 1);
    });
}

bool GameCenterLocalPlayer::IsAuthenticated() const
{
    return m_Available && GetGameService().IsLocalPlayerAuthenticated();
}

std::string GameCenterLocalPlayer::GetUserName() const
{
    return m_Available ? GetGameService().GetLocalPlayer().alias : std::string();
}

std::string GameCenterLocalPlayer::GetUserID() const
{
    return m_Available ? GetGameService().GetLocalPlayer().playerID : std::string();
}

bool GameCenterLocalPlayer::IsUnderage() const
{
    return m_Available && GetGameService().IsLocalPlayerUnderage();
}

ScriptObject* GameCenterLocalPlayer::GetUserImage()
{
    if (IsAuthenticated() && m_UserImage != 0)
    {
        // The lookup fails once the texture has been destroyed, and the code below then makes a
        // new placeholder.
        if (Object* texture = FindLiveObject(m_UserImage))
            return GetOrCreateScriptObject(texture);
    }
    ScriptObject* placeholder = GameCenterPlaceholderTexture();
    // Zero means no image. The placeholder's ID is kept like a photo's, so an authenticated player
    // gets the same texture again while it lives; without authentication each call makes another.
    m_UserImage = placeholder != nullptr ? ScriptObjectInstanceID(placeholder) : 0;
    return placeholder;
}

void GameCenterLocalPlayer::LoadFriends()
{
    // Unauthenticated, the script side's friends trigger answers false at once.
    if (IsAuthenticated())
        PlayerWrapper::LoadFriends();
    else
        GameCenterInvokeInt("TriggerFriendsCallbackWrapper", 0);
}

// A null array counts as an empty one, so the users trigger is still queued and the script hears
// an end to its request.
void GameCenterLoadUsers(ScriptArray* playerIDs)
{
    std::vector<std::string> ids;
    const int count = playerIDs != nullptr ? ScriptArrayLength(playerIDs) : 0;
    for (int i = 0; i < count; ++i)
    {
        ScriptString* id = static_cast<ScriptString*>(ScriptArrayGetReference(playerIDs, i));
        ids.push_back(ScriptStringRefToUTF8(&id));
    }
    PlayerWrapper::LoadUsers(ids, false);
}

namespace PlayerWrapper
{
void LoadFriends()
{
    // A failed friend list is the empty one.
    GetGameService().LoadFriendIDs(
        [](std::vector<std::string> ids, GameServiceError) { PlayerWrapper::LoadUsers(ids, true); });
}

void LoadUsers(const std::vector<std::string>& playerIDs, bool friends)
{
    if (playerIDs.empty())
    {
        TriggerCallback(friends);
        return;
    }
    GetGameService().LoadPlayers(
        playerIDs, [friends](std::optional<std::vector<GameServicePlayer>> players, GameServiceError error) {
            // On failure the trigger goes out without a clear or set call, so the script class is
            // sent no records for this request.
            if (!players || error)
                TriggerCallback(friends);
            else
                ProcessUsers(*players, friends);
        });
}

// Queued and not invoked directly, so that the signal follows the records that were handed over
// before it.
void TriggerCallback(bool friends)
{
    if (friends)
        GameCenterQueueCallback("TriggerFriendsCallbackWrapper", 1);
    else
        GameCenterQueueCallbackNoArg("TriggerUsersCallbackWrapper");
}

// The script class first gets the number of players, then one record per index, then the photos by
// the same index. From system version 5.0 on, records start without an image and each photo
// follows by itself; on older systems the placeholder is part of the record and no photo is
// requested.
void ProcessUsers(const std::vector<GameServicePlayer>& players, bool friends)
{
    ScriptThreadAttachScope attach;
    const int count = int(players.size());
    GameCenterInvokeInt(friends ? "ClearFriends" : "ClearUsers", count);
    const bool photos = SystemVersionAtLeast("5.0");
    for (int i = 0; i < count; ++i)
    {
        const GameServicePlayer& player = players[i];
        // Values go in by position, so these four calls must keep the order of the script class's
        // fields: alias, identifier, friend flag, image.
        ScriptObject* record = ScriptRecordWriter(GetGcUserProfileDataClass())
                                   .String(player.alias)
                                   .String(player.playerID)
                                   .Int(player.isFriend ? 1 : 0)
                                   .Object(photos ? nullptr : GameCenterPlaceholderTexture())
                                   .Get();
        GameCenterInvokeObjectInt(friends ? "SetFriends" : "SetUser", record, i);
        if (!photos)
            continue;
        // Index, count and flag are captured by value because the completion can run after this
        // function has returned. Photos may finish in any order, and the index ties each one to
        // its record.
        GetGameService().LoadPhoto(player.playerID,
                                   [i, count, friends](std::optional<GameServiceImage> photo, GameServiceError error) {
                                       ScriptThreadAttachScope attachPhoto;
                                       GameCenterInvokeObjectInt(friends ? "SetFriendImage" : "SetUserImage",
                                                                 GameCenterImageToTexture(photo, error), i);
                                       if (++gPhotosLoaded == count)
                                       {
                                           gPhotosLoaded = 0;
                                           TriggerCallback(friends);
                                       }
                                   });
    }
    // With no players or no photo requests there is no completion to send the trigger, so it is
    // sent here.
    if (count == 0 || !photos)
        TriggerCallback(friends);
}
} // namespace PlayerWrapper
