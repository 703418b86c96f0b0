/*
 * Builds camera matrices as plain sixteen-float arrays, with vectors as rows and translation in
 * elements 12 to 14. Each product wraps the caller's arrays in Matrix4x4 temporaries, multiplies
 * in the order world, view, proj, and ends in a store helper that decides the layout the caller
 * receives. In the other direction, camera axes are made from a direction and an up hint, then
 * inverted into a view.
 */
#include "Platform/CrossPlatform/ViewMatrices.h"
#include "Geometry/Orientation.h"

#include <cmath>

namespace vanto::crossplatform
{
	using math::Matrix4x4;
	using math::Vector3;

	namespace
	{
		Matrix4x4 Centred(const float *view)
		{
			Matrix4x4 v(view);
			v.m[12] = v.m[13] = v.m[14] = 0.0f;
			return v;
		}

		Matrix4x4 Product(const Matrix4x4 &a, const Matrix4x4 &b)
		{
			Matrix4x4 r;
			math::Multiply4x4(r, a, b);
			return r;
		}

		void Store(float *out, const Matrix4x4 &m)
		{
			for (int i = 0; i < 16; i++)
				out[i] = m.m[i];
		}

		void StoreTransposed(float *out, const Matrix4x4 &m)
		{
			Matrix4x4 t;
			m.Transpose(t);
			Store(out, t);
		}

		void StoreInverse(float *out, const Matrix4x4 &m)
		{
			Matrix4x4 inv;
			m.Inverse(inv);
			Store(out, inv);
		}
	}

	void MakeInvViewProjMatrix(float *out, const float *view, const float *proj)
	{
		StoreInverse(out, Product(Centred(view), Matrix4x4(proj)));
	}

	void MakeInvWorldViewProjMatrix(float *out, const float *world, const float *view, const float *proj)
	{
		StoreInverse(out, Product(Product(Matrix4x4(world), Centred(view)), Matrix4x4(proj)));
	}

	void MakeViewProjMatrix(float *out, const float *view, const float *proj)
	{
		StoreTransposed(out, Product(Matrix4x4(view), Matrix4x4(proj)));
	}

	void MakeCentredViewProjMatrix(float *out, const float *view, const float *proj)
	{
		StoreTransposed(out, Product(Centred(view), Matrix4x4(proj)));
	}

	// The forward product that is stored untransposed, and the one that accepts a null world.
	void MakeWorldViewProjMatrix(float *out, const float *world, const float *view, const float *proj)
	{
		Matrix4x4 viewProj = Product(Matrix4x4(view), Matrix4x4(proj));
		if (world)
			Store(out, Product(Matrix4x4(world), viewProj));
		else
			Store(out, viewProj);
	}

	void MakeCentredWorldViewProjMatrix(float *out, const float *world, const float *view, const float *proj)
	{
		StoreTransposed(out, Product(Product(Matrix4x4(world), Centred(view)), Matrix4x4(proj)));
	}

	void GetCameraPosVector(const float *view, float *position, float *direction, float *up)
	{
		if (position)
		{
			// The inverse takes the camera's origin into the world, so its translation is the
			// position: an unrotated view with translation (0, 0, -5) gives (0, 0, 5).
			Matrix4x4 inv;
			Matrix4x4(view).Inverse(inv);
			position[0] = inv.m[12];
			position[1] = inv.m[13];
			position[2] = inv.m[14];
		}
		// The columns of a view matrix are the camera's axes in world space.
		if (direction)
		{
			direction[0] = -view[2];
			direction[1] = -view[6];
			direction[2] = -view[10];
		}
		if (up)
		{
			up[0] = view[1];
			up[1] = view[5];
			up[2] = view[9];
		}
	}

	const float *GetCameraPosVector(const float *view)
	{
		// The call below writes three floats, so the fourth stays zero.
		static float position[4];
		GetCameraPosVector(view, position, nullptr, nullptr);
		return position;
	}

	void MakeCameraAxes(Vector3 &d, Vector3 &side, Vector3 &camUp, const float *direction, const float *up)
	{
		d = Vector3(direction);
		d.Normalise();
		side = math::Cross(d, Vector3(up));
		if (!side.Normalise())
		{
			// Looking along up: any up perpendicular to the view will do, so take
			// the world axis least aligned with it.
			Vector3 fallback(0.0f, 0.0f, 0.0f);
			float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
			if (ax <= ay && ax <= az)
				fallback.x = 1.0f;
			else if (ay <= az)
				fallback.y = 1.0f;
			else
				fallback.z = 1.0f;
			// With d and up both (0, 0, 1) the x axis is chosen: side becomes (0, 1, 0) and camUp
			// (1, 0, 0).
			side = math::Cross(d, fallback);
			side.Normalise();
		}
		// Side and d are perpendicular unit vectors, so the result needs no normalising.
		camUp = math::Cross(side, d);
	}

	void MakeViewMatrixFromDirection(Matrix4x4 &out, const float *direction, const float *up, const float *position)
	{
		Vector3 d, side, camUp;
		MakeCameraAxes(d, side, camUp, direction, up);
		math::Orientation orientation;
		// The camera looks along its own -z, so its z axis is the reversed direction.
		orientation.DefineFromYZ(camUp, -d);
		if (position)
			orientation.SetPosition(Vector3(position));
		// The orientation runs from camera to world and the view is its inverse, so the position
		// must be set before this.
		orientation.GetMatrix().Inverse(out);
	}
}
