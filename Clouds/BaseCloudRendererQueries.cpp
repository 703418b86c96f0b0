// The cloud renderer's questions about its layer: point and line queries
// answered on the GPU and read back a frame or two later, the sun's
// occlusion, the interactive cloud tool and the debug drawings that show
// them.
#include "Clouds/BaseCloudRenderer.h"

#include "Clouds/CloudKeyframer.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewStruct.h"
#include "Sky/SkyInterface.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vanto::clouds
{
	using crossplatform::DeviceContext;
	using crossplatform::ProfileScope;

	namespace
	{
		// One degree: the angular radius of the markers.
		constexpr float kMarkerRadius = 0.0174533f;
		// The cloud tool's time step, days: 0.6 seconds to a tenth of a day.
		constexpr float kMinToolStep = 0.0000069444445f, kMaxToolStep = 0.1f;
		// Metres per day, as the tool's positions are in metres and its time step in days.
		constexpr float kMaxToolSpeed = 1000.0f;

		float Length(const vec3 &v)
		{
			return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
		}

		vec4 Lerp(const vec4 &a, const vec4 &b, float x)
		{
			return vec4(a.x + (b.x - a.x) * x, a.y + (b.y - a.y) * x, a.z + (b.z - a.z) * x, a.w + (b.w - a.w) * x);
		}

		// Where the ray from the camera meets the altitude, metres.
		vec3 RayAtAltitude(const vec3 &camera, const vec3 &direction, float altitudeMetres)
		{
			// The ray must head towards the altitude: the absolute values make it work alike from
			// below and from above, but lose the sign. From 0 m to 1000 m with direction.z 0.5, t
			// is about 2000 m. The small addend keeps a level ray finite, at 100,000 km for the
			// same height.
			const float t = std::fabs(camera.z - altitudeMetres) / (std::fabs(direction.z) + 0.00001f);
			return camera + direction * t;
		}

		// Rounds halves away from zero.
		float RoundAway(float x)
		{
			// Flooring the negated value is what treats the signs alike: -1.5 gives -2, where
			// floor(x + 0.5) would give -1.
			return x < 0.0f ? -std::floor(-x + 0.5f) : std::floor(x + 0.5f);
		}

		template <class T>
		void Grow(crossplatform::StructuredBuffer<T> &buffer, crossplatform::RenderPlatform *r, int count, bool computable)
		{
			// The old buffer goes with whatever it held, so a result buffer remade here needs
			// ForgetDispatches called on its queries.
			buffer.InvalidateDeviceObjects();
			buffer.RestoreDeviceObjects(r, count, computable, true);
		}
	}

	// Does no GPU work itself: the position goes to the registry under the id, and FillInQueries
	// later uploads it. The answer returned therefore cannot yet reflect a position first given in
	// this call.
	VolumeQueryResult BaseCloudRenderer::GetVolumeQuery(int id, vec3 positionKm)
	{
		VolumeQueryResult request;
		request.pos = vec4(positionKm.x, positionKm.y, positionKm.z, 1.0f);
		return volumeQueries.Ask(id, request);
	}

	LineQueryResult BaseCloudRenderer::GetLineQuery(int id, vec3 startKm, vec3 endKm)
	{
		LineQueryResult request;
		request.pos1 = vec4(startKm.x, startKm.y, startKm.z, 1.0f);
		request.pos2 = vec4(endKm.x, endKm.y, endKm.z, 1.0f);
		return lineQueries.Ask(id, request);
	}

	float BaseCloudRenderer::GetSunOcclusion(DeviceContext &deviceContext, vec3 positionMetres)
	{
		// Without a sky there is no sun direction to trace, and the sun counts as unoccluded.
		if (!skyInterface)
			return 0.0f;
		ProfileScope scope(deviceContext, "BaseCloudRenderer::GetSunOcclusion");
		const vec3 p = positionMetres * 0.001f;
		const vec3 end = p + skyInterface->GetDirectionToSun() * 100.0f;
		// The id depends on the view alone, so each view has one sun query, whatever position is
		// passed. The segment runs 100 km towards the sun, in kilometres like the other queries; a
		// visibility of 0.25 along it gives an occlusion of 0.75.
		const LineQueryResult r = GetLineQuery(MakeSunOcclusionQueryId(deviceContext.viewStruct.view_id), p, end);
		return 1.0f - r.visibility;
	}

	// Starts each buffer at one element and leaves FillInQueries to size them to the registered
	// queries. The dispatches are forgotten because the new buffers hold none of their results.
	void BaseCloudRenderer::RestoreQueryBuffers()
	{
		Grow(queryInputBuffer, renderPlatform, 1, false);
		Grow(volumeQueryBuffer, renderPlatform, 1, true);
		Grow(lineQueryBuffer, renderPlatform, 1, true);
		volumeQueries.ForgetDispatches();
		lineQueries.ForgetDispatches();
	}

	void BaseCloudRenderer::InvalidateQueries()
	{
		queryInputBuffer.InvalidateDeviceObjects();
		volumeQueryBuffer.InvalidateDeviceObjects();
		lineQueryBuffer.InvalidateDeviceObjects();
		volumeQueries.Clear();
		lineQueries.Clear();
	}

	// Sizes the buffers, reads back earlier results, then uploads and dispatches the current
	// queries. Reading comes first, so this frame's copy to the read buffers cannot get in before
	// it.
	void BaseCloudRenderer::FillInQueries(DeviceContext &deviceContext)
	{
		ProfileScope scope(deviceContext, "FillInQueries");
		// These counts size the input buffer and the loops below fill it without a bounds check,
		// so no query may be added between here and the upload.
		const int nV = volumeQueries.Count(), nL = lineQueries.Count();
		if (!renderPlatform || nV + nL == 0)
			return;
		// Exactly as many inputs as positions: the line pass finds its own after the points'.
		if (queryInputBuffer.GetCount() != nV + 2 * nL)
			Grow(queryInputBuffer, renderPlatform, nV + 2 * nL, false);
		// A buffer made again holds no dispatch: nothing is read from it until one has been.
		if (volumeQueryBuffer.GetCount() < nV)
		{
			// Result buffers only grow here, while the input buffer is remade at any change of
			// count. Falling from 5 points to 3 keeps the old results readable.
			Grow(volumeQueryBuffer, renderPlatform, nV, true);
			volumeQueries.ForgetDispatches();
		}
		if (lineQueryBuffer.GetCount() < nL)
		{
			Grow(lineQueryBuffer, renderPlatform, nL, true);
			lineQueries.ForgetDispatches();
		}
		// The read-backs map memory the GPU wrote frames ago: no GPU work, so
		// no scope of their own, whose timestamps would cost more than they time.
		if (nV != 0)
		{
			// The count passed is the buffer's capacity, which may be more than nV. Receive has to
			// sit between the opening and closing of the read buffer.
			volumeQueries.Receive(volumeQueryBuffer.OpenReadBuffer(deviceContext), volumeQueryBuffer.GetCount());
			volumeQueryBuffer.CloseReadBuffer(deviceContext);
		}
		if (nL != 0)
		{
			lineQueries.Receive(lineQueryBuffer.OpenReadBuffer(deviceContext), lineQueryBuffer.GetCount());
			lineQueryBuffer.CloseReadBuffer(deviceContext);
		}
		// Taken only when the dispatch that applies it follows: a back end may refuse
		// another GetBuffer before an Apply.
		if (!effect || !cloudTexture || !cloudTexture->IsValid())
			return;
		vec4 *inputs = queryInputBuffer.GetBuffer(deviceContext);
		if (!inputs)
			return;
		// The w of each query's first position carries its dispatch's serial.
		int i = 0;
		if (nV != 0)
		{
			// Begun after the last early return, so a frame that stops above starts no dispatch
			// and takes no serial.
			const float serial = volumeQueries.BeginDispatch();
			for (const auto &[id, q] : volumeQueries.Registered())
				inputs[i++] = vec4(q.pos.x, q.pos.y, q.pos.z, serial);
		}
		if (nL != 0)
		{
			// With 2 points and 3 lines, i is 2 here and the start and end pairs fill inputs 2 to
			// 7.
			const float serial = lineQueries.BeginDispatch();
			for (const auto &[id, q] : lineQueries.Registered())
			{
				inputs[i++] = vec4(q.pos1.x, q.pos1.y, q.pos1.z, serial);
				inputs[i++] = vec4(q.pos2.x, q.pos2.y, q.pos2.z, 1.0f);
			}
		}
		cloudConstants.queryCounts = uint2(unsigned(nV), unsigned(nL));
		effect->SetConstantBuffer(deviceContext, &cloudPerViewConstants);
		effect->SetConstantBuffer(deviceContext, &cloudConstants);
		effect->SetTexture(deviceContext, cloudDensityResource, cloudTexture);
		effect->SetTexture(deviceContext, "rainMapTexture", rainMapTexture);
		effect->SetSamplerState(deviceContext, cloudSamplerStateResource, CloudSampler());
		// Completes the GetBuffer above, so no return may be put between the two.
		queryInputBuffer.Apply(deviceContext, effect, "queryInputs");
		struct Kind
		{
			int count;
			crossplatform::EffectTechnique *technique;
			const char *scope;
		};
		for (const Kind &k : {Kind{nV, pointQueriesTechnique, "set volumeQueries"}, Kind{nL, lineQueriesTechnique, "set Line Queries"}})
		{
			if (k.count == 0 || !k.technique)
				continue;
			ProfileScope set(deviceContext, k.scope);
			// The technique pointer tells the two kinds apart, both here and at the copy below, so
			// points and lines must not share a technique.
			if (k.technique == pointQueriesTechnique)
				volumeQueryBuffer.ApplyAsUnorderedAccessView(deviceContext, effect, "volumeQueries");
			else
				lineQueryBuffer.ApplyAsUnorderedAccessView(deviceContext, effect, "lineQueryResults");
			effect->Apply(deviceContext, k.technique, 0);
			// One group per query, not per input: 3 lines dispatch 3 groups though they take 6
			// positions.
			renderPlatform->DispatchCompute(deviceContext, k.count, 1, 1);
			effect->Unapply(deviceContext);
			// Copied after Unapply, once the pass has finished with the buffer as its output. A
			// later call's OpenReadBuffer picks the copy up.
			if (k.technique == pointQueriesTechnique)
				volumeQueryBuffer.CopyToReadBuffer(deviceContext);
			else
				lineQueryBuffer.CopyToReadBuffer(deviceContext);
		}
		effect->UnbindTextures(deviceContext);
	}

	// Meant to be called repeatedly while the tool is in use: toolPosition, toolVelocity and
	// lastToolTime carry over, and the velocity comes from how far the target moved since the last
	// call.
	void BaseCloudRenderer::ApplyCloudTool(DeviceContext &deviceContext, int type, vec3 cursorDirection, float strength, float radiusKm)
	{
		if (!cloudKeyframer)
			return;
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		const float colour[4] = {5.0f, 0.5f, 0.5f, 0.1f};
		if (renderPlatform)
			renderPlatform->DrawCircle(deviceContext, &cursorDirection.x, kMarkerRadius, colour, true);
		const vec3 camera = deviceContext.viewStruct.cam_pos;
		const vec3 target = RayAtAltitude(camera, cursorDirection, kf.cloudBase * 1000.0f);
		const float skyTime = skyInterface ? skyInterface->GetTime() : kf.time;
		// With time paused the minimum step stands in for zero, so the division below stays
		// finite. Any target movement of more than about 7 mm then reaches the speed cap. The
		// absolute value allows for time running backwards.
		const float dt = std::clamp(std::fabs(skyTime - lastToolTime), kMinToolStep, kMaxToolStep);
		lastToolTime = skyTime;
		toolVelocity = toolVelocity * 0.95f;
		vec3 v = (target - toolPosition) / dt;
		const float speed = Length(v);
		// Scales the whole vector, so the direction is kept: a speed of 5000 is multiplied by 0.2.
		if (speed > kMaxToolSpeed)
			v = v * (kMaxToolSpeed / speed);
		// With the 0.95 decay above, this is a running average per call, not per unit of time. At
		// strength 1 a steady speed of 400 gives 20 after the first call from rest, 39 after the
		// second, and tends to 400.
		toolVelocity = toolVelocity + v * (0.05f * strength);
		// Replaced only now, as the velocity above needed the previous position.
		toolPosition = target;
		toolStrength = strength;

		CloudAffector &a = cloudKeyframer->GetCloudAffector(1);
		a.type = type;
		a.velocity = toolVelocity;
		// The lift goes to the affector's copy alone; added to toolVelocity it would build up from
		// call to call.
		if (type == 1)
			a.velocity.z += 25.0f;
		a.strength = strength;
		a.radius = radiusKm;
		// The affector takes its position in kilometres, like its radius, while the tool keeps
		// metres.
		a.position = toolPosition / 1000.0f;

		// The affector is already updated by here, so the tool works without a render platform and
		// only the drawing is skipped.
		if (!renderPlatform)
			return;
		DrawCloudToolGrid(deviceContext);
		const vec3 up(0.0f, 0.0f, 1.0f);
		// Unlike the marker above, this circle lies in the world: a centre and radius in metres,
		// flat about the up axis.
		renderPlatform->DrawCircle(deviceContext, &toolPosition.x, &up.x, radiusKm * 1000.0f, colour, true);
		const vec3 end = toolPosition + toolVelocity * 1000.0f;
		const float lineColour[4] = {1.0f, 0.25f, 1.0f, 0.5f};
		renderPlatform->DrawLine(deviceContext, &toolPosition.x, &end.x, lineColour);
	}

	void BaseCloudRenderer::DrawCloudToolGrid(DeviceContext &deviceContext)
	{
		if (!cloudKeyframer || !renderPlatform)
			return;
		unsigned gw = 0, gl = 0, gh = 0;
		cloudKeyframer->GetGridSize(gw, gl, gh);
		// An empty grid would divide by zero in the texel size below.
		if (gw == 0)
			return;
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		const float widthMetres = kf.cloudWidth * 1000.0f;
		const float texel = widthMetres / float(gw);
		const math::Vector3 corner = cloudKeyframer->GetCloudCornerPos();
		vec3 centre(corner.x + widthMetres / 2.0f, corner.y + widthMetres / 2.0f, corner.z);
		if (cloudKeyframer->GetCloudGridInterface()->GetWrap() && widthMetres > 0.0f)
		{
			// The wrapped copy of the layer nearest where the view meets its base.
			const crossplatform::ViewStruct &view = deviceContext.viewStruct;
			const vec3 hit = RayAtAltitude(view.cam_pos, view.view_dir, kf.cloudBase * 1000.0f);
			// Shifts by whole layer widths, so the grid still lines up with the texels. With a
			// width of 64 km, a hit 100 km from the centre is 1.56 widths, rounded to 2, and moves
			// it 128 km.
			centre.x += RoundAway((hit.x - centre.x) / widthMetres) * widthMetres;
			centre.y += RoundAway((hit.y - centre.y) / widthMetres) * widthMetres;
		}
		// One square spans eight texels: 128 texels over 64 km give 4000 m squares, 16 to a side.
		// A grid width not divisible by 8 is rounded down.
		renderPlatform->DrawGrid(deviceContext, centre, 8.0f * texel, 10.0f, int(gw / 8));
	}

	void BaseCloudRenderer::DrawQueryMarkers(DeviceContext &deviceContext)
	{
		if (!renderPlatform)
			return;
		const vec4 green(0.5f, 1.0f, 0.5f, 0.5f), red(1.0f, 0.5f, 0.5f, 0.5f);
		const vec3 camera = deviceContext.viewStruct.cam_pos;
		auto towards = [&camera](const vec4 &km) {
			vec3 d = vec3(km.x, km.y, km.z) * 1000.0f - camera;
			const float l = Length(d);
			// A query at the camera itself has no direction, so its marker goes straight up rather
			// than dividing by zero.
			return l > 0.0f ? d / l : vec3(0.0f, 0.0f, 1.0f);
		};
		for (const auto &[id, q] : volumeQueries.Registered())
		{
			// The registered entry gives the position and Find the result; a density of 0 shows
			// green and 1 red.
			const vec4 c = Lerp(green, red, volumeQueries.Find(id).density);
			const vec3 d = towards(q.pos);
			renderPlatform->DrawCircle(deviceContext, &d.x, kMarkerRadius, &c.x, true);
		}
		for (const auto &[id, q] : lineQueries.Registered())
		{
			const LineQueryResult r = lineQueries.Find(id);
			vec4 c = Lerp(green, red, r.density);
			const vec3 s = vec3(q.pos1.x, q.pos1.y, q.pos1.z) * 1000.0f, e = vec3(q.pos2.x, q.pos2.y, q.pos2.z) * 1000.0f;
			const vec3 ds = towards(q.pos1), de = towards(q.pos2);
			renderPlatform->DrawLine(deviceContext, &s.x, &e.x, &c.x);
			renderPlatform->DrawCircle(deviceContext, &ds.x, kMarkerRadius, &c.x, true);
			renderPlatform->DrawCircle(deviceContext, &de.x, kMarkerRadius, &c.x, false);
			// Alpha now carries the visibility, so this second circle at the end fades out as the
			// line is blocked, leaving the one above.
			c.w = r.visibility;
			renderPlatform->DrawCircle(deviceContext, &de.x, kMarkerRadius, &c.x, true);
			c.w = 0.5f;
			renderPlatform->DrawLine(deviceContext, &s.x, &e.x, &c.x);
			c.w = 1.0f;
			const vec3 line = e - s;
			const float length = Length(line);
			// The cloud distance as a fraction of the line: 5 km along a 20,000 m line is 0.25. A
			// line of no length stays at its start.
			const vec3 intercept = length > 0.0f ? s + line * (r.cloudDistanceKm * 1000.0f / length) : s;
			renderPlatform->DrawLine(deviceContext, &s.x, &intercept.x, &c.x);
		}
	}

	void BaseCloudRenderer::DrawMasks(DeviceContext &deviceContext)
	{
		if (!cloudKeyframer || !renderPlatform)
			return;
		constexpr int kSegments = 64;
		// One vertex more than the segments, so the last repeats the first angle and closes the
		// loop. Each mask overwrites the same vertices.
		std::vector<crossplatform::PosColourVertex> vertices(kSegments + 1);
		for (int k = 0; k < cloudKeyframer->GetNumKeyframes(); k++)
		{
			// Covers every keyframe's masks, not the interpolated state, each at its own
			// keyframe's cloud base.
			const CloudKeyframe *kf = cloudKeyframer->GetKeyframe(k);
			for (const auto &[id, mask] : kf->GetMasks())
			{
				for (int j = 0; j <= kSegments; j++)
				{
					const float a = 6.28318f * float(j) / float(kSegments);
					vertices[size_t(j)].pos = vec3(mask.x + mask.radius * std::cos(a), mask.y + mask.radius * std::sin(a), kf->cloudBase * 1000.0f);
					vertices[size_t(j)].colour = vec4(1.0f, 0.5f, 1.0f, 0.5f);
				}
				renderPlatform->DrawLines(deviceContext, vertices.data(), kSegments + 1, true, false, false);
			}
		}
	}

	void BaseCloudRenderer::DrawAltitudeBar(DeviceContext &deviceContext, int width, int y)
	{
		if (!cloudKeyframer || !renderPlatform)
			return;
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		const float z = deviceContext.viewStruct.cam_pos.z;
		// Pixels per kilometre; the lower bound keeps a zero maximum distance from dividing by
		// zero.
		const float perKm = float(width) / std::max(cloudKeyframer->GetMaxCloudDistanceKm(), 1e-6f);
		// Altitudes are relative to the camera. With 4 pixels per kilometre, a camera at 1000 m, a
		// base of 2 km and a height of 3 km, the marks fall at 4 and 16. A camera above the base
		// makes x0 negative.
		const float x0 = (kf.cloudBase - 0.001f * z) * perKm;
		const float x1 = (kf.cloudBase + kf.cloudHeight - 0.001f * z) * perKm;
		const vec4 red(1.0f, 0.0f, 0.0f, 1.0f), magenta(1.0f, 0.0f, 1.0f, 1.0f);
		// Two separate upright lines, one pair of vertices each: the layer's base, then its top.
		crossplatform::PosColourVertex lines[4];
		lines[0] = {vec3(x0, float(y - 3), 0.0f), red};
		lines[1] = {vec3(x0, float(y - 28), 0.0f), magenta};
		lines[2] = {vec3(x1, float(y - 3), 0.0f), red};
		lines[3] = {vec3(x1, float(y - 28), 0.0f), magenta};
		renderPlatform->Draw2dLines(deviceContext, lines, 4, false);
	}

	// The floor is one grid layer above the cloud base: a 1 km base and 3.2 km height in 32 layers
	// put it at 1100 m, and a position exactly there is not above it.
	bool BaseCloudRenderer::IsAboveCloudFloor(vec3 positionMetres) const
	{
		if (!cloudKeyframer)
			return false;
		const CloudKeyframe &kf = cloudKeyframer->GetInterpolatedCloudKeyframe();
		const int layers = cloudKeyframer->GetCloudGridSizeInterface()->GetGridHeight();
		const float texel = layers > 0 ? kf.cloudHeight * 1000.0f / float(layers) : 0.0f;
		const float floor = kf.cloudBase * 1000.0f + texel;
		// A floor of exactly zero, as from a base of 0 with no layers, answers false at any
		// altitude.
		return floor != 0.0f && floor < positionMetres.z;
	}
}
