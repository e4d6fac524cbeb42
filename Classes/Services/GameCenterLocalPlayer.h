#pragma once

// The native side of the scripts' Game Center platform for the local player:
// whether the game service is available, authentication, the player's name,
// identifier, age flag and photo, and the profiles (with photos) of friends
// and other players. Entry points run on the main thread; the results reach
// the script class GameCenterPlatform (GameCenterCallbacks.h).

#include "Platform/Services/GameService.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The side of the placeholder picture of a player without a photo.
constexpr int kGameCenterPlaceholderSize = 76;

// The game service's presence, looked up once per process.
bool LoadGameKit();
// The device's system version compares at least as high as the text.
bool SystemVersionAtLeast(const char* version);

class GameCenterLocalPlayer
{
public:
    GameCenterLocalPlayer();

    bool IsAvailable() const { return m_Available; }
    // Unavailable: "AuthenticateCallbackWrapper" with 0 at once; already
    // authenticated: with 1 at once; else the attempt's result is queued,
    // again on each later run of the service's handler. A sign-in screen the
    // service asks to show is shown over the root view controller first.
    void Authenticate();
    bool IsAuthenticated() const;
    std::string GetUserName() const;
    std::string GetUserID() const;
    bool IsUnderage() const;
    // The authenticated player's photo; a new placeholder on every call
    // until there is one.
    ScriptObject* GetUserImage();
    // Not authenticated: "TriggerFriendsCallbackWrapper" with 0 at once.
    void LoadFriends();

private:
    // An outcome of the service's authentication: not signed in, 0 queued;
    // signed in, the photo is loaded and kept, then 1 queued.
    void ReportAuthentication();

    bool m_Available;
    // The texture of the local player's photo, by instance ID; set by the
    // service's thread too.
    std::atomic<int32_t> m_UserImage{0};
};

// The one instance, made on first use and kept for the process.
GameCenterLocalPlayer& GetGameCenterPlayer();

// Loads the profiles of the players whose identifiers the script array holds.
void GameCenterLoadUsers(ScriptArray* playerIDs);

namespace PlayerWrapper
{
void LoadFriends();
// An empty list asks nothing and goes straight to the trigger.
void LoadUsers(const std::vector<std::string>& playerIDs, bool friends);
// "TriggerFriendsCallbackWrapper" with 1 for friends, else
// "TriggerUsersCallbackWrapper" without argument, queued.
void TriggerCallback(bool friends);
void ProcessUsers(const std::vector<GameServicePlayer>& players, bool friends);
} // namespace PlayerWrapper

// The texture of a picture the service sent, as a script object: the
// placeholder when an error came without a picture.
ScriptObject* GameCenterImageToTexture(const std::optional<GameServiceImage>& image, const GameServiceError& error);
// A new 76 x 76 texture without contents.
ScriptObject* GameCenterPlaceholderTexture();
// The view controller the game service's screens are shown over: the key
// window's root view controller; null without one.
HostViewController* GameCenterRootViewController();
