// acos, asin and atan2 as polynomials of our own, the same ones the DXBC
// writer emits for GLSL's built-ins (DXBC has no inverse trigonometry), so
// every back end runs the same arithmetic: the drivers' built-ins are only
// good to about 1e-3 (lavapipe's), which the sky tables would carry, while
// these are good to 1e-7.
#ifndef VANTO_INVERSE_TRIGONOMETRY_GLSL
#define VANTO_INVERSE_TRIGONOMETRY_GLSL

// acos(|x|) = sqrt(1 - |x|) p(|x|) with the polynomial of degree 7 of
// Abramowitz and Stegun 4.4.46 (error below 2e-8), mirrored for negative x.
float ArcCos(float x)
{
	float ax = abs(x);
	float p = -0.0012624911;
	p = p * ax + 0.0066700901;
	p = p * ax - 0.0170881256;
	p = p * ax + 0.0308918810;
	p = p * ax - 0.0501743046;
	p = p * ax + 0.0889789874;
	p = p * ax - 0.2145988016;
	p = p * ax + 1.5707963050;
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
	float p = 0.0028662257;
	p = p * t2 - 0.0161657367;
	p = p * t2 + 0.0429096138;
	p = p * t2 - 0.0752896400;
	p = p * t2 + 0.1065626393;
	p = p * t2 - 0.1420889944;
	p = p * t2 + 0.1999355085;
	p = p * t2 - 0.3333314528;
	p = p * t2 + 1.0;
	float r = p * t;
	r = ax < ay ? 1.57079632679490 - r : r;
	r = x < 0.0 ? 3.14159265358979 - r : r;
	return y < 0.0 ? -r : r;
}

#endif
