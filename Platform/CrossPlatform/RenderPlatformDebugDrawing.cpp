// The base debug drawing of the render platform, built on the back end's
// primitive operations and the platform's "debug" and "solid" effects. Until
// those effects are loaded the operations that need them draw nothing.
#include "Platform/CrossPlatform/RenderPlatform.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Material.h"
#include "Platform/CrossPlatform/Mesh.h"
#include "Platform/CrossPlatform/ProjectionAnalysis.h"
#include "Platform/CrossPlatform/ProjectionMatrices.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"
#include "Platform/CrossPlatform/TextRenderer.h"
#include "Platform/CrossPlatform/Texture.h"
#include "Platform/CrossPlatform/ViewMatrices.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace vanto::crossplatform
{
	namespace
	{
		// Debug-mode counters of DrawTexture, shared by every platform.
		int mipCountdown = 100;
		// Rises by one on every 100th debug draw and is never reset; users take it modulo a
		// texture's mip count, so a counter of 7 on a texture with 5 mips shows mip 2.
		int mipCounter = 0;
		int layerCountdown = 20;
		int layerCounter = 0;

		// Rounds up so that a partly filled compute group is still dispatched: CeilDiv(5, 4) is 8
		// / 4 = 2. Holds for non-negative a and positive b.
		int CeilDiv(int a, int b)
		{
			return (a + b - 1) / b;
		}

		vec3 Cross(const vec3 &a, const vec3 &b)
		{
			return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
		}

		float Length(const vec3 &v)
		{
			return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
		}
	}

	// Turns a pixel rectangle into fractions of the texture's size: x 256 and width 512 on a
	// texture 1024 wide give 0.25 and 0.5. A missing viewport or texture, or an empty texture,
	// yields the whole range 0, 0, 1, 1, which also keeps the divisions below away from zero.
	vec4 RenderPlatform::ViewportToTexCoordsXYWH(const Viewport *v, const Texture *t)
	{
		if (!v || !t || t->GetWidth() <= 0 || t->GetLength() <= 0)
			return vec4(0.0f, 0.0f, 1.0f, 1.0f);
		const float w = float(t->GetWidth()), l = float(t->GetLength());
		return vec4(float(v->x) / w, float(v->y) / l, float(v->w) / w, float(v->h) / l);
	}

	// Clears by drawing a quad with the "clear" technique instead of an API clear, so it acts on
	// whatever target and viewport are active at the call.
	void RenderPlatform::Clear(DeviceContext &deviceContext, vec4 colour)
	{
		if (!debugEffect)
			return;
		EffectTechnique *clear = debugEffect->GetTechniqueByName("clear");
		debugConstants->debugColour = colour;
		debugEffect->SetConstantBuffer(deviceContext, debugConstants);
		debugEffect->Apply(deviceContext, clear, 0);
		DrawQuad(deviceContext);
		debugEffect->Unapply(deviceContext);
	}

	// Reads three floats from each end point and four from the colour, then hands a two-vertex
	// list to DrawLines.
	void RenderPlatform::DrawLine(DeviceContext &deviceContext, const float *start, const float *end, const float *colour)
	{
		if (!start || !end || !colour)
			return;
		PosColourVertex line[2];
		line[0].pos = vec3(start[0], start[1], start[2]);
		line[1].pos = vec3(end[0], end[1], end[2]);
		line[0].colour = line[1].colour = vec4(colour[0], colour[1], colour[2], colour[3]);
		DrawLines(deviceContext, line, 2, false, false, false);
	}

	// Draws a quad given in pixels from the top left of viewport 0. It uploads the whole of
	// debugConstants, so values that DrawTexture or DrawDepth stored there beforehand reach the
	// shader in the same upload as the rectangle.
	void RenderPlatform::DrawQuad(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Effect *effect, EffectTechnique *technique, const char *pass)
	{
		if (!effect)
			return;
		const Viewport v = GetViewport(deviceContext, 0);
		// An empty viewport would make the divisions for the rectangle divide by zero.
		if (v.w <= 0 || v.h <= 0)
			return;
		const float W = float(v.w), H = float(v.h);
		// The caller may pass any effect, so the shared constants are tied to that effect's own
		// "DebugConstants" block before they are set on it.
		debugConstants->LinkToEffect(effect, "DebugConstants");
		// Clip space runs from -1 to 1 with y upwards, so the origin is the quad's lower left
		// corner, hence y1 + dy. In a 1000 by 500 viewport, x1 = 100, y1 = 50, dx = 200, dy = 100
		// give x -0.8, y 0.4, width 0.4 and height 0.4; the top edge is then 0.8, which is pixel
		// row 50.
		debugConstants->rect = vec4(2.0f * float(x1) / W - 1.0f, 1.0f - 2.0f * float(y1 + dy) / H, 2.0f * float(dx) / W, 2.0f * float(dy) / H);
		effect->SetConstantBuffer(deviceContext, debugConstants);
		effect->Apply(deviceContext, technique, pass);
		DrawQuad(deviceContext);
		effect->Unapply(deviceContext);
	}

	// Picks a technique and texture slot from the kind of texture, fills the shared constants and
	// leaves the drawing to the pixel-rectangle DrawQuad. A null texture draws with the untextured
	// technique. In debug mode it also steps through mips and cubemap array layers over successive
	// calls and prints the current numbers on top.
	void RenderPlatform::DrawTexture(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Texture *texture, vec4 multiplier,
									 bool blend, float gamma, bool debug)
	{
		(void)blend;
		if (!debugEffect)
			return;
		// The constants are shared and keep their last values, for instance the lod left by
		// DrawCubemap, so the lod and the layer are reset on each call.
		debugConstants->displayLod = 0.0f;
		// Counts debug calls from all callers together, not frames: two debug textures drawn per
		// frame advance the mip every 50 frames.
		if (debug && --mipCountdown <= 0)
		{
			mipCounter++;
			mipCountdown = 100;
		}
		if (texture && debug)
		{
			// The floor of 1 keeps the modulo below from dividing by zero when a texture reports
			// no mips.
			const int mips = texture->GetMipCount() > 0 ? texture->GetMipCount() : 1;
			debugConstants->displayLod = float(mipCounter % mips);
			// In debug mode an invalid texture is treated as null, so it falls through to the
			// untextured technique and gets no labels.
			if (!texture->IsValid())
				texture = nullptr;
		}
		debugConstants->gamma = gamma;
		debugConstants->multiplier = multiplier;
		debugConstants->displayLayer = 0.0f;
		EffectTechnique *technique = untexturedTechnique;
		// The order of the tests matters: a cubemap array is also a cubemap, so the array test
		// must precede the plain one, and the format test applies only to textures that are
		// neither volumes nor cubemaps.
		if (texture && texture->GetDimension() == 3)
		{
			technique = showVolumeTechnique;
			debugEffect->SetTexture(deviceContext, volumeTextureResource, texture, -1, -1);
		}
		else if (texture && texture->IsCubemap() && texture->GetArraySize() > 1)
		{
			technique = debugEffect->GetTechniqueByName("show_cubemap_array");
			debugEffect->SetTexture(deviceContext, "cubeTextureArray", texture, -1, -1);
			// The layer counter advances only here, once per 20 debug draws of cubemap arrays, so
			// other textures do not disturb it.
			if (debug && --layerCountdown <= 0)
			{
				layerCounter++;
				layerCountdown = 20;
			}
			// The array size is above 1 in this branch, so the modulo is well defined; counter 8
			// with 6 cubes shows cube 2.
			debugConstants->displayLayer = float(layerCounter % texture->GetArraySize());
		}
		else if (texture && texture->IsCubemap())
		{
			technique = debugEffect->GetTechniqueByName("show_cubemap");
			debugEffect->SetTexture(deviceContext, "cubeTexture", texture, -1, -1);
		}
		else if (texture && texture->GetFormat() == PixelFormat::R_32_UINT)
		{
			// The HDR glow keeps RGB9E5 colour in 32-bit unsigned texels, which
			// the float "textured" view cannot read; this view unpacks them.
			technique = debugEffect->GetTechniqueByName("show_packed_colour");
			debugEffect->SetTexture(deviceContext, "packedColourTexture", texture, -1, -1);
		}
		else if (texture)
		{
			technique = texturedTechnique;
			debugEffect->SetTexture(deviceContext, imageTextureResource, texture, -1, -1);
		}
		DrawQuad(deviceContext, x1, y1, dx, dy, debugEffect, technique, "noblend");
		debugEffect->UnbindTextures(deviceContext);
		if (debug && texture)
		{
			const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, back[4] = {0.0f, 0.0f, 0.0f, 0.5f};
			if (texture->GetMipCount() > 1 && mipCounter >= 1 && mipCounter <= 9)
				Print(deviceContext, x1, y1, std::to_string(mipCounter).c_str(), white, back);
			if (texture->GetArraySize() > 1)
			{
				// The temporary string made by to_string lives until the full expression ends, so
				// the pointer stays valid for the whole Print call.
				const int layer = layerCounter % texture->GetArraySize();
				Print(deviceContext, x1, y1, layer < 10 ? std::to_string(layer).c_str() : "0", white, back);
			}
		}
	}

	// Spreads the one factor over all four channels, alpha included.
	void RenderPlatform::DrawTexture(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Texture *texture, float multiplier,
									 bool blend, float gamma, bool debug)
	{
		DrawTexture(deviceContext, x1, y1, dx, dy, texture, vec4(multiplier, multiplier, multiplier, multiplier), blend, gamma, debug);
	}

	// Shows a depth texture as linear distance. The texture kind selects the technique and its
	// slot, the projection supplies the frustum constants and the depth direction, and the
	// optional viewport limits which part of the texture is read.
	void RenderPlatform::DrawDepth(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Texture *texture, const int4 *viewport, const float *proj)
	{
		if (!debugEffect)
			return;
		const char *techniqueName = "show_depth";
		const char *slot = "imageTexture";
		// The multisample test comes first, so a multisampled texture uses the "show_depth_ms"
		// technique even if it is also a cubemap.
		if (texture && texture->GetSampleCount() > 0)
		{
			techniqueName = "show_depth_ms";
			slot = "imageTextureMS";
		}
		else if (texture && texture->IsCubemap())
		{
			techniqueName = "show_depth_cube";
			slot = "cubeTexture";
		}
		debugEffect->SetTexture(deviceContext, slot, texture, -1, -1);
		// Without a projection of its own the call uses the one of the current view.
		if (!proj)
			proj = deviceContext.viewStruct.proj;
		const Frustum frustum = GetFrustumFromProjectionMatrix(proj);
		debugConstants->frustumTangents = vec4(frustum.tanHalfHorizontalFov, frustum.tanHalfVerticalFov, frustum.horizontalOffset, frustum.verticalOffset);
		// A projection with an infinite far plane has no usable farZ, so anything infinite, NaN,
		// zero or negative is replaced by a fixed distance and the conversion parameters stay
		// finite.
		const float fadeDistance = (std::isfinite(frustum.farZ) && frustum.farZ > 0.0f) ? frustum.farZ : 300000.0f;
		debugConstants->depthToLinFadeDistParams = GetDepthToDistanceParameters(deviceContext.viewStruct, fadeDistance);
		Viewport v;
		// The int4 is read as x, y, width, height, so z and w are sizes here and not coordinates.
		if (viewport)
			v = Viewport{viewport->x, viewport->y, viewport->z, viewport->w};
		// A null pointer makes ViewportToTexCoordsXYWH return the full 0 to 1 range, so the whole
		// texture is shown.
		debugConstants->viewportTexCoords = ViewportToTexCoordsXYWH(viewport ? &v : nullptr, texture);
		DrawQuad(deviceContext, x1, y1, dx, dy, debugEffect, debugEffect->GetTechniqueByName(techniqueName),
				 frustum.reverseDepth ? "reverse_depth" : "forward_depth");
		// Only one of the three slots was filled above, but all three are cleared so that this
		// code need not track which one it was.
		debugEffect->SetTexture(deviceContext, "imageTexture", nullptr, -1, -1);
		debugEffect->SetTexture(deviceContext, "imageTextureMS", nullptr, -1, -1);
		debugEffect->SetTexture(deviceContext, "cubeTexture", nullptr, -1, -1);
		debugEffect->UnbindTextures(deviceContext);
	}

	void RenderPlatform::Print(DeviceContext &deviceContext, int x, int y, const char *text, const float *colour, const float *background)
	{
		if (!textRenderer || !text)
			return;
		const float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f}, none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		const Viewport v = GetViewport(deviceContext, 0);
		const char *line = text;
		float py = float(y);
		while (true)
		{
			// The renderer receives a pointer into the caller's text from the current line
			// onwards, with later newlines still in it; nothing is copied or cut.
			textRenderer->Render(deviceContext, float(x), py, float(v.w), float(v.h), line, colour ? colour : yellow, background ? background : none);
			const char *next = std::strchr(line, '\n');
			if (!next)
				break;
			// After a trailing newline this points at the terminating zero, so one last call is
			// made with an empty string.
			line = next + 1;
			py += 16.0f;
		}
	}

	// Draws a circle around pos in the plane perpendicular to dir. Two perpendicular axes of
	// length radius are built in that plane, and each point is pos + axis1 * cos + axis2 * sin.
	// The length of dir does not matter, but a zero dir collapses every point onto pos.
	void RenderPlatform::DrawCircle(DeviceContext &deviceContext, const float *pos, const float *dir, float radius, const float *colour, bool fill)
	{
		(void)fill;
		if (!pos || !dir || !colour)
			return;
		vec3 d(dir[0], dir[1], dir[2]);
		const float dl = Length(d);
		if (dl > 0.0f)
			d = vec3(d.x / dl, d.y / dl, d.z / dl);
		vec3 axis1 = Cross(vec3(0.0f, 0.0f, 1.0f), d);
		const float l1 = Length(axis1);
		// For a unit d, this length is the sine of the angle between d and the z axis. At 0.1 or
		// less, about 5.7 degrees, the cross product is too short to give a steady direction, so
		// the y axis is used instead. That result needs no scaling, since d is then almost
		// perpendicular to y and the length is at least 0.99.
		if (l1 > 0.1f)
			axis1 = vec3(axis1.x / l1, axis1.y / l1, axis1.z / l1);
		else
			axis1 = Cross(d, vec3(0.0f, 1.0f, 0.0f));
		axis1 *= radius;
		// d has length 1 and is perpendicular to axis1, so axis2 comes out with length radius as
		// well.
		const vec3 axis2 = Cross(d, axis1);
		PosColourVertex lines[36];
		for (int j = 0; j < 36; j++)
		{
			// Dividing by 35 and not 36 makes point 35 fall at a full turn, on top of point 0,
			// which closes the outline. The step is 360 / 35, about 10.3 degrees.
			const float a = float(j) / 35.0f * 2.0f * std::numbers::pi_v<float>;
			const float c = std::cos(a), s = std::sin(a);
			lines[j].pos = vec3(pos[0] + axis1.x * c + axis2.x * s, pos[1] + axis1.y * c + axis2.y * s, pos[2] + axis1.z * c + axis2.z * s);
			lines[j].colour = vec4(colour[0], colour[1], colour[2], colour[3]);
		}
		DrawLines(deviceContext, lines, 36, true, false, false);
	}

	// Here dir is both the offset of the centre from the camera and the circle's normal, so the
	// circle faces the camera. Its length therefore matters, unlike in the other overload: with
	// length 1, a radius of 0.1 covers about 5.7 degrees to each side.
	void RenderPlatform::DrawCircle(DeviceContext &deviceContext, const float *dir, float radius, const float *colour, bool fill)
	{
		if (!dir)
			return;
		const vec3 &camPos = deviceContext.viewStruct.cam_pos;
		float pos[3] = {camPos.x + dir[0], camPos.y + dir[1], camPos.z + dir[2]};
		DrawCircle(deviceContext, pos, dir, radius, colour, fill);
	}

	// Draws the cubemap on a sphere inside a small viewport. The offsets place the viewport's
	// centre, with -1 to 1 spanning the current viewport and y upwards, and size is a fraction of
	// each dimension. The previous viewport is restored at the end.
	void RenderPlatform::DrawCubemap(DeviceContext &deviceContext, Texture *cubemap, float offsetX, float offsetY, float size, float exposure, float gamma,
									 float displayLod)
	{
		if (!debugEffect)
			return;
		const Viewport saved = GetViewport(deviceContext, 0);
		const int W = saved.w, H = saved.h;
		Viewport v;
		v.w = int(float(W) * size);
		v.h = int(float(H) * size);
		// Centre minus half the width: with W = 1000, size = 0.2 and offsetX = 0 this is 500 - 100
		// = 400.
		v.x = int(0.5f * (1.0f + offsetX) * float(W) - float(int(std::floor(float(W) * size))) / 2.0f);
		v.y = int(0.5f * (1.0f - offsetY) * float(H) - float(int(std::floor(float(H) * size))) / 2.0f);
		SetViewports(deviceContext, 1, &v);
		// The aspect ratio scales the vertical angle; a viewport that rounds to zero width falls
		// back to 1 instead of dividing by zero.
		const float vfov = v.w > 0 ? float(v.h) / float(v.w) : 1.0f;
		math::Matrix4x4 proj(MakeDepthReversedProjectionMatrix(1.0f, vfov, 0.1f, 100.0f));
		const math::Matrix4x4 &view = deviceContext.viewStruct.view;
		// This reduces to 12 * m[0]. A sphere of radius 6 at that distance projects to about 6 *
		// m[0] / d = 0.5, half of the way from centre to edge, whatever the field of view. The 3.0
		// is half the radius set below, so change the two together.
		const float d = 2.0f * 3.0f / (0.5f / proj.m[0]);
		math::Matrix4x4 world;
		world.Identity();
		// Elements 12 to 14 hold the translation in this row-vector layout, and the third column
		// of the view rotation is the view's z axis in world space. The sphere is thus shifted by
		// d along negative view z.
		for (int i = 0; i < 3; i++)
			world.m[12 + i] = view.m[i * 4 + 2] * -d;
		math::Matrix4x4 wv, wvp;
		math::Multiply4x4(wv, world, view);
		math::Multiply4x4(wvp, wv, proj);
		debugConstants->debugWorldViewProj = static_cast<const float *>(wvp);
		debugConstants->displayLod = displayLod;
		debugConstants->latitudes = 16;
		debugConstants->longitudes = 32;
		debugConstants->radius = 6.0f;
		debugConstants->multiplier = vec4(exposure, exposure, exposure, 0.0f);
		debugConstants->gamma = gamma;
		debugEffect->SetConstantBuffer(deviceContext, debugConstants);
		debugEffect->SetTexture(deviceContext, "cubeTexture", cubemap, -1, -1);
		debugEffect->Apply(deviceContext, "draw_cubemap_sphere", 0);
		SetTopology(deviceContext, Topology::TRIANGLESTRIP);
		// The 32 and 16 must match longitudes and latitudes above: 33 * 17 * 2 = 1122 strip
		// vertices.
		Draw(deviceContext, (32 + 1) * (16 + 1) * 2, 0);
		debugEffect->SetTexture(deviceContext, "cubeTexture", nullptr, -1, -1);
		debugEffect->Unapply(deviceContext);
		SetViewports(deviceContext, 1, &saved);
	}

	// Projects a 3D position to pixels of viewport 0 and prints there, with the offsets added in
	// pixels after projection.
	void RenderPlatform::PrintAt3dPos(DeviceContext &deviceContext, const float *pos, const char *text, const float *colour, const float *background,
									  int offsetX, int offsetY, bool centred)
	{
		if (!pos || !text)
			return;
		float viewProj[16];
		if (centred)
			MakeCentredViewProjMatrix(viewProj, deviceContext.viewStruct.view, deviceContext.viewStruct.proj);
		else
			MakeViewProjMatrix(viewProj, deviceContext.viewStruct.view, deviceContext.viewStruct.proj);
		// The matrix is transposed for shaders: clip component i is row i times (pos, 1).
		float clip[4];
		for (int i = 0; i < 4; i++)
			clip[i] = viewProj[i * 4] * pos[0] + viewProj[i * 4 + 1] * pos[1] + viewProj[i * 4 + 2] * pos[2] + viewProj[i * 4 + 3];
		// A negative w means the point is behind the viewer; dividing by it would mirror the text
		// onto the screen.
		if (clip[3] < 0.0f)
			return;
		const float x = clip[3] != 0.0f ? clip[0] / clip[3] : clip[0];
		const float y = clip[3] != 0.0f ? clip[1] / clip[3] : clip[1];
		const Viewport v = GetViewport(deviceContext, 0);
		// Maps -1 to 1 onto pixels with y flipped: in an 800 by 600 viewport, x = 0.5 and y = 0.5
		// give 600 and 150.
		Print(deviceContext, int((1.0f + x) / 2.0f * float(v.w)) + offsetX, int((1.0f - y) / 2.0f * float(v.h)) + offsetY, text, colour, background);
	}

	// Prepares the "solid" constants and the depth state for drawing one model. The constants are
	// stored even while the debug effect is missing; only their upload waits for it.
	void RenderPlatform::SetModelMatrix(DeviceContext &deviceContext, const double *model, const SceneLightRecord &light)
	{
		if (!model)
			return;
		math::Matrix4x4 m;
		for (int i = 0; i < 16; i++)
			m.m[i] = float(model[i]);
		// The transpose moves the model's translation to elements 12 to 14, as the world * view *
		// projection order below needs.
		m.Transpose();
		math::Matrix4x4 mv, mvp;
		math::Multiply4x4(mv, m, deviceContext.viewStruct.view);
		math::Multiply4x4(mvp, mv, deviceContext.viewStruct.proj);
		solidConstants->worldViewProj = static_cast<const float *>(mvp);
		solidConstants->world = static_cast<const float *>(m);
		solidConstants->lightIrradiance = light.lightIrradiance;
		solidConstants->lightDir = light.lightDir;
		if (debugEffect)
			debugEffect->SetConstantBuffer(deviceContext, solidConstants);
		// With reversed depth, nearer surfaces hold larger values, so the comparison has to flip
		// with the projection.
		const Frustum f = GetFrustumFromProjectionMatrix(deviceContext.viewStruct.proj);
		SetStandardRenderState(deviceContext, f.reverseDepth ? STANDARD_DEPTH_GREATER_EQUAL : STANDARD_DEPTH_LESS_EQUAL);
	}

	// Builds a grid in the horizontal plane z = centre.z. lineCount = 20 gives n = 21 lines each
	// way and h = 10, so the indices run from -10 to 10 and the grid reaches 10 squares out from
	// the centre.
	void RenderPlatform::DrawGrid(DeviceContext &deviceContext, vec3 centre, float squareSize, float brightness, int lineCount)
	{
		// A negative count could make the size below wrap round to a huge allocation.
		if (lineCount < 0)
			return;
		const int n = lineCount + 1, h = n / 2;
		const float s = squareSize, b = brightness;
		// Two vertices per line and n lines per direction: the first 2n entries hold the lines
		// along y, the last 2n those along x.
		std::vector<PosColourVertex> v(size_t(4 * n));
		for (int i = 0; i < n; i++)
		{
			v[2 * i].pos = vec3(centre.x + s * float(i - h), centre.y - s * float(h), centre.z);
			v[2 * i].colour = vec4(b / 2.0f, b / 4.0f, 0.0f, 0.2f);
			v[2 * i + 1].pos = vec3(centre.x + s * float(i - h), centre.y + s * float(h), centre.z);
			v[2 * i + 1].colour = vec4(b / 2.0f, b / 20.0f, 0.0f, 0.2f);
		}
		for (int j = 0; j < n; j++)
		{
			PosColourVertex *p = &v[size_t(2 * n + 2 * j)];
			p[0].pos = vec3(centre.x - s * float(h), centre.y + s * float(j - h), centre.z);
			p[0].colour = vec4(0.0f, b, b / 20.0f, 0.2f);
			p[1].pos = vec3(centre.x + s * float(h), centre.y + s * float(j - h), centre.z);
			// The two ends of a line differ in colour, so the positive and negative directions can
			// be told apart.
			p[1].colour = vec4(0.0f, 2.5f * b, b / 20.0f, 0.2f);
		}
		DrawLines(deviceContext, v.data(), int(v.size()), false, true, false);
	}

	// Clears every face and mip, by drawing when the texture has render targets and by compute
	// dispatch otherwise. A texture that allows neither is reported and left unchanged.
	void RenderPlatform::ClearTexture(DeviceContext &deviceContext, Texture *texture, vec4 colour)
	{
		if (!texture || !texture->IsValid() || !debugEffect)
			return;
		debugConstants->debugColour = colour;
		debugConstants->textureSize = int4(texture->GetWidth(), texture->GetLength(), texture->GetDepth(), 1);
		debugEffect->SetConstantBuffer(deviceContext, debugConstants);
		if (texture->HasRenderTargets() && texture->GetArraySize() > 0)
		{
			// A cubemap counts six faces per array element, so an array of 2 cubemaps with 5 mips
			// takes 12 * 5 = 60 draws.
			const int faces = texture->GetArraySize() * (texture->IsCubemap() ? 6 : 1);
			for (int f = 0; f < faces; f++)
				for (int m = 0; m < texture->GetMipCount(); m++)
				{
					texture->activateRenderTarget(deviceContext, f, m);
					debugEffect->Apply(deviceContext, "clear", 0);
					DrawQuad(deviceContext);
					debugEffect->Unapply(deviceContext);
					texture->deactivateRenderTarget(deviceContext);
				}
			debugEffect->UnbindTextures(deviceContext);
			return;
		}
		if (!texture->IsComputable())
		{
			VANTO_WARN_ONCE << "No method was found to clear this texture.\n";
			return;
		}
		const bool u8 = texture->GetFormat() == PixelFormat::RGBA_8_UNORM;
		const int layers = texture->NumFaces() > 0 ? texture->NumFaces() : 1;
		for (int k = 0; k < layers; k++)
		{
			int W = texture->GetWidth(), L = texture->GetLength(), D = texture->GetDepth();
			// Each step halves the extents but stops at 1, so 16 by 4 goes 8 by 2, 4 by 1, 2 by 1,
			// 1 by 1.
			for (int m = 0; m < texture->GetMipCount(); m++, W = W / 2 > 0 ? W / 2 : 1, L = L / 2 > 0 ? L / 2 : 1, D = D / 2 > 0 ? D / 2 : 1)
			{
				const char *technique = "compute_clear";
				// These counts, in groups of 4 per axis, are the ones the 3D case keeps; the 2D
				// cases replace them with groups of 8, so a width of 100 becomes 13 groups.
				int gx = CeilDiv(W, 4), gy = CeilDiv(L, 4), gz = CeilDiv(D, 4);
				if (texture->GetDimension() == 2 && texture->NumFaces() > 1)
				{
					technique = u8 ? "compute_clear_2d_array_u8" : "compute_clear_2d_array";
					// Each mip is bound by itself: the whole texture would bind mip 0 every time.
					debugEffect->SetUnorderedAccessView(deviceContext, u8 ? "FastClearTarget2DArrayU8" : "FastClearTarget2DArray", texture, k, m);
					gx = CeilDiv(W, 8), gy = CeilDiv(L, 8), gz = D;
				}
				else if (texture->GetDimension() == 2)
				{
					debugEffect->SetUnorderedAccessView(deviceContext, "FastClearTarget", texture, k, m);
					gx = CeilDiv(W, 8), gy = CeilDiv(L, 8), gz = 1;
				}
				else if (texture->GetDimension() == 3)
				{
					technique = u8 ? "compute_clear_3d_u8" : "compute_clear_3d";
					debugEffect->SetUnorderedAccessView(deviceContext, u8 ? "FastClearTarget3DU8" : "FastClearTarget3D", texture, k, m);
				}
				else
				{
					VANTO_WARN_ONCE << "Can't clear texture dim.\n";
				}
				debugEffect->Apply(deviceContext, technique, 0);
				DispatchCompute(deviceContext, gx, gy, gz);
				// The views are released after each dispatch, before the next mip is bound; a
				// target the effect does not declare is passed over.
				for (const char *target : {"FastClearTarget", "FastClearTarget2DArray", "FastClearTarget2DArrayU8", "FastClearTarget3D", "FastClearTarget3DU8"})
					if (debugEffect->GetTextureDetails(target))
						debugEffect->SetUnorderedAccessView(deviceContext, target, nullptr, -1, -1);
				debugEffect->Unapply(deviceContext);
			}
		}
		debugEffect->UnbindTextures(deviceContext);
	}

	// Fills the mip chain of one array layer by drawing each mip from the one above it. The order
	// must be ascending, since mip i + 1 reads what the previous pass wrote into mip i. A texture
	// with a single mip is left as it is.
	void RenderPlatform::GenerateMips(DeviceContext &deviceContext, Texture *texture, bool wrap, int arrayIndex)
	{
		(void)wrap;
		if (!texture || !texture->IsValid() || !debugEffect)
			return;
		EffectTechnique *copy = debugEffect->GetTechniqueByName("copy_2d");
		for (int i = 0; i < texture->GetMipCount() - 1; i++)
		{
			// Only mip i is bound for reading, so the source stays separate from mip i + 1, the
			// target of the same draw.
			debugEffect->SetTexture(deviceContext, "imageTexture", texture, arrayIndex, i);
			debugEffect->Apply(deviceContext, copy, "wrap");
			texture->activateRenderTarget(deviceContext, arrayIndex, i + 1);
			DrawQuad(deviceContext);
			texture->deactivateRenderTarget(deviceContext);
			debugEffect->Unapply(deviceContext);
		}
	}

	// Reads one texel through a compute shader: the result is written to a buffer, copied to a
	// readable one and picked out by queryId. A zero-initialised or default vec4 comes back when
	// the query cannot be made.
	vec4 RenderPlatform::TexelQuery(DeviceContext &deviceContext, int queryId, int2 pos, Texture *texture)
	{
		// A negative id would index before the buffer; an absurd one would allocate without bound.
		if (queryId < 0 || queryId >= (1 << 16))
		{
			VANTO_WARN_ONCE << "TexelQuery: query id " << queryId << " is out of range" << std::endl;
			return vec4();
		}
		// Grows the buffer to queryId + 1 entries, so id 5 needs 6 and read[queryId] stays in
		// range. Smaller ids reuse the larger buffer.
		if (queryId >= textureQueryResult->GetCount())
			textureQueryResult->RestoreDeviceObjects(this, queryId + 1, true, true, nullptr);
		if (!debugEffect)
			return vec4();
		debugConstants->queryPos = pos;
		debugEffect->SetConstantBuffer(deviceContext, debugConstants);
		textureQueryResult->ApplyAsUnorderedAccessView(deviceContext, debugEffect, "textureQueryResults");
		debugEffect->SetTexture(deviceContext, "imageTexture", texture, -1, -1);
		debugEffect->Apply(deviceContext, "texel_query", 0);
		DispatchCompute(deviceContext, textureQueryResult->GetCount(), 1, 1);
		debugEffect->Unapply(deviceContext);
		textureQueryResult->CopyToReadBuffer(deviceContext);
		vec4 result;
		// A null read buffer leaves the default result in place; the buffer is closed in either
		// case.
		if (const vec4 *read = textureQueryResult->OpenReadBuffer(deviceContext))
			result = read[queryId];
		textureQueryResult->CloseReadBuffer(deviceContext);
		return result;
	}

	// The new object is not recorded here, so it belongs to the caller.
	Material *RenderPlatform::CreateMaterial()
	{
		return new Material;
	}

	Mesh *RenderPlatform::CreateMesh()
	{
		return new Mesh;
	}
}
