// Timestamp and occlusion queries over their ring of six, on the GPU: each
// answers the frame kFrameCount frames back, the most the host has in flight.
#include "D3D12DeviceFixture.h"

#include "Platform/Direct3D12/Query.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace vanto::test
{
	using D3D12Query = D3D12DeviceTest;

	constexpr int kLate = dx12::RenderPlatform::kFrameCount;

	TEST_F(D3D12Query, TimestampsComeThreeFramesLateAndIncrease)
	{
		dx12::Query query(crossplatform::QUERY_TIMESTAMP);
		query.RestoreDeviceObjects(&platform);
		query.SetName("frame");
		std::vector<uint64_t> times;
		for (int frame = 0; frame < 12; ++frame)
		{
			context.frameNumber = 1 + frame;
			query.Begin(context);
			query.End(context);
			ASSERT_TRUE(device.Execute());
			uint64_t t = 0;
			const bool got = query.GetData(context, &t, sizeof(t));
			if (frame < kLate)
				EXPECT_FALSE(got) << "frame " << frame;
			else
			{
				EXPECT_TRUE(got) << "frame " << frame;
				times.push_back(t);
			}
		}
		ASSERT_EQ(times.size(), size_t(12 - kLate));
		EXPECT_GT(times.front(), 0u);
		for (size_t i = 1; i < times.size(); ++i)
			EXPECT_GT(times[i], times[i - 1]) << i;
	}

	// Asked for one frame, a query answers that frame's timestamp or nothing:
	// pending while the host may still run it, the same value however often
	// it is read, and gone once a later frame has taken its slot.
	TEST_F(D3D12Query, AFrameIsAnsweredFromItsOwnEntryOnly)
	{
		using crossplatform::QueryAnswer;
		dx12::Query query(crossplatform::QUERY_TIMESTAMP);
		query.RestoreDeviceObjects(&platform);
		std::vector<uint64_t> times(16, 0);
		for (int64_t frame = 1; frame <= 9; ++frame)
		{
			context.frameNumber = frame;
			query.End(context);
			ASSERT_TRUE(device.Execute());
			uint64_t t = 7;
			EXPECT_EQ(query.GetFrameData(context, frame, &t, sizeof(t)), QueryAnswer::Pending) << frame;
			EXPECT_EQ(t, 7u) << "untouched while pending";
			if (frame > kLate)
			{
				ASSERT_EQ(query.GetFrameData(context, frame - kLate, &times[size_t(frame - kLate)], sizeof(t)), QueryAnswer::Answered) << frame;
				EXPECT_EQ(query.GetFrameData(context, frame - kLate, &t, sizeof(t)), QueryAnswer::Answered);
				EXPECT_EQ(t, times[size_t(frame - kLate)]) << "read again, the same";
			}
		}
		for (int64_t frame = 2; frame <= 9 - kLate; ++frame)
			EXPECT_GT(times[size_t(frame)], times[size_t(frame - 1)]) << frame;
		uint64_t t = 0;
		EXPECT_EQ(query.GetFrameData(context, 3, &t, sizeof(t)), QueryAnswer::Gone) << "frame 9 took its slot";
		EXPECT_EQ(query.GetFrameData(context, 4, &t, sizeof(t)), QueryAnswer::Answered) << "frame 4 still holds its own";
		EXPECT_EQ(query.GetFrameData(context, 10, &t, sizeof(t)), QueryAnswer::Gone) << "never ended";
	}

	// A query made again, or destroyed, while its timestamp and resolve still
	// wait in the list: its heap and read buffer outlive the list's run.
	TEST_F(D3D12Query, WhatTheListStillUsesOutlivesTheQuery)
	{
		const size_t before = platform.GetReleaseListSize();
		{
			dx12::Query query(crossplatform::QUERY_TIMESTAMP);
			query.RestoreDeviceObjects(&platform);
			query.Begin(context);
			query.End(context);
			query.RestoreDeviceObjects(&platform);
			EXPECT_EQ(platform.GetReleaseListSize(), before + 2) << "the heap and the read buffer wait";
			query.Begin(context);
			query.End(context);
		}
		EXPECT_EQ(platform.GetReleaseListSize(), before + 4);
		EXPECT_TRUE(device.Execute());
	}

	TEST_F(D3D12Query, TheDisjointQueryAnswersTheFrequencyAtOnce)
	{
		dx12::Query disjoint(crossplatform::QUERY_TIMESTAMP_DISJOINT);
		disjoint.RestoreDeviceObjects(&platform);
		struct
		{
			uint64_t frequency;
			int32_t disjoint;
		} record;
		std::memset(&record, 0xFF, sizeof(record));
		EXPECT_TRUE(disjoint.GetData(context, &record, sizeof(record)));
		EXPECT_EQ(record.frequency, platform.GetTimestampFrequency());
		EXPECT_GT(record.frequency, 0u);
		EXPECT_EQ(record.disjoint, 0);
	}

	// An occlusion query answers its count three frames on, like a timestamp,
	// and no answer before: a "true" with nothing written read as zero
	// samples, which hid the sun behind everything. One ended without its
	// Begin counted nothing and never answers.
	TEST_F(D3D12Query, OcclusionCountsComeThreeFramesLate)
	{
		dx12::Query occlusion(crossplatform::QUERY_OCCLUSION);
		occlusion.RestoreDeviceObjects(&platform);
		for (int frame = 0; frame < 8; ++frame)
		{
			context.frameNumber = 1 + frame;
			occlusion.Begin(context);
			occlusion.End(context); // nothing drawn between
			ASSERT_TRUE(device.Execute());
			uint64_t samples = 7;
			const bool got = occlusion.GetData(context, &samples, sizeof(samples));
			EXPECT_EQ(got, frame >= kLate) << "frame " << frame;
			EXPECT_EQ(samples, got ? 0u : 7u) << "frame " << frame;
		}

		dx12::Query unbegun(crossplatform::QUERY_OCCLUSION);
		unbegun.RestoreDeviceObjects(&platform);
		for (int frame = 0; frame < 7; ++frame)
		{
			context.frameNumber = 10 + frame;
			unbegun.End(context);
			ASSERT_TRUE(device.Execute());
			uint64_t samples = 7;
			EXPECT_FALSE(unbegun.GetData(context, &samples, sizeof(samples))) << "frame " << frame;
			EXPECT_EQ(samples, 7u);
		}
	}
}
