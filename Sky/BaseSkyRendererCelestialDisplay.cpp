// BaseSkyRenderer: the celestial sphere's debug overlay. Axes, the horizon's
// ticks, the grid of azimuth and elevation, the sun's and moon's paths over
// a day, their current places, the highlighted constellations and the
// compass points; all view-centred lines and labels of the render platform.
#include "Sky/BaseSkyRenderer.h"

#include "Math/Constants.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/ProfileScope.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Sky/Celestial.h"
#include "Sky/SkyKeyframer.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace vanto::sky
{
	using crossplatform::DeviceContext;
	using crossplatform::PosColourVertex;

	namespace
	{
		using math::kPiF;
		constexpr float kDegree = kPiF / 180.0f;
		// The display's radius around the camera.
		constexpr float kRadius = 10.0f;

		// Azimuth 0 lies along +y and grows toward +x; elevation rises from the xy plane toward
		// +z. Both are in radians. Azimuth 90 degrees, elevation 0 and radius 10 give (10, 0, 0).
		vec3 AtAzimuthElevation(float azimuth, float elevation, float radius)
		{
			return vec3(radius * std::cos(elevation) * std::sin(azimuth), radius * std::cos(elevation) * std::cos(azimuth),
						radius * std::sin(elevation));
		}

		vec3 Scaled(const vec3 &d, float s)
		{
			return vec3(d.x * s, d.y * s, d.z * s);
		}

		// A circle of angular radius about a direction, drawn at the display's radius.
		void Circle(crossplatform::RenderPlatform *r, DeviceContext &deviceContext, const vec3 &direction, float angularRadius, const vec4 &colour)
		{
			// The direction has to be of unit length for the centre to lie kRadius away. A disc at
			// that distance spans the angle when its radius is kRadius times the tangent: 3
			// degrees become 10 * 0.0524 = 0.524 units.
			const vec3 d = Scaled(direction, kRadius);
			r->DrawCircle(deviceContext, &d.x, kRadius * std::tan(angularRadius), &colour.x);
		}

		// Multiplies e as a row vector by the upper 3x3 part of the matrix, so (1, 0, 0) comes out
		// as (m[0], m[1], m[2]). The elements from m[12] on are left out, as a direction takes no
		// translation.
		vec3 Rotated(const vec3 &e, const math::Matrix4x4 &m)
		{
			return vec3(e.x * m.m[0] + e.y * m.m[4] + e.z * m.m[8], e.x * m.m[1] + e.y * m.m[5] + e.z * m.m[9],
						e.x * m.m[2] + e.y * m.m[6] + e.z * m.m[10]);
		}
	}

	void BaseSkyRenderer::RenderCelestialDisplay(DeviceContext &deviceContext, float azimuthOffset)
	{
		if (!renderPlatform || !skyKeyframer)
			return;
		crossplatform::ProfileScope celestialScope(deviceContext, "Celestial");
		crossplatform::ProfileScope scope(deviceContext, "1");
		crossplatform::RenderPlatform *r = renderPlatform;
		const vec3 camera = deviceContext.viewStruct.cam_pos;
		auto line = [](const vec3 &p, const vec4 &c) {
			PosColourVertex v;
			v.pos = p;
			v.colour = c;
			return v;
		};

		// Axes from the origin.
		const vec4 axisColours[3] = {vec4(0.1f, 0.5f, 1.0f, 0.5f), vec4(0.1f, 1.0f, 0.1f, 0.5f), vec4(1.0f, 0.5f, 0.5f, 0.5f)};
		const vec3 axisEnds[3] = {vec3(0.0f, 0.0f, 3000.0f), vec3(0.0f, 3000.0f, 0.0f), vec3(3000.0f, 0.0f, 0.0f)};
		for (int i = 0; i < 3; i++)
		{
			PosColourVertex axis[2] = {line(vec3(0.0f, 0.0f, 0.0f), axisColours[i]), line(axisEnds[i], axisColours[i])};
			r->DrawLines(deviceContext, axis, 2, false, false, false);
		}

		// The horizon's ticks, one every 5 degrees, longer at every 45.
		const vec4 gridColour(10.0f, 5.0f, 0.0f, 0.5f), faintGrid(10.0f, 5.0f, 0.0f, 0.05f);
		if (lineVertices)
		{
			// The 72 ticks take two vertices each, so lineVertices needs room for at least 144. A
			// tick at a multiple of 45 degrees reaches 0.25 units up and down, the others 0.05.
			for (int i = 0; i < 72; i++)
			{
				const float azimuth = float(i) * 5.0f * kDegree - azimuthOffset;
				const float k = i % 9 == 0 ? 0.025f : 0.005f;
				const vec3 p = AtAzimuthElevation(azimuth, 0.0f, kRadius);
				lineVertices[2 * i] = {vec3(p.x, p.y, -kRadius * k), gridColour};
				lineVertices[2 * i + 1] = {vec3(p.x, p.y, kRadius * k), gridColour};
			}
			// The cast below hands LineVertex data on as PosColourVertex, so the two types have to
			// keep the same members in the same order; the assert checks their size.
			static_assert(sizeof(LineVertex) == sizeof(PosColourVertex));
			r->DrawLines(deviceContext, reinterpret_cast<PosColourVertex *>(lineVertices), 144, false, false, true);
		}

		std::vector<PosColourVertex> strip;
		// Meridians every 10 degrees of azimuth, elevation in steps of 4 degrees.
		{
			crossplatform::ProfileScope s(deviceContext, "longitudes");
			for (int m = 0; m < 36; m++)
			{
				strip.clear();
				// 46 points make 45 steps of 4 degrees, from -90 at j = 0 to +90 at j = 45, so
				// each meridian runs from pole to pole.
				for (int j = 0; j < 46; j++)
					strip.push_back(line(AtAzimuthElevation(float(m) * 10.0f * kDegree - azimuthOffset, float(-90 + 4 * j) * kDegree, kRadius), faintGrid));
				r->DrawLines(deviceContext, strip.data(), int(strip.size()), true, false, true);
			}
		}
		// Circles of elevation every 10 degrees, azimuth in steps of 8 degrees.
		{
			crossplatform::ProfileScope s(deviceContext, "latitudes");
			// The poles are left out, where a circle would shrink to a point. On each circle 45
			// steps of 8 degrees make 360, so the last point falls on the first and closes the
			// strip.
			for (int e = -80; e <= 80; e += 10)
			{
				strip.clear();
				for (int j = 0; j < 46; j++)
					strip.push_back(line(AtAzimuthElevation(float(8 * j) * kDegree - azimuthOffset, float(e) * kDegree, kRadius), faintGrid));
				r->DrawLines(deviceContext, strip.data(), int(strip.size()), true, false, true);
			}
		}
		// The sun's and the moon's paths over the day around the current time.
		{
			crossplatform::ProfileScope s(deviceContext, "path");
			const float t = skyKeyframer->GetTime();
			for (int body = 0; body < 2; body++)
			{
				strip.clear();
				const vec4 colour = body == 0 ? vec4(1.0f, 0.5f, 0.0f, 0.5f) : vec4(0.0f, 0.5f, 1.0f, 0.5f);
				for (int k = 0; k <= 100; k++)
				{
					// The time runs from t - 0.5 to t + 0.5, a whole day in the keyframer's units,
					// with k = 50 at the current time.
					const float when = t + (float(k) / 100.0f - 0.5f);
					const vec3 d = body == 0 ? skyKeyframer->GetDirectionToSunAt(when) : skyKeyframer->GetDirectionToMoonAt(when);
					// These points carry the camera's position themselves, so the last flag of
					// DrawLines is false for them; the grid's points are offsets from the camera
					// and pass true.
					strip.push_back(line(vec3(camera.x + kRadius * d.x, camera.y + kRadius * d.y, camera.z + kRadius * d.z), colour));
				}
				r->DrawLines(deviceContext, strip.data(), int(strip.size()), true, false, false);
			}
			const int before = skyKeyframer->PreviousKeyframeBeforeTime(t), after = skyKeyframer->NextKeyframeAfterTime(t);
			for (int index : {before, after})
				if (index >= 0 && index < skyKeyframer->GetNumKeyframes())
					Circle(r, deviceContext, skyKeyframer->GetKeyframeDirectionToSun(index), 3.0f * kDegree, vec4(1.0f, 1.0f, 0.0f, 0.5f));
			for (int i = 0; i < 3; i++)
				Circle(r, deviceContext, skyKeyframer->GetSubdivisionRecord(i).directionToSun, 0.5f * kDegree, vec4(1.0f, 1.0f, 1.0f, 0.5f));
		}
		// The current sun and moon, labelled with their elevation and azimuth.
		{
			crossplatform::ProfileScope s(deviceContext, "current");
			const vec3 bodies[2] = {skyKeyframer->GetDirectionToSun(), skyKeyframer->GetDirectionToMoon()};
			const vec4 colours[2] = {vec4(1.0f, 0.0f, 0.0f, 0.5f), vec4(0.0f, 5.0f, 10.0f, 1.0f)};
			for (int i = 0; i < 2; i++)
			{
				const vec3 &d = bodies[i];
				Circle(r, deviceContext, d, 2.0f * kDegree, colours[i]);
				// Taking x before y in atan2 measures the angle from +y toward +x, as
				// AtAzimuthElevation does. The result lies between -180 and 180, so a body at (-1,
				// 0, 0) gives -90 and is shown as 270.
				float azimuth = std::atan2(d.x, d.y) * 57.295776f;
				if (azimuth < 0.0f)
					azimuth += 360.0f;
				char text[64];
				// Rounding can carry d.z a little past 1, for which asin would give NaN; hence the
				// clamp.
				std::snprintf(text, sizeof(text), "el %3.2f az %3.2f", std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.z))) * 57.295776f, azimuth);
				const vec3 at = Scaled(d, 10000.0f);
				r->PrintAt3dPos(deviceContext, &at.x, text, &colours[i].x, nullptr, 0, 0, true);
			}
		}
		{
			crossplatform::ProfileScope s(deviceContext, "constellations");
			for (const std::string &name : skyKeyframer->GetHighlightedConstellations())
				RenderConstellation(deviceContext, name.c_str());
		}
		{
			crossplatform::ProfileScope s(deviceContext, "compass");
			const char *points[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
			const float shadow[4] = {0.0f, 0.0f, 0.0f, 1.0f}, bright[4] = {10.0f, 10.0f, 1.0f, 1.0f};
			for (int k = 0; k < 8; k++)
			{
				// At zero offset k = 2 gives 90 degrees, so "E" stands on +x. The height of -500
				// at 10000 units puts the names just under 3 degrees below the horizon.
				const float a = 2.0f * kPiF * float(k) / 8.0f - azimuthOffset;
				const vec3 at(10000.0f * std::sin(a), 10000.0f * std::cos(a), -0.05f * 10000.0f);
				r->PrintAt3dPos(deviceContext, &at.x, points[k], shadow, nullptr, 2, 2, true);
				r->PrintAt3dPos(deviceContext, &at.x, points[k], bright, nullptr, 0, 0, true);
			}
		}
	}

	// Circles the brighter stars of one constellation and prints its name at the mean right
	// ascension and declination of its usable stars. An unknown name or an empty star list draws
	// nothing.
	void BaseSkyRenderer::RenderConstellation(DeviceContext &deviceContext, const char *name)
	{
		if (!renderPlatform || !skyKeyframer || !name)
			return;
		const StarCatalogue &catalogue = skyKeyframer->GetStarCatalogue();
		const Constellation *constellation = catalogue.GetConstellation(name);
		if (!constellation || constellation->stars.empty())
			return;
		const math::Matrix4x4 rotation = skyKeyframer->GetInterpolatedSkyRotation();
		const vec4 colour(10.0f, 5.0f, 0.0f, 1.0f);
		double ra = 0.0, dec = 0.0;
		int n = 0;
		for (int index : constellation->stars)
		{
			if (index < 0 || index >= catalogue.GetNumStars())
				continue;
			const Star &s = catalogue.GetStar(index);
			if (IsBlankStar(s))
				continue;
			ra += s.rightAscension;
			dec += s.declination;
			n++;
			// A smaller magnitude means a brighter star, so only those up to 3 get a circle, 0.1
			// degree in radius. Fainter ones still count toward the label's place.
			if (s.magnitude <= 3.0)
				Circle(renderPlatform, deviceContext, Rotated(StarDirection(s), rotation), 0.0017453293f, colour);
		}
		if (n == 0)
			return;
		const Star centre{dec / n, ra / n, 0.0, -1};
		const vec3 d = Rotated(StarDirection(centre), rotation);
		const vec3 &camera = deviceContext.viewStruct.cam_pos;
		const vec3 at(camera.x + 100.0f * d.x, camera.y + 100.0f * d.y, camera.z + 100.0f * d.z);
		renderPlatform->PrintAt3dPos(deviceContext, &at.x, name, &colour.x);
	}
}
