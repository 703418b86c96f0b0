/*
 * Implements the API-independent half of the graphics device, reaching the API through the
 * factories and setters that a back end overrides. Setup has an order: the constructor makes the
 * debug buffers and profiler, RestoreDeviceObjects gives them device objects and creates the
 * standard states, and RecompileShaders then loads the debug effects and links the constant
 * buffers to them. InvalidateDeviceObjects undoes the last two steps, so another restore and
 * recompile can follow. Vertex and index buffers are only recorded in the context state, while
 * viewports go to the render-target stack that BaseFramebuffer holds.
 */
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Base/DeleteAndNull.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/DebugConstants.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/StructuredBuffer.h"
#include "Platform/CrossPlatform/TextRenderer.h"
#include "Platform/CrossPlatform/Buffer.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Layout.h"
#include "Platform/CrossPlatform/RenderState.h"
#include "Platform/CrossPlatform/SamplerState.h"

namespace vanto::crossplatform
{
	namespace
	{
		// Describes blending for render target 0 only. Alpha gets the same factors as colour, but
		// its operation stays NONE whatever op is.
		RenderStateDesc BlendState(BlendOperation op, BlendOption src, BlendOption dest)
		{
			RenderStateDesc desc;
			desc.type = RenderStateType::BLEND;
			desc.blend.numRTs = 1;
			RTBlendDesc &rt = desc.blend.RenderTarget[0];
			rt.blendOperation = op;
			rt.blendOperationAlpha = BlendOperation::NONE;
			rt.SrcBlend = src;
			rt.DestBlend = dest;
			rt.SrcBlendAlpha = src;
			rt.DestBlendAlpha = dest;
			// All four channel bits are set (1 + 2 + 4 + 8).
			rt.RenderTargetWriteMask = 15;
			return desc;
		}

		RenderStateDesc DepthState(bool test, bool write, DepthComparison comparison)
		{
			RenderStateDesc desc;
			desc.type = RenderStateType::DEPTH;
			desc.depth.test = test;
			desc.depth.write = write;
			desc.depth.comparison = comparison;
			return desc;
		}
	}

	// Defined here so that the header needs only forward declarations of the buffer templates. It
	// must be complete wherever debugBuffers is created or deleted.
	struct RenderPlatform::DebugBuffers
	{
		ConstantBuffer<DebugConstants> debugConstants;
		ConstantBuffer<SolidConstants> solidConstants;
		StructuredBuffer<vec4> textureQueryResult;
	};

	RenderPlatform::RenderPlatform(base::MemoryInterface *m) : memoryInterface(m)
	{
		immediateContext.renderPlatform = this;
		debugBuffers = new DebugBuffers;
		// These three pointers alias members of the holder. They are never deleted on their own
		// and stay valid until the destructor deletes debugBuffers.
		debugConstants = &debugBuffers->debugConstants;
		solidConstants = &debugBuffers->solidConstants;
		textureQueryResult = &debugBuffers->textureQueryResult;
		gpuProfiler = new GpuProfiler;
	}

	RenderPlatform::~RenderPlatform()
	{
		// Derived destructors have already released their API objects; this
		// releases what the base owns without calling back into them.
		base::DeleteAndNull(textRenderer);
		// Runs while the effects map is still intact, because a deleted effect takes itself out of
		// it through ForgetEffect.
		DeleteDebugEffects();
		base::DeleteAndNull(debugBuffers);
		debugConstants = nullptr;
		solidConstants = nullptr;
		textureQueryResult = nullptr;
		base::DeleteAndNull(gpuProfiler);
		DeleteStandardRenderStates();
		DeleteShaders();
		for (auto &entry : samplerStates)
			delete entry.second;
		samplerStates.clear();
		// Effects still listed belong to whoever created them and may outlive the platform.
		// Clearing registry keeps their later deletion from calling back into a destroyed object.
		for (auto &entry : effects)
			if (entry.second)
				entry.second->registry = nullptr;
		effects.clear();
	}

	bool RenderPlatform::ApplyContextState(DeviceContext &deviceContext, bool flag)
	{
		(void)deviceContext;
		(void)flag;
		return true;
	}

