/*
 * Keeps a cloud node's settings in step with the noise object it owns, and computes density,
 * optical depth and light for a cloud box centred on the z axis. Densities come from
 * GetCellDensity, addressed by cell or by position. For light, GetLightSpaceSetup has to run
 * first: it turns the sun direction into a LightSpaceSetup, from which the matrix, the light grid
 * coordinates and the table samples are then derived. The setup carries its own copy of the grid
 * sizes while Wrap is read from the node, so neither should change between setup and sampling.
 */
#include "Clouds/CellularCloudNode.h"
#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Base/StoreIfChanged.h"
#include "Clouds/CloudNoise3D.h"
#include "Math/LatticeIndex.h"
#include "Math/Constants.h"
#include "Math/FloatHelpers.h"

#include <algorithm>
#include <cmath>

namespace vanto::clouds
{
	using base::StoreClamped;
	using math::Matrix4x4;
	using math::Vector3;

	namespace
	{
		// Column-vector point transform: translation in column 3.
		Vector3 TransformPoint(const Matrix4x4 &m, const Vector3 &p)
		{
			Vector3 out(0.0f, 0.0f, 0.0f);
			math::Multiply4(out, m, p);
			return out;
		}

		Vector3 ComponentProduct(const Vector3 &a, const Vector3 &b)
		{
			return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
		}

		float NodeLerp(float a, float b, float t)
		{
			return a + (b - a) * t;
		}

		int ClampIndex(int i, int n)
		{
			// Needs n of at least 1, as std::clamp requires its lower limit not to exceed its
			// upper one.
			return std::clamp(i, 0, n - 1);
		}

		// Wraps into [0, n) for any i (n > 0).
		int WrapIndex(int i, int n)
		{
			// The remainder takes the sign of i, so negative results are moved up by n: for n = 8,
			// i = -1 gives -1 and then 7.
			const int r = i % n;
			return r < 0 ? r + n : r;
		}

		int32_t SaturatingProduct(int64_t a, int64_t b, int64_t c)
		{
			// The product is formed in double, where it can't overflow as an integer product
			// could, and is then held to the int32 range.
			return math::SaturatingCast<int32_t>(double(a) * double(b) * double(c));
		}
	}

	CellularCloudNode::CellularCloudNode(base::MemoryInterface *m) : memoryInterface(m)
	{
		NoiseResolution = 32;
		NoiseOctaves = 3;
		changed = true;
		// The noise object has to exist before the follow-up below, because ApplyNoiseSettings
		// does nothing without one.
		CreateNoise();
		// The grid sizes are still 0 here, so the follow-up cuts the resolution of 32 to 0. The
		// owner has to set the sizes first and the noise resolution after them.
		OnNoiseSettingsChanged();
	}

	CellularCloudNode::~CellularCloudNode()
	{
		ReleaseNoise();
	}

	// Afterwards noise is null, which GetNoise returns as it is and the settings follow-ups check
	// for.
	void CellularCloudNode::PolymorphicHook()
	{
		ReleaseNoise();
	}

	void CellularCloudNode::CreateNoise()
	{
		noise = new (memoryInterface) CloudNoise3D(memoryInterface);
	}

	void CellularCloudNode::ReleaseNoise()
	{
		// Has to be given the same interface that CreateNoise allocated from, so memoryInterface
		// must not change while noise is alive.
		base::DeleteWithMemoryInterface(noise, memoryInterface);
		noise = nullptr;
	}

	// Copies the settings but never the noise pointer, since each node deletes its own noise
	// object. The object is kept if both nodes share a memory interface and is otherwise replaced
	// by one from the other's interface.
	CellularCloudNode &CellularCloudNode::operator=(const CellularCloudNode &other)
	{
		if (this == &other)
			return *this;
		// The noise object goes back to the interface it came from.
		if (memoryInterface != other.memoryInterface)
		{
			ReleaseNoise();
			memoryInterface = other.memoryInterface;
			CreateNoise();
		}
		CopyGridSettings(other);
		NoisePersistence = other.NoisePersistence;
		DirectLight = other.DirectLight;
		LightAsymmetry = other.LightAsymmetry;
		AmbientLight = other.AmbientLight;
		IndirectLight = other.IndirectLight;
		ReservedFloatA = other.ReservedFloatA;
		LightSpaceExtension = other.LightSpaceExtension;
		ReservedInt = other.ReservedInt;
		MinSunElevationDegrees = other.MinSunElevationDegrees;
		ReservedFloatB = other.ReservedFloatB;
		Churn = other.Churn;
		ReservedFlag = other.ReservedFlag;
		NoisePeriod = other.NoisePeriod;
		storedChecksum = other.storedChecksum;
		ChangeCount = other.ChangeCount;
		// Runs last because the fields above were assigned directly, so the noise object still has
		// the old settings.
		ApplyNoiseSettings();
		return *this;
	}

