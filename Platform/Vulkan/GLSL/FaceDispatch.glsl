// A compute dispatch over several cube faces' ranges (Clouds/FaceDispatch.h):
// entry k of a table is (face, first group, groups per row, 0), the faces'
// groups numbered on one after another in rows of FACE_DISPATCH_ROW_GROUPS.
#ifndef VANTO_FACE_DISPATCH_GLSL
#define VANTO_FACE_DISPATCH_GLSL

#define FACE_DISPATCH_ROW_GROUPS 32768u

uint FaceDispatchGroup()
{
	return gl_WorkGroupID.x + gl_WorkGroupID.y * FACE_DISPATCH_ROW_GROUPS;
}

// The entry of the table whose groups hold this group: the last that starts
// at or before it (unused entries start past every group).
#define FACE_DISPATCH_ENTRY(table, entry)                                          \
	{                                                                              \
		uint group_ = FaceDispatchGroup();                                         \
		entry = uvec4(table[0]);                                                   \
		for (int k_ = 1; k_ < 6; k_++)                                             \
			if (uint(table[k_].y) <= group_)                                       \
				entry = uvec4(table[k_]);                                          \
	}

// This invocation's position from the corner of its face's range.
uvec2 FaceDispatchInvocation(uvec4 entry, uint edge)
{
	uint local = FaceDispatchGroup() - entry.y;
	return uvec2(local % entry.z, local / entry.z) * edge + gl_LocalInvocationID.xy;
}

#endif
