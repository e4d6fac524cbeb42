/*
 * Simulates an online game service in memory, with one worker thread delivering the results. A
 * request works out its result from m_State at once, under m_Mutex, and queues a completion
 * holding that result; Run calls the completions one at a time, in order, without the lock.
 * Callbacks therefore arrive on the worker thread, and later changes to the state don't alter a
 * queued result. m_Changed signals changes that the worker or WaitForCompletions may be waiting
 * for. Signing in may take two rounds: the handler first gets a screen, then is called again when
 * that screen finishes.
 */
#include "Platform/Services/GameService.h"

#include <algorithm>

// The worker may enter Run before this body executes, so the members Run uses have to be declared
// ahead of m_Thread.
GameService::GameService() : m_Thread([this] { Run(); })
{
    m_SignIn.SetDelegate(this);
}

GameService::~GameService()
{
    {
        // Set under the lock so the worker can't miss it between testing its condition and going
        // to sleep.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quit = true;
    }
    m_Changed.notify_all();
    // Returns once the queue is drained: quitting overrides a hold, and completions still queued
    // are run first.
    m_Thread.join();
}

GameService::State GameService::GetState() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_State;
}

bool GameService::IsPresent() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_State.present;
}

bool GameService::AcceptsAuthenticateHandler() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_State.acceptsAuthenticateHandler;
}

bool GameService::IsLocalPlayerAuthenticated() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_State.localPlayerAuthenticated;
}

GameServicePlayer GameService::GetLocalPlayer() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_State.localPlayer;
}

bool GameService::IsLocalPlayerUnderage() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_State.localPlayerUnderage;
}

// The caller holds m_Mutex, which this must not lock again, as a std::mutex can't be locked twice
// by one thread.
GameServiceError GameService::FailureOf(const char* operation) const
{
    if (m_State.failing.count(operation) != 0)
        return std::string(kFailure);
    return std::nullopt;
}

// Takes m_Mutex itself, so it can't be called with the lock held; methods that still hold it push
// to m_Completions directly.
void GameService::Post(std::function<void()> completion)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Completions.push_back(std::move(completion));
    }
    m_Changed.notify_all();
}

void GameService::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        m_Changed.wait(lock, [this] { return m_Quit || (!m_Held && !m_Completions.empty()); });
        if (m_Completions.empty())
            return;
        std::function<void()> completion = std::move(m_Completions.front());
        m_Completions.pop_front();
        // Set before the lock is dropped: the queue may be empty now, and WaitForCompletions would
        // otherwise return while this completion still runs.
        m_Running = true;
        // Unlocked so that the completion can call back into the service.
        lock.unlock();
        completion();
        lock.lock();
        m_Running = false;
        m_Changed.notify_all();
    }
}

// Holding stops the worker from taking further completions; one already running goes on to its
// end.
void GameService::HoldCompletions(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = hold;
    }
    m_Changed.notify_all();
}

void GameService::WaitForCompletions()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Blocks as long as queued completions are held, and never returns when called from a
    // completion, since m_Running is true then.
    m_Changed.wait(lock, [this] { return m_Completions.empty() && !m_Running; });
}

void GameService::Reset()
{
    // Lifted first, or the wait below would not end with completions queued.
    HoldCompletions(false);
    WaitForCompletions();
    if (HostViewController* presenter = m_SignIn.GetPresenter())
        GameServiceDismissScreen(*presenter, false);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_State = State();
    m_AuthenticateHandler = nullptr;
}

// Called with m_Mutex held. A failure leaves localPlayerAuthenticated as it was, so a player
// authenticated earlier stays so.
GameServiceError GameService::AuthenticateLocked()
{
    GameServiceError error = FailureOf("Authenticate");
    if (!error && !m_State.authenticationSucceeds)
        error = std::string(kFailure);
    if (!error)
        m_State.localPlayerAuthenticated = true;
    return error;
}

void GameService::Authenticate(std::function<void(GameServiceError)> completion)
{
    GameServiceError error;
    {
        // The scope ends before Post, which locks m_Mutex again. On success the player is already
        // authenticated here, before the completion runs.
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = AuthenticateLocked();
    }
    Post([completion = std::move(completion), error] { completion(error); });
}

