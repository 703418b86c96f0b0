#pragma once
// Declarations of the render platform's classes, for the headers of
// renderers and resources that only pass them by pointer or reference.
namespace vanto::crossplatform
{
	class Buffer;
	class Effect;
	class EffectPass;
	class EffectTechnique;
	class Layout;
	class PlatformConstantBuffer;
	class PlatformStructuredBuffer;
	class RenderPlatform;
	class Texture;
	struct DeviceContext;
	struct ViewStruct;
}
