// The lens flare and the optics renderer on the recording platform: the
// artifacts lie on the line from the light through the view's centre, the
// flare shows only within 45 degrees of the look direction, its visibility
// closes a third of the way to the target each draw, and the renderer loads
// the flare's sprite and one texture per artifact type.
#include "CrossPlatform/EffectFixtures.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Sky/LensFlare.h"
#include "Sky/OpticsRenderer.h"
#include "support/RecordingRendererFixture.h"
#include "support/ReversedView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace vanto;
using namespace vanto::test;
using math::Vector3;

namespace
{
	Vector3 AtAngle(float degrees)
	{
		const float a = degrees * 3.14159265f / 180.0f;
		return Vector3(std::sin(a), std::cos(a), 0.0f);
	}
}

TEST(LensFlare, ArtifactsLieOnTheLineFromTheLightThroughTheViewsCentre)
{
	sky::LensFlare flare;
	EXPECT_EQ(flare.GetNumArtifacts(), 15);
	EXPECT_EQ(flare.GetNumArtifactTypes(), 3);
	EXPECT_EQ(flare.GetTypeName(1), "FlarePentagon");
	EXPECT_EQ(flare.GetTypeName(3), "");
	EXPECT_EQ(flare.GetArtifactType(13), 2);
	EXPECT_FLOAT_EQ(flare.GetArtifactSize(13), 0.4f);
	EXPECT_EQ(flare.GetArtifactSize(15), 0.0f);
	// Position 0 is the light, 1 / 4.215 the centre of the view; a new type name is added.
	flare.AddArtifact(0.0f, 1.0f, "FlareRainbow");
	flare.AddArtifact(1.0f / 4.215f, 1.0f, "Streak");
	EXPECT_EQ(flare.GetNumArtifactTypes(), 4);
	EXPECT_EQ(flare.GetArtifactType(16), 3);

	const Vector3 look(0.0f, 1.0f, 0.0f), light = AtAngle(30.0f);
	flare.UpdateCamera(look, light);
	EXPECT_EQ(flare.GetStrength(), 1.0f);
	const Vector3 &atLight = flare.GetArtifactDirection(15), &atCentre = flare.GetArtifactDirection(16);
	EXPECT_NEAR(atLight.x, light.x, 1e-5f);
	EXPECT_NEAR(atLight.y, light.y, 1e-5f);
	EXPECT_NEAR(atCentre.x, 0.0f, 1e-4f);
	EXPECT_NEAR(atCentre.y, 1.0f, 1e-4f);
	// Every artifact lies in the plane of the look and the light.
	for (int i = 0; i < flare.GetNumArtifacts(); i++)
	{
		const Vector3 &d = flare.GetArtifactDirection(i);
		EXPECT_NEAR(d.z, 0.0f, 1e-5f) << i;
		EXPECT_NEAR(d.Magnitude(), 1.0f, 1e-5f) << i;
	}

	flare.UpdateCamera(look, AtAngle(46.0f));
	EXPECT_EQ(flare.GetStrength(), 0.0f);
	flare.UpdateCamera(look, AtAngle(44.0f));
	EXPECT_EQ(flare.GetStrength(), 1.0f);
}

namespace
{
	struct OpticsRendererTest : test::RecordingRendererTest
	{
		void SetUp() override
		{
			UseEffect("optics", "texture flareTexture 2d read 0\n{\n\ttechnique vanto_flare\n\t{\n\t\tpass p0\n\t\t{\n"
								"\t\t\tvertex: optics.spv(main)\n\t\t\tpixel: optics.spv(main),(c:(10),t:(0))\n\t\t}\n\t}\n}\n");
			const float look[3] = {0.0f, 1.0f, 0.0f}, eye[3] = {0.0f, 0.0f, 0.0f};
			test::SetReversedView(context.viewStruct, eye, look, 1.2f, 0.8f, 1.0f, 1000.0f);
			optics.RestoreDeviceObjects(&platform);
		}
		void TearDown() override
		{
			optics.InvalidateDeviceObjects();
			RecordingRendererTest::TearDown();
		}

		int Draw(float targetVisibility, const Vector3 &light)
		{
			platform.calls.clear();
			const float direction[4] = {light.x, light.y, light.z, 0.0f}, colour[3] = {1.0f, 1.0f, 1.0f};
			optics.Render(context, targetVisibility, direction, colour);
			return int(platform.CallsOf("DrawQuad").size());
		}

		sky::OpticsRenderer optics;
	};
}

TEST_F(OpticsRendererTest, TheFlareAndOneTexturePerArtifactTypeAreLoadedByName)
{
	ASSERT_NE(optics.GetEffect(), nullptr);
	std::set<std::string> loaded;
	for (crossplatform::Texture *t : optics.GetArtifactTextures())
		loaded.insert(static_cast<RecordingTexture *>(t)->loadedFiles.at(0));
	EXPECT_EQ(loaded, (std::set<std::string>{"FlareRainbow.png", "FlarePentagon.png", "SunHalo.png"}));
	EXPECT_EQ(static_cast<RecordingTexture *>(optics.GetFlareTexture())->loadedFiles.at(0), "SunFlare.png");
}

TEST_F(OpticsRendererTest, VisibilityClosesAThirdOfTheWayEachDrawAndVanishesOutsideTheCone)
{
	const float expected[3] = {1.0f / 3.0f, 5.0f / 9.0f, 19.0f / 27.0f};
	for (float v : expected)
	{
		EXPECT_EQ(Draw(1.0f, Vector3(0.0f, 1.0f, 0.0f)), 16);
		EXPECT_NEAR(optics.GetVisibility(), v, 1e-6f);
	}
	// The artifacts' colour is a quarter of the flare's, which is the light's x visibility x 0.05.
	EXPECT_NEAR(optics.GetOpticsConstants().colour.x, 0.25f * 0.05f * 19.0f / 27.0f, 1e-6f);
	EXPECT_EQ(Draw(1.0f, AtAngle(46.0f)), 0);
	EXPECT_EQ(optics.GetVisibility(), 0.0f);

	// Without its effect the renderer draws nothing.
	optics.InvalidateDeviceObjects();
	EXPECT_EQ(Draw(1.0f, Vector3(0.0f, 1.0f, 0.0f)), 0);
}
