#pragma once
// The abstract graphics device. Back ends implement the operations that touch
// their API; this base keeps the registries of effects, shaders, sampler
// states and standard render states, the search paths, and the render-target
// stack operations.
#include "Base/MemoryInterface.h"
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/EffectDefineOptions.h"
#include "Platform/CrossPlatform/PixelFormat.h"
#include "Platform/CrossPlatform/Query.h"
#include "Platform/CrossPlatform/SceneLightRecord.h"
#include "Platform/CrossPlatform/Shader.h"
#include "Platform/CrossPlatform/ShaderResource.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"
#include "Platform/CrossPlatform/Topology.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vanto::crossplatform
{
	class Texture;
	class BaseFramebuffer;
	class SamplerState;
	struct SamplerStateDesc;
	class Effect;
	class EffectTechnique;
	class PlatformConstantBuffer;
	class PlatformStructuredBuffer;
	class Buffer;
	class Layout;
	struct LayoutDesc;
	class RenderState;
	struct RenderStateDesc;
	class Material;
	class Mesh;
	class TextRenderer;
	class GpuProfiler;
	struct DebugConstants;
	struct SolidConstants;
	template <typename T>
	class ConstantBuffer;
	template <typename T>
	class StructuredBuffer;

	enum StandardRenderState : int
	{
		STANDARD_OPAQUE_BLENDING = 0,
		STANDARD_ALPHA_BLENDING = 1,
		STANDARD_DEPTH_GREATER_EQUAL = 2, // test and write, reverse depth
		STANDARD_DEPTH_LESS_EQUAL = 3,	  // test and write, forward depth
		STANDARD_DEPTH_DISABLE = 4,
		STANDARD_TEST_DEPTH_GREATER_EQUAL = 5,
		STANDARD_TEST_DEPTH_LESS_EQUAL = 6
	};

	// Vertex of the debug lines.
	struct PosColourVertex
	{
		vec3 pos = {0.0f, 0.0f, 0.0f};
		vec4 colour = {0.0f, 0.0f, 0.0f, 0.0f};
	};

	class RenderPlatform : public base::NonCopyable
	{
	public:
		explicit RenderPlatform(base::MemoryInterface *memoryInterface = nullptr);

		// Binds the accumulated context state; the base binds nothing. The flag is unused.
		virtual bool ApplyContextState(DeviceContext &deviceContext, bool flag = false);
		virtual ~RenderPlatform();
		virtual const char *GetName() const = 0;
		virtual const char *GetEffectCompilerConfigFilename() const { return ""; }
		virtual void *AsD3D12CommandList() { return nullptr; }
		virtual void *AsD3D12Device() { return nullptr; }
		virtual void *AsD3D11Device() { return nullptr; }
		virtual void *AsVulkanDevice() { return nullptr; }
		virtual void RestoreDeviceObjects(void *device);
		virtual void InvalidateDeviceObjects();
		virtual void RecompileShaders();
		virtual void PushTexturePath(const char *pathUtf8);
		virtual void PopTexturePath();
		virtual void BeginEvent(DeviceContext &deviceContext, const char *name) { (void)deviceContext; (void)name; }
		virtual void EndEvent(DeviceContext &deviceContext) { (void)deviceContext; }
		// Commands recorded after it start only once all recorded before it
		// have finished, their writes visible; nothing where the API keeps
		// that order itself.
		virtual void RecordFullBarrier(DeviceContext &deviceContext) { (void)deviceContext; }
		virtual void StartRender(DeviceContext &deviceContext) = 0;
		virtual void CopyTexture(DeviceContext &deviceContext, Texture *dest, Texture *src) { (void)deviceContext; (void)dest; (void)src; }
		virtual void DispatchCompute(DeviceContext &deviceContext, int w, int l, int d) = 0;
		// Debug drawing: base behaviour in RenderPlatformDebugDrawing.cpp.
		virtual void Clear(DeviceContext &deviceContext, vec4 colour);
		virtual void Draw(DeviceContext &deviceContext, int vertexCount, int startVertex) = 0;
		virtual void DrawIndexed(DeviceContext &deviceContext, int indexCount, int startIndex = 0, int baseVertex = 0) = 0;
		virtual void DrawLine(DeviceContext &deviceContext, const float *start, const float *end, const float *colour);
		virtual void DrawTexture(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Texture *texture, vec4 multiplier,
								 bool blend = false, float gamma = 1.0f, bool debug = false);
		// A full-screen quad with the applied pass.
		virtual void DrawQuad(DeviceContext &deviceContext) = 0;
		virtual void DrawQuad(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Effect *effect, EffectTechnique *technique, const char *pass = nullptr);
		virtual void Print(DeviceContext &deviceContext, int x, int y, const char *text, const float *colour = nullptr, const float *background = nullptr);
		virtual void DrawLines(DeviceContext &deviceContext, PosColourVertex *lines, int count, bool strip = false, bool testDepth = false, bool viewCentred = false) = 0;
		virtual void Draw2dLines(DeviceContext &deviceContext, PosColourVertex *lines, int count, bool strip) = 0;
		virtual void DrawCircle(DeviceContext &deviceContext, const float *pos, const float *dir, float radius, const float *colour, bool fill = false);
		virtual void DrawCircle(DeviceContext &deviceContext, const float *dir, float radius, const float *colour, bool fill = false);
		virtual void DrawCubemap(DeviceContext &deviceContext, Texture *cubemap, float offsetX, float offsetY, float size, float exposure, float gamma, float displayLod = 0.0f);
		virtual void PrintAt3dPos(DeviceContext &deviceContext, const float *pos, const char *text, const float *colour, const float *background = nullptr,
								  int offsetX = 0, int offsetY = 0, bool centred = false);
		virtual void SetModelMatrix(DeviceContext &deviceContext, const double *model, const SceneLightRecord &light);
		virtual Material *CreateMaterial();
		virtual Mesh *CreateMesh();
		// A new API texture; with a file name the back end loads it through the texture paths.
		virtual Texture *CreateTexture(const char *fileNameUtf8 = nullptr) = 0;
		virtual BaseFramebuffer *CreateFramebuffer(const char *name = nullptr) = 0;
		virtual SamplerState *CreateSamplerState(const SamplerStateDesc *desc) = 0;
		// Creates an empty API effect, registers it under the file name and loads it. The caller owns it.
		virtual Effect *CreateEffect(const char *filename, const EffectDefines &defines);
		virtual Effect *CreateEffect() = 0;
		virtual PlatformConstantBuffer *CreatePlatformConstantBuffer() = 0;
		virtual PlatformStructuredBuffer *CreatePlatformStructuredBuffer() = 0;
		virtual Buffer *CreateBuffer() = 0;
		virtual Layout *CreateLayout(int count, const LayoutDesc *desc) = 0;
		virtual RenderState *CreateRenderState(const RenderStateDesc &desc) = 0;
		virtual Query *CreateQuery(QueryType type) = 0;
		// The registered shader of that file, loaded on first request.
		virtual Shader *EnsureShader(const char *filename, ShaderType type);
		// Told the shader files an effect is about to ask for, before it asks
		// for them one at a time: a back end may do their costly checks
		// together. Only a hint; loading reports what it finds as before.
		virtual void PrepareShaders(const std::vector<std::string> &filenames) { (void)filenames; }
		virtual Shader *CreateShader() = 0;
		// Records buffers by input slot; the layout is for back ends that need it when binding.
		virtual void SetVertexBuffers(DeviceContext &deviceContext, int slot, int count, Buffer *const *buffers, const Layout *layout = nullptr);
		virtual void SetStreamOutTarget(DeviceContext &deviceContext, Buffer *buffer, int startIndex = 0) = 0;
		virtual void ActivateRenderTargets(DeviceContext &deviceContext, TargetsAndViewport *targets) { (void)deviceContext; (void)targets; }
		virtual void ActivateRenderTargets(DeviceContext &deviceContext, int count, Texture **targets, Texture *depth) = 0;
		virtual void DeactivateRenderTargets(DeviceContext &deviceContext) = 0;
		virtual void SetViewports(DeviceContext &deviceContext, int count, const Viewport *viewports);
		virtual Viewport GetViewport(DeviceContext &deviceContext, int index);
		virtual void SetIndexBuffer(DeviceContext &deviceContext, Buffer *buffer);
		virtual void SetTopology(DeviceContext &deviceContext, Topology topology) = 0;
		virtual void SetLayout(DeviceContext &deviceContext, Layout *layout);
		// Builds every combination of the define options.
		virtual void EnsureEffectIsBuilt(const char *filename, const std::vector<EffectDefineOptions> &options = {});
		virtual void StoreRenderState(DeviceContext &deviceContext) = 0;
		virtual void RestoreRenderState(DeviceContext &deviceContext) = 0;
		virtual void SetRenderState(DeviceContext &deviceContext, const RenderState *state) = 0;
		virtual void SetStandardRenderState(DeviceContext &deviceContext, StandardRenderState s);
		virtual void PushRenderTargets(DeviceContext &deviceContext, TargetsAndViewport *targets);
		virtual void PopRenderTargets(DeviceContext &deviceContext) = 0;
		virtual void Resolve(DeviceContext &deviceContext, Texture *dest, Texture *src) = 0;
		virtual void SaveTexture(Texture *texture, const char *filename) = 0;
		virtual void ClearTexture(DeviceContext &deviceContext, Texture *texture, vec4 colour);
		virtual void GenerateMips(DeviceContext &deviceContext, Texture *texture, bool wrap, int arrayIndex = -1);
		virtual void SetMemoryInterface(base::MemoryInterface *m) { memoryInterface = m; }

		// The one-float multiplier form: the value goes into all four channels,
		// so 0 with no texture fills the rectangle with transparent black.
		void DrawTexture(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Texture *texture, float multiplier = 1.0f,
						 bool blend = false, float gamma = 1.0f, bool debug = false);
		// Shows a depth texture; viewport and projection default to the whole texture and the view's projection.
		void DrawDepth(DeviceContext &deviceContext, int x1, int y1, int dx, int dy, Texture *texture, const int4 *viewport = nullptr, const float *proj = nullptr);

		// Reads one texel back through a compute pass; the value may be frames late.
		vec4 TexelQuery(DeviceContext &deviceContext, int queryId, int2 pos, Texture *texture);
		// A grid of lineCount + 1 lines in each direction on the z = centre.z plane.
		void DrawGrid(DeviceContext &deviceContext, vec3 centre, float squareSize, float brightness, int lineCount);
		// The viewport as fractions of the texture; (0, 0, 1, 1) without both.
		static vec4 ViewportToTexCoordsXYWH(const Viewport *viewport, const Texture *texture);
		Effect *GetDebugEffect() { return debugEffect; }
		ConstantBuffer<DebugConstants> &GetDebugConstantBuffer() { return *debugConstants; }
		ConstantBuffer<SolidConstants> &GetSolidConstantBuffer() { return *solidConstants; }
		GpuProfiler *GetGpuProfiler() { return gpuProfiler; }
		TextRenderer *GetTextRenderer() { return textRenderer; }

		DeviceContext &GetImmediateContext() { return immediateContext; }
		static ContextState &GetContextState(DeviceContext &deviceContext) { return deviceContext.contextState; }
		base::MemoryInterface *GetMemoryInterface() const { return memoryInterface; }

		std::vector<std::string> GetShaderPathsList() const { return shaderPathsList; }
		std::vector<std::string> GetTexturePathsList() const { return texturePathsList; }
		void PushShaderPath(const char *pathUtf8);
		void PopShaderPath();
		void SetShaderBinaryPath(const char *pathUtf8);
		const char *GetShaderBinaryPath() const { return shaderBinaryPath.c_str(); }
		void SetShaderBuildMode(uint32_t mode) { shaderBuildMode = mode; }
		uint32_t GetShaderBuildMode() const { return shaderBuildMode; }
		void SetCanSaveAndRestore(bool on) { canSaveAndRestore = on; }
		uint8_t GetFrameIndex() const { return frameIndex; }

		// The registered sampler state of that name, created from desc when missing.
		SamplerState *GetOrCreateSamplerStateByName(const char *name, const SamplerStateDesc *desc = nullptr);
		Effect *CreateEffect(const char *filename);
		// The most recently created effect of that file name that still exists, or null.
		Effect *GetEffect(const char *filename) const;
		const RenderState *GetStandardRenderState(StandardRenderState s) const;

		static bool IsDepthFormat(PixelFormat f);
		static bool IsStencilFormat(PixelFormat f);
		static PixelFormat ToColourFormat(PixelFormat f);

		// Called by an effect when it is deleted, so the registry never hands it out again.
		void ForgetEffect(Effect *effect);

		base::MemoryInterface *memoryInterface = nullptr;
		std::vector<std::string> shaderPathsList;
		std::vector<std::string> texturePathsList;
		std::string shaderBinaryPath;
		std::map<std::string, SamplerState *> samplerStates; // owned
		// 1: force rebuilding effects; 2: rebuild effects whose sources are newer.
		uint32_t shaderBuildMode = 2;
		DeviceContext immediateContext;
		bool canSaveAndRestore = true;
		uint8_t frameIndex = 0;
		int64_t lastFrameNumber = -1;
		std::map<std::string, Effect *> effects;		// not owned
		std::map<std::string, Shader *> shaders;		// owned
		std::map<StandardRenderState, RenderState *> standardRenderStates; // owned

		// The platform's own debug objects.
		Effect *solidEffect = nullptr; // owned
		Effect *copyEffect = nullptr;  // owned
		Effect *debugEffect = nullptr; // owned
		EffectTechnique *texturedTechnique = nullptr;
		EffectTechnique *untexturedTechnique = nullptr;
		EffectTechnique *showVolumeTechnique = nullptr;
		ShaderResource volumeTextureResource;
		ShaderResource imageTextureResource;
		// The three buffers live in one owned holder, defined where they are made.
		struct DebugBuffers;
		DebugBuffers *debugBuffers = nullptr;
		ConstantBuffer<DebugConstants> *debugConstants = nullptr;
		ConstantBuffer<SolidConstants> *solidConstants = nullptr;
		StructuredBuffer<vec4> *textureQueryResult = nullptr;
		GpuProfiler *gpuProfiler = nullptr;							 // owned
		TextRenderer *textRenderer = nullptr;						 // owned

	private:
		void DeleteShaders();
		void DeleteStandardRenderStates();
		void DeleteDebugEffects();
		void ReleaseDebugObjects();
		void BuildEffectVariants(const char *filename, std::vector<EffectDefineOptions> options, const EffectDefines &defines);
	};
}

// The factory overrides every back end's render platform declares, kept as one list.
#define VANTO_RENDER_PLATFORM_FACTORY_OVERRIDES \
	crossplatform::Texture *CreateTexture(const char *fileNameUtf8 = nullptr) override; \
	crossplatform::BaseFramebuffer *CreateFramebuffer(const char *name = nullptr) override; \
	crossplatform::SamplerState *CreateSamplerState(const crossplatform::SamplerStateDesc *desc) override; \
	crossplatform::Effect *CreateEffect() override; \
	using crossplatform::RenderPlatform::CreateEffect; \
	crossplatform::PlatformConstantBuffer *CreatePlatformConstantBuffer() override; \
	crossplatform::PlatformStructuredBuffer *CreatePlatformStructuredBuffer() override; \
	crossplatform::Buffer *CreateBuffer() override; \
	crossplatform::Layout *CreateLayout(int count, const crossplatform::LayoutDesc *desc) override; \
	crossplatform::RenderState *CreateRenderState(const crossplatform::RenderStateDesc &desc) override; \
	crossplatform::Query *CreateQuery(crossplatform::QueryType type) override;
