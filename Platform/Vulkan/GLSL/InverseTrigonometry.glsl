// acos, asin and atan2 as polynomials of our own, the same ones the DXBC
// writer emits for GLSL's built-ins (DXBC has no inverse trigonometry), so
// every back end runs the same arithmetic: the drivers' built-ins are only
// good to about 1e-3 (lavapipe's), which the sky tables would carry, while
// these are good to 1e-7.
#ifndef VANTO_INVERSE_TRIGONOMETRY_GLSL
#define VANTO_INVERSE_TRIGONOMETRY_GLSL

// low.x + low.y t + ... + high.w t^7 (low holds the coefficients of degree
// 0 to 3, high those of 4 to 7), by Horner's rule from the highest down.
float Polynomial7(float t, vec4 low, vec4 high)
{
	float p = high.w;
	p = p * t + high.z;
	p = p * t + high.y;
	p = p * t + high.x;
	p = p * t + low.w;
	p = p * t + low.z;
	p = p * t + low.y;
	p = p * t + low.x;
	return p;
}

// acos(|x|) = sqrt(1 - |x|) p(|x|) with the polynomial of degree 7 of
// Abramowitz and Stegun 4.4.46 (error below 2e-8), mirrored for negative x.
float ArcCos(float x)
{
	float ax = abs(x);
	float p = Polynomial7(ax, vec4(1.5707963050, -0.2145988016, 0.0889789874, -0.0501743046),
						  vec4(0.0308918810, -0.0170881256, 0.0066700901, -0.0012624911));
	float r = p * sqrt(1.0 - ax);
	return x < 0.0 ? 3.14159265358979 - r : r;
}

float ArcSin(float x)
{
	return 1.57079632679490 - ArcCos(x);
}

// atan2(y, x): atan(t) for t = min(|x|, |y|) / max(|x|, |y|) in [0, 1] with
// the polynomial of degree 17 of Abramowitz and Stegun 4.4.49 (error below
// 1e-7), then the octant. 0 at the origin.
float ArcTan2(float y, float x)
{
	float ax = abs(x), ay = abs(y);
	float hi = max(ax, ay);
	float t = hi == 0.0 ? 0.0 : min(ax, ay) / hi;
	float t2 = t * t;
	float p = Polynomial7(t2, vec4(-0.3333314528, 0.1999355085, -0.1420889944, 0.1065626393),
						  vec4(-0.0752896400, 0.0429096138, -0.0161657367, 0.0028662257));
	p = p * t2 + 1.0;
	float r = p * t;
	r = ax < ay ? 1.57079632679490 - r : r;
	r = x < 0.0 ? 3.14159265358979 - r : r;
	return y < 0.0 ? -r : r;
}

#endif