	// Passes all noise settings and the grid size to the noise object, and needs settings that
	// have already been rounded and reconciled.
	void CellularCloudNode::ApplyNoiseSettings()
	{
		if (!noise)
			return;
		noise->Init(NoiseResolution, int(RandomSeed), NoiseOctaves, NoisePersistence);
		noise->SetGridSize(GridWidth, GridLength, GridHeight);
		// Gives the noise the same spacing per cell vertically as across the width: resolution 32
		// on a grid 128 wide and 16 high gives 4. The width test also prevents a division by 0.
		if (NoiseResolution != 0 && GridHeight != 0 && GridWidth != 0)
			noise->SetVerticalResolution(float(NoiseResolution) * float(GridHeight) / float(GridWidth));
	}

	// The base class's setters end up here as well. The flag raised here is taken down by
	// ApplyPendingChanges.
	void CellularCloudNode::OnSettingsChanged()
	{
		if (noise)
			noise->SetPersistence(NoisePersistence);
		changed = true;
	}

	void CellularCloudNode::OnSizeChanged()
	{
		// The base class goes first because it rounds the sizes and may lower the noise
		// resolution, and the ratio below uses both.
		CellularCloudGrid::OnSizeChanged();
		if (noise && NoiseResolution != 0 && GridHeight != 0 && GridWidth != 0)
			noise->SetVerticalResolution(float(NoiseResolution) * float(GridHeight) / float(GridWidth));
	}

	void CellularCloudNode::OnNoiseSettingsChanged()
	{
		// The base class rounds and reconciles first, so that the noise object is initialised with
		// the final values.
		CellularCloudGrid::OnNoiseSettingsChanged();
		ApplyNoiseSettings();
	}

	// Adds the settings up in unsigned arithmetic, where overflow wraps and is well defined.
	// Floats enter by their bit pattern, so a change too small to alter an integer conversion
	// still counts. The light strengths, Churn, ReservedFloatB and ReservedFlag are not part of
	// the sum, so HasChanged doesn't react to them.
	uint32_t CellularCloudNode::GetSettingsChecksum() const
	{
		uint32_t sum = 0;
		sum += uint32_t(GridLength);
		sum += uint32_t(GridWidth);
		sum += uint32_t(GridHeight);
		sum += RandomSeed;
		sum += Wrap ? 1u : 0u;
		sum += uint32_t(NoiseResolution);
		sum += uint32_t(NoiseOctaves);
		sum += math::Bits(ReservedFloatA);
		sum += math::Bits(LightSpaceExtension);
		sum += uint32_t(ReservedInt);
		sum += math::Bits(MinSunElevationDegrees);
		sum += math::Bits(NoisePersistence);
		sum += math::Bits(NoisePeriod);
		return sum;
	}

	bool CellularCloudNode::HasChanged() const
	{
		return GetSettingsChecksum() != storedChecksum;
	}

	// Acts once per raised flag, however many settings were changed in between, and returns true
	// whether or not there was anything to do.
	bool CellularCloudNode::ApplyPendingChanges()
	{
		if (changed)
		{
			// Raises sizes that were never set to 1, so that later divisions by them are defined.
			GridWidth = std::max(GridWidth, 1);
			GridLength = std::max(GridLength, 1);
			GridHeight = std::max(GridHeight, 1);
			changed = false;
			// With 0 stored, HasChanged returns true for any settings whose sum is not itself 0.
			storedChecksum = 0;
			++ChangeCount;
		}
		return true;
	}

	void CellularCloudNode::SetNoisePersistence(float value)
	{
		if (StoreClamped(NoisePersistence, value, 0.0f, 1.0f))
			OnSettingsChanged();
	}

	// Doesn't raise the changed flag; a new period shows only through the checksum in HasChanged.
	void CellularCloudNode::SetNoisePeriod(float value)
	{
		StoreClamped(NoisePeriod, value, 0.0f, 1e23f);
	}

	void CellularCloudNode::SetReservedFloatB(float value)
	{
		StoreClamped(ReservedFloatB, value, 0.0f, 12.0f);
	}

	void CellularCloudNode::SetChurn(float value)
	{
		// Stored as given, without a range, unlike the neighbouring float settings.
		Churn = value;
	}

