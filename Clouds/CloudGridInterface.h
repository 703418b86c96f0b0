#pragma once
#include "Clouds/LightSpaceSetup.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"

namespace vanto::clouds
{
	// Settings and geometry of a cloud grid, as the cloud layer, the sequence
	// files and the cloud renderer see them. Setters clamp to fixed ranges and
	// run their follow-up only when the stored value changes.
	class CloudGridInterface
	{
	public:
		virtual bool GetWrap() const = 0;
		virtual void SetWrap(bool wrap) = 0;
		virtual unsigned GetRandomSeed() const = 0;
		virtual void SetRandomSeed(unsigned seed) = 0;
		virtual int GetNoiseResolution() const = 0;
		virtual void SetNoiseResolution(int resolution) = 0;
		virtual int GetNoiseOctaves() const = 0;
		virtual void SetNoiseOctaves(int octaves) = 0;
		virtual float GetNoisePersistence() const = 0;
		virtual void SetNoisePersistence(float persistence) = 0;
		virtual float GetNoisePeriod() const = 0;
		virtual void SetNoisePeriod(float period) = 0;
		virtual float GetReservedFloatB() const = 0;
		virtual void SetReservedFloatB(float value) = 0;
		virtual float GetChurn() const = 0;
		virtual void SetChurn(float value) = 0;
		virtual bool GetReservedFlag() const = 0;
		virtual void SetReservedFlag(bool value) = 0;
		virtual float GetReservedFloatA() const = 0;
		virtual void SetReservedFloatA(float value) = 0;
		virtual int GetReservedInt() const = 0;
		virtual void SetReservedInt(int value) = 0;
		virtual float GetMinSunElevationDegrees() const = 0;
		virtual void SetMinSunElevationDegrees(float degrees) = 0;

		// Lower corner of the cloud box displaced by a horizontal offset.
		virtual void GetCloudCorner(math::Vector3 &corner, const math::Vector3 &offset, float base, float width) const = 0;
		virtual void GetInverseScales(math::Vector3 &scales, float width, float height) const = 0;
		virtual int GetChangeCount() const = 0;
		// The cloud box: square, centred on the origin horizontally, from base up.
		virtual void GetCloudExtents(math::Vector3 &lower, math::Vector3 &upper, float base, float width, float height) const = 0;
		// World point to light-space (u, v, w).
		virtual math::Matrix4x4 GetLightSpaceMatrix(int axis, const math::Vector3 &step, const math::Vector3 &entry,
													  const math::Vector3 &extent) const = 0;
		// Light-space (u, v, w) to normalised cloud-box coordinates.
		virtual math::Matrix4x4 GetLightSpaceToGridMatrix(int axis, const math::Vector3 &step, const math::Vector3 &entry,
															const math::Vector3 &extent, float base, float width,
															float height) const = 0;
		virtual math::Vector3 GetWorldPosition(const LightSpaceSetup &setup, float width, float height, float fx, float fy,
												 float fz) const = 0;

	protected:
		~CloudGridInterface() = default;
	};
}
