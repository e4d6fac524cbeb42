/*
 * Checks the table of threads attached to the script runtime: four threads can hold entries at
 * once, attaching is counted per thread, and a detached thread's entry can be taken again. The
 * work runs on threads of its own, so the test's own thread keeps its state.
 */
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"

#include <latch>
#include <thread>
#include <vector>

namespace ThreadTableTests
{
using namespace BridgeScripts;

namespace
{
class ThreadTable : public BridgeTest
{
};

TEST_F(ThreadTable, FifthThreadGetsNoEntry)
{
    std::latch attached(4);
    // Holds the four threads attached until the fifth has tried; if they detached earlier, an
    // entry would be free for it.
    std::latch release(1);
    std::vector<std::thread> holders;
    std::atomic<int> attachedCount{0};
    for (int i = 0; i < 4; ++i)
        holders.emplace_back([&] {
            if (AttachScriptThread(ScriptDomainGet()) != nullptr)
                ++attachedCount;
            // Counted down even when attaching failed, so a failure shows in attachedCount and
            // does not leave the test waiting forever.
            attached.count_down();
            release.wait();
            EXPECT_TRUE(DetachScriptThread());
        });
    attached.wait();
    // Starts as non-null, so the null expected below must come from the call.
    void* fifth = reinterpret_cast<void*>(1);
    ScriptThread* fifthThread = nullptr;
    std::thread([&] {
        fifth = AttachScriptThread(ScriptDomainGet());
        fifthThread = ScriptThreadCurrent();
        EXPECT_FALSE(DetachScriptThread());
    }).join();
    release.count_down();
    for (std::thread& holder : holders)
        holder.join();
    EXPECT_EQ(attachedCount, 4);
    EXPECT_EQ(fifth, nullptr);
    EXPECT_EQ(fifthThread, nullptr);
}

TEST_F(ThreadTable, SameThreadTwiceCountsTwoAndStaysAttachedUntilDetachedTwice)
{
    std::thread([] {
        void* first = AttachScriptThread(ScriptDomainGet());
        void* second = AttachScriptThread(ScriptDomainGet());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, second);
        EXPECT_NE(ScriptThreadCurrent(), nullptr);
        EXPECT_NE(ScriptStringNew("allowed while attached"), nullptr);
        EXPECT_TRUE(DetachScriptThread());
        EXPECT_NE(ScriptThreadCurrent(), nullptr);
        EXPECT_TRUE(DetachScriptThread());
        EXPECT_EQ(ScriptThreadCurrent(), nullptr);
        EXPECT_FALSE(DetachScriptThread());
        EXPECT_EQ(ScriptStringNew("refused once detached"), nullptr);
    }).join();
}

TEST_F(ThreadTable, FreedEntryIsReused)
{
    // Six threads run one after another, more than the four entries. Without reuse the fifth round
    // would get null.
    for (int i = 0; i < 6; ++i)
        std::thread([] {
            EXPECT_NE(AttachScriptThread(ScriptDomainGet()), nullptr);
            EXPECT_TRUE(DetachScriptThread());
        }).join();
}
} // namespace
} // namespace ThreadTableTests
