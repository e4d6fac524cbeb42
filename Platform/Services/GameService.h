#pragma once

// In place of the platform's game service (the local player, other players
// and their photos, achievements, leaderboards): an in-memory service whose
// answers the caller scripts. Nothing goes to the network. Answers are taken
// when a request is made; its completion runs later on the service's own
// thread, in the order the requests were made, as the platform's completion
// handlers run on its threads.

#include "Platform/Services/GameServiceScreen.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A picture: its size in points and its PNG encoding.
struct GameServiceImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> png;
};

struct GameServicePlayer
{
    std::string playerID;
    std::string alias;
    bool isFriend = false;
    // Empty when the player has none.
    std::optional<GameServiceImage> photo;
};

struct GameServiceAchievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool completed = false;
    bool hidden = false;
    // Whole seconds since 1970.
    int64_t lastReportedDate = 0;
    bool showsCompletionBanner = false;
};

struct GameServiceAchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
    int maximumPoints = 0;
    std::optional<GameServiceImage> image;
};

struct GameServiceScore
{
    std::string category;
    int64_t value = 0;
    // Whole seconds since 1970.
    int64_t date = 0;
    std::string formattedValue;
    std::string playerID;
    int rank = 0;
};

struct GameServiceLeaderboardQuery
{
    std::string category;
    int timeScope = 0;
    int playerScope = 0;
    int rangeFrom = 1;
    int rangeLength = 10;
    // Only these players' scores when not empty.
    std::vector<std::string> playerIDs;
};

struct GameServiceLeaderboardPage
{
    std::vector<GameServiceScore> scores;
    std::optional<GameServiceScore> localPlayerScore;
    int maxRange = 0;
    std::string title;
};

// The description of the error an operation answers with; none on success.
using GameServiceError = std::optional<std::string>;

class GameService final : private GameServiceScreenDelegate
{
public:
    // Operations named here ("Authenticate", "LoadFriendIDs", "LoadPlayers",
    // "LoadPhoto", "LoadAchievementDescriptions", "LoadDescriptionImage",
    // "LoadAchievements", "ReportAchievement", "ResetAchievements",
    // "ReportScore", "LoadScores") fail with kFailure.
    static constexpr char kFailure[] = "The requested operation could not be completed.";

    // What the service knows; set by its caller.
    struct State
    {
        // The framework is there to be loaded.
        bool present = true;
        bool authenticationSucceeds = true;
        bool localPlayerAuthenticated = false;
        // Authenticating with a handler first shows the sign-in screen; the
        // user's finishing with it authenticates.
        bool signInRequired = false;
        // The local player takes an authentication handler (newer systems);
        // without, only the completion form authenticates.
        bool acceptsAuthenticateHandler = true;
        bool localPlayerUnderage = false;
        GameServicePlayer localPlayer;
        std::vector<std::string> friendIDs;
        std::vector<GameServicePlayer> players;
        std::vector<GameServiceAchievementDescription> descriptions;
        // The local player's progress; reports replace entries.
        std::vector<GameServiceAchievement> achievements;
        // Every leaderboard's rows; reports add to them.
        std::vector<GameServiceScore> scores;
        std::set<std::string> failing;
    };

    GameService();
    ~GameService();
    GameService(const GameService&) = delete;
    GameService& operator=(const GameService&) = delete;

    // Under the service's lock; the change applies to requests made after it.
    template<class Change>
    void Script(Change change)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        change(m_State);
    }
    State GetState() const;

    // The local player as the service knows it now.
    bool IsPresent() const;
    bool IsLocalPlayerAuthenticated() const;
    GameServicePlayer GetLocalPlayer() const;
    bool IsLocalPlayerUnderage() const;
    bool AcceptsAuthenticateHandler() const;

    void Authenticate(std::function<void(GameServiceError)> completion);
    // The handler form: the handler hears each outcome, now and after later
    // sign-ins. While sign-in is required it first gets the sign-in screen
    // (to show; nothing is decided yet), and again, without a screen, once
    // the user has finished with it.
    void AuthenticateWithHandler(std::function<void(GameServiceScreen* signIn, GameServiceError)> handler);
    void LoadFriendIDs(std::function<void(std::vector<std::string>, GameServiceError)> completion);
    // The players the service knows among the identifiers; none on failure.
    void LoadPlayers(std::vector<std::string> playerIDs,
                     std::function<void(std::optional<std::vector<GameServicePlayer>>, GameServiceError)> completion);
    // A player without a photo answers none, with an error.
    void LoadPhoto(const std::string& playerID,
                   std::function<void(std::optional<GameServiceImage>, GameServiceError)> completion);
    void LoadAchievementDescriptions(
        std::function<void(std::vector<GameServiceAchievementDescription>, GameServiceError)> completion);
    void LoadDescriptionImage(const std::string& identifier,
                              std::function<void(std::optional<GameServiceImage>, GameServiceError)> completion);
    void LoadAchievements(std::function<void(std::vector<GameServiceAchievement>, GameServiceError)> completion);
    void ReportAchievement(const GameServiceAchievement& achievement, std::function<void(GameServiceError)> completion);
    void ResetAchievements(std::function<void(GameServiceError)> completion);
    void ReportScore(const GameServiceScore& score, std::function<void(GameServiceError)> completion);
    void LoadScores(const GameServiceLeaderboardQuery& query,
                    std::function<void(GameServiceLeaderboardPage, GameServiceError)> completion);

    // While held, completions wait (as a slow network would make them).
    void HoldCompletions(bool hold);
    // Blocks until every completion asked for so far has run; not while held.
    void WaitForCompletions();
    // Waits for the completions, then forgets everything it knows and takes
    // its sign-in screen away.
    void Reset();

private:
    // With the lock held: authenticates as scripted; the error when it fails.
    GameServiceError AuthenticateLocked();
    // The sign-in screen's user is done: it goes, and authentication runs.
    void GameServiceScreenDidFinish(GameServiceScreen& screen) override;

    // With the lock held: the error for a scripted failure of the operation.
    GameServiceError FailureOf(const char* operation) const;
    void Post(std::function<void()> completion);
    void Run();

    mutable std::mutex m_Mutex;
    State m_State;
    std::condition_variable m_Changed;
    std::deque<std::function<void()>> m_Completions;
    bool m_Running = false;
    bool m_Held = false;
    bool m_Quit = false;
    std::function<void(GameServiceScreen*, GameServiceError)> m_AuthenticateHandler;
    GameServiceScreen m_SignIn{GameServiceScreen::kSignIn};
    std::thread m_Thread;
};

GameService& GetGameService();
