#include "Runtime/Moxtar/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Moxtar/Tests/ScriptCacheTestScripts.h"
#include "TestSupport/MatchingReaderTestSupport.h"

namespace RuntimeInitializeOnLoadManagerTests
{
using namespace CacheScripts;

namespace
{
enum Method
{
    kEngineBefore,
    kGameBefore,
    kEngineAfter,
    kGameAfter,
    kOfAMissingClass,
    kMissing,
    kOfAClassOutOfRange,
};

void Fill(RuntimeInitializeOnLoadManager& manager)
{
    manager.m_AssemblyNames = {"CacheTestGame.dll"};
    manager.m_NamespaceNames = {"Boot"};
    manager.m_ClassInfos = {{0, 0, "Startup", 4, 0, true}, {0, 0, "NotLoaded", 1, 4, false}};
    manager.m_ClassMethodInfos = {{0, "EngineBefore", 3}, {0, "GameBefore", -100}, {0, "EngineAfter", 0},
                                  {0, "GameAfter", 0},    {1, "EngineBefore", 0},  {0, "NoSuchMethod", 0},
                                  {7, "EngineBefore", 0}};
    manager.m_BeforeOrvexMethodExecutionOrders = {
        kEngineBefore, kOfAMissingClass, kMissing, kOfAClassOutOfRange, 99, -1, kEngineBefore};
    manager.m_BeforeMethodExecutionOrders = {kGameBefore};
    manager.m_AfterOrvexMethodExecutionOrders = {kEngineAfter};
    manager.m_AfterMethodExecutionOrders = {kGameAfter};
}

using StartupMethods = ScriptCacheTest;

TEST_F(StartupMethods, EngineMethodsRunBeforeGameMethodsOfTheSamePhase)
{
    ScopedObject<RuntimeInitializeOnLoadManager> manager;
    Startup::s_Runs.clear();
    manager->ExecuteInitializeOnLoad(true);
    EXPECT_TRUE(Startup::s_Runs.empty());

    Fill(*manager);
    manager->ExecuteInitializeOnLoad(true);
    EXPECT_EQ(Startup::s_Runs, (std::vector<std::string>{"EngineBefore", "EngineBefore", "GameBefore"}));
    manager->ExecuteInitializeOnLoad(false);
    EXPECT_EQ(Startup::s_Runs,
              (std::vector<std::string>{"EngineBefore", "EngineBefore", "GameBefore", "EngineAfter", "GameAfter"}));
    // What does not resolve is skipped without a word.
    EXPECT_EQ(m_Console.Text(), "");
}

TEST(StartupMethodTables, LoadAndSaveKeepEveryField)
{
    ScopedObject<RuntimeInitializeOnLoadManager> manager;
    Fill(*manager);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*manager);

    ScopedObject<RuntimeInitializeOnLoadManager> read;
    ReadObjectFromBytes(bytes, *read);
    EXPECT_EQ(WriteObjectToBytes(*read), bytes);
    ASSERT_EQ(read->m_ClassInfos.size(), 2u);
    EXPECT_EQ(read->m_ClassInfos[1].m_ClassName, "NotLoaded");
    EXPECT_EQ(read->m_ClassInfos[1].m_MethodIndex, 4);
    EXPECT_EQ(read->m_ClassInfos[0].m_NumOfMethods, 4);
    EXPECT_TRUE(read->m_ClassInfos[0].m_IsOrvexClass);
    EXPECT_EQ(read->m_ClassMethodInfos[kGameBefore].m_OrderNumber, -100);

    TypeTree tree;
    BuildObjectTypeTree(*manager, sizeof(RuntimeInitializeOnLoadManager), tree);
    ScopedObject<RuntimeInitializeOnLoadManager> matched;
    ReadObjectMatching(tree, bytes, *matched);
    EXPECT_EQ(WriteObjectToBytes(*matched), bytes);
}
} // namespace
} // namespace RuntimeInitializeOnLoadManagerTests