void GameService::AuthenticateWithHandler(std::function<void(GameServiceScreen*, GameServiceError)> handler)
{
    GameServiceScreen* signIn = nullptr;
    GameServiceError error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Kept as a copy, since the handler is called a second time when the sign-in screen
        // finishes.
        m_AuthenticateHandler = handler;
        // When sign-in is needed the handler gets the screen and no error; otherwise it gets a
        // null screen and the outcome.
        if (m_State.signInRequired && !m_State.localPlayerAuthenticated)
            signIn = &m_SignIn;
        else
            error = AuthenticateLocked();
    }
    Post([handler = std::move(handler), signIn, error] { handler(signIn, error); });
}

void GameService::GameServiceScreenDidFinish(GameServiceScreen& screen)
{
    // The sign-in screen takes itself away, as the platform's does.
    if (HostViewController* presenter = screen.GetPresenter())
        GameServiceDismissScreen(*presenter, true);
    std::function<void(GameServiceScreen*, GameServiceError)> handler;
    GameServiceError error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Cleared so that a later AuthenticateWithHandler does not ask for the screen again, even
        // when the attempt below fails.
        m_State.signInRequired = false;
        error = AuthenticateLocked();
        handler = m_AuthenticateHandler;
    }
    // Calling an empty std::function would throw on the worker thread, so nothing is posted
    // without a stored handler.
    if (handler)
        Post([handler = std::move(handler), error] { handler(nullptr, error); });
}

void GameService::LoadFriendIDs(std::function<void(std::vector<std::string>, GameServiceError)> completion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    GameServiceError error = FailureOf("LoadFriendIDs");
    std::vector<std::string> ids = error ? std::vector<std::string>() : m_State.friendIDs;
    m_Completions.push_back(
        [completion = std::move(completion), ids = std::move(ids), error] { completion(ids, error); });
    m_Changed.notify_all();
}

// A failure gives no list at all, while unknown ids are just left out. The list follows the
// request's order and repeats: with only "a" known, {"a", "x", "a"} gives that player twice.
void GameService::LoadPlayers(
    std::vector<std::string> playerIDs,
    std::function<void(std::optional<std::vector<GameServicePlayer>>, GameServiceError)> completion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    GameServiceError error = FailureOf("LoadPlayers");
    std::optional<std::vector<GameServicePlayer>> players;
    if (!error)
    {
        players.emplace();
        for (const std::string& id : playerIDs)
        {
            const auto found = std::find_if(m_State.players.begin(), m_State.players.end(),
                                            [&](const GameServicePlayer& player) { return player.playerID == id; });
            if (found != m_State.players.end())
                players->push_back(*found);
        }
    }
    m_Completions.push_back(
        [completion = std::move(completion), players = std::move(players), error] { completion(players, error); });
    m_Changed.notify_all();
}

void GameService::LoadPhoto(const std::string& playerID,
                            std::function<void(std::optional<GameServiceImage>, GameServiceError)> completion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    GameServiceError error = FailureOf("LoadPhoto");
    std::optional<GameServiceImage> photo;
    if (!error)
    {
        if (m_State.localPlayer.playerID == playerID)
            photo = m_State.localPlayer.photo;
        // Runs after the local player's check, so a match in this list replaces the photo found
        // above, and the last match wins.
        for (const GameServicePlayer& player : m_State.players)
        {
            if (player.playerID == playerID)
                photo = player.photo;
        }
        if (!photo)
            error = std::string(kFailure);
    }
    m_Completions.push_back(
        [completion = std::move(completion), photo = std::move(photo), error] { completion(photo, error); });
    m_Changed.notify_all();
}

void GameService::LoadAchievementDescriptions(
    std::function<void(std::vector<GameServiceAchievementDescription>, GameServiceError)> completion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    GameServiceError error = FailureOf("LoadAchievementDescriptions");
    auto descriptions = error ? std::vector<GameServiceAchievementDescription>() : m_State.descriptions;
    m_Completions.push_back([completion = std::move(completion), descriptions = std::move(descriptions), error] {
        completion(descriptions, error);
    });
    m_Changed.notify_all();
}

