// The base debug drawing of the render platform. It needs the platform's
// debug effect and constants; until those exist the operations draw nothing.
#include "Platform/CrossPlatform/RenderPlatform.h"

#include "Platform/CrossPlatform/Material.h"
#include "Platform/CrossPlatform/Mesh.h"

namespace vanto::crossplatform
{
	void RenderPlatform::Clear(DeviceContext &deviceContext, vec4 colour)
	{
		(void)deviceContext; (void)colour;
	}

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

	void RenderPlatform::DrawTexture(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Texture *texture, vec4 multiplier,
									 bool blend, float gamma, bool debug)
	{
		(void)deviceContext; (void)x1; (void)y1; (void)dx; (void)dy; (void)texture; (void)multiplier; (void)blend; (void)gamma; (void)debug;
	}

	void RenderPlatform::DrawTexture(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Texture *texture, float multiplier,
									 bool blend, float gamma, bool debug)
	{
		DrawTexture(deviceContext, x1, y1, dx, dy, texture, vec4(multiplier, multiplier, multiplier, multiplier), blend, gamma, debug);
	}

	void RenderPlatform::DrawDepth(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Texture *texture, const int4 *viewport, const float *proj)
	{
		(void)deviceContext; (void)x1; (void)y1; (void)dx; (void)dy; (void)texture; (void)viewport; (void)proj;
	}

	void RenderPlatform::DrawQuad(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Effect *effect, EffectTechnique *technique, const char *pass)
	{
		(void)deviceContext; (void)x1; (void)y1; (void)dx; (void)dy; (void)effect; (void)technique; (void)pass;
	}

	void RenderPlatform::Print(DeviceContext &deviceContext, int x, int y, const char *text, const float *colour, const float *background)
	{
		(void)deviceContext; (void)x; (void)y; (void)text; (void)colour; (void)background;
	}

	void RenderPlatform::DrawCircle(DeviceContext &deviceContext, const float *pos, const float *dir, float radius, const float *colour, bool fill)
	{
		(void)deviceContext; (void)pos; (void)dir; (void)radius; (void)colour; (void)fill;
	}

	void RenderPlatform::DrawCircle(DeviceContext &deviceContext, const float *dir, float radius, const float *colour, bool fill)
	{
		if (!dir)
			return;
		const vec3 &camPos = deviceContext.viewStruct.cam_pos;
		float pos[3] = {camPos.x + dir[0], camPos.y + dir[1], camPos.z + dir[2]};
		DrawCircle(deviceContext, pos, dir, radius, colour, fill);
	}

	void RenderPlatform::DrawCubemap(DeviceContext &deviceContext, Texture *cubemap, float offsetX, float offsetY, float size, float exposure, float gamma, float displayLod)
	{
		(void)deviceContext; (void)cubemap; (void)offsetX; (void)offsetY; (void)size; (void)exposure; (void)gamma; (void)displayLod;
	}

	void RenderPlatform::PrintAt3dPos(DeviceContext &deviceContext, const float *pos, const char *text, const float *colour, const float *background,
									  int offsetX, int offsetY, bool centred)
	{
		(void)deviceContext; (void)pos; (void)text; (void)colour; (void)background; (void)offsetX; (void)offsetY; (void)centred;
	}

	void RenderPlatform::SetModelMatrix(DeviceContext &deviceContext, const double *model, const SceneLightRecord &light)
	{
		(void)deviceContext; (void)model; (void)light;
	}

	Material *RenderPlatform::CreateMaterial()
	{
		return new Material;
	}

	Mesh *RenderPlatform::CreateMesh()
	{
		return new Mesh;
	}

	void RenderPlatform::ClearTexture(DeviceContext &deviceContext, Texture *texture, vec4 colour)
	{
		(void)deviceContext; (void)texture; (void)colour;
	}

	void RenderPlatform::GenerateMips(DeviceContext &deviceContext, Texture *texture, bool wrap, int arrayIndex)
	{
		(void)deviceContext; (void)texture; (void)wrap; (void)arrayIndex;
	}
}
