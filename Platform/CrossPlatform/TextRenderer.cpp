/*
 * Turns a text line into one constant record and an array of glyph rectangles, then draws them in
 * up to two passes. RestoreDeviceObjects creates the buffers and the texture but only marks the
 * effect for loading; the next Render loads it. Within Render the line is measured first, because
 * the background and every glyph record take their vertical extent from that rectangle.
 */
#include "Platform/CrossPlatform/TextRenderer.h"

#include "Base/DeleteAndNull.h"
#include "Platform/CrossPlatform/BufferRecordTable.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/TextLayout.h"
#include "Platform/CrossPlatform/Texture.h"

namespace vanto::crossplatform
{
	VANTO_CHECK_CONSTANT_BUFFER_RECORD(TextConstants);
	VANTO_CHECK_STRUCTURED_BUFFER_ELEMENT(FontChar, "FontChar");

	TextRenderer::~TextRenderer()
	{
		InvalidateDeviceObjects();
	}

	void TextRenderer::RestoreDeviceObjects(RenderPlatform *r)
	{
		renderPlatform = r;
		constants.RestoreDeviceObjects(r);
		fontChars.RestoreDeviceObjects(r, kMaxTextLineChars, false, false, nullptr);
		RecompileShaders();
		delete fontTexture;
		fontTexture = r ? r->CreateTexture("Font16.png") : nullptr;
	}

	void TextRenderer::InvalidateDeviceObjects()
	{
		fontChars.InvalidateDeviceObjects();
		constants.InvalidateDeviceObjects();
		base::DeleteAndNull(effect);
		// The techniques were looked up in the effect just deleted, so they are cleared with it.
		backgTechnique = textTechnique = nullptr;
		base::DeleteAndNull(fontTexture);
		renderPlatform = nullptr;
	}

	void TextRenderer::RecompileShaders()
	{
		if (renderPlatform)
			recompile = true;
	}

	void TextRenderer::LoadEffect()
	{
		// Cleared before the attempt, so a failed load is not repeated at each draw; Render then
		// returns early until RecompileShaders asks again.
		recompile = false;
		delete effect;
		effect = renderPlatform->CreateEffect("font", EffectDefines());
		backgTechnique = textTechnique = nullptr;
		fontTextureResource = ShaderResource();
		if (!effect)
			return;
		constants.LinkToEffect(effect, "TextConstants");
		backgTechnique = effect->GetTechniqueByName("backg");
		textTechnique = effect->GetTechniqueByName("text");
		fontTextureResource = effect->GetShaderResource("fontTexture");
	}

	void TextRenderer::Render(DeviceContext &deviceContext, float x, float y, float screenWidth, float screenHeight, const char *text,
							  const float *colour, const float *background)
	{
		// Before a restore, or without the effect, there is nothing to draw with.
		if (!renderPlatform)
			return;
		if (recompile)
			LoadEffect();
		// The target size is a divisor in the layout, so zero must not get past here.
		if (!effect || screenWidth <= 0.0f || screenHeight <= 0.0f)
			return;
		constants.colour = colour ? vec4(colour) : vec4(1.0f, 1.0f, 1.0f, 1.0f);
		constants.background = background ? vec4(background) : vec4(0.0f, 0.0f, 0.0f, 0.0f);
		const float w = MeasureTextLine(text, fontScale);
		const float h = kTextLineHeight * fontScale;
		constants.rect = TextLineRect(x, y, screenWidth, screenHeight, w, h);
		effect->SetConstantBuffer(deviceContext, &constants);
		if (constants.background.w > 0.0f)
		{
			effect->Apply(deviceContext, backgTechnique, 0);
			renderPlatform->DrawQuad(deviceContext);
			effect->Unapply(deviceContext);
		}
		// Stays 0 if no CPU memory is available, which leaves the draw below without vertices.
		int n = 0;
		if (FontChar *chars = fontChars.GetBuffer(deviceContext))
			n = LayoutTextLine(text, x, constants.rect, screenWidth, fontScale, chars, fontChars.GetCount());
		effect->SetTexture(deviceContext, fontTextureResource, fontTexture, -1, -1);
		effect->Apply(deviceContext, textTechnique, 0);
		effect->SetConstantBuffer(deviceContext, &constants);
		fontChars.Apply(deviceContext, effect, "fontChars");
		renderPlatform->SetTopology(deviceContext, Topology::TRIANGLELIST);
		// Two triangles per glyph without an index buffer: 5 visible characters make 30 vertices.
		renderPlatform->Draw(deviceContext, 6 * n, 0);
		effect->UnbindTextures(deviceContext);
		effect->Unapply(deviceContext);
	}
}
