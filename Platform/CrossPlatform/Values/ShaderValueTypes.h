#pragma once
// Value types whose memory layout matches the shader language's packed vector
// and matrix types. Constant-buffer records and structured-buffer elements are
// built from them and read by the shaders byte for byte, so every type is a
// trivially copyable record of 32-bit components with no padding.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vanto::crossplatform
{
	// What the float vectors share, over their N contiguous components from x
	// on: the float-pointer view, assignment from a float pointer, and the
	// compound operators, one component at a time as in the shader language.
	template <typename V, int N>
	struct FloatComponents
	{
		operator const float *() const { return &static_cast<const V &>(*this).x; }
		operator float *() { return &static_cast<V &>(*this).x; }
		// No state of its own: the vectors' defaulted comparisons compare their components.
		bool operator==(const FloatComponents &) const = default;
		V &operator=(const float *v)
		{
			return Each([v](float &c, int i) { c = v[i]; });
		}
		V &operator+=(const V &v)
		{
			return Each([&v](float &c, int i) { c += static_cast<const float *>(v)[i]; });
		}
		V &operator-=(const V &v)
		{
			return Each([&v](float &c, int i) { c -= static_cast<const float *>(v)[i]; });
		}
		V &operator*=(float f)
		{
			return Each([f](float &c, int) { c *= f; });
		}
		V &operator/=(float f)
		{
			return Each([f](float &c, int) { c /= f; });
		}

	private:
		template <typename Op>
		V &Each(Op op)
		{
			float *c = *this;
			for (int i = 0; i < N; i++)
				op(c[i], i);
			return static_cast<V &>(*this);
		}
	};

	// The pointer constructors are templates over exactly float so that vec3(0)
	// means "all zero" and never a null pointer.
	struct vec2 : FloatComponents<vec2, 2>
	{
		float x, y;
		constexpr vec2(float xx = 0.0f, float yy = 0.0f) : x(xx), y(yy) {}
		template <std::same_as<float> F>
		explicit vec2(const F *v) : x(v[0]), y(v[1]) {}
		using FloatComponents::operator=;
		bool operator==(const vec2 &) const = default;
	};

	struct vec3 : FloatComponents<vec3, 3>
	{
		float x, y, z;
		constexpr vec3(float xx = 0.0f, float yy = 0.0f, float zz = 0.0f) : x(xx), y(yy), z(zz) {}
		template <std::same_as<float> F>
		explicit vec3(const F *v) : x(v[0]), y(v[1]), z(v[2]) {}
		using FloatComponents::operator=;
		bool operator==(const vec3 &) const = default;
	};

	struct vec4 : FloatComponents<vec4, 4>
	{
		float x, y, z, w;
		constexpr vec4(float xx = 0.0f, float yy = 0.0f, float zz = 0.0f, float ww = 0.0f) : x(xx), y(yy), z(zz), w(ww) {}
		template <std::same_as<float> F>
		explicit vec4(const F *v) : x(v[0]), y(v[1]), z(v[2]), w(v[3]) {}
		using FloatComponents::operator=;
		bool operator==(const vec4 &) const = default;
	};

	// The integer vectors, of signed or of unsigned 32-bit components.
	template <typename T>
	struct Integer2
	{
		T x, y;
		constexpr Integer2(T xx = 0, T yy = 0) : x(xx), y(yy) {}
		bool operator==(const Integer2 &) const = default;
	};

	template <typename T>
	struct Integer3
	{
		T x, y, z;
		constexpr Integer3(T xx = 0, T yy = 0, T zz = 0) : x(xx), y(yy), z(zz) {}
		// A signed vector gives the same 32-bit patterns unsigned, as the shader's asuint would.
		operator Integer3<uint32_t>() const
			requires std::same_as<T, int32_t>
		{
			return Integer3<uint32_t>(uint32_t(x), uint32_t(y), uint32_t(z));
		}
		bool operator==(const Integer3 &) const = default;
	};

	template <typename T>
	struct Integer4
	{
		T x, y, z, w;
		constexpr Integer4(T xx = 0, T yy = 0, T zz = 0, T ww = 0) : x(xx), y(yy), z(zz), w(ww) {}
		bool operator==(const Integer4 &) const = default;
	};

	using uint2 = Integer2<uint32_t>;
	using uint3 = Integer3<uint32_t>;
	using uint4 = Integer4<uint32_t>;
	using int2 = Integer2<int32_t>;
	using int3 = Integer3<int32_t>;
	using int4 = Integer4<int32_t>;

	// Sixteen floats, row after row; element k is row k/4, column k%4. Callers
	// store matrices already in the order the shaders expect: nothing here
	// reorders on assignment.
	struct mat4
	{
		float m[16] = {};
		mat4 &operator=(const float *v)
		{
			std::memcpy(m, v, sizeof(m));
			return *this;
		}
		operator const float *() const { return m; }
		operator float *() { return m; }
		bool operator==(const mat4 &) const = default;

		mat4 &operator*=(float f)
		{
			for (float &e : m)
				e *= f;
			return *this;
		}
	};

	inline vec3 operator-(const vec3 &a, const vec3 &b) { return vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
	inline vec3 operator+(const vec3 &a, const vec3 &b) { return vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
	inline vec3 operator*(const vec3 &v, float f) { return vec3(v.x * f, v.y * f, v.z * f); }
	inline vec3 operator*(float f, const vec3 &v) { return v * f; }
	inline vec3 operator/(const vec3 &v, float f) { return vec3(v.x / f, v.y / f, v.z / f); }
	inline vec4 operator+(const vec4 &a, const vec4 &b) { return vec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
	inline vec4 operator*(const vec4 &v, float f) { return vec4(v.x * f, v.y * f, v.z * f, v.w * f); }
	inline vec4 operator*(float f, const vec4 &v) { return v * f; }
	inline vec2 operator*(float f, const vec2 &v) { return vec2(f * v.x, f * v.y); }

	inline float length(const vec3 &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
	// Component-wise product, as the shader language's vec3 * vec3.
	inline vec3 operator*(const vec3 &a, const vec3 &b) { return vec3(a.x * b.x, a.y * b.y, a.z * b.z); }
	inline float dot(const vec3 &a, const vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

	// Each stored row dotted with the vector.
	inline vec4 operator*(const mat4 &m, const vec4 &v)
	{
		float r[4];
		for (int i = 0; i < 4; i++)
			r[i] = m.m[4 * i] * v.x + m.m[4 * i + 1] * v.y + m.m[4 * i + 2] * v.z + m.m[4 * i + 3] * v.w;
		return vec4(r[0], r[1], r[2], r[3]);
	}

	inline void transpose(mat4 &m)
	{
		for (int a = 0; a < 4; a++)
			for (int b = a + 1; b < 4; b++)
			{
				float t = m.m[4 * a + b];
				m.m[4 * a + b] = m.m[4 * b + a];
				m.m[4 * b + a] = t;
			}
	}

	// The layouts are shared with the shaders: sizes and 4-byte alignment are fixed.
	template <typename T, size_t Size>
	constexpr bool IsShaderValueLayout = sizeof(T) == Size && alignof(T) == 4 && std::is_trivially_copyable_v<T> &&
										 std::is_standard_layout_v<T>;
	static_assert(IsShaderValueLayout<vec2, 8>);
	static_assert(IsShaderValueLayout<vec3, 12>);
	static_assert(IsShaderValueLayout<vec4, 16>);
	static_assert(IsShaderValueLayout<int2, 8>);
	static_assert(IsShaderValueLayout<int3, 12>);
	static_assert(IsShaderValueLayout<int4, 16>);
	static_assert(IsShaderValueLayout<uint2, 8>);
	static_assert(IsShaderValueLayout<uint3, 12>);
	static_assert(IsShaderValueLayout<uint4, 16>);
	static_assert(IsShaderValueLayout<mat4, 64>);
}
