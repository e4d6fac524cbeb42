/*
 * Tests the manager that serves file reads on a background thread. A test fills in an
 * AsyncReadRequest, queues it with Request and waits with WaitDone or by destroying the manager;
 * the outcome is then in the request's status and the bytes in its buffer. The tests cover the
 * order of reads, the cache of open files, failed reads and shutdown with work still queued.
 * Request and buffer must stay alive until the read has finished.
 */
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"
#include "TestSupport/LogCapture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <thread>

namespace
{
class AsyncReadManagerTest : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        m_Manager = std::make_unique<AsyncReadManager>();
    }

    void TearDown() override
    {
        // The manager goes first, so its thread is finished before the base fixture tears down
        // what the reads depend on.
        m_Manager.reset();
        FilesTest::TearDown();
    }

    // Reads size bytes at offset and waits; returns the final status.
    uint32_t ReadNow(const std::string& path, void* buffer, uint64_t size, uint64_t offset = 0)
    {
        AsyncReadRequest request;
        request.path = path;
        request.buffer = buffer;
        request.size = size;
        request.offset = offset;
        m_Manager->Request(request);
        // The request is a local variable that the manager fills in, so the function must not
        // return before the read is done.
        m_Manager->WaitDone(request);
        return request.status;
    }

    std::unique_ptr<AsyncReadManager> m_Manager;
};

TEST_F(AsyncReadManagerTest, QueuedBlocksOfOneFileCompleteInOrder)
{
    WriteText(TempPath("blocks"), "aaaabbbb");
    char first[4], second[4];
    AsyncReadRequest a, b;
    a.path = b.path = TempPath("blocks");
    a.buffer = first;
    b.buffer = second;
    a.size = b.size = 4;
    b.offset = 4;
    m_Manager->Request(a);
    m_Manager->Request(b);
    // Waiting for the later block first shows that the order of waits is free, and that waiting
    // for a finished request returns.
    m_Manager->WaitDone(b);
    m_Manager->WaitDone(a);
    EXPECT_EQ(a.status, kAsyncReadDone);
    EXPECT_EQ(b.status, kAsyncReadDone);
    EXPECT_EQ(std::string(first, 4), "aaaa");
    EXPECT_EQ(std::string(second, 4), "bbbb");
}

// Five files stay open. Reading 1 to 6 in turn closes 1 when 6 is opened, so after the names are
// removed 2 can still be read but 1 cannot.
TEST_F(AsyncReadManagerTest, TheSixthFileEvictsTheLeastRecentlyUsed)
{
    char byte;
    for (int i = 1; i <= 6; ++i)
    {
        WriteText(TempPath(std::to_string(i)), std::to_string(i));
        ASSERT_EQ(ReadNow(TempPath(std::to_string(i)), &byte, 1), kAsyncReadDone);
    }
    // Open files stay readable after their names are removed; closed ones cannot be reopened.
    for (int i = 1; i <= 6; ++i)
        unlink(TempPath(std::to_string(i)).c_str());
    EXPECT_EQ(ReadNow(TempPath("2"), &byte, 1), kAsyncReadDone);
    EXPECT_EQ(byte, '2');
    EXPECT_EQ(ReadNow(TempPath("1"), &byte, 1), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, CloseCachedFileMakesTheNextReadReopen)
{
    WriteText(TempPath("f"), "f");
    char byte;
    ASSERT_EQ(ReadNow(TempPath("f"), &byte, 1), kAsyncReadDone);
    // Closing a path that is not cached must leave the other files open, which the successful read
    // after the unlink confirms.
    m_Manager->CloseCachedFile(TempPath("not-cached").c_str());
    unlink(TempPath("f").c_str());
    EXPECT_EQ(ReadNow(TempPath("f"), &byte, 1), kAsyncReadDone);
    m_Manager->CloseCachedFile(TempPath("f").c_str());
    EXPECT_EQ(ReadNow(TempPath("f"), &byte, 1), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, MissingFilesAndShortReadsFail)
{
    char buffer[8];
    LogCapture console;
    // Each attempt tries to open the file again, and says so when it cannot.
    EXPECT_EQ(ReadNow(TempPath("missing"), buffer, 1), kAsyncReadFailed);
    EXPECT_EQ(ReadNow(TempPath("missing"), buffer, 1), kAsyncReadFailed);
    EXPECT_EQ(console.Count("Could not open file " + TempPath("missing") + " for read"), 2);
    WriteText(TempPath("four"), "1234");
    EXPECT_EQ(ReadNow(TempPath("four"), buffer, 8), kAsyncReadFailed);
    EXPECT_EQ(ReadNow(TempPath("four"), buffer, 4), kAsyncReadDone);
    // A short read fails without a report.
    EXPECT_EQ(console.Lines().size(), 2u);

    AsyncReadRequest never;
    // A request that was never queued has nothing to wait for, so this must return at once and
    // leave the status alone.
    m_Manager->WaitDone(never);
    EXPECT_EQ(never.status, kAsyncReadNeverQueued);
}

TEST_F(AsyncReadManagerTest, AShortReadOfAHugeRequestFails)
{
    MountMemory();
    ASSERT_TRUE(WriteBytesToFile("1234", 4, "mem:/four"));
    // Compared in 32 bits, 2^32 + 4 requested and 4 read would look complete.
    char buffer[8];
    EXPECT_EQ(ReadNow("mem:/four", buffer, (uint64_t(1) << 32) + 4), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, DestroyServesWhatWasQueued)
{
    WriteText(TempPath("f"), "abcdef");
    char buffers[3][2];
    AsyncReadRequest requests[3];
    for (int i = 0; i < 3; ++i)
    {
        requests[i].path = TempPath("f");
        requests[i].buffer = buffers[i];
        requests[i].size = 2;
        requests[i].offset = uint64_t(i) * 2;
        m_Manager->Request(requests[i]);
    }
    // Destroying the manager takes the place of WaitDone here: it returns only when the three
    // queued reads are finished. The last one starts at offset 4 of "abcdef" and so gives "ef".
    m_Manager.reset();
    for (const AsyncReadRequest& request : requests)
        EXPECT_EQ(request.status, kAsyncReadDone);
    EXPECT_EQ(std::string(buffers[2], 2), "ef");
}

TEST_F(AsyncReadManagerTest, ARequestQueuedWhileTheThreadStopsStillCompletes)
{
    // The read of a pipe blocks the thread in its open until a writer appears.
    const std::string pipe = TempPath("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    WriteText(TempPath("f"), "f");
    char pipeByte, byte;
    AsyncReadRequest blocked, behind;
    blocked.path = pipe;
    blocked.buffer = &pipeByte;
    blocked.size = 1;
    behind.path = TempPath("f");
    behind.buffer = &byte;
    behind.size = 1;
    m_Manager->Request(blocked);
    // Queued behind the pipe, this read cannot start until the thread gets past the blocked one.
    m_Manager->Request(behind);

    // Destruction waits for the blocked thread, so it runs on a thread of its own and leaves this
    // one free to open the pipe's other end.
    std::thread destroyer([this] { m_Manager.reset(); });
    // Give the destroyer time to ask the thread to quit while it is still blocked;
    // the outcome below holds whatever the timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Opening a pipe for writing also waits for a reader, so the two opens release each other.
    const int writer = open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    destroyer.join();
    close(writer);
    // Whether the pipe read succeeds does not matter, only that it was not left in the queue; the
    // ordinary file behind it must be read in full.
    EXPECT_NE(blocked.status, kAsyncReadQueued);
    EXPECT_EQ(behind.status, kAsyncReadDone);
}
} // namespace
