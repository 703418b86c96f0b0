/*
 * Builds view matrices for the six faces of a cube, their inverse view-projections, and the part
 * of a face that a view covers. Each face starts as a look and up pair, becomes a rotation and is
 * then placed at a position. Matrices at the origin are built on first use and kept in static
 * tables, one for each combination of the two negate flags; placed matrices start from a copy of
 * these.
 */
#include "Platform/CrossPlatform/CubeFaceMatrices.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/ViewMatrices.h"

#include <algorithm>
#include <numbers>

namespace vanto::crossplatform
{
	using math::Matrix4x4;
	using math::Vector3;

	namespace
	{
		struct Face
		{
			Vector3 look;
			Vector3 up;
		};

		// The faces run -x, +x, -y, +y, -z, +z by look direction. The index must be 0 to 5, as it
		// is not checked, and each up vector is perpendicular to its look.
		const Face &FaceAxes(int face)
		{
			static const Face faces[6] = {
				{Vector3(-1, 0, 0), Vector3(0, -1, 0)},
				{Vector3(1, 0, 0), Vector3(0, -1, 0)},
				{Vector3(0, -1, 0), Vector3(0, 0, 1)},
				{Vector3(0, 1, 0), Vector3(0, 0, -1)},
				{Vector3(0, 0, -1), Vector3(0, -1, 0)},
				{Vector3(0, 0, 1), Vector3(0, -1, 0)},
			};
			return faces[face];
		}

		// Gives 0 to 3, one table for each pair of flags: negateUp alone is 2.
		int VariantIndex(bool negateUp, bool negateAxes) { return (negateUp ? 2 : 0) + (negateAxes ? 1 : 0); }

		// Moves the face's view to the position: row 3 = −(block · position).
		void PlaceAt(Matrix4x4 &m, const float *position)
		{
			Vector3 t;
			math::Multiply3(t, m, Vector3(position));
			m.InsertRow(3, -t);
			// Sets the corner back to 1 after negateAxes has scaled the matrix by -1.
			m.m[15] = 1.0f;
		}

		struct CubeTable
		{
			bool built = false;
			Matrix4x4 faces[6];
		};
	}

	// Writes the view's axes into the columns. up must not be parallel to look, or the cross
	// product gives no x axis. The sign changes for mirrored cancel out in x and y, so the two
	// forms differ only in the direction of z.
	Matrix4x4 MakeLookAtRotation(const Vector3 &look, const Vector3 &up, bool mirrored)
	{
		Matrix4x4 m = Matrix4x4::IdentityMatrix();
		Vector3 z = mirrored ? look : -look;
		z.Normalise();
		Vector3 x = math::Cross(up, z);
		if (mirrored)
			x = -x;
		x.Normalise();
		Vector3 y = math::Cross(z, x);
		if (mirrored)
			y = -y;
		y.Normalise();
		m.InsertColumn(0, x);
		m.InsertColumn(1, y);
		m.InsertColumn(2, z);
		return m;
	}

	void MakeCubeMatrices(Matrix4x4 out[6], const float *position, bool negateUp, bool negateAxes)
	{
		for (int i = 0; i < 6; i++)
		{
			out[i].Zero();
			const Face &face = FaceAxes(i);
			// negateUp is kept for the callers' table variants; the faces use the
			// table's up vector either way.
			(void)negateUp;
			out[i] = MakeLookAtRotation(face.look, face.up, false);
			if (negateAxes)
				out[i] *= -1.0f;
			// Has to follow the scaling, because row 3 is computed from the final axes.
			PlaceAt(out[i], position);
		}
	}

	void GetCubeMatrix(Matrix4x4 &out, int face, bool negateUp, bool negateAxes)
	{
		static CubeTable tables[4];
		CubeTable &table = tables[VariantIndex(negateUp, negateAxes)];
		if (!table.built)
		{
			const float origin[3] = {0.0f, 0.0f, 0.0f};
			MakeCubeMatrices(table.faces, origin, negateUp, negateAxes);
			table.built = true;
		}
		out = table.faces[face];
	}