	void CellularCloudNode::SetReservedFlag(bool value)
	{
		ReservedFlag = value;
	}

	void CellularCloudNode::SetReservedFloatA(float value)
	{
		StoreClamped(ReservedFloatA, value, 0.0f, 1.0f);
	}

	void CellularCloudNode::SetReservedInt(int value)
	{
		ReservedInt = std::clamp(value, 1, 8);
	}

	void CellularCloudNode::SetMinSunElevationDegrees(float degrees)
	{
		// The lower limit of -90 switches off the raising of a low sun in GetLightSpaceSetup.
		StoreClamped(MinSunElevationDegrees, degrees, -90.0f, 90.0f);
	}

	void CellularCloudNode::SetDirectLight(float value)
	{
		StoreClamped(DirectLight, value, 0.0f, 4.0f);
	}

	void CellularCloudNode::SetIndirectLight(float value)
	{
		StoreClamped(IndirectLight, value, 0.0f, 4.0f);
	}

	void CellularCloudNode::SetAmbientLight(float value)
	{
		StoreClamped(AmbientLight, value, 0.0f, 5.0f);
	}

	void CellularCloudNode::SetLightAsymmetry(float value)
	{
		StoreClamped(LightAsymmetry, value, 0.0f, 0.9f);
	}

	void CellularCloudNode::SetLightSpaceExtension(float value)
	{
		StoreClamped(LightSpaceExtension, value, 0.0f, 1.0f);
	}

	void CellularCloudNode::GetGridSize(int &width, int &length, int &height) const
	{
		width = GridWidth;
		length = GridLength;
		height = GridHeight;
	}

	// Each setter reconciles the noise with the sizes of that moment. While the length is still 0,
	// setting the width cuts the noise resolution to 0, so the resolution has to be set after this
	// call.
	void CellularCloudNode::SetGridSize(int width, int length, int height)
	{
		SetGridWidth(width);
		SetGridHeight(height);
		SetGridLength(length);
	}

	const NoiseGenerator *CellularCloudNode::GetNoise() const
	{
		return noise;
	}

	void CellularCloudNode::GetCloudCorner(Vector3 &corner, const Vector3 &offset, float base, float width) const
	{
		corner = offset + Vector3(-width / 2.0f, -width / 2.0f, base);
	}

	void CellularCloudNode::GetInverseScales(Vector3 &scales, float width, float height) const
	{
		// The width serves both x and y; width and height must not be 0.
		scales = Vector3(1.0f / width, 1.0f / width, 1.0f / height);
	}

	// Width 1000, base 500 and height 200 give a box from (-500, -500, 500) to (500, 500, 700).
	void CellularCloudNode::GetCloudExtents(Vector3 &lower, Vector3 &upper, float base, float width, float height) const
	{
		lower = Vector3(-width / 2.0f, -width / 2.0f, base);
		upper = Vector3(width / 2.0f, width / 2.0f, base + height);
	}

	Vector3 CellularCloudNode::GetWorldPosition(const LightSpaceSetup &setup, float width, float height, float fx, float fy,
												float fz) const
	{
		Vector3 lower, upper;
		GetCloudExtents(lower, upper, setup.base, width, height);
		// The fractions run from 0 at the lower corner to 1 at the upper one and aren't clamped,
		// so values beyond that give positions outside the box.
		return lower + ComponentProduct(upper - lower, Vector3(fx, fy, fz));
	}

	void CellularCloudNode::GetCellOfPosition(int &i, int &j, int &k, const Vector3 &p, float base, float width,
											  float height) const
	{
		Vector3 lower, upper;
		GetCloudExtents(lower, upper, base, width, height);
		// Scales the position's fraction of the box to cells: with width 1000 and 128 cells, x = 0
		// is at fraction 0.5 and so in cell 64.
		const Vector3 g = ComponentProduct((p - lower) / (upper - lower),
										   Vector3(float(GridWidth), float(GridLength), float(GridHeight)));
		// A plain conversion of a float beyond the int range would be undefined, so positions far
		// outside the box are saturated.
		i = math::SaturatingCast<int>(g.x);
		j = math::SaturatingCast<int>(g.y);
		k = math::SaturatingCast<int>(g.z);
	}

