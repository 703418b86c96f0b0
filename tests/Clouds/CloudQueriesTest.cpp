// The cloud renderer's query bookkeeping, point lights and cloud tool without
// a device: ids, the validity of first answers, results kept by id across a
// change of layout, the lights' lifetime and the tool's speed limit.
#include "Clouds/BaseCloudRenderer.h"
#include "Clouds/CloudKeyframer.h"
#include "Platform/CrossPlatform/DeviceContext.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vanto;
using crossplatform::vec3;
using crossplatform::vec4;

namespace
{
	using Table = clouds::CloudQueryTable<clouds::VolumeQueryResult>;

	clouds::VolumeQueryResult At(float x)
	{
		clouds::VolumeQueryResult r;
		r.pos = vec4(x, 0.0f, 0.0f, 1.0f);
		return r;
	}

	// What the GPU writes back for the dispatch: the inputs with their density.
	std::vector<clouds::VolumeQueryResult> Answer(const Table &table, float serial)
	{
		std::vector<clouds::VolumeQueryResult> out;
		for (const auto &[id, q] : table.Registered())
		{
			clouds::VolumeQueryResult r = q;
			r.pos.w = serial;
			r.density = q.pos.x / 100.0f;
			out.push_back(r);
		}
		return out;
	}
}

TEST(CloudQueries, TheCameraQueryIdIsTheViewIdOffset)
{
	EXPECT_EQ(clouds::BaseCloudRenderer::MakeQueryId(3), 646017341);
}

TEST(CloudQueries, FirstAnswersAreInvalidAndResultsFollowTheirIdsWhenNewIdsChangeTheLayout)
{
	Table table;
	EXPECT_EQ(table.Ask(5, At(5.0f)).valid, 0);
	EXPECT_EQ(table.Ask(5, At(5.0f)).valid, 0) << "asked twice before any update";
	const float first = table.BeginDispatch();
	const std::vector<clouds::VolumeQueryResult> firstRead = Answer(table, first);

	// A new id with a smaller number takes the first place of the next layout.
	table.Ask(2, At(2.0f));
	table.Receive(firstRead.data(), int(firstRead.size()));
	const clouds::VolumeQueryResult five = table.Ask(5, At(5.0f));
	EXPECT_EQ(five.valid, 1);
	EXPECT_FLOAT_EQ(five.density, 0.05f) << "id 5 keeps its own result";
	EXPECT_FLOAT_EQ(five.pos.w, 1.0f);
	EXPECT_EQ(table.Find(2).valid, 0) << "id 2 was not in that dispatch";

	// A read-back of no known dispatch (a buffer just made) changes nothing.
	std::vector<clouds::VolumeQueryResult> stale(2);
	table.Receive(stale.data(), 2);
	EXPECT_FLOAT_EQ(table.Find(5).density, 0.05f);
	EXPECT_EQ(table.Find(2).valid, 0);

	const float second = table.BeginDispatch();
	const std::vector<clouds::VolumeQueryResult> secondRead = Answer(table, second);
	table.Receive(secondRead.data(), int(secondRead.size()));
	EXPECT_FLOAT_EQ(table.Find(2).density, 0.02f);
	EXPECT_FLOAT_EQ(table.Find(5).density, 0.05f);
}

class CloudRendererWithoutDevice : public ::testing::Test
{
protected:
	void Update(int frames)
	{
		for (int i = 0; i < frames; i++)
			renderer.PreRenderUpdate(context, float(i));
	}

	clouds::CloudKeyframer keyframer{nullptr, false};
	clouds::BaseCloudRenderer renderer{&keyframer, nullptr};
	crossplatform::DeviceContext context;
};

TEST_F(CloudRendererWithoutDevice, APointLightSetOnceIsDroppedAfterEightUpdatesAndOneSetEveryFrameStays)
{
	renderer.SetPointLight(1, vec3(0.0f, 0.0f, 1000.0f), 10.0f, 0.0f, vec3(1.0f, 1.0f, 1.0f));
	for (int frame = 1; frame <= 8; frame++)
	{
		renderer.SetPointLight(2, vec3(0.0f, 0.0f, 2000.0f), 10.0f, 0.0f, vec3(1.0f, 1.0f, 1.0f));
		Update(1);
		EXPECT_EQ(renderer.HasPointSource(1), frame < 8) << "after update " << frame;
	}
	EXPECT_TRUE(renderer.HasPointSource(2));
}

TEST_F(CloudRendererWithoutDevice, TheCloudToolMovesAffectorOneAndAHorizontalCursorCannotBlowUpItsSpeed)
{
	clouds::CloudKeyframe *k = keyframer.CreateKeyframe(0.0f);
	k->cloudBase = 2.0f;
	keyframer.Update(0.0f);
	const float base = keyframer.GetInterpolatedCloudKeyframe().cloudBase * 1000.0f;
	context.viewStruct.cam_pos = vec3(0.0f, 0.0f, 500.0f);

	renderer.ApplyCloudTool(context, 1, vec3(1.0f, 0.0f, 0.0f), 2.0f, 3.0f);
	const vec3 p = renderer.GetToolPosition();
	EXPECT_NEAR(p.x, (base - 500.0f) / 0.00001f, 1.0f) << "1e5 times the height difference away";
	const vec3 v = renderer.GetToolVelocity();
	EXPECT_LE(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.05f * 2.0f * 1000.0f * 1.0001f);

	const clouds::CloudAffector &a = keyframer.GetCloudAffectors().at(1);
	EXPECT_EQ(a.type, 1);
	EXPECT_FLOAT_EQ(a.velocity.z, v.z + 25.0f) << "type 1 lifts";
	EXPECT_FLOAT_EQ(a.radius, 3.0f);
	EXPECT_FLOAT_EQ(a.position.x, p.x / 1000.0f);
}
