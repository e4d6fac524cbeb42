/*
 * Exercises the player and the walkers directly, without running the street screen's own frames. A
 * typical test fills m_Walkers, opens an offer with TryOffer and hands the list to CheckWalkers,
 * which decides who gets a flyer, who is missed and who interrupts. Results are read from the
 * states of both sides, the street's combo and the log of native calls. Time moves only when a
 * test sets the native frame or animator time and calls Tick, so an offer stays open until then or
 * until Idle(true).
 */
#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Street/StreetActors.h"
#include "Managed/Game/Tests/FlowTestSupport.h"

namespace GameTests
{
namespace
{
using namespace Game;
using OrvexEngine::GameObject;

// The player at the origin with every actor animation and sound clip found
// by its resource path, the street and hub screens present, on the authored
// tables. The animators are stand-ins whose animations have ended unless a
// test says otherwise.
class StreetActors : public FlowTest
{
protected:
    void SetUp() override
    {
        // The base set-up and the model come first because the asset names below are read from the
        // running game. Animations and clips are registered before the player is created, so that
        // its lookups by path find them.
        FlowTest::SetUp();
        StartGameModel();
        for (System::String* name : *GameAssets::get_ActorAnimations())
            AddPrefab(std::u16string(name->GetChars(), name->get_Length()), true);
        for (System::String* path : *GameAssets::get_SoundClips())
            AddClip(std::u16string(path->GetChars(), path->get_Length()));
        m_Street = NewGameObject(u"Street")->AddComponent<SceneHandbill>();
        NewGameObject(u"Hub")->AddComponent<SceneMain>();
        m_Player = Player::Create();
        m_Objects.push_back(m_Player->get_gameObject()->GetInstanceID());
        m_Walkers = List<Walker*>::New();
        // Forgets what creating the player recorded, so the sound checks see only the calls a test
        // causes.
        Natives().calls.clear();
    }

    // A walker of the character row with `id` at x.
    Walker* AddWalker(int32_t id, float x)
    {
        // There is no early exit, so the last row with the id would win, and an unknown id would
        // pass null to Walker::Create. Callers use ids that the tables contain.
        CharacterRow* row = nullptr;
        for (CharacterRow* candidate : *RuntimeData::get_Tables()->characters)
            if (candidate->id == id)
                row = candidate;
        Walker* walker = Walker::Create(row);
        m_Objects.push_back(walker->get_gameObject()->GetInstanceID());
        walker->get_transform()->set_position(OrvexEngine::Vector3{x, 0.0f, 0.0f});
        // Being in this list is what lets CheckWalkers see the walker; creating it alone is not
        // enough.
        m_Walkers->Add(walker);
        return walker;
    }

    // Matches the whole log entry since the last clear, so it tells that the clip was played at
    // least once, not how often. Tests that care about the number count the entries themselves.
    bool Played(const std::string& clip) const
    {
        const auto& calls = Natives().calls;
        return std::find(calls.begin(), calls.end(), "oneshot " + clip) != calls.end();
    }