	// Takes, on each axis, the face that lies in the direction of travel and returns the smallest
	// positive distance, in units of d's length. From z = 600 straight up in a box that ends at
	// 700, the result is 100.
	float CellularCloudNode::GetExitDistance(const Vector3 &p, const Vector3 &d, const Vector3 &lower,
											 const Vector3 &upper)
	{
		float distance = 1e27f;
		for (unsigned a = 0; a < 3; ++a)
		{
			// A ray nearly parallel to a pair of faces skips them, which also avoids dividing by
			// 0. If no axis counts, the starting value of 1e27 is returned.
			if (std::fabs(d(a)) <= 1e-4f)
				continue;
			const float t = ((d(a) > 0.0f ? upper(a) : lower(a)) - p(a)) / d(a);
			if (t > 0.0f)
				distance = std::min(distance, t);
		}
		return distance;
	}

	// ---- Density at positions and optical depth ------------------------------

	float CellularCloudNode::GetDensityAtPosition(float base, float width, float height, const Vector3 &p, float phase,
												  float humidity, float reserved, float divisor) const
	{
		int i, j, k;
		GetCellOfPosition(i, j, k, p, base, width, height);
		// The lowest and highest layers count as empty, so a grid of height 2 or less has no
		// density at any position.
		if (k <= 0 || k >= GridHeight - 1)
			return 0.0f;
		// Checked before wrapping, since WrapIndex takes a remainder by these sizes.
		if (GridWidth <= 0 || GridLength <= 0)
			return 0.0f;
		if (!Wrap)
		{
			if (i < 0 || i > GridWidth - 1 || j < 0 || j > GridLength - 1)
				return 0.0f;
		}
		else
		{
			i = WrapIndex(i, GridWidth);
			j = WrapIndex(j, GridLength);
		}
		return GetCellDensity(i, j, k, phase, humidity, reserved, divisor);
	}

	namespace
	{
		// True once x has passed the far end of [lowest, highest] in the direction of travel.
		bool HasLeft(float x, float delta, float lowest, float highest)
		{
			// Only the far end counts, so a point that hasn't reached the box yet may march on.
			// With delta 0 both tests apply, and a point outside either end has left.
			return (delta >= 0.0f && x > highest) || (delta <= 0.0f && x < lowest);
		}

		// Sums density x step over up to count steps from x along a unit direction,
		// stopping once the march leaves the box (horizontally only without wrapping).
		template <class Density>
		float MarchDensity(Vector3 x, const Vector3 &direction, float step, int count, const Vector3 &lower,
						   const Vector3 &upper, bool wrap, Density density)
		{
			if (step == 0.0f)
				return 0.0f;
			const Vector3 dx = direction * step;
			float sum = 0.0f;
			for (int s = 0; s < count; ++s)
			{
				// Sampled before moving, so the starting point counts and the last sample lies one
				// step short of the full length.
				sum += density(x) * step;
				x += dx;
				// With wrapping the clouds repeat sideways, so only leaving through the top or
				// bottom ends the march.
				if (!wrap && (HasLeft(x.x, dx.x, lower.x, upper.x) || HasLeft(x.y, dx.y, lower.y, upper.y)))
					break;
				if (HasLeft(x.z, dx.z, lower.z, upper.z))
					break;
			}
			return std::max(sum, 0.0f);
		}
	}

	float CellularCloudNode::GetOpticalDepthToLight(float base, float width, float height, const Vector3 &p,
													const Vector3 &d, float phase, float humidity, float reserved,
													float divisor) const
	{
		// Takes one step for every two layers, at most 32: a height of 16 gives 8 steps, and a
		// height below 2 gives none.
		const int n = std::min(32, GridHeight / 2);
		if (n <= 0)
			return 0.0f;
		Vector3 lower, upper;
		GetCloudExtents(lower, upper, base, width, height);
		float step = (upper.z - lower.z) / float(n);
		Vector3 x = p;
		// A point below the base that looks upwards starts at the base, so no steps are spent on
		// empty space. From z = 300 with d.z = 0.5 and base 500, it moves 400 along d.
		if (d.z > 1e-6f && lower.z > x.z)
			x += d * ((lower.z - x.z) / d.z);
		// Lengthens the step for slanted rays, from the plain step for a vertical unit direction
		// to twice that for a horizontal one.
		step = step * (2.0f - std::fabs(d.z));
		return MarchDensity(x, d, step, n, lower, upper, Wrap, [&](const Vector3 &at) {
			return GetDensityAtPosition(base, width, height, at, phase, humidity, reserved, divisor);
		});
	}