	void GetCubeMatrixAtPosition(Matrix4x4 &out, int face, const float *position, bool negateUp, bool negateAxes)
	{
		GetCubeMatrix(out, face, negateUp, negateAxes);
		// Only row 3 and the corner of the caller's copy change, so the shared table stays at the
		// origin.
		PlaceAt(out, position);
	}

	void GetCubeInvViewProjMatrix(Matrix4x4 &out, int face, bool negateUp, bool negateAxes)
	{
		static CubeTable tables[4];
		CubeTable &table = tables[VariantIndex(negateUp, negateAxes)];
		if (!table.built)
		{
			const float halfPi = std::numbers::pi_v<float> / 2.0f;
			// A 90 degree view in both directions covers exactly one face; near is 1 and the far
			// distance of 0 means infinite.
			Matrix4x4 proj(MakeDepthReversedProjectionMatrix(halfPi, halfPi, 1.0f, 0.0f));
			for (int i = 0; i < 6; i++)
			{
				Matrix4x4 view;
				GetCubeMatrix(view, i, negateUp, negateAxes);
				MakeInvViewProjMatrix(table.faces[i], view, proj);
			}
			table.built = true;
		}
		out = table.faces[face];
	}

	// Returns (min u, min v, max u, max v) as fractions of the face. m takes clip space to world
	// space; points along the border of the near-plane rectangle are projected onto the face and
	// their bounds collected.
	vec4 GetCubeFaceClipRange(int face, const float *m)
	{
		// Starts inverted so that points on the face can only widen it. If none lands there, the
		// result is (1, 1, 0, 0), with min above max.
		vec4 range(1.0f, 1.0f, -1.0f, -1.0f);
		Matrix4x4 faceView;
		GetCubeMatrix(faceView, face, true, false);
		mat4 faceMatrix;
		faceMatrix = static_cast<const float *>(faceView);
		mat4 clipToWorld;
		clipToWorld = m;
		const vec4 corners[4] = {vec4(-1, -1, 1, 1), vec4(1, -1, 1, 1), vec4(1, 1, 1, 1), vec4(-1, 1, 1, 1)};
		const int stepsPerEdge = 7;
		for (int e = 0; e < 4; e++)
		{
			for (int j = 0; j < stepsPerEdge; j++)
			{
				// t stops at 6/7 because the next edge begins with the shared corner, which makes
				// 28 distinct points.
				float t = float(j) / float(stepsPerEdge);
				vec4 p = corners[(e + 1) % 4] * t + corners[e] * (1.0f - t);
				vec4 q = clipToWorld * p;
				q.w = 1.0f;
				vec4 r = faceMatrix * q;
				// Points behind the face are skipped; dividing by a negative z would mirror them
				// onto it.
				if (r.z < 0.0f)
					continue;
				r /= r.z;
				range.x = std::min(range.x, r.x);
				range.y = std::min(range.y, r.y);
				range.z = std::max(range.z, r.x);
				range.w = std::max(range.w, r.y);
			}
		}
		// The face's x runs opposite to its texture u.
		float uMin = -range.z;
		float uMax = -range.x;
		range.x = uMin;
		range.z = uMax;
		// Maps -1..1 to 0..1. An x range of -0.5 to 1 was negated to -1 to 0.5 and becomes 0 to
		// 0.75.
		range = (range + vec4(1.0f, 1.0f, 1.0f, 1.0f)) * 0.5f;
		// Border points may project beyond the face, so the bounds are cut to its edges.
		range.x = std::clamp(range.x, 0.0f, 1.0f);
		range.y = std::clamp(range.y, 0.0f, 1.0f);
		range.z = std::clamp(range.z, 0.0f, 1.0f);
		range.w = std::clamp(range.w, 0.0f, 1.0f);
		return range;
	}
}
