#pragma once
#include "Base/PolymorphicBase.h"
#include "Clouds/CellularCloudGrid.h"
#include "Clouds/LightSpaceSetup.h"

namespace vanto::base
{
	class MemoryInterface;
}

namespace vanto::clouds
{
	// A cloud grid with its own noise object, lighting settings handed on from
	// the keyframes, change tracking, the light-aligned copy of the grid and the
	// CPU density walks through the cloud box.
	class CellularCloudNode : public CellularCloudGrid, public base::PolymorphicBase
	{
	public:
		explicit CellularCloudNode(base::MemoryInterface *memoryInterface);
		~CellularCloudNode() override;
		CellularCloudNode(const CellularCloudNode &) = delete;
		// Copies every setting and the change tracking; each grid keeps a noise
		// object of its own, re-initialised from the copied settings.
		CellularCloudNode &operator=(const CellularCloudNode &other);

		// Releases the noise object; the destructor runs it.
		void PolymorphicHook() override;

		void OnSettingsChanged() override;
		void OnSizeChanged() override;
		void OnNoiseSettingsChanged() override;
		// True when the settings checksum differs from the stored one.
		virtual bool HasChanged() const;
		// Settles a pending change (sizes at least 1, change count +1). Always true.
		virtual bool ApplyPendingChanges();
		// Ambient light (0..1) at a world position from an ambient table laid on
		// the grid with its layers top first, four floats per cell on a 0..255 scale.
		virtual float GetAmbient(const LightSpaceSetup &setup, float width, float height, const math::Vector3 &position,
								 const float *ambientTable) const;
		// Light components at a world position from a light table laid on the
		// light grid, four floats per cell.
		virtual float GetLightComponent0(const LightSpaceSetup &setup, const math::Vector3 &position,
										 const float *lightTable) const;
		virtual float GetLightComponent1(const LightSpaceSetup &setup, const math::Vector3 &position,
										 const float *lightTable) const;
		virtual void GetCellLighting(const LightSpaceSetup &setup, float &density, float &light0, float &ambient,
									 float &light1, int i, int j, int k, const float *lightTable,
									 const float *ambientTable, float phase, float humidity, float reserved,
									 float divisor) const;

		float GetNoisePersistence() const override { return NoisePersistence; }
		void SetNoisePersistence(float persistence) override;
		float GetNoisePeriod() const override { return NoisePeriod; }
		void SetNoisePeriod(float period) override;
		float GetReservedFloatB() const override { return ReservedFloatB; }
		void SetReservedFloatB(float value) override;
		float GetChurn() const override { return Churn; }
		void SetChurn(float value) override;
		bool GetReservedFlag() const override { return ReservedFlag; }
		void SetReservedFlag(bool value) override;
		float GetReservedFloatA() const override { return ReservedFloatA; }
		void SetReservedFloatA(float value) override;
		int GetReservedInt() const override { return ReservedInt; }
		void SetReservedInt(int value) override;
		float GetMinSunElevationDegrees() const override { return MinSunElevationDegrees; }
		void SetMinSunElevationDegrees(float degrees) override;

		void GetCloudCorner(math::Vector3 &corner, const math::Vector3 &offset, float base, float width) const override;
		void GetInverseScales(math::Vector3 &scales, float width, float height) const override;
		int GetChangeCount() const override { return ChangeCount; }
		void GetCloudExtents(math::Vector3 &lower, math::Vector3 &upper, float base, float width,
							 float height) const override;
		math::Matrix4x4 GetLightSpaceMatrix(int axis, const math::Vector3 &step, const math::Vector3 &entry,
											const math::Vector3 &extent) const override;
		math::Matrix4x4 GetLightSpaceToGridMatrix(int axis, const math::Vector3 &step, const math::Vector3 &entry,
												  const math::Vector3 &extent, float base, float width,
												  float height) const override;
		math::Vector3 GetWorldPosition(const LightSpaceSetup &setup, float width, float height, float fx, float fy,
									   float fz) const override;

		void GetGridSize(int &width, int &length, int &height) const override;
		void SetGridSize(int width, int length, int height) override;

		float GetOpticalDepthToLight(float base, float width, float height, const math::Vector3 &position,
									 const math::Vector3 &directionToLight, float phase, float humidity, float reserved,
									 float divisor) const override;
		float GetOpticalDepthAlong(const math::Vector3 &start, const math::Vector3 &end, float phase, float base,
								   float width, float height, float humidity, float reserved,
								   float divisor) const override;
		float GetDensityAtPosition(float base, float width, float height, const math::Vector3 &position, float phase,
								   float humidity, float reserved, float divisor) const override;
		const NoiseGenerator *GetNoise() const override;
		const CloudNoise3D *GetCloudNoise() const { return noise; }

		// The light-aligned grid for a direction to the sun and a cloud box.
		void GetLightSpaceSetup(LightSpaceSetup &setup, const math::Vector3 &directionToSun, float base, float width,
								float height) const;
		// World position of the centre of light cell (i, j, k).
		math::Vector3 GetLightCellWorldPosition(const LightSpaceSetup &setup, int i, int j, int k) const;
		// Distance along a unit direction from a point inside a box to where it leaves it.
		static float GetExitDistance(const math::Vector3 &position, const math::Vector3 &direction,
									 const math::Vector3 &lower, const math::Vector3 &upper);
		// The cell (truncated) holding a world position.
		void GetCellOfPosition(int &i, int &j, int &k, const math::Vector3 &position, float base, float width,
							   float height) const;

		// Lighting values applied from each keyframe; clamped, nothing follows.
		void SetDirectLight(float value);
		void SetIndirectLight(float value);
		void SetAmbientLight(float value);
		void SetLightAsymmetry(float value);
		void SetLightSpaceExtension(float value);
		float GetDirectLight() const { return DirectLight; }
		float GetIndirectLight() const { return IndirectLight; }
		float GetAmbientLight() const { return AmbientLight; }
		float GetLightAsymmetry() const { return LightAsymmetry; }
		float GetLightSpaceExtension() const { return LightSpaceExtension; }

		// Wrapping sum of the settings (floats by their bit patterns).
		uint32_t GetSettingsChecksum() const;

	protected:
		// Light-grid cell and fractions of a world position.
		void GetLightGridCoordinates(const LightSpaceSetup &setup, const math::Vector3 &position, int index[3],
									 float fraction[3]) const;
		float SampleLightTable(const LightSpaceSetup &setup, const int index[3], const float fraction[3], int component,
							   const float *lightTable) const;
		// One component of the light table at a world position; 0 without a usable table.
		float GetLightComponent(const LightSpaceSetup &setup, const math::Vector3 &position, const float *lightTable,
								int component) const;
		void ReleaseNoise();
		void CreateNoise();
		// Brings the owned noise object in line with the settings.
		void ApplyNoiseSettings();

		float NoisePersistence = 0.5f;
		float DirectLight = 1.0f;
		float LightAsymmetry = 0.87f;
		float AmbientLight = 1.0f;
		float IndirectLight = 1.0f;
		float ReservedFloatA = 0.001f;
		float LightSpaceExtension = 0.3f;
		int ReservedInt = 1;
		float MinSunElevationDegrees = 3.0f;
		float ReservedFloatB = 1.8f;
		float Churn = 1.0f;
		bool ReservedFlag = false;
		float NoisePeriod = 0.0f;
		uint32_t storedChecksum = 0;
		int ChangeCount = 0;
		base::MemoryInterface *memoryInterface;
	};
}
