// Cube faces in the usual order (+x, -x, +y, -y, +z, -z), as cube lookups
// and render-target layers number them.
#ifndef VANTO_CUBE_FACE_GLSL
#define VANTO_CUBE_FACE_GLSL

// The direction a cube lookup gives the point st (in [-1, 1], t down) of a face.
vec3 FaceDirection(int face, vec2 st)
{
	switch (face)
	{
	case 0: return vec3(1.0, -st.y, -st.x);
	case 1: return vec3(-1.0, -st.y, st.x);
	case 2: return vec3(st.x, 1.0, st.y);
	case 3: return vec3(st.x, -1.0, -st.y);
	case 4: return vec3(st.x, -st.y, 1.0);
	}
	return vec3(-st.x, -st.y, -1.0);
}

#endif
