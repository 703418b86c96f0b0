#include "Bindings.glsl"

STRUCTURED_BUFFER_BINDING(0) InputValues { vec4 inputValues[]; };
RW_STRUCTURED_BUFFER_BINDING(0) OutputValues { vec4 outputValues[]; };

#ifdef VANTO_COMPUTE_SHADER
layout(local_size_x = 16, local_size_y = 1, local_size_z = 1) in;

void CS_Double()
{
	uint i = gl_GlobalInvocationID.x;
	if (i < uint(outputValues.length()))
		outputValues[i] = inputValues[i] * 2.0 + vec4(1.0);
}
#endif
