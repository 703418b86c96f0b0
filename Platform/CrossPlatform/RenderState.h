#pragma once
// Render-state descriptions and the state objects the platform makes from
// them. The numeric values are shared with the compiled effect files.
#include "Base/NonCopyable.h"

#include <cstdint>
#include <cstring>

namespace vanto::crossplatform
{
	enum class RenderStateType : int
	{
		NONE = 0,
		BLEND = 1,
		DEPTH = 2,
		RASTERIZER = 3,
		RTFORMAT = 4
	};

	enum class BlendOperation : int
	{
		NONE = 0, // blending off for that target
		ADD = 1,
		SUBTRACT = 2,
		MAX = 3,
		MIN = 4
	};

	enum class BlendOption : int
	{
		ZERO = 0,
		ONE = 1,
		SRC_COLOR = 2,
		INV_SRC_COLOR = 3,
		SRC_ALPHA = 4,
		INV_SRC_ALPHA = 5,
		DEST_ALPHA = 6,
		INV_DEST_ALPHA = 7,
		DEST_COLOR = 8,
		INV_DEST_COLOR = 9,
		SRC_ALPHA_SAT = 10,
		BLEND_FACTOR = 11,
		INV_BLEND_FACTOR = 12,
		SRC1_COLOR = 13,
		INV_SRC1_COLOR = 14,
		SRC1_ALPHA = 15,
		INV_SRC1_ALPHA = 16
	};

	enum class DepthComparison : int
	{
		ALWAYS = 0,
		NEVER = 1,
		LESS = 2,
		EQUAL = 3,
		LESS_EQUAL = 4,
		GREATER = 5,
		NOT_EQUAL = 6,
		GREATER_EQUAL = 7
	};

	enum class CullFaceMode : int
	{
		NONE = 0,
		FRONT = 1,
		BACK = 2,
		FRONTANDBACK = 3
	};

	enum class FrontFace : int
	{
		CLOCKWISE = 0,
		COUNTERCLOCKWISE = 1
	};

	enum class PolygonMode : int
	{
		POINT = 0,
		LINE = 1,
		FILL = 2
	};

	struct RTBlendDesc
	{
		BlendOperation blendOperation;
		BlendOperation blendOperationAlpha;
		BlendOption SrcBlend;
		BlendOption DestBlend;
		BlendOption SrcBlendAlpha;
		BlendOption DestBlendAlpha;
		uint8_t RenderTargetWriteMask; // 15: all channels
	};

	struct BlendDesc
	{
		bool AlphaToCoverageEnable;
		bool IndependentBlendEnable;
		int numRTs;
		RTBlendDesc RenderTarget[8];
	};

	struct DepthStencilDesc
	{
		bool test;
		bool write;
		DepthComparison comparison;
	};

	struct RasterizerDesc
	{
		int rasterizerFlag; // 0 or 1, from the effect file; its meaning belongs to the back ends
		CullFaceMode cullFaceMode;
		FrontFace frontFace;
		PolygonMode polygonMode;
		int reserved;
	};

	struct RenderTargetFormatDesc
	{
		int formats[8]; // pixel output format codes; 0 = no target
	};

	// The kind, then the description of that kind; every field starts at zero.
	struct RenderStateDesc
	{
		RenderStateDesc() { std::memset(static_cast<void *>(this), 0, sizeof(*this)); }

		RenderStateType type;
		union
		{
			BlendDesc blend;
			DepthStencilDesc depth;
			RasterizerDesc rasterizer;
			RenderTargetFormatDesc rtFormat;
		};
	};

	class RenderState : public base::NonCopyable
	{
	public:
		virtual ~RenderState() = default;

		RenderStateDesc desc;
		RenderStateType type = RenderStateType::NONE;
	};
}
