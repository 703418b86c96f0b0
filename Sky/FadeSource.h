#pragma once
// What a view's fades were drawn from: the two ring slots' tables as far as
// the generator has filled them, the blend between the slots, the camera's
// altitude and the fades' size. The fades are drawn every frame; a draw from
// the same source (its blend and altitude within rounding) writes the same
// texels, so LocalFadeTextures counts a new version only when the source
// changes, and what is made from the fades (the atmospherics' volumes) can
// tell a redraw of the same air from new air.
namespace vanto::crossplatform
{
	class Texture;
}

namespace vanto::sky
{
	struct FadeSource
	{
		// False: drawn from tables no generator follows; every draw is new.
		bool followed = false;
		const crossplatform::Texture *tables[2] = {nullptr, nullptr};
		int checksums[2] = {0, 0};
		int progress[2] = {0, 0};
		int width = 0, height = 0;
		float interpolation = 0.0f;
		// The camera's altitude (metres), its distance from the origin
		// (metres) and the tables' altitude range (km).
		float altitudeMetres = 0.0f;
		float cameraDistanceMetres = 0.0f;
		float altitudeRangeKm[2] = {0.0f, 0.0f};

		// The same fades: both followed, the same tables, checksums, progress,
		// size and altitude range, the blend within kRounding and the altitude
		// within the camera's rounding (a turning view's camera height comes
		// back from its matrix off by a share of its distance from the origin,
		// which the square-root altitude coordinate magnifies near the ground).
		bool SameAs(const FadeSource &other) const;
		static constexpr float kRounding = 1e-6f;
	};
}
