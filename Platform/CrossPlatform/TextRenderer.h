#pragma once
// Draws one line of debug text into the current render target with the
// bitmap font "Font16.png" and the effect "font": an optional background
// quad, then one textured quad per visible character, whose rectangles come
// from the structured buffer "fontChars".
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/ShaderResource.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"
#include "Platform/CrossPlatform/TextRecords.h"

namespace vanto::crossplatform
{
	class TextRenderer : public base::NonCopyable
	{
	public:
		~TextRenderer();

		void RestoreDeviceObjects(RenderPlatform *renderPlatform);
		void InvalidateDeviceObjects();
		// The effect is (re)loaded before the next draw.
		void RecompileShaders();
		// x, y: top-left of the line in pixels, y down from the top of a W x H target.
		// Null colours mean white text and no background.
		void Render(DeviceContext &deviceContext, float x, float y, float screenWidth, float screenHeight, const char *text,
					const float *colour = nullptr, const float *background = nullptr);

		float fontScale = 1.0f;
		Effect *effect = nullptr; // owned
		EffectTechnique *backgTechnique = nullptr;
		EffectTechnique *textTechnique = nullptr;
		ShaderResource fontTextureResource;
		ConstantBuffer<TextConstants> constants;
		StructuredBuffer<FontChar> fontChars;
		Texture *fontTexture = nullptr; // owned
		RenderPlatform *renderPlatform = nullptr;
		bool recompile = false;

	private:
		void LoadEffect();
	};
}
