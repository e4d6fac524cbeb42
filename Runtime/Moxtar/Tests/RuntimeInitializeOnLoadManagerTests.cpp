/*
 * Checks the manager that runs static startup methods listed in stored tables. The tables are
 * chained by index: an execution order list points into the method table, a method points to its
 * class, and a class points to its assembly and namespace names. Fill builds tables with good and
 * broken links; one test runs them in both phases, the other saves and loads them and compares the
 * stored layout.
 */
#include "Runtime/Moxtar/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Moxtar/Tests/ScriptCacheTestScripts.h"
#include "TestSupport/MatchingReaderTestSupport.h"

namespace RuntimeInitializeOnLoadManagerTests
{
using namespace CacheScripts;

namespace
{
// The values are positions in the m_ClassMethodInfos list that Fill writes, so both must keep the
// same order.
enum Method
{
    kEngineBefore,
    kGameBefore,
    kEngineAfter,
    kGameAfter,
    kOfAMissingClass,
    kMissing,
    // Names class 7, although the class table has only three entries.
    kOfAClassOutOfRange,
};

void Fill(RuntimeInitializeOnLoadManager& manager)
{
    // The third class names an assembly that holds no such class: it is
    // found by its namespace and name.
    manager.m_AssemblyNames = {"CacheTestGame.dll", "Renamed.dll"};
    manager.m_NamespaceNames = {"Boot"};
    // A row gives the assembly index, namespace index, class name, number of methods, first method
    // index and engine flag.
    manager.m_ClassInfos = {
        {0, 0, "Startup", 4, 0, true}, {0, 0, "NotLoaded", 1, 4, false}, {1, 0, "Startup", 1, 3, false}};
    manager.m_ClassMethodInfos = {{0, "EngineBefore", 3}, {0, "GameBefore", -100}, {0, "EngineAfter", 0},
                                  {2, "GameAfter", 0},    {1, "EngineBefore", 0},  {0, "NoSuchMethod", 0},
                                  {7, "EngineBefore", 0}};
    // Of these seven entries only kEngineBefore resolves, and it is listed twice. The indices 99
    // and -1 lie outside the method table.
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
    // The record is static and may still hold the runs of an earlier test.
    Startup::s_Runs.clear();
    manager->RunMethods(RuntimeInitializeOnLoadManager::kBeforeFirstScene);
    EXPECT_TRUE(Startup::s_Runs.empty());

    Fill(*manager);
    manager->RunMethods(RuntimeInitializeOnLoadManager::kBeforeFirstScene);
    // A method listed twice runs twice. GameBefore has order number -100 and EngineBefore 3, yet
    // the engine list goes first: order numbers do not move methods between lists.
    EXPECT_EQ(Startup::s_Runs, (std::vector<std::string>{"EngineBefore", "EngineBefore", "GameBefore"}));
    // Any phase but the first runs the lists after the first scene.
    manager->RunMethods(2);
    // The record was not cleared, so the first three entries are from the phase before. GameAfter
    // is there although its class names the wrong assembly.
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
    // Indices that lead nowhere, such as 99 and -1, must survive as well: loading neither checks
    // nor drops them.
    EXPECT_EQ(WriteObjectToBytes(*read), bytes);
    // Equal bytes alone would not reveal a field that is neither written nor read, so some values
    // are checked directly.
    ASSERT_EQ(read->m_ClassInfos.size(), 3u);
    EXPECT_EQ(read->m_ClassInfos[1].m_ClassName, "NotLoaded");
    EXPECT_EQ(read->m_ClassInfos[1].m_MethodIndex, 4);
    EXPECT_EQ(read->m_ClassInfos[0].m_NumOfMethods, 4);
    EXPECT_TRUE(read->m_ClassInfos[0].m_IsOrvexClass);
    EXPECT_EQ(read->m_ClassMethodInfos[kGameBefore].m_OrderNumber, -100);

    TypeTree tree;
    BuildObjectTypeTree(*manager, sizeof(RuntimeInitializeOnLoadManager), tree);
    // The stored layout: each field's type, name, size and alignment marks.
    const char* const kLayout =
        "1 vector m_AssemblyNames -1 0x8000\n2 Array Array -1 0x8000\n3 int size 4 0x0\n3 string data -1 0x8000\n4 "
        "Array Array -1 0x4000\n5 int size 4 0x0\n5 char data 1 0x0\n"
        "1 vector m_NamespaceNames -1 0xc000\n2 Array Array -1 0x8000\n3 int size 4 0x0\n3 string data -1 0x8000\n4 "
        "Array Array -1 0x4000\n5 int size 4 0x0\n5 char data 1 0x0\n"
        "1 vector m_ClassInfos -1 0xc000\n2 Array Array -1 0x8000\n3 int size 4 0x0\n3 ClassInfo data -1 0x8000\n4 int "
        "m_AssemblyNameIndex 4 0x0\n4 int m_NamespaceIndex 4 0x4000\n4 string m_ClassName -1 0xc000\n5 Array Array -1 "
        "0x4000\n6 int size 4 0x0\n6 char data 1 0x0\n4 int m_NumOfMethods 4 0x0\n4 int m_MethodIndex 4 0x4000\n4 bool "
        "m_IsOrvexClass 1 0x4000\n"
        "1 vector m_ClassMethodInfos -1 0xc000\n2 Array Array -1 0x8000\n3 int size 4 0x0\n3 ClassMethodInfo data -1 "
        "0x8000\n4 int m_ClassIndex 4 0x0\n4 string m_MethodName -1 0xc000\n5 Array Array -1 0x4000\n6 int size 4 "
        "0x0\n6 char data 1 0x0\n4 int m_OrderNumber 4 0x4000\n"
        "1 vector m_BeforeOrvexMethodExecutionOrders -1 0x0\n2 Array Array -1 0x0\n3 int size 4 0x0\n3 int data 4 0x0\n"
        "1 vector m_AfterOrvexMethodExecutionOrders -1 0x0\n2 Array Array -1 0x0\n3 int size 4 0x0\n3 int data 4 0x0\n"
        "1 vector m_BeforeMethodExecutionOrders -1 0x0\n2 Array Array -1 0x0\n3 int size 4 0x0\n3 int data 4 0x0\n"
        "1 vector m_AfterMethodExecutionOrders -1 0x4000\n2 Array Array -1 0x0\n3 int size 4 0x0\n3 int data 4 0x0\n";
    // The deepest nodes of this layout are at level 6, so a depth of 9 shows the whole tree.
    EXPECT_EQ(DumpTypeTree(tree, 9), kLayout);
    EXPECT_EQ(tree.Root().Node().m_Version, 1);
    ScopedObject<RuntimeInitializeOnLoadManager> matched;
    ReadObjectMatching(tree, bytes, *matched);
    EXPECT_EQ(WriteObjectToBytes(*matched), bytes);
}
} // namespace
} // namespace RuntimeInitializeOnLoadManagerTests