    // Has no interface root in this fixture; the tests touch only its combo.
    SceneHandbill* m_Street = nullptr;
    Player* m_Player = nullptr;
    // Passed by hand to CheckWalkers and kept apart from the street screen's own list of walkers.
    List<Walker*>* m_Walkers = nullptr;
};

TEST_F(StreetActors, AnOfferReachesAWalkerAheadAndCloserThanTheReach)
{
    struct Case
    {
        float x;
        bool handed;
    };
    // With the player at 0 the reach of 1.4 is exclusive: a walker at exactly 1.4 is left alone
    // and one at 1.39 is served. A walker at 0.0, level with the player, still counts as ahead.
    for (const Case& c : {Case{1.4f, false}, Case{1.39f, true}, Case{0.0f, true}})
    {
        SCOPED_TRACE(c.x);
        m_Walkers->Clear();
        Walker* walker = AddWalker(1, c.x);
        // The previous pass left the player offering, and TryOffer refuses while an offer is open.
        // The forced idle closes it.
        m_Player->Idle(true);
        ASSERT_TRUE(m_Player->TryOffer());
        // Starts each pass from 0, so the expected combo is 0 or 1 and not a running total.
        m_Street->combo = 0;
        m_Player->CheckWalkers(m_Walkers);
        EXPECT_EQ(walker->handled, c.handed);
        EXPECT_EQ(m_Player->handedOut, c.handed);
        EXPECT_EQ(m_Street->combo, c.handed ? 1 : 0);
        EXPECT_EQ(walker->state, c.handed ? Walker::kReacting : Walker::kWalking);
    }
    EXPECT_TRUE(Played("Sounds/HandOut"));
}

TEST_F(StreetActors, OfTwoWalkersAtOneDistanceTheEarlierGetsTheFlyer)
{
    // Both stand at 1.0, inside the reach, so only their order in the list can decide. One offer
    // serves one walker, and it stays open after the hand-over until its animation has ended.
    Walker* first = AddWalker(2, 1.0f);
    Walker* second = AddWalker(3, 1.0f);
    ASSERT_TRUE(m_Player->TryOffer());
    m_Player->CheckWalkers(m_Walkers);
    EXPECT_TRUE(first->handled);
    EXPECT_FALSE(second->handled);
    EXPECT_FALSE(m_Player->TryOffer()) << "still offering";
}

TEST_F(StreetActors, APassedOrdinaryWalkerIsMissedOnlyWhenIdleAndNotWhileAnOfferIsOpen)
{
    // Just behind the player, so no offer can reach it and it can only be missed.
    Walker* passed = AddWalker(1, -0.01f);
    ASSERT_TRUE(m_Player->TryOffer());
    m_Player->CheckWalkers(m_Walkers);
    EXPECT_FALSE(passed->handled) << "an open offer leaves passed walkers for later";
    // The animator time is the played share of the animation: at 0.5 a tick leaves the offer open,
    // at 1.0 the next tick returns the player to idle.
    Natives().animatorTime = 0.5f;
    m_Player->Tick();
    EXPECT_EQ(m_Player->state, Player::kOffering);
    Natives().animatorTime = 1.0f;
    m_Player->Tick();
    EXPECT_EQ(m_Player->state, Player::kIdle) << "the offer animation has ended";
    m_Player->CheckWalkers(m_Walkers);
    EXPECT_TRUE(passed->handled);
    EXPECT_EQ(m_Player->state, Player::kMissed);

    Walker* special = AddWalker(9, -3.0f);
    // Takes the player out of the missed state left by the ordinary walker; otherwise the idle
    // state expected below would prove nothing.
    m_Player->Idle(true);
    m_Player->CheckWalkers(m_Walkers);
    EXPECT_TRUE(special->handled);
    EXPECT_EQ(m_Player->state, Player::kIdle) << "a special walker causes no miss";
}

TEST_F(StreetActors, ASpecialWalkerInReachInterruptsThePlayerWhoThenRefusesEverything)
{
    // A combo above 0 makes the reset by the interruption visible.
    m_Street->combo = 4;
    Walker* special = AddWalker(12, 0.5f);
    m_Player->CheckWalkers(m_Walkers);
    EXPECT_EQ(m_Player->state, Player::kInterrupted);
    EXPECT_EQ(m_Street->combo, 0);
    EXPECT_EQ(special->state, Walker::kStanding);
    EXPECT_TRUE(Played("Sounds/PlayerHitA"));
    EXPECT_TRUE(Played("Sounds/PlayerHitB"));

    Natives().calls.clear();
    // Kept to show that none of the five refused calls, a second Interrupt included, restarts or
    // shortens the running interruption.
    const float timer = m_Player->interruptTimer;
    EXPECT_FALSE(m_Player->TryOffer());
    m_Player->Idle(false);
    m_Player->Miss();
    m_Player->Halt();
    m_Player->Interrupt();
    EXPECT_EQ(m_Player->state, Player::kInterrupted);
    EXPECT_EQ(m_Player->interruptTimer, timer);
    EXPECT_TRUE(Natives().calls.empty());

    // The authored interruption lasts 1.5 s: the first frame below zero ends it.
    Natives().frameTime = 0.75f;
    // 1.5 - 0.75 leaves 0.75, and the second tick leaves exactly 0, which still interrupts. The
    // third goes to -0.75, ends the interruption and refills the timer for the next one. These
    // values are exact in binary, so no rounding blurs the boundary.
    m_Player->Tick();
    m_Player->Tick();
    EXPECT_EQ(m_Player->state, Player::kInterrupted);
    m_Player->Tick();
    EXPECT_EQ(m_Player->state, Player::kIdle);
    EXPECT_EQ(m_Player->interruptTimer, m_Player->interruptDuration);
}

TEST_F(StreetActors, WalkersWalkLeftAndTheSoundingOneSoundsOnce)
{
    Walker* walker = AddWalker(7, 5.0f);
    Natives().frameTime = 0.5f;
    walker->Tick();
    walker->Tick();
    // Two ticks of 0.5 s at 1.2 units a second move the walker from 5.0 to 3.8. The sound count
    // below covers creation and both ticks, so a sound repeated in each tick would fail it.
    EXPECT_FLOAT_EQ(walker->get_transform()->get_position().x, 5.0f - 2 * 0.5f * 1.2f);
    EXPECT_EQ(std::count(Natives().calls.begin(), Natives().calls.end(), "oneshot Sounds/WalkerSpecial"), 1);

    walker->React();
    EXPECT_TRUE(Played("Sounds/WalkerHit"));
    walker->Tick();
    EXPECT_EQ(walker->state, Walker::kWalking) << "the reaction has no animator to wait for";
}

// Showing the animation already shown leaves it running; another one hides
// it and starts its own state.
TEST_F(StreetActors, TheShownAnimationIsNotRestarted)
{
    System::String* idle = (*GameAssets::get_ActorAnimations())[GameAssets::kPlayerIdle];
    System::String* offer = (*GameAssets::get_ActorAnimations())[GameAssets::kPlayerOffer];
    OrvexEngine::GameObject* idleModel = m_Player->currentModel;
    const int plays = Natives().animatorPlays;
    // A new string with the same characters, so the animation must be recognised by its text and
    // not by the string object.
    m_Player->PlayAnimation(Moxtar::NewString(Moxtar::ToUTF8(idle).c_str()));
    EXPECT_EQ(Natives().animatorPlays, plays);
    EXPECT_EQ(m_Player->currentModel, idleModel);
    m_Player->PlayAnimation(offer);
    EXPECT_EQ(Natives().animatorPlays, plays + 1);
    EXPECT_FALSE(idleModel->get_activeSelf());
    EXPECT_TRUE(m_Player->currentModel->get_activeSelf());
    EXPECT_NE(m_Player->currentModel, idleModel);
}

TEST_F(StreetActors, EveryWalkerFindsItsWalkAndReactionAnimationsAndThePlayerOwnsTheFiveInTheMiddle)
{
    List<System::String*>* names = GameAssets::get_ActorAnimations();
    ASSERT_EQ(names->get_Count(), GameAssets::kActorAnimationCount);
    ASSERT_EQ(GameAssets::get_SoundClips()->get_Count(), GameAssets::kSoundClipCount);
    System::String* playerPrefix = Moxtar::NewString(GameAssets::kPlayerPrefix);
    // kPlayerIdle and kPlayerInterrupted are indexes into the name list, both inclusive. Moving a
    // player animation out of that range, or a walker's into it, fails here with the name printed.
    for (int32_t entry = 0; entry < names->get_Count(); ++entry)
        EXPECT_EQ((*names)[entry]->StartsWith(playerPrefix),
                  entry >= GameAssets::kPlayerIdle && entry <= GameAssets::kPlayerInterrupted)
            << Moxtar::ToUTF8((*names)[entry]);
    // Every other name belongs to a walker of the tables, and every walker
    // has both of its animations.
    int32_t walkerNames = 0;
    for (CharacterRow* row : *RuntimeData::get_Tables()->characters)
    {
        SCOPED_TRACE(Moxtar::ToUTF8(row->animationPrefix));
        Walker* walker = AddWalker(row->id, 0.0f);
        EXPECT_FALSE(System::String::IsNullOrEmpty(walker->walkAnimation));
        EXPECT_FALSE(System::String::IsNullOrEmpty(walker->reactAnimation));
        for (System::String* name : *names)
            walkerNames += name->StartsWith(row->animationPrefix) ? 1 : 0;
    }
    // Each name is counted once for every row whose prefix it starts with. A name that no row
    // claims lowers the sum, and a prefix that is also the start of another row's names raises it.
    EXPECT_EQ(walkerNames, GameAssets::kActorAnimationCount - 5);
    EXPECT_FALSE(m_Console.Contains(Moxtar::ToUTF8(Moxtar::NewString(Walker::kMissingWalkerAnimationText))));
}

TEST_F(StreetActors, AWalkerWithoutItsReactionAnimationSaysSoByNameAndStillWalks)
{
    // Of this row's names only the walk animation is left.
    CharacterRow* row = RuntimeData::get_Tables()->characters->get_Item(2);
    // The row is changed before the walker is created, since creation is where the names are
    // looked up. With the walk suffix inside the prefix, the reaction name no longer matches, and
    // the walk name equals the whole prefix.
    row->animationPrefix = System::String::Concat(row->animationPrefix, Moxtar::NewString(GameAssets::kWalkSuffix));
    Walker* walker = AddWalker(row->id, 5.0f);
    const std::string missing =
        Moxtar::ToUTF8(row->name) + Moxtar::ToUTF8(Moxtar::NewString(Walker::kMissingWalkerAnimationText));
    // Exactly one message, starting with the row's own name, so the row at fault can be found from
    // the log.
    EXPECT_EQ(m_Console.Count(missing), 1);
    EXPECT_TRUE(System::String::Equals(walker->currentAnimation, row->animationPrefix));
    Natives().frameTime = 0.5f;
    walker->Tick();
    EXPECT_EQ(walker->state, Walker::kWalking);
    EXPECT_LT(walker->get_transform()->get_position().x, 5.0f);
}
} // namespace
} // namespace GameTests
