/*
 * Checks that a thread holding the lock can take it again.
 */
#include "Runtime/Core/Threads/Mutex.h"

#include <gtest/gtest.h>

TEST(Mutex, IsRecursive)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
    mutex.Unlock();
}
