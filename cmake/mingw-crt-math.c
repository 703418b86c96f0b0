/* Every DLL and program of the Windows build links these in place of
 * mingw-w64's own libmingwex versions, which work on the x87 unit in long
 * double and took about half the time of the sky's and clouds' tests: here
 * each call goes to the C runtime's (msvcrt.dll's) SSE2 function. msvcrt.dll
 * has no exp2f or log2f, so those two go through its double exp and log,
 * whose error is far below a float's step. Archive members are pulled only
 * for names still undefined, and this library comes before the compiler's,
 * so a DLL that calls none of them takes none. */
#include <math.h>

#define VANTO_CRT_MATH_1(type, name)     \
  extern type (*__imp_##name)(type);     \
  type name(type x) { return __imp_##name(x); }
#define VANTO_CRT_MATH_2(type, name)         \
  extern type (*__imp_##name)(type, type);   \
  type name(type x, type y) { return __imp_##name(x, y); }

VANTO_CRT_MATH_1(double, exp)
VANTO_CRT_MATH_1(double, log)
VANTO_CRT_MATH_1(double, sin)
VANTO_CRT_MATH_1(double, cos)
VANTO_CRT_MATH_2(double, pow)
VANTO_CRT_MATH_2(double, atan2)
VANTO_CRT_MATH_1(float, expf)
VANTO_CRT_MATH_1(float, logf)
VANTO_CRT_MATH_1(float, log10f)
VANTO_CRT_MATH_1(float, sinf)
VANTO_CRT_MATH_1(float, cosf)
VANTO_CRT_MATH_1(float, tanf)
VANTO_CRT_MATH_1(float, asinf)
VANTO_CRT_MATH_1(float, acosf)
VANTO_CRT_MATH_1(float, atanf)
VANTO_CRT_MATH_2(float, powf)
VANTO_CRT_MATH_2(float, atan2f)

float exp2f(float x) { return (float)__imp_exp((double)x * 0.69314718055994530942); }
float log2f(float x) { return (float)(__imp_log((double)x) * 1.44269504088896340736); }