	void RenderPlatform::RestoreDeviceObjects(void *device)
	{
		(void)device;
		// Frees the states of an earlier restore; the assignments below would otherwise overwrite
		// the only pointers to them.
		DeleteStandardRenderStates();
		// Creation order is part of the contract with the back ends.
		standardRenderStates[STANDARD_OPAQUE_BLENDING] = CreateRenderState(BlendState(BlendOperation::NONE, BlendOption::ONE, BlendOption::ZERO));
		standardRenderStates[STANDARD_ALPHA_BLENDING] = CreateRenderState(BlendState(BlendOperation::ADD, BlendOption::SRC_ALPHA, BlendOption::INV_SRC_ALPHA));
		standardRenderStates[STANDARD_DEPTH_GREATER_EQUAL] = CreateRenderState(DepthState(true, true, DepthComparison::GREATER_EQUAL));
		standardRenderStates[STANDARD_DEPTH_LESS_EQUAL] = CreateRenderState(DepthState(true, true, DepthComparison::LESS_EQUAL));
		standardRenderStates[STANDARD_TEST_DEPTH_LESS_EQUAL] = CreateRenderState(DepthState(true, false, DepthComparison::LESS_EQUAL));
		standardRenderStates[STANDARD_TEST_DEPTH_GREATER_EQUAL] = CreateRenderState(DepthState(true, false, DepthComparison::GREATER_EQUAL));
		standardRenderStates[STANDARD_DEPTH_DISABLE] = CreateRenderState(DepthState(false, false, DepthComparison::GREATER_EQUAL));

		delete textRenderer;
		textRenderer = new TextRenderer;
		textRenderer->RestoreDeviceObjects(this);
		solidConstants->RestoreDeviceObjects(this);
		debugConstants->RestoreDeviceObjects(this);
		gpuProfiler->RestoreDeviceObjects(this);
		// Invalidated first so that a repeated restore starts from an empty buffer. One element is
		// enough, since it holds a single vec4 result.
		textureQueryResult->InvalidateDeviceObjects();
		textureQueryResult->RestoreDeviceObjects(this, 1, true, true, nullptr);
	}

	// The debug buffers and the profiler object survive this and are reused by the next restore.
	// Registered effects and sampler states are not touched.
	void RenderPlatform::InvalidateDeviceObjects()
	{
		ReleaseDebugObjects();
		DeleteStandardRenderStates();
		DeleteShaders();
	}

	void RenderPlatform::ReleaseDebugObjects()
	{
		if (gpuProfiler)
			gpuProfiler->InvalidateDeviceObjects();
		if (textRenderer)
			textRenderer->InvalidateDeviceObjects();
		// The text renderer is deleted, not just invalidated, as RestoreDeviceObjects makes a new
		// one. Until then GetTextRenderer returns null.
		base::DeleteAndNull(textRenderer);
		solidConstants->InvalidateDeviceObjects();
		debugConstants->InvalidateDeviceObjects();
		DeleteDebugEffects();
		textureQueryResult->InvalidateDeviceObjects();
	}

	void RenderPlatform::DeleteDebugEffects()
	{
		base::DeleteAndNull(debugEffect, solidEffect, copyEffect);
		// The techniques and resources were obtained from debugEffect, so they must be reset
		// whenever it is deleted.
		texturedTechnique = untexturedTechnique = showVolumeTechnique = nullptr;
		volumeTextureResource = imageTextureResource = ShaderResource();
	}

	// Every Shader pointer handed out by EnsureShader is dangling after this call and must be
	// requested again.
	void RenderPlatform::RecompileShaders()
	{
		// The registry has to be emptied before any effect is loaded, or EnsureShader would return
		// the old shaders instead of loading the files again.
		DeleteShaders();
		DeleteDebugEffects();
		if (textRenderer)
			textRenderer->RecompileShaders();
		debugEffect = CreateEffect("debug", EffectDefines());
		// Without its file the effect holds nothing, and asking it for resources
		// would only add warnings to the report of the missing file.
		if (debugEffect && !debugEffect->groups.empty())
		{
			texturedTechnique = debugEffect->GetTechniqueByName("textured");
			untexturedTechnique = debugEffect->GetTechniqueByName("untextured");
			showVolumeTechnique = debugEffect->GetTechniqueByName("show_volume");
			volumeTextureResource = debugEffect->GetShaderResource("volumeTexture");
			imageTextureResource = debugEffect->GetShaderResource("imageTexture");
		}
		solidEffect = CreateEffect("solid", EffectDefines());
		copyEffect = CreateEffect("copy", EffectDefines());
		// Before the first restore the buffers have no platform object to link;
		// the recompile that follows the restore links them.
		if (solidConstants->GetPlatformConstantBuffer())
			solidConstants->LinkToEffect(solidEffect, "SolidConstants");
		if (debugConstants->GetPlatformConstantBuffer())
			debugConstants->LinkToEffect(debugEffect, "DebugConstants");
	}

	void RenderPlatform::DeleteShaders()
	{
		for (auto &entry : shaders)
		{
			if (!entry.second)
				continue;
			entry.second->Release();
			delete entry.second;
		}
		shaders.clear();
	}