void GameService::LoadDescriptionImage(
    const std::string& identifier, std::function<void(std::optional<GameServiceImage>, GameServiceError)> completion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    GameServiceError error = FailureOf("LoadDescriptionImage");
    std::optional<GameServiceImage> image;
    for (const GameServiceAchievementDescription& description : m_State.descriptions)
    {
        if (!error && description.identifier == identifier)
            image = description.image;
    }
    // Finding no image is a failure as well; among equal identifiers the last one decides.
    if (!error && !image)
        error = std::string(kFailure);
    m_Completions.push_back(
        [completion = std::move(completion), image = std::move(image), error] { completion(image, error); });
    m_Changed.notify_all();
}

void GameService::LoadAchievements(
    std::function<void(std::vector<GameServiceAchievement>, GameServiceError)> completion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    GameServiceError error = FailureOf("LoadAchievements");
    auto achievements = error ? std::vector<GameServiceAchievement>() : m_State.achievements;
    m_Completions.push_back([completion = std::move(completion), achievements = std::move(achievements), error] {
        completion(achievements, error);
    });
    m_Changed.notify_all();
}

void GameService::ReportAchievement(const GameServiceAchievement& achievement,
                                    std::function<void(GameServiceError)> completion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    GameServiceError error = FailureOf("ReportAchievement");
    if (!error)
    {
        // Removes the earlier report first, so the identifier has one entry, now at the end of the
        // list.
        std::erase_if(m_State.achievements, [&](const GameServiceAchievement& stored) {
            return stored.identifier == achievement.identifier;
        });
        m_State.achievements.push_back(achievement);
    }
    m_Completions.push_back([completion = std::move(completion), error] { completion(error); });
    m_Changed.notify_all();
}

void GameService::ResetAchievements(std::function<void(GameServiceError)> completion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    GameServiceError error = FailureOf("ResetAchievements");
    if (!error)
        m_State.achievements.clear();
    m_Completions.push_back([completion = std::move(completion), error] { completion(error); });
    m_Changed.notify_all();
}

// Appends without replacing, so a player may have several scores in a category; ranks are stored
// as given.
void GameService::ReportScore(const GameServiceScore& score, std::function<void(GameServiceError)> completion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    GameServiceError error = FailureOf("ReportScore");
    if (!error)
        m_State.scores.push_back(score);
    m_Completions.push_back([completion = std::move(completion), error] { completion(error); });
    m_Changed.notify_all();
}

void GameService::LoadScores(const GameServiceLeaderboardQuery& query,
                             std::function<void(GameServiceLeaderboardPage, GameServiceError)> completion)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    GameServiceError error = FailureOf("LoadScores");
    GameServiceLeaderboardPage page;
    if (!error)
    {
        std::vector<GameServiceScore> rows;
        for (const GameServiceScore& score : m_State.scores)
        {
            const bool listed = query.playerIDs.empty() || std::find(query.playerIDs.begin(), query.playerIDs.end(),
                                                                     score.playerID) != query.playerIDs.end();
            if (score.category == query.category && listed)
                rows.push_back(score);
            // Taken regardless of the player filter and the range; when the local player has
            // several scores here, the last in the list wins.
            if (score.category == query.category && score.playerID == m_State.localPlayer.playerID)
                page.localPlayerScore = score;
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const GameServiceScore& a, const GameServiceScore& b) { return a.rank < b.rank; });
        page.maxRange = int(rows.size());
        // rangeFrom is a position counted from 1, not a rank. With 5 rows, from 2 and length 2
        // give indices 1 and 2, while maxRange stays 5. A start below 1 counts as 1, and a
        // negative length gives no rows.
        const size_t from = size_t(std::max(query.rangeFrom, 1) - 1);
        for (size_t i = from; i < rows.size() && i < from + size_t(std::max(query.rangeLength, 0)); ++i)
            page.scores.push_back(rows[i]);
        page.title = query.category;
    }
    m_Completions.push_back(
        [completion = std::move(completion), page = std::move(page), error] { completion(page, error); });
    m_Changed.notify_all();
}

GameService& GetGameService()
{
    static GameService service;
    return service;
}
