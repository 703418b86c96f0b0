#include "Base/RenderLock.h"

#include "support/StreamCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using vanto::base::RenderLock;
using vanto::base::RenderLockGuard;
using vanto::test::StreamCapture;

namespace
{
	// A holder that leaves by an early return or by an exception.
	int Holder(RenderLock &lock, bool early, bool fail)
	{
		RenderLockGuard guard(&lock, "SetFloat");
		EXPECT_STREQ(lock.GetHolder(), "SetFloat");
		if (early)
			return 1;
		if (fail)
			throw std::runtime_error("bad value");
		return 2;
	}
}

TEST(RenderLock, TheGuardReleasesOnEveryPath)
{
	RenderLock lock;
	EXPECT_FALSE(lock.IsHeld());
	EXPECT_EQ(Holder(lock, true, false), 1);
	EXPECT_FALSE(lock.IsHeld());
	EXPECT_EQ(Holder(lock, false, false), 2);
	EXPECT_THROW(Holder(lock, false, true), std::runtime_error);
	EXPECT_FALSE(lock.IsHeld());
	EXPECT_EQ(lock.GetHolder(), nullptr);

	// The one early releaser lets go before its scope ends.
	RenderLockGuard guard(&lock, "GetFloatAtPosition");
	EXPECT_TRUE(guard.Holds());
	guard.Release();
	EXPECT_FALSE(lock.IsHeld());

	// No lock made yet: the scope runs unlocked.
	RenderLockGuard none(nullptr, "PushPath");
	EXPECT_FALSE(none.Holds());
}

TEST(RenderLock, AHolderAskingAgainIsRefusedInsteadOfWaitingForItself)
{
	RenderLock lock;
	RenderLockGuard outer(&lock, "Render");
	StreamCapture err(std::cerr);
	{
		RenderLockGuard inner(&lock, "SetFloat");
		EXPECT_FALSE(inner.Holds());
	}
	// The refused inner scope did not release the outer holder's lock.
	EXPECT_TRUE(lock.IsHeld());
	EXPECT_STREQ(lock.GetHolder(), "Render");
	EXPECT_NE(err.str().find("SetFloat asks for the lock that Render already holds"), std::string::npos) << err.str();
}

TEST(RenderLock, AnotherThreadWaitsUntilTheHolderReleases)
{
	RenderLock lock;
	ASSERT_TRUE(lock.Lock("Render"));
	std::atomic<bool> entered{false};
	std::thread other([&] {
		RenderLockGuard guard(&lock, "SetInt");
		entered = true;
		// A thread that does not hold the lock cannot release it for the holder.
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_FALSE(entered.load());
	{
		StreamCapture err(std::cerr);
		std::thread stranger([&] { lock.Unlock(); });
		stranger.join();
		EXPECT_NE(err.str().find("does not hold it"), std::string::npos);
	}
	EXPECT_TRUE(lock.IsHeld());
	EXPECT_FALSE(entered.load());
	lock.Unlock();
	other.join();
	EXPECT_TRUE(entered.load());
	EXPECT_FALSE(lock.IsHeld());
}