	void RenderPlatform::DeleteStandardRenderStates()
	{
		for (auto &entry : standardRenderStates)
			delete entry.second;
		standardRenderStates.clear();
	}

	void RenderPlatform::PushTexturePath(const char *pathUtf8)
	{
		// A null path is pushed as an empty one, so that pushes and pops stay paired.
		texturePathsList.push_back(pathUtf8 ? pathUtf8 : "");
	}

	void RenderPlatform::PopTexturePath()
	{
		if (!texturePathsList.empty())
			texturePathsList.pop_back();
	}

	void RenderPlatform::PushShaderPath(const char *pathUtf8)
	{
		// The slash is added without looking at the end of the path, so callers pass it without
		// one: "shaders" is stored as "shaders/".
		shaderPathsList.push_back(std::string(pathUtf8 ? pathUtf8 : "") + "/");
	}

	void RenderPlatform::PopShaderPath()
	{
		if (!shaderPathsList.empty())
			shaderPathsList.pop_back();
	}

	void RenderPlatform::SetShaderBinaryPath(const char *pathUtf8)
	{
		shaderBinaryPath = pathUtf8 ? pathUtf8 : "";
		// An empty path stays empty; adding a slash would turn it into the root directory.
		if (!shaderBinaryPath.empty() && shaderBinaryPath.back() != '/' && shaderBinaryPath.back() != '\\')
			shaderBinaryPath += "/";
	}

	Effect *RenderPlatform::CreateEffect(const char *filename)
	{
		return CreateEffect(filename, EffectDefines());
	}

	Effect *RenderPlatform::CreateEffect(const char *filename, const EffectDefines &defines)
	{
		Effect *effect = CreateEffect();
		if (!effect)
			return nullptr;
		std::string name = filename ? filename : "";
		// Only the file name is the key, so a second effect from the same file replaces the first
		// even when the defines differ. The replaced effect is not deleted: it stays with its
		// owner but is no longer found by name.
		ForgetEffect(effects[name]);
		effects[name] = effect;
		// Name and registry are set before Load, so the effect can already be found by name while
		// it loads.
		effect->registry = this;
		effect->name = name;
		effect->Load(this, name.c_str(), defines);
		return effect;
	}

	Effect *RenderPlatform::GetEffect(const char *filename) const
	{
		auto it = effects.find(filename ? filename : "");
		return it == effects.end() ? nullptr : it->second;
	}

	// Only unregisters, never deletes. It reads effect->registry, so the effect must still be
	// alive when this is called.
	void RenderPlatform::ForgetEffect(Effect *effect)
	{
		if (!effect)
			return;
		for (auto it = effects.begin(); it != effects.end();)
		{
			if (it->second == effect)
				it = effects.erase(it);
			else
				++it;
		}
		if (effect->registry == this)
			effect->registry = nullptr;
	}

	// Shaders are keyed by file name alone. The type counts only on the first request; later
	// requests get the same shader whatever type they pass.
	Shader *RenderPlatform::EnsureShader(const char *filename, ShaderType type)
	{
		std::string name = filename ? filename : "";
		auto it = shaders.find(name);
		if (it != shaders.end())
			return it->second;
		Shader *shader = CreateShader();
		if (!shader)
			return nullptr;
		shader->load(this, name.c_str(), type);
		shaders[name] = shader;
		return shader;
	}

	void RenderPlatform::EnsureEffectIsBuilt(const char *filename, const std::vector<EffectDefineOptions> &options)
	{
		BuildEffectVariants(filename, options, EffectDefines());
	}

	// Fixes the last option to each of its values in turn and recurses on the rest, so the first
	// option varies fastest. Options A {0, 1} and B {0, 1, 2} give 2 × 3 = 6 builds, while an
	// option with no values gives none. The list is taken by value so that pop_back leaves the
	// caller's copy whole.
	void RenderPlatform::BuildEffectVariants(const char *filename, std::vector<EffectDefineOptions> options, const EffectDefines &defines)
	{
		if (options.empty())
		{
			// Loading is what rebuilds the compiled file when the build mode asks for it.
			delete CreateEffect(filename, defines);
			return;
		}
		EffectDefineOptions last = options.back();
		options.pop_back();
		for (const std::string &value : last.options)
		{
			EffectDefines d = defines;
			d[last.name] = value;
			BuildEffectVariants(filename, options, d);
		}
	}

