// The example class of Platform/Moxtar/README.md, driven as the engine drives
// script components: found by name, created, constructed, sent messages.

#include "Platform/Moxtar/Format.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"

// ---- Scoreboard.h ----------------------------------------------------------
namespace Game
{
// A script class whose calls have an order: _ctor sets the title and the limit, Awake makes the
// list, and only then can AddScore and Describe run, as both use scores without a null check.
// Neither _ctor nor Awake sets best and onBest, which count on the fields of a new script object
// starting at zero.
class Scoreboard : public System::Object
{
public:
    void _ctor();
    void Awake();
    void AddScore(int32_t score);
    System::String* Describe();
    System::Collections::IEnumerator* CountDown(int32_t from);

    System::String* title;
    int32_t maxEntries;
    System::Collections::Generic::List<int32_t>* scores;
    System::Action<int32_t>* onBest;
    int32_t best;
};
} // namespace Game

// ---- Scoreboard.cpp --------------------------------------------------------
namespace Game
{
using System::Collections::Generic::List;

// An ordinary method registered as the script constructor; it runs when ScriptObjectRunConstructor
// is called, not when the object is allocated.
void Scoreboard::_ctor()
{
    title = u"Scores"_s;
    maxEntries = 3;
}

void Scoreboard::Awake()
{
    scores = List<int32_t>::New();
}

void Scoreboard::AddScore(int32_t score)
{
    // Refuses before anything changes, so a negative score leaves list and best as they were.
    if (score < 0)
        Moxtar::ThrowArgument("A score cannot be negative.");
    scores->Add(score);
    // One score is added per call, so dropping the oldest one is enough to get back to the limit.
    // With a limit of 3, the scores 40, 7, 120, 90 leave 7, 120, 90.
    if (scores->get_Count() > maxEntries)
        scores->RemoveAt(0);
    // Strictly greater, so equalling the best tells nobody, and a first score of 0 does not count
    // as a best. The best stays even after its score has dropped out of the list.
    if (score > best)
    {
        // Stored before the listeners run, so one that reads best, or adds a score itself, meets
        // the new value.
        best = score;
        if (onBest != nullptr)
            onBest->Invoke(score);
    }
}

System::String* Scoreboard::Describe()
{
    // D4 pads to four digits, so a best of 120 reads 0120.
    return Moxtar::Format(u"{0}: {1} entries, best {2:D4}"_s, title, scores->get_Count(), best);
}

System::Collections::IEnumerator* Scoreboard::CountDown(int32_t from)
{
    // From 2 the title becomes "2..." and "1...", each followed by a yield, and the next MoveNext
    // sets "Go!" and returns false. From 0 or less there is no yield at all.
    for (int32_t i = from; i > 0; --i)
    {
        title = Moxtar::Format(u"{0}..."_s, i);
        co_yield nullptr;
    }
    title = u"Go!"_s;
}

// The engine side reaches the class through these strings, so renaming a method in C++ changes
// nothing for callers, while changing a string here breaks the lookups by name.
static const auto s_Scoreboard = Moxtar::ClassBuilder<Scoreboard>("Game.dll", "Game", "Scoreboard")
                                     .Field("title", &Scoreboard::title)
                                     .Field("maxEntries", &Scoreboard::maxEntries, Moxtar::kFieldPrivate)
                                     .Field("scores", &Scoreboard::scores, Moxtar::kFieldPrivate)
                                     .Field("onBest", &Scoreboard::onBest)
                                     .Field("best", &Scoreboard::best, Moxtar::kFieldPrivate)
                                     .Constructor<&Scoreboard::_ctor>()
                                     .Method<&Scoreboard::Awake>("Awake")
                                     .Method<&Scoreboard::AddScore>("AddScore")
                                     .Method<&Scoreboard::Describe>("Describe")
                                     .Method<&Scoreboard::CountDown>("CountDown");
} // namespace Game

namespace ExampleScriptTests
{
namespace
{
using namespace BridgeScripts;

class ExampleScript : public BridgeTest
{
};

class BestListener : public System::Object
{
public:
    // Appends to a static string, so the test can read it without the object but has to clear it
    // first.
    void OnBest(int32_t score) { s_Heard += std::to_string(score) + ";"; }
    static inline std::string s_Heard;
};
// OnBest needs no registration by name, since the delegate gets it as a template argument.
const auto s_BestListener = Moxtar::ClassBuilder<BestListener>("Game.dll", "Tests", "BestListener");

// Looks the message up in the target's own class and discards an exception, so it suits calls
// expected to succeed. The negative score below uses an invocation of its own to get at the
// exception.
ScriptObject* Send(ScriptObject* target, const char* message, ScriptCallArguments arguments = {})
{
    ScriptingInvocation invocation(ScriptObjectClass(target), message);
    invocation.m_Object = target;
    invocation.m_Arguments = arguments;
    return invocation.InvokeDiscardingException();
}

TEST_F(ExampleScript, RunsAsTheEngineDrivesIt)
{
    BestListener::s_Heard.clear();
    ScriptClass* klass = FindScriptClass("Game.dll", "Game", "Scoreboard");
    ASSERT_NE(klass, nullptr);
    ScriptObject* board = ScriptObjectNew(klass);
    ScriptObjectRunConstructor(board);
    Send(board, "Awake");

    auto* scoreboard = Moxtar::As<Game::Scoreboard>(board);
    auto* listener = Moxtar::New<BestListener>();
    // Combine accepts a null first delegate and then gives the new one alone. It returns the base
    // type, hence the cast back.
    scoreboard->onBest = static_cast<System::Action<int32_t>*>(System::Delegate::Combine(
        scoreboard->onBest, System::Action<int32_t>::Create<&BestListener::OnBest>(listener)));

    for (int32_t score : {40, 7, 120, 90})
    {
        ScriptCallArguments arguments;
        arguments.AddInt(score);
        Send(board, "AddScore", arguments);
    }
    // Only 40 and 120 beat the best before them; 7 and 90 are stored silently.
    EXPECT_EQ(BestListener::s_Heard, "40;120;");
    EXPECT_EQ(ScriptStringToUTF8(static_cast<ScriptString*>(Send(board, "Describe"))), "Scores: 3 entries, best 0120");

    ScriptCallArguments negative;
    negative.AddInt(-1);
    ScriptingInvocation failing(klass, "AddScore");
    failing.m_Object = board;
    failing.m_Arguments = negative;
    // The exception is expected here, so it is kept out of the log and received through the
    // pointer instead.
    failing.m_LogException = false;
    ScriptException* exception = nullptr;
    EXPECT_EQ(failing.Invoke(&exception), nullptr);
    EXPECT_EQ(ScriptStringToUTF8(exception->get_Message()), "A score cannot be negative.");

    ScriptCallArguments from;
    from.AddInt(2);
    auto* countDown = Moxtar::As<System::Collections::IEnumerator>(Send(board, "CountDown", from));
    ASSERT_NE(countDown, nullptr);
    std::string titles;
    while (countDown->MoveNext())
    {
        // A collection between the steps shows that the suspended coroutine, its board and the new
        // title survive one.
        ScriptGCCollect();
        titles += ScriptStringToUTF8(scoreboard->title) + " ";
    }
    // "Go!" is set during the MoveNext that returns false, so the loop never sees it and it is
    // read afterwards.
    EXPECT_EQ(titles + ScriptStringToUTF8(scoreboard->title), "2... 1... Go!");
}
} // namespace
} // namespace ExampleScriptTests
