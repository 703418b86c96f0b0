#pragma once
// Declarations of the render platform's classes, for the headers of
// renderers and resources that only pass them by pointer or reference.
namespace vanto::crossplatform
{
	class BaseFramebuffer;
	class Buffer;
	class Effect;
	class EffectPass;
	class EffectTechnique;
	class Layout;
	class Light;
	class Material;
	class Mesh;
	class PlatformConstantBuffer;
	class PlatformStructuredBuffer;
	class Query;
	class RenderPlatform;
	class RenderState;
	class SamplerState;
	class Texture;
	struct DeviceContext;
	struct ViewStruct;
}
