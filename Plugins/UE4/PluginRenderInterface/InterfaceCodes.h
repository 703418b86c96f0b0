#pragma once
// The numbers that cross the C interface: frame flags, result codes,
// renderer types, and the answers to the record-size query.
namespace vanto
{
	// The frame flags of RenderFrameStruct::frameFlags; other bits are ignored.
	enum FrameFlags : int
	{
		FRAME_ALT_CLOUD_SHADOW = 0x2,
		FRAME_DEPTH_FROM_FRUSTUM = 0x8,
		FRAME_CUBEMAP = 0x10,
		FRAME_STEREO = 0x20,
		FRAME_STEREO_TYPE_3 = 0x40,
		FRAME_POST_TRANSLUCENT = 0x80,
		FRAME_VIEW_TYPE_2 = 0x100,
		FRAME_DEPTH_BLEND = 0x200,
		FRAME_UPDATE_ONLY = 0x400,
		FRAME_CLEAR = 0x800
	};

	// What an export that answers with a code did.
	enum ResultCode : int
	{
		RESULT_DONE = 0,
		RESULT_NO_SKYLIGHT = 10, // StaticProbeSkylight only
		RESULT_NOT_READY = 50,   // no device, renderer, platform or device objects, or
		                         // nothing to parse
		RESULT_FAILED = 100
	};

	// The renderer the host draws with: Unity's codes plus one of our own.
	enum RendererType : int
	{
		RENDERER_NONE = -1,
		RENDERER_D3D11 = 2,
		RENDERER_UNITY_NULL = 4,
		RENDERER_D3D12 = 18,
		RENDERER_VULKAN = 21,
		RENDERER_D3D12_ALTERNATE = 23,
		RENDERER_D3D11_NO_STATE_SAVE = 1002
	};

	// Answers a name that begins with "sizeof:" (as written) with the size of
	// the record named after it, compared case-insensitively, or 0 for an
	// unknown record; false for a name without the prefix.
	bool AnswerSizeofQuery(const char *name, int &answer);
} // namespace vanto