	float CellularCloudNode::GetOpticalDepthAlong(const Vector3 &start, const Vector3 &end, float phase, float base,
												  float width, float height, float humidity, float reserved,
												  float divisor) const
	{
		Vector3 d = end - start;
		d.Normalise();
		Vector3 x1 = start;
		if (base > start.z)
		{
			// A segment that never rises to the base holds no cloud. This also keeps d.z above 0
			// for the division below.
			if (d.z <= 0.0f || base > end.z)
				return 0.0f;
			x1 = start + d * ((base - start.z) / d.z);
		}
		// Divides what is left of the segment into 64 equal steps. If start and end coincide, the
		// step is 0 and MarchDensity returns 0.
		const float s = (end - x1).Magnitude() / 64.0f;
		// The limits are those of the segment and not of the cloud box, so the march can't run on
		// past the end point.
		const Vector3 lowest(std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z));
		const Vector3 highest(std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z));
		return MarchDensity(x1, d, s, 64, lowest, highest, Wrap, [&](const Vector3 &at) {
			return GetDensityAtPosition(base, width, height, at, phase, humidity, reserved, divisor);
		});
	}

	// ---- Light space ---------------------------------------------------------

	void CellularCloudNode::GetLightSpaceSetup(LightSpaceSetup &setup, const Vector3 &directionToSun, float base,
											   float width, float height) const
	{
		setup = LightSpaceSetup();
		const Vector3 up(0.0f, 0.0f, 1.0f);
		Vector3 s = directionToSun;
		// Written as a negated comparison so that a NaN direction is replaced as well as one near
		// zero length.
		if (!(s.Magnitude() >= 1e-4f))
			s = up;
		if (MinSunElevationDegrees > -90.0f)
		{
			const float e = MinSunElevationDegrees * math::kPiF / 180.0f;
			if (std::asin(s.z) < e && std::fabs(std::cos(e)) < 0.99999f)
			{
				// Only z is replaced, which keeps the sun's bearing. For a minimum of 30 degrees,
				// (1, 0, 0) gets z = 0.577 and becomes about (0.866, 0, 0.5) once normalised.
				s.z = std::sin(e) * std::sqrt(s.x * s.x + s.y * s.y) / std::cos(e);
				// A sun straight below has no horizontal part to lift along: light from above instead.
				if (!s.Normalise())
					s = up;
			}
		}
		setup.direction = s;
		setup.base = base;
		setup.width = width;
		setup.height = height;

		int axis;
		// Light is followed vertically if the sun is more than about 11.5 degrees off the horizon,
		// and in grids under 4 layers high for almost any sun. Otherwise the larger horizontal
		// component decides.
		if (std::fabs(s.z) > 0.2f || (GridHeight < 4 && std::fabs(s.z) > 0.001f))
			axis = 2;
		else
			axis = std::fabs(s.y) > std::fabs(s.x) ? 1 : 0;
		// A direction of non-unit length can leave the chosen component at 0: use the largest one.
		if (s(unsigned(axis)) == 0.0f)
		{
			axis = 0;
			for (unsigned a = 1; a < 3; ++a)
				if (std::fabs(s(a)) > std::fabs(s(unsigned(axis))))
					axis = int(a);
		}
		// The other two axes follow in cyclic order: axis 2 gives a1 = 0 and a2 = 1, axis 0 gives
		// 1 and 2. The light grid sizes and GetLightSpaceMatrix depend on the same order.
		const unsigned ax = unsigned(axis), a1 = (ax + 1) % 3, a2 = (ax + 2) % 3;
		setup.axis = axis;
		// Points the way the light travels, scaled to move exactly one unit along the chosen axis:
		// a sun at (0.6, 0, 0.8) gives (-0.75, 0, -1).
		setup.step = -s / std::fabs(s(ax));
		// Light that comes from below starts at exp(-3), about 0.05, if the grid has more than 2
		// layers.
		setup.entryAttenuation = (s.z < 0.0f && GridHeight > 2) ? std::exp(-6.0f * 0.5f) : 1.0f;

		Vector3 lower, upper;
		GetCloudExtents(lower, upper, base, width, height);
		Vector3 extent = upper - lower;
		Vector3 entry = lower;
		const Vector3 &step = setup.step;
		// Light that travels towards lower values enters at the upper face. The extent turns
		// negative with it, so the light coordinate still runs from 0 at the entry to 1 at the
		// exit.
		if (step(ax) < 0.0f)
		{
			entry(ax) = upper(ax);
			extent(ax) = -extent(ax);
		}
		if (!Wrap)
		{
			for (unsigned a : {a2, a1})
			{
				if (step(a) < 0.0f)
				{
					entry(a) = upper(a);
					extent(a) = -extent(a);
				}
			}
			Vector3 far = entry;
			far(ax) += extent(ax);
			// Follows the light back from the exit face to the entry face. Its sideways drift is
			// then added to the extents, so that slanted columns cover the whole box. With width
			// 1000, height 200 and step (-0.75, 0, -1), the entry x moves from 500 to 650 and the
			// x extent from -1000 to -1150.
			const Vector3 start = far - step * (upper(ax) - lower(ax));
			const Vector3 offset = entry - start;
			extent(a1) += offset(a1);
			extent(a2) += offset(a2);
			entry = start;
		}
		else
		{
			if (ax != 2)
			{
				// Starts the light space upstream of the box: an extension of 0.5 on a width of
				// 1000 moves the entry back by 500 and makes the extent 1500.
				const float grow = std::fabs(LightSpaceExtension * extent(ax));
				entry = entry - step * grow;
				extent(ax) += LightSpaceExtension * extent(ax);
				// Uses the extent already lengthened above, so the height also allows for the
				// drift over the added part.
				extent.z += std::fabs(step.z * extent(ax));
			}
			for (unsigned a : {a2, a1})
			{
				if (step(a) > 0.0f)
				{
					entry(a) = upper(a);
					extent(a) = -extent(a);
				}
			}
		}
		setup.extent = extent;
		setup.entry = entry;

		const int sizes[3] = {GridWidth, GridLength, GridHeight};
		// The propagation axis comes last: a grid of 128 by 64 by 16 cells with axis 0 becomes a
		// light grid of 64 by 16 by 128.
		setup.lightGridSize[0] = sizes[a1];
		setup.lightGridSize[1] = sizes[a2];
		setup.lightGridSize[2] = sizes[ax];
		setup.lightCellCount = SaturatingProduct(sizes[a1], sizes[a2], sizes[ax]);
		setup.gridCellCount = SaturatingProduct(GridLength, GridWidth, GridHeight);
		for (int a = 0; a < 3; ++a)
			setup.gridSize[a] = sizes[a];
		setup.lightCellCountRepeat = setup.lightCellCount;
	}

	// Builds the transform from world to light space: it takes the position relative to the entry,
	// removes the sideways drift of the light and divides by the extent. Points on the same light
	// ray therefore share their first two coordinates, and the third is the progress along the
	// axis.
	Matrix4x4 CellularCloudNode::GetLightSpaceMatrix(int axis, const Vector3 &q, const Vector3 &e,
													 const Vector3 &x) const
	{
		Matrix4x4 m;
		m.Identity();
		if (axis < 0 || axis > 2)
		{
			// The matrix is still the identity here, so a wrong axis gives a defined result.
			VANTO_WARN << "Light-space axis " << axis << " is not 0, 1 or 2." << std::endl;
			return m;
		}
		m.Zero();
		const unsigned ax = unsigned(axis), a1 = (ax + 1) % 3, a2 = (ax + 2) % 3;
		// Sideways drift per unit of the axis. The component q(ax) must not be 0; the step from
		// GetLightSpaceSetup has 1 or -1 there.
		const float r1 = q(a1) / q(ax), r2 = q(a2) / q(ax);
		m(0, a1) = 1.0f / x(a1);
		m(0, ax) = -r1 / x(a1);
		m(0, 3) = (r1 * e(ax) - e(a1)) / x(a1);
		m(1, a2) = 1.0f / x(a2);
		m(1, ax) = -r2 / x(a2);
		m(1, 3) = (r2 * e(ax) - e(a2)) / x(a2);
		m(2, ax) = 1.0f / x(ax);
		m(2, 3) = -e(ax) / x(ax);
		m(3, 3) = 1.0f;
		return m;
	}

	// Inverts the light-space matrix to get back to world space, then rescales to fractions of the
	// cloud box. The result is in fractions from 0 to 1 and not in cell indices.
	Matrix4x4 CellularCloudNode::GetLightSpaceToGridMatrix(int axis, const Vector3 &step, const Vector3 &entry,
														   const Vector3 &extent, float base, float width,
														   float height) const
	{
		const Matrix4x4 m = GetLightSpaceMatrix(axis, step, entry, extent);
		Matrix4x4 r;
		m.Inverse(r);
		Vector3 lower, upper;
		GetCloudExtents(lower, upper, base, width, height);
		const Vector3 size = upper - lower;
		for (unsigned n = 0; n < 3; ++n)
		{
			// The lower corner is in world units, so it has to be subtracted before the row is
			// divided by the box size.
			r(n, 3) -= lower(n);
			for (unsigned c = 0; c < 4; ++c)
				r(n, c) /= size(n);
		}
		return r;
	}

	Vector3 CellularCloudNode::GetLightCellWorldPosition(const LightSpaceSetup &setup, int i, int j, int k) const
	{
		const Matrix4x4 m = GetLightSpaceMatrix(setup.axis, setup.step, setup.entry, setup.extent);
		Matrix4x4 inverse;
		m.Inverse(inverse);
		// Adding 0.5 picks the centre of the cell: cell 0 of 64 lies at 0.0078.
		const Vector3 uvw((float(i) + 0.5f) / float(setup.lightGridSize[0]), (float(j) + 0.5f) / float(setup.lightGridSize[1]),
						  (float(k) + 0.5f) / float(setup.lightGridSize[2]));
		return TransformPoint(inverse, uvw);
	}

	void CellularCloudNode::GetLightGridCoordinates(const LightSpaceSetup &setup, const Vector3 &p, int index[3],
													float fraction[3]) const
	{
		const Matrix4x4 m = GetLightSpaceMatrix(setup.axis, setup.step, setup.entry, setup.extent);
		const Vector3 uvw = TransformPoint(m, p);
		for (unsigned a = 0; a < 3; ++a)
		{
			const float c = uvw(a) * float(setup.lightGridSize[a]);
			index[a] = SaturatingFloorIndex(c);
			// Taken before the index is wrapped or clamped below, so that it still belongs to the
			// cell the position fell in.
			fraction[a] = float(double(c) - double(index[a]));
		}
		for (unsigned a = 0; a < 3; ++a)
		{
			const int n = setup.lightGridSize[a];
			// With axis 2 both sideways axes are horizontal and may repeat. With another axis one
			// of them is the height, where wrapping would join the top to the bottom.
			if (setup.axis == 2 && a < 2)
				index[a] = WrapIndex(index[a], n);
			else
				index[a] = ClampIndex(index[a], n);
		}
	}

	float CellularCloudNode::SampleLightTable(const LightSpaceSetup &setup, const int index[3], const float fraction[3],
											  int component, const float *table) const
	{
		const int nu = setup.lightGridSize[0], nv = setup.lightGridSize[1], nw = setup.lightGridSize[2];
		// Brings the neighbour indices back into the table, as the + 1 below can step past the
		// last cell. For 64 cells, index 64 becomes 0 when wrapped and 63 when clamped.
		auto fetch = [&](int i, int j, int k) {
			if (!Wrap)
			{
				i = ClampIndex(i, nu);
				j = ClampIndex(j, nv);
			}
			else if (setup.axis == 2)
			{
				i = WrapIndex(i, nu);
				j = WrapIndex(j, nv);
			}
			else
			{
				// A negative index moves up by one period, so -1 becomes 63 of 64, but an index
				// past the end stays on the last cell.
				i = ClampIndex(i < 0 ? i + nu : i, nu);
				j = ClampIndex(j < 0 ? j + nv : j, nv);
			}
			k = ClampIndex(Wrap && k < 0 ? k + nw : k, nw);
			// The first index runs fastest and each cell holds four floats. In a 64 by 64 table,
			// cell (1, 2, 3) is element 12417, and its component 1 is at 49669.
			const int64_t element = int64_t(i) + int64_t(nu) * (int64_t(j) + int64_t(nv) * int64_t(k));
			return table[element * 4 + component];
		};
		const int i0 = index[0], j0 = index[1], k0 = index[2];
		const float x00 = NodeLerp(fetch(i0, j0, k0), fetch(i0 + 1, j0, k0), fraction[0]);
		const float x10 = NodeLerp(fetch(i0, j0 + 1, k0), fetch(i0 + 1, j0 + 1, k0), fraction[0]);
		const float x01 = NodeLerp(fetch(i0, j0, k0 + 1), fetch(i0 + 1, j0, k0 + 1), fraction[0]);
		const float x11 = NodeLerp(fetch(i0, j0 + 1, k0 + 1), fetch(i0 + 1, j0 + 1, k0 + 1), fraction[0]);
		return NodeLerp(NodeLerp(x00, x10, fraction[1]), NodeLerp(x01, x11, fraction[1]), fraction[2]);
	}

	namespace
	{
		bool UsableLightGrid(const LightSpaceSetup &setup, const float *table)
		{
			// Each size has to be positive, because the sampling clamps to n - 1 and takes
			// remainders by n.
			return table && setup.lightGridSize[0] > 0 && setup.lightGridSize[1] > 0 && setup.lightGridSize[2] > 0;
		}
	}

	float CellularCloudNode::GetLightComponent(const LightSpaceSetup &setup, const Vector3 &p, const float *table,
											  int component) const
	{
		if (!UsableLightGrid(setup, table))
			return 0.0f;
		int index[3];
		float fraction[3];
		GetLightGridCoordinates(setup, p, index, fraction);
		return SampleLightTable(setup, index, fraction, component, table);
	}

	float CellularCloudNode::GetLightComponent0(const LightSpaceSetup &setup, const Vector3 &p, const float *table) const
	{
		return GetLightComponent(setup, p, table, 0);
	}

	float CellularCloudNode::GetLightComponent1(const LightSpaceSetup &setup, const Vector3 &p, const float *table) const
	{
		return GetLightComponent(setup, p, table, 1);
	}

	float CellularCloudNode::GetAmbient(const LightSpaceSetup &setup, float width, float height, const Vector3 &p,
										const float *table) const
	{
		Vector3 lower, upper;
		GetCloudExtents(lower, upper, setup.base, width, height);
		Vector3 a = ComponentProduct((p - lower) / (upper - lower),
									 Vector3(float(setup.gridSize[0]), float(setup.gridSize[1]), float(setup.gridSize[2])));
		// Points below the base read the bottom layer, just as points above the top are held to
		// the highest layer further down.
		if (a.z < 0.0f)
			a.z = 0.0f;
		const int i = math::SaturatingCast<int>(a.x), j = math::SaturatingCast<int>(a.y);
		int k = math::SaturatingCast<int>(a.z);
		// Positions beside the box get no ambient light, whether or not the grid wraps.
		if (i < 0 || i > setup.gridSize[0] - 1 || j < 0 || j > setup.gridSize[1] - 1)
			return 0.0f;
		if (k >= setup.gridSize[2])
			k = setup.gridSize[2] - 1;
		// The table starts with the top layer: at height 16, k = 15 is row 0 and k = 0 is row 15.
		const int64_t row = int64_t(GridHeight) - 1 - k;
		const int64_t index = (row * GridLength + j) * GridWidth + i;
		// A table laid out for another grid size could put the index outside it either way.
		if (!table || index < 0 || index >= setup.gridCellCount)
		{
			std::cerr << "ERROR lookup in CellularCloudNode::GetAmbient\n";
			return 1.0f;
		}
		// Reads the first of the cell's four floats and scales it from 255 to 1, so 51 gives 0.2.
		return table[index * 4] / 255.0f;
	}

	void CellularCloudNode::GetCellLighting(const LightSpaceSetup &setup, float &density, float &light0, float &ambient,
											float &light1, int i, int j, int k, const float *lightTable,
											const float *ambientTable, float phase, float humidity, float reserved,
											float divisor) const
	{
		// The density is set even for cells outside the grid, by GetCellDensity's own edge rules.
		// The light values start at 0, so the early returns below leave them defined.
		density = GetCellDensity(i, j, k, phase, humidity, reserved, divisor);
		ambient = 0.0f;
		light0 = 0.0f;
		light1 = 0.0f;
		// The tables are only read for a cell of the grid.
		const bool inGrid = i >= 0 && i < GridWidth && j >= 0 && j < GridLength && k < GridHeight;
		if (!inGrid)
			return;
		// A cell below the grid reads the ambient value of the bottom layer, which is the table's
		// last row.
		const int64_t row = k < 0 ? GridHeight - 1 : GridHeight - 1 - k;
		const int64_t index = (row * GridLength + j) * GridWidth + i;
		if (ambientTable && index < setup.gridCellCount)
			ambient = ambientTable[index * 4] / 255.0f;
		Vector3 lower, upper;
		GetCloudExtents(lower, upper, setup.base, setup.width, setup.height);
		const Vector3 fractions((float(i) + 0.5f) / float(GridWidth), (float(j) + 0.5f) / float(GridLength),
								(float(k) + 0.5f) / float(GridHeight));
		const Vector3 centre = lower + ComponentProduct(upper - lower, fractions);
		if (!UsableLightGrid(setup, lightTable))
			return;
		int lightIndex[3];
		float fraction[3];
		// One lookup of the coordinates serves both components, which saves building the
		// light-space matrix twice.
		GetLightGridCoordinates(setup, centre, lightIndex, fraction);
		light0 = SampleLightTable(setup, lightIndex, fraction, 0, lightTable);
		light1 = SampleLightTable(setup, lightIndex, fraction, 1, lightTable);
	}
}
