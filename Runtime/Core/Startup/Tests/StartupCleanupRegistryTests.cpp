/*
 * Checks the callback table and the lazy global objects. The table tests register callbacks that
 * log their names in g_Events, drive start-up and clean-up by hand, and compare the log with the
 * expected sequence. The lazy-object tests share three namespace-scope objects and count
 * constructions and destructions; their start-up and clean-up passes run in a child process.
 */
#include "Runtime/Core/Startup/LazyGlobalObject.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Events;

// userData must point to a C string. It is only read, which is why the tests may cast away the
// const of a literal.
void Initialise(void* userData)
{
    g_Events.push_back(std::string("init ") + static_cast<const char*>(userData));
}

void Cleanup(void* userData)
{
    g_Events.push_back(std::string("cleanup ") + static_cast<const char*>(userData));
}

// A private table keeps these tests away from the process-wide registry.
class StartupCleanupTableTest : public ::testing::Test
{
protected:
    void SetUp() override { g_Events.clear(); }

    // The braces zero count, which has no initialiser of its own; Register would otherwise index
    // with an indeterminate value.
    StartupCleanupTable m_Table{};
};

TEST_F(StartupCleanupTableTest, LowerOrderInitialisesFirstAndCleansUpLast)
{
    m_Table.Register(&Initialise, &Cleanup, 0, const_cast<char*>("a"));
    m_Table.Register(&Initialise, &Cleanup, -1, const_cast<char*>("b"));
    m_Table.Register(&Initialise, &Cleanup, 1, const_cast<char*>("c"));
    m_Table.RunStartup();
    m_Table.RunCleanup();
    EXPECT_EQ(g_Events,
              (std::vector<std::string>{"init b", "init a", "init c", "cleanup c", "cleanup a", "cleanup b"}));
}

TEST_F(StartupCleanupTableTest, SecondStartupRunsOnlyNewEntries)
{
    m_Table.Register(&Initialise, nullptr, 5, const_cast<char*>("early"));
    m_Table.RunStartup();
    // The second sort puts late (0) before early (5), but early carries its ran flag along and is
    // skipped.
    m_Table.Register(&Initialise, nullptr, 0, const_cast<char*>("late"));
    m_Table.RunStartup();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"init early", "init late"}));
}

TEST_F(StartupCleanupTableTest, CleanupOnlyEntryRunsAtShutdownEvenIfStartupNeverRan)
{
    m_Table.Register(nullptr, &Cleanup, 0, const_cast<char*>("x"));
    m_Table.RunStartup();
    EXPECT_TRUE(g_Events.empty());
    // No start-up follows, so the table is not sorted again: this entry sits at index 1 and is
    // cleaned up before x at index 0.
    m_Table.Register(&Initialise, &Cleanup, 0, const_cast<char*>("never started"));
    m_Table.RunCleanup();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"cleanup never started", "cleanup x"}));
}

StartupCleanupTable* g_RegisteringTable = nullptr;

void RegisterAnother(void* userData)
{
    Initialise(userData);
    // Order -100 has no effect within this walk: the entry is appended at index 1, and the loop
    // reaches it without sorting again.
    g_RegisteringTable->Register(&Initialise, nullptr, -100, const_cast<char*>("registered during walk"));
}

TEST_F(StartupCleanupTableTest, EntryRegisteredDuringWalkRunsInSameWalk)
{
    g_RegisteringTable = &m_Table;
    m_Table.Register(&RegisterAnother, nullptr, 0, const_cast<char*>("registrar"));
    m_Table.RunStartup();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"init registrar", "init registered during walk"}));
}

TEST_F(StartupCleanupTableTest, TableHoldsExactlyItsCapacity)
{
    for (int i = 0; i < StartupCleanupTable::kMaxEntries; ++i)
        m_Table.Register(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(m_Table.count, StartupCleanupTable::kMaxEntries);
    // Entry 351 hits the trap; the death test registers it in a child process, so this one
    // survives.
    EXPECT_DEATH(m_Table.Register(nullptr, nullptr, 0, nullptr), "");
}

int g_Constructed = 0;
int g_Destroyed = 0;

struct Counted
{
    Counted() { ++g_Constructed; }
    ~Counted() { ++g_Destroyed; }
    // The alignment gives the test something to check: the address of the created object must be a
    // multiple of 16.
    alignas(16) char payload[24];
};

LazyGlobalObject<Counted> g_AtOnce(kMemUtility, kCreateAtOnce, "Tests", "AtOnce");
LazyGlobalObject<Counted> g_AtStartup(kMemManager, kCreateAtStartup, "Tests", "AtStartup");
// The name is longer than the 31 characters that the last test expects to be kept.
LazyGlobalObject<Counted> g_OnFirstNeed(kMemDefault, kCreateOnFirstNeed, "Tests",
                                        "AtFirstNeed with a name far too long");

// The lazy objects live in the process-wide registry; a child process runs its
// passes so that this process's other global objects stay untouched. Start-up
// may have run here before (its entries then do not run again).
TEST(LazyGlobalObject, CreationModesAndCleanup)
{
    // Each counter is reset just before the step it measures: g_Constructed must reach 1 although
    // Get is called twice, and g_Destroyed must reach 3 after clean-up.
    EXPECT_EXIT(
        {
            RunStartupCallbacks();
            bool ok = g_AtOnce.GetIfCreated() != nullptr && g_AtStartup.GetIfCreated() != nullptr &&
                      g_OnFirstNeed.GetIfCreated() == nullptr;
            g_Constructed = 0;
            Counted& created = g_OnFirstNeed.Get();
            ok = ok && &created == g_OnFirstNeed.GetIfCreated() && &g_OnFirstNeed.Get() == &created;
            ok = ok && reinterpret_cast<uintptr_t>(&created) % 16 == 0 && g_Constructed == 1;
            g_Destroyed = 0;
            RunCleanupCallbacks();
            ok = ok && g_Destroyed == 3 && g_AtOnce.GetIfCreated() == nullptr &&
                 g_AtStartup.GetIfCreated() == nullptr && g_OnFirstNeed.GetIfCreated() == nullptr;
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LazyGlobalObject, ModeZeroExistsBeforeStartupAndNamesAreBounded)
{
    EXPECT_NE(g_AtOnce.GetIfCreated(), nullptr);
    EXPECT_STREQ(g_AtOnce.GetAreaName(), "Tests");
    EXPECT_STREQ(g_OnFirstNeed.GetObjectName(), "AtFirstNeed with a name far too");
    EXPECT_EQ(g_AtStartup.GetMemoryLabel(), kMemManager);
}
} // namespace
