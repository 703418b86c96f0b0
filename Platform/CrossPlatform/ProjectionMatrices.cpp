/*
 * Builds perspective and orthographic matrices and rewrites the depth terms of existing ones. A
 * perspective maker fills the sideways terms first, because that step zeroes the matrix, and then
 * the depth terms. Each maker returns its own static matrix, so a result lasts only until the next
 * call of the same overload, on whatever thread; copy it to keep it.
 */
#include "Platform/CrossPlatform/ProjectionMatrices.h"

#include <cmath>

namespace vanto::crossplatform
{
	namespace
	{
		// Depth terms (elements 10 and 14) of each convention.
		void SetForwardDepth(math::Matrix4x4 &m, float nearZ, float farZ)
		{
			// Near 1 and far 100 make both terms about -1.01, so z = -1 stores 0 and z = -100
			// stores 1.
			m.m[10] = farZ / (nearZ - farZ);
			m.m[14] = nearZ * farZ / (nearZ - farZ);
		}

		void SetReverseDepth(math::Matrix4x4 &m, float nearZ, float farZ)
		{
			if (farZ > 0.0f)
			{
				m.m[10] = nearZ / (farZ - nearZ);
				m.m[14] = farZ * nearZ / (farZ - nearZ);
			}
			else
			{
				// A far distance of 0 or less means infinity: depth becomes near / distance, so
				// near 0.1 stores 1 at 0.1 and 0.01 at 10.
				m.m[10] = 0.0f;
				m.m[14] = nearZ;
			}
		}

		void SetSymmetric(math::Matrix4x4 &m, float horizontalFov, float verticalFov)
		{
			m.Zero();
			m.m[0] = 1.0f / std::tan(horizontalFov / 2.0f);
			m.m[5] = 1.0f / std::tan(verticalFov / 2.0f);
			m.m[11] = -1.0f;
		}

		void SetOffCentre(math::Matrix4x4 &m, const ProjectionTangents &t)
		{
			m.Zero();
			// The tangents are measured outward from the view axis, so left is positive too. Left
			// 1 and right 3 give 0.5 here and 0.5 in element 8: slope 3 lands on 3 x 0.5 - 0.5 = 1
			// and slope -1 on -1.
			m.m[0] = 2.0f / (t.left + t.right);
			m.m[5] = 2.0f / (t.up + t.down);
			m.m[8] = (t.right - t.left) / (t.left + t.right);
			m.m[9] = (t.up - t.down) / (t.up + t.down);
			m.m[11] = -1.0f;
		}

		// View-space z at which the stored depth is 0 (a) and 1 (b).
		float DepthZeroZ(const math::Matrix4x4 &m) { return -m.m[14] / m.m[10]; }
		float DepthOneZ(const math::Matrix4x4 &m) { return (m.m[14] - m.m[15]) / (m.m[11] - m.m[10]); }
	}

	const float *MakeDepthReversedProjectionMatrix(float horizontalFov, float verticalFov, float nearZ, float farZ)
	{
		static math::Matrix4x4 m;
		SetSymmetric(m, horizontalFov, verticalFov);
		SetReverseDepth(m, nearZ, farZ);
		return m;
	}

	const float *MakeDepthForwardProjectionMatrix(float horizontalFov, float verticalFov, float nearZ, float farZ)
	{
		static math::Matrix4x4 m;
		SetSymmetric(m, horizontalFov, verticalFov);
		SetForwardDepth(m, nearZ, farZ);
		return m;
	}

	const float *MakeDepthReversedProjectionMatrix(const ProjectionTangents &tangents, float nearZ, float farZ)
	{
		static math::Matrix4x4 m;
		SetOffCentre(m, tangents);
		SetReverseDepth(m, nearZ, farZ);
		return m;
	}

	const float *MakeDepthForwardProjectionMatrix(const ProjectionTangents &tangents, float nearZ, float farZ)
	{
		static math::Matrix4x4 m;
		SetOffCentre(m, tangents);
		SetForwardDepth(m, nearZ, farZ);
		return m;
	}

	math::Matrix4x4 MakeOrthoProjectionMatrix(float left, float right, float bottom, float top, float nearZ, float farZ)
	{
		// Row vectors: the offsets belong in row 3 so that clip w stays 1.
		math::Matrix4x4 m = math::Matrix4x4::IdentityMatrix();
		m.m[0] = 2.0f / (right - left);
		m.m[5] = 2.0f / (top - bottom);
		// Near maps to -1 and far to 1, not to the 0 to 1 range of the perspective makers.
		m.m[10] = -2.0f / (farZ - nearZ);
		m.m[12] = -(right + left) / (right - left);
		m.m[13] = -(top + bottom) / (top - bottom);
		m.m[14] = -(farZ + nearZ) / (farZ - nearZ);
		m.m[15] = 1.0f;
		return m;
	}

	void SetProjectionNearFar(math::Matrix4x4 &proj, float nearZ, float farZ)
	{
		// An infinite reverse matrix has 0 in element 10; the division then gives minus infinity,
		// which selects reverse as it should. Field of view and offsets are left alone.
		if (DepthZeroZ(proj) > DepthOneZ(proj))
			SetForwardDepth(proj, nearZ, farZ);
		else
			SetReverseDepth(proj, nearZ, farZ);
		proj.m[11] = -1.0f;
	}

	void ConvertProjectionToForwardDepth(math::Matrix4x4 &proj)
	{
		// Forward matrices have a negative element 14 and return unchanged, so a second call does
		// nothing.
		if (!(proj.m[14] > 0.0f))
			return;
		if (proj.m[10] == 0.0f)
		{
			// The limit of the forward terms as far goes to infinity: depth 0 at
			// near and 1 only at infinity.
			float nearZ = proj.m[14];
			proj.m[10] = -1.0f;
			proj.m[14] = -nearZ;
			return;
		}
		// Here b is the far distance and a the near one. Both are read before the terms are
		// overwritten: 1.0101 / 0.0101 gives 100, then 101.01 / 101.01 gives 1.
		float b = proj.m[14] / proj.m[10];
		float a = proj.m[14] * b / (b + proj.m[14]);
		proj.m[10] = -b / (b - a);
		proj.m[14] = -a * b / (b - a);
	}
}