	SamplerState *RenderPlatform::GetOrCreateSamplerStateByName(const char *name, const SamplerStateDesc *desc)
	{
		std::string n = name ? name : "";
		auto it = samplerStates.find(n);
		if (it != samplerStates.end())
		{
			SamplerState *s = it->second;
			// For a known name only the slot of desc is merged; its other settings are ignored.
			// Slot -1 means unassigned: a stored -1 takes the slot of desc, and a desc with -1
			// changes nothing. Stored 3 against declared 5 is a conflict, which warns and resets
			// the stored slot to -1.
			if (s && desc)
			{
				if (desc->slot != s->default_slot && desc->slot != -1 && s->default_slot != -1)
				{
					VANTO_WARN << "Vanto fx error: the sampler state " << n << " was declared with slots " << s->default_slot << " and " << desc->slot << std::endl;
					VANTO_BREAK("Sampler state slot conflict");
					s->default_slot = -1;
				}
				else if (desc->slot != -1)
				{
					s->default_slot = desc->slot;
				}
			}
			return s;
		}
		SamplerState *s = CreateSamplerState(desc);
		// A null result is registered too, so a failed creation is not tried again for that name.
		samplerStates[n] = s;
		return s;
	}

	void RenderPlatform::SetVertexBuffers(DeviceContext &deviceContext, int slot, int count, Buffer *const *buffers, const Layout *layout)
	{
		(void)layout;
		if (!buffers)
			return;
		ContextState &state = GetContextState(deviceContext);
		for (int i = 0; i < count; i++)
			state.applyVertexBuffers[slot + i] = buffers[i];
	}

	void RenderPlatform::SetViewports(DeviceContext &deviceContext, int count, const Viewport *viewports)
	{
		(void)deviceContext;
		if (count <= 0 || !viewports)
			return;
		// Only the first viewport is kept. It is written into the targets on top of the stack, or
		// into the default targets when the stack is empty or its top is null.
		RenderTargetStack &stack = BaseFramebuffer::GetFrameBufferStack();
		if (!stack.empty() && stack.top())
			stack.top()->viewport = viewports[0];
		else
			BaseFramebuffer::GetDefaultRenderTargets().viewport = viewports[0];
	}

	Viewport RenderPlatform::GetViewport(DeviceContext &deviceContext, int index)
	{
		(void)deviceContext;
		(void)index;
		RenderTargetStack &stack = BaseFramebuffer::GetFrameBufferStack();
		if (!stack.empty() && stack.top())
			return stack.top()->viewport;
		const Viewport &v = BaseFramebuffer::GetDefaultRenderTargets().viewport;
		// An empty default viewport is reported once but still returned, so callers can receive a
		// zero size.
		if (v.w <= 0 || v.h <= 0)
			VANTO_BREAK_ONCE("The default viewport is empty. Please call vanto::crossplatform::BaseFramebuffer::setDefaultRenderTargets() at least once on initialization or at the start of the Celvane frame.");
		return v;
	}

	void RenderPlatform::SetIndexBuffer(DeviceContext &deviceContext, Buffer *buffer)
	{
		// Null is ignored, so the previously recorded index buffer stays in place.
		if (buffer)
			GetContextState(deviceContext).indexBuffer = buffer;
	}

	void RenderPlatform::SetLayout(DeviceContext &deviceContext, Layout *layout)
	{
		if (layout)
			layout->Apply(deviceContext);
	}

	// Null before the first restore and after an invalidate; SetStandardRenderState passes that
	// null on to SetRenderState.
	const RenderState *RenderPlatform::GetStandardRenderState(StandardRenderState s) const
	{
		auto it = standardRenderStates.find(s);
		return it == standardRenderStates.end() ? nullptr : it->second;
	}

	void RenderPlatform::SetStandardRenderState(DeviceContext &deviceContext, StandardRenderState s)
	{
		SetRenderState(deviceContext, GetStandardRenderState(s));
	}

	void RenderPlatform::PushRenderTargets(DeviceContext &deviceContext, TargetsAndViewport *targets)
	{
		(void)deviceContext;
		// The stack keeps the pointer, so targets must outlive its entry, and SetViewports writes
		// into the caller's object while it is on top.
		BaseFramebuffer::GetFrameBufferStack().push(targets);
	}

	bool RenderPlatform::IsDepthFormat(PixelFormat f)
	{
		// Formats are compared by number here and in the two functions below, so all three must
		// change together with the PixelFormat values.
		int v = int(f);
		return v == 37 || v == 39 || v == 40 || v == 41;
	}

	bool RenderPlatform::IsStencilFormat(PixelFormat f)
	{
		int v = int(f);
		return v == 39 || v == 40;
	}

	PixelFormat RenderPlatform::ToColourFormat(PixelFormat f)
	{
		// Depth formats 37 and 39 share one colour format. Whatever is not listed, 40 included,
		// comes back unchanged.
		switch (int(f))
		{
		case 37:
		case 39:
			return PixelFormat(31);
		case 41:
			return PixelFormat(42);
		default:
			return f;
		}
	}
}
