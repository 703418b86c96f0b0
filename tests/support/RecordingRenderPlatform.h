/*
 * Stands in for a graphics device by keeping in ordinary memory what the resources are given. The
 * platform's Create calls hand out the recording classes, and a draw or dispatch goes through
 * Record, which applies the context state first and then stores a RecordedCall. Line draws take a
 * shorter path that needs no pass. The log gives the order of events, and the calls list gives the
 * detail behind them. Render targets go through the process-wide framebuffer stack, so a push
 * needs its matching pop.
 */
#pragma once
// A render platform for tests that records, and asserts nothing itself: every
// creation, binding, state change, draw and dispatch goes into its log, and
// every draw and dispatch keeps a copy of the bound context state and of the
// bytes of each bound constant buffer as they were at that moment.
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/Buffer.h"
#include "Platform/CrossPlatform/ConstantBuffer.h"
#include "Platform/CrossPlatform/Effect.h"
#include "Platform/CrossPlatform/Layout.h"
#include "Platform/CrossPlatform/PlatformConstantBuffer.h"
#include "Platform/CrossPlatform/PlatformStructuredBuffer.h"
#include "Platform/CrossPlatform/Query.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Platform/CrossPlatform/RenderState.h"
#include "Platform/CrossPlatform/SamplerState.h"
#include "Platform/CrossPlatform/Shader.h"
#include "Platform/CrossPlatform/Texture.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vanto::test
{
	namespace xp = vanto::crossplatform;

	class RecordingRenderPlatform;

	// Keeps shape, flags and texel bytes. The sizing calls and InitFromExternalTexture2D set
	// valid, and InvalidateDeviceObjects clears it while leaving shape and texels in place.
	class RecordingTexture : public xp::Texture
	{
	public:
		explicit RecordingTexture(const char *n = nullptr) : Texture(n) {}
		// The file is not opened: its name is noted, replacing any earlier list, and a null name
		// is noted as an empty string.
		bool LoadFromFile(xp::RenderPlatform *r, const char *filename) override
		{
			renderPlatform = r;
			loadedFiles.assign(1, filename ? filename : "");
			return true;
		}
		bool LoadTextureArray(xp::RenderPlatform *r, const std::vector<std::string> &filenames) override
		{
			renderPlatform = r;
			loadedFiles = filenames;
			return true;
		}
		bool IsValid() const override { return valid; }
		void InvalidateDeviceObjects() override { valid = false; }
		bool IsComputable() const override { return computable; }
		// The handle is stored and not looked into; the unnamed second pointer is ignored.
		void InitFromExternalTexture2D(xp::RenderPlatform *r, void *t, void *, bool makeRenderTarget, int w, int l, xp::PixelFormat f, bool cube) override
		{
			SetExternal2DShape(r, w, l, f, cube);
			externalHandle = t;
			renderTarget = makeRenderTarget;
			valid = true;
		}
		// Returns true when the texture was given a new shape. False means either that it already
		// fitted or that the size was not positive, in which case the old shape and validity stay.
		bool ensureTexture2DSizeAndFormat(xp::RenderPlatform *r, int w, int l, xp::PixelFormat f, bool comp, bool rt, bool ds, int samples,
										  int, bool, xp::vec4, float, unsigned) override
		{
			renderPlatform = r;
			if (valid && w == width && l == length && f == pixelFormat && comp == computable && rt == renderTarget && dim == 2)
				return false;
			if (w <= 0 || l <= 0)
				return false;
			SetShape(w, l, 1, 1, 1, 2, f);
			computable = comp;
			renderTarget = rt;
			depthStencil = ds;
			// One sample or fewer is stored as 0, so GetSampleCount gives 0 for a plain texture
			// and 4 for a request of 4.
			sampleCount = samples > 1 ? samples : 0;
			cubemap = false;
			valid = true;
			return true;
		}
		// Unlike the 2D call, a size that is not positive is still stored here and turns the
		// texture invalid. The result is then false, as it is when nothing had to change.
		bool ensureTextureArraySizeAndFormat(xp::RenderPlatform *r, int w, int l, int layers, int m, xp::PixelFormat f, bool comp, bool rt, bool cube) override
		{
			renderPlatform = r;
			if (valid && w == width && l == length && layers == arraySize && m == mips && f == pixelFormat && cube == cubemap)
				return false;
			// A cube passes 6 as the third value and keeps its layer count apart: two cube layers
			// give 6 and 2, two plain layers 1 and 2.
			SetShape(w, l, cube ? 6 : 1, layers, m, 2, f);
			computable = comp;
			renderTarget = rt;
			cubemap = cube;
			valid = w > 0 && l > 0;
			return valid;
		}
		// Handles a size that is not positive as the array call does: the shape is taken over, and
		// valid and the result become false.
		bool ensureTexture3DSizeAndFormat(xp::RenderPlatform *r, int w, int l, int d, xp::PixelFormat f, bool comp, int m, bool rt) override
		{
			renderPlatform = r;
			if (valid && w == width && l == length && d == depth && f == pixelFormat && m == mips)
				return false;
			SetShape(w, l, d, 1, m, 3, f);
			computable = comp;
			renderTarget = rt;
			valid = w > 0 && l > 0 && d > 0;
			return valid;
		}
		void GenerateMips(xp::DeviceContext &) override { mipsGenerated++; }
		// The offset comes from the pixel format: with 4 bytes a texel, texels 4 to 7 land in
		// bytes 16 to 31. A null source, a format without a byte size or a bad range is ignored
		// and does not count as an upload.
		void setTexels(xp::DeviceContext &, const void *src, int firstTexel, int texelCount) override
		{
			int bytes = xp::GetBytesPerPixel(pixelFormat);
			if (!src || bytes <= 0 || firstTexel < 0 || texelCount <= 0)
				return;
			uploads++;
			size_t end = size_t(firstTexel + texelCount) * size_t(bytes);
			// The store grows to the highest texel written, whatever the texture's shape, and a
			// gap below it is filled with zeros. It does not shrink here, so earlier uploads
			// survive a shorter one.
			if (texels.size() < end)
				texels.resize(end);
			std::memcpy(texels.data() + size_t(firstTexel) * bytes, src, size_t(texelCount) * bytes);
		}
		int GetSampleCount() const override { return sampleCount; }
		// The target must have room for texelCount texels. Texels that were not uploaded read as
		// zero: asking for 10 texels of 4 bytes from a store of 24 bytes copies 24 and leaves 16
		// zero. A rejected call leaves the target untouched.
		void copyToMemory(xp::DeviceContext &, void *target, int firstTexel, int texelCount) override
		{
			int bytes = xp::GetBytesPerPixel(pixelFormat);
			if (!target || bytes <= 0 || firstTexel < 0 || texelCount <= 0)
				return;
			size_t begin = size_t(firstTexel) * bytes, count = size_t(texelCount) * bytes;
			std::memset(target, 0, count);
			// Without this test the unsigned subtraction would wrap to a huge count when the first
			// texel lies past the end of the store.
			if (begin < texels.size())
				std::memcpy(target, texels.data() + begin, std::min(count, texels.size() - begin));
		}

		bool valid = false;
		int sampleCount = 0;
		int uploads = 0; // setTexels calls that wrote texels
		int mipsGenerated = 0;
		// Kept for comparison; this class neither frees it nor reads through it.
		void *externalHandle = nullptr;
		std::vector<std::string> loadedFiles;
		// The sizing calls do not clear these bytes, so a test that resizes still finds the
		// earlier uploads.
		std::vector<uint8_t> texels;
	};

	class RecordingSamplerState : public xp::SamplerState
	{
	public:
		// A null description leaves desc at its defaults and the slot as the base set it.
		explicit RecordingSamplerState(const xp::SamplerStateDesc *d)
		{
			if (d)
			{
				desc = *d;
				default_slot = d->slot;
			}
		}
		void InvalidateDeviceObjects() override { invalidated = true; }
		xp::SamplerStateDesc desc;
		bool invalidated = false;
	};

	class RecordingBuffer : public xp::Buffer
	{
	public:
		void InvalidateDeviceObjects() override { data.clear(); }
		// The stride comes from the layout: 3 vertices of a 16-byte layout make 48 bytes. Without
		// a layout the stride is 0 and the buffer ends up empty.
		void EnsureVertexBuffer(xp::RenderPlatform *, int vertexCount, const xp::Layout *layout, const void *d, bool, bool) override
		{
			stride = layout ? layout->GetStructSize() : 0;
			Fill(d, size_t(vertexCount) * stride);
		}
		void EnsureIndexBuffer(xp::RenderPlatform *, int indexCount, int bytesPerIndex, const void *d) override
		{
			stride = bytesPerIndex;
			Fill(d, size_t(indexCount) * bytesPerIndex);
		}
		// Gives the live bytes, so writes show in data at once and Unmap has nothing to do. The
		// pointer holds until the buffer is next filled or invalidated.
		void *Map(xp::DeviceContext &) override { return data.data(); }
		void Unmap(xp::DeviceContext &) override {}

		std::vector<uint8_t> data;

	private:
		// Zeroes first, so that a buffer made without initial data has known contents and nothing
		// of an earlier fill remains.
		void Fill(const void *d, size_t bytes)
		{
			data.assign(bytes, 0);
			if (d && bytes)
				std::memcpy(data.data(), d, bytes);
		}
	};

	class RecordingLayout : public xp::Layout
	{
	};

	class RecordingQuery : public xp::Query
	{
	public:
		explicit RecordingQuery(xp::QueryType t) : Query(t) {}
		void RestoreDeviceObjects(xp::RenderPlatform *) override {}
		void InvalidateDeviceObjects() override {}
		void Begin(xp::DeviceContext &) override { started = true; }
		void End(xp::DeviceContext &) override { finished = true; }
		// The result is zero bytes for whatever size is asked, and the return value is the
		// finished flag that End sets. A test can thus ask before End to exercise the waiting
		// path.
		bool GetData(xp::DeviceContext &, void *data, size_t size) override
		{
			if (data)
				std::memset(data, 0, size);
			return finished;
		}
	};

	class RecordingRenderState : public xp::RenderState
	{
	};

	class RecordingShader : public xp::Shader
	{
	public:
		// Reads no shader code; the file name serves as the shader's name as well, and a null one
		// becomes empty.
		void load(xp::RenderPlatform *r, const char *file, xp::ShaderType t) override
		{
			renderPlatform = r;
			filename = file ? file : "";
			name = filename;
			type = t;
		}
	};

	// Holds the bytes of the latest restore or apply. Earlier ones are overwritten, and the
	// counters tell how often Apply and Unbind ran.
	class RecordingPlatformConstantBuffer : public xp::PlatformConstantBuffer
	{
	public:
		struct Link
		{
			xp::Effect *effect;
			std::string name;
			int bindingIndex;
		};
		void RestoreDeviceObjects(xp::RenderPlatform *r, size_t s, const void *addr) override
		{
			renderPlatform = r;
			size = s;
			Copy(addr);
		}
		void InvalidateDeviceObjects() override { contents.clear(); }
		// Repeated links add entries and replace none, so a test can check both their number and
		// their order.
		void LinkToEffect(xp::Effect *effect, const char *n, int bindingIndex) override { links.push_back({effect, n ? n : "", bindingIndex}); }
		// The size comes from this call and not from the restore, so contents can grow or shrink
		// between applies.
		void Apply(xp::DeviceContext &, size_t s, const void *addr) override
		{
			size = s;
			Copy(addr);
			applyCount++;
		}
		void Unbind(xp::DeviceContext &) override { unbindCount++; }

		size_t size = 0;
		std::vector<uint8_t> contents;
		std::vector<Link> links;
		int applyCount = 0;
		int unbindCount = 0;

	private:
		// Relies on the caller having set size beforehand. A null address leaves that many zero
		// bytes.
		void Copy(const void *addr)
		{
			contents.assign(size, 0);
			if (addr && size)
				std::memcpy(contents.data(), addr, size);
		}
	};

	// Keeps three copies apart, as a device would: GetBuffer hands out cpu, SetData fills gpu, and
	// CopyToReadBuffer takes the snapshot that OpenReadBuffer then returns. To feed a result to
	// the code under test, put it in gpu before the copy is made.
	class RecordingPlatformStructuredBuffer : public xp::PlatformStructuredBuffer
	{
	public:
		void RestoreDeviceObjects(xp::RenderPlatform *r, int count, int unit, bool comp, bool cpuRead, void *init) override
		{
			renderPlatform = r;
			elementCount = count;
			unitSize = unit;
			computable = comp;
			cpu_read = cpuRead;
			// Negative values count as zero before the cast, which would otherwise turn them into
			// huge sizes. Ten elements of 16 bytes give 160.
			size_t bytes = size_t(count > 0 ? count : 0) * size_t(unit > 0 ? unit : 0);
			gpu.assign(bytes, 0);
			if (init && bytes)
				std::memcpy(gpu.data(), init, bytes);
			cpu = gpu;
			// Drops any earlier snapshot, so that results from before the restore cannot be taken
			// for new ones.
			readBack.clear();
		}
		void InvalidateDeviceObjects() override
		{
			gpu.clear();
			cpu.clear();
			readBack.clear();
		}
		void *GetBuffer(xp::DeviceContext &) override { return cpu.empty() ? nullptr : cpu.data(); }
		// Null until a copy has been made, which lets a test follow the path where no result is
		// ready yet.
		const void *OpenReadBuffer(xp::DeviceContext &) override { return readBack.empty() ? nullptr : readBack.data(); }
		void CloseReadBuffer(xp::DeviceContext &) override {}
		// Takes a snapshot: later changes to gpu stay unseen until the next copy. A buffer
		// restored without CPU reading gets none.
		void CopyToReadBuffer(xp::DeviceContext &) override
		{
			if (cpu_read)
				readBack = gpu;
		}
		// Copies the full size of the buffer, so the source must hold elementCount times unitSize
		// bytes.
		void SetData(xp::DeviceContext &, void *data) override
		{
			if (data && !gpu.empty())
				std::memcpy(gpu.data(), data, gpu.size());
		}
		// What a dispatch would have written: tests put results here.
		std::vector<uint8_t> gpu, cpu, readBack;
		int elementCount = 0;
		int unitSize = 0;
		bool computable = false;
	};

	class RecordingEffectPass : public xp::EffectPass
	{
	public:
		using EffectPass::EffectPass;
		void Apply(xp::DeviceContext &, bool asCompute) override
		{
			applyCount++;
			lastAsCompute = asCompute;
		}
		int applyCount = 0;
		bool lastAsCompute = false;
	};

	class RecordingEffectTechnique : public xp::EffectTechnique
	{
	public:
		using EffectTechnique::EffectTechnique;
		// The base's maps take the raw pointer for lookup and owned keeps the pass alive, so a
		// pointer returned here stays good as long as the technique does. Using a name or index
		// again redirects the lookup to the newer pass.
		xp::EffectPass *AddPass(const char *n, int index) override
		{
			auto *pass = new RecordingEffectPass(renderPlatform, this);
			owned.emplace_back(pass);
			pass->name = n ? n : "";
			passes_by_name[pass->name] = pass;
			passes_by_index[index] = pass;
			return pass;
		}

	private:
		// Every pass made, including any a later pass replaced under its name or index.
		std::vector<std::unique_ptr<xp::EffectPass>> owned;
	};

	class RecordingEffect : public xp::Effect
	{
	public:
		xp::EffectTechnique *CreateTechnique() override { return new RecordingEffectTechnique(renderPlatform, this); }
		xp::EffectTechnique *GetTechniqueByIndex(int index) override
		{
			// Looks up with find, because indexing the map would insert a null entry for an
			// unknown index.
			auto it = techniques_by_index.find(index);
			return it == techniques_by_index.end() ? nullptr : it->second;
		}
		// The defines are noted before the base loads, so they are on record whatever comes of the
		// load.
		void Load(xp::RenderPlatform *r, const char *filename, const xp::EffectDefines &defines) override
		{
			loadedDefines.push_back(defines);
			Effect::Load(r, filename, defines);
		}
		void PostLoad(xp::RenderPlatform *) override { postLoadCount++; }
		void Reapply(xp::DeviceContext &) override { reapplyCount++; }

		std::vector<xp::EffectDefines> loadedDefines;
		int postLoadCount = 0;
		int reapplyCount = 0;
	};

	class RecordingFramebuffer : public xp::BaseFramebuffer
	{
	public:
		explicit RecordingFramebuffer(const char *n = nullptr) : BaseFramebuffer(n) {}
		~RecordingFramebuffer() override { InvalidateDeviceObjects(); }
		// Takes fractions of the framebuffer's size and truncates to whole pixels: x of 0.5 on a
		// width of 1280 gives 640. Activate has to come first, since it pushes the targets with
		// the full viewport that is then narrowed.
		void ActivateViewport(xp::DeviceContext &ctx, float x, float y, float w, float h) override
		{
			Activate(ctx);
			xp::Viewport v{int(x * width), int(y * height), int(w * width), int(h * height)};
			if (renderPlatform)
				renderPlatform->SetViewports(ctx, 1, &v);
		}
		void Activate(xp::DeviceContext &ctx) override
		{
			// Buffers are made on demand. When IsValid holds, one valid texture, colour or depth,
			// is enough to skip this, so a depth-only framebuffer is not rebuilt at each
			// activation.
			if (!IsValid() || !((colourTexture && colourTexture->IsValid()) || (depthTexture && depthTexture->IsValid())))
				CreateBuffers();
			Fill(true, true);
			if (renderPlatform)
				renderPlatform->PushRenderTargets(ctx, &targetsAndViewport);
			// The flags follow the textures present, so a framebuffer without a depth texture does
			// not report depth as active.
			colourActive = colourTexture != nullptr;
			depthActive = depthTexture != nullptr;
		}
		// Leaves depth out of the targets and makes no buffers itself, so they should exist by
		// now. The viewport is in fractions: 0.5, 0, 0.5, 1 on 200 by 100 pixels gives 100, 0,
		// 100, 100. Null keeps the full size that Fill set.
		void ActivateColour(xp::DeviceContext &ctx, const float viewportXYWH[4]) override
		{
			Fill(true, false);
			if (viewportXYWH)
				targetsAndViewport.viewport = {int(viewportXYWH[0] * width), int(viewportXYWH[1] * height), int(viewportXYWH[2] * width),
											   int(viewportXYWH[3] * height)};
			if (renderPlatform)
				renderPlatform->PushRenderTargets(ctx, &targetsAndViewport);
			colourActive = true;
		}
		void ActivateDirect(xp::DeviceContext &) override {}
		// The targets are popped before the mips are made, so the colour texture is no longer the
		// current target by then.
		void Deactivate(xp::DeviceContext &ctx) override
		{
			if (renderPlatform)
				renderPlatform->PopRenderTargets(ctx);
			if (generateMips && colourTexture)
				colourTexture->GenerateMips(ctx);
			colourActive = depthActive = false;
		}
		// Keeps the values alone: no texels change, and the unnamed last argument is dropped.
		void Clear(xp::DeviceContext &, float r, float g, float b, float a, float d, int) override
		{
			CreateBuffers();
			lastClear = {r, g, b, a};
			lastClearDepth = d;
		}
		void ClearColour(xp::DeviceContext &, float r, float g, float b, float a) override { lastClear = {r, g, b, a}; }
		void SetAntialiasing(int n) override
		{
			// The same count leaves the buffers alone. A different one invalidates them, and the
			// next Activate makes them again.
			if (n == numAntialiasingSamples)
				return;
			numAntialiasingSamples = n;
			InvalidateDeviceObjects();
		}

		xp::vec4 lastClear;
		float lastClearDepth = 0.0f;

	private:
		// Starts from an empty record, so no target or viewport of an earlier activation lingers.
		// The formats are filled in even for a target that is left out.
		void Fill(bool colour, bool depth)
		{
			targetsAndViewport = xp::TargetsAndViewport();
			targetsAndViewport.num = colour && colourTexture ? 1 : 0;
			// A negative currentFace stands for no chosen face and becomes index 0.
			targetsAndViewport.textureTargets[0] = {colour ? colourTexture : nullptr, 0, currentFace < 0 ? 0 : currentFace};
			targetsAndViewport.rtFormats[0] = colourFormat;
			targetsAndViewport.depthTarget = {depth ? depthTexture : nullptr, 0, 0};
			targetsAndViewport.depthFormat = depthFormat;
			targetsAndViewport.viewport = {0, 0, width, height};
		}
	};

	// What a draw or dispatch saw when the state was applied.
	struct RecordedCall
	{
		// Copies the state, so later bindings do not alter the record. The textures, technique and
		// pass it points to are not copied and must still exist when a test looks at them.
		explicit RecordedCall(const xp::ContextState &s) : state(s) {}
		std::string kind; // "Draw", "DrawIndexed", "DrawQuad", "DispatchCompute", "DrawLines", "Draw2dLines"
		// Draw gives vertex count and start, DrawIndexed index count, start and base vertex,
		// DispatchCompute its three sizes. The line kinds give count, strip and a pair of flag
		// bits.
		int args[3] = {0, 0, 0};
		xp::ContextState state;
		// Filled by Record; a line draw leaves this and the constant buffers empty.
		xp::TargetsAndViewport targets;
		// Constant-buffer bytes at the moment of the call, by slot.
		std::map<int, std::vector<uint8_t>> constantBuffers;
		// Copies of the vertices of a line draw, empty for the other kinds.
		std::vector<xp::PosColourVertex> lines;
	};

	// The technique and pass a draw or dispatch was recorded with; empty when none.
	inline std::string TechniqueName(const RecordedCall &c) { return c.state.currentTechnique ? c.state.currentTechnique->name : ""; }
	inline std::string PassName(const RecordedCall &c) { return c.state.currentEffectPass ? c.state.currentEffectPass->name : ""; }
	// The texture a draw or dispatch had bound in a slot for reading, or for writing; null for an unused slot.
	inline xp::Texture *TextureAt(const RecordedCall &c, int slot)
	{
		return c.state.textureAssignmentMap.usesSlot(slot) ? c.state.textureAssignmentMap.at(slot).texture : nullptr;
	}
	// Slots for writing are counted apart from those for reading, so one number can give a
	// different texture here than in TextureAt.
	inline xp::Texture *RwTextureAt(const RecordedCall &c, int slot)
	{
		return c.state.rwTextureAssignmentMap.usesSlot(slot) ? c.state.rwTextureAssignmentMap.at(slot).texture : nullptr;
	}
	// A constant record as the draw or dispatch saw it, from its own slot.
	template <class T>
	T RecordedConstants(const RecordedCall &c)
	{
		T t;
		// T names its slot in bindingIndex, and the recorded bytes must be at least as many as T
		// has. If no buffer was bound there, at throws std::out_of_range, which fails the test
		// instead of giving it made-up values.
		std::memcpy(static_cast<void *>(&t), c.constantBuffers.at(T::bindingIndex).data(), sizeof(t));
		return t;
	}

	// This class keeps no pointer to what its Create calls return, so whoever receives an object
	// has to see to its release.
	class RecordingRenderPlatform : public xp::RenderPlatform
	{
	public:
		using xp::RenderPlatform::CreateEffect;
		using xp::RenderPlatform::DrawQuad;
		using xp::RenderPlatform::DrawTexture;
		using xp::RenderPlatform::ActivateRenderTargets;

		RecordingRenderPlatform() : RenderPlatform(nullptr) {}
		// Runs while this class's overrides and log still exist; from the base's destructor
		// neither could be reached.
		~RecordingRenderPlatform() override { InvalidateDeviceObjects(); }

		// Does the bookkeeping of a real back end without a device. It returns false when no pass
		// is set, and Record then leaves the draw out.
		bool ApplyContextState(xp::DeviceContext &ctx, bool) override
		{
			xp::ContextState &state = GetContextState(ctx);
			if (!state.currentEffectPass)
			{
				Log("ApplyContextState without a pass");
				return false;
			}
			// A changed frame number marks the first apply of a frame, so several draws in one
			// frame log StartRender once. The frame index runs 0, 1, 2 and back to 0.
			if (ctx.frameNumber != lastFrameNumber)
			{
				StartRender(ctx);
				lastFrameNumber = ctx.frameNumber;
				frameIndex = uint8_t((frameIndex + 1) % 3);
			}
			// The pass is applied again only after its flag was cleared, so two draws in a row
			// with an unchanged pass raise its applyCount by one.
			if (!state.effectPassValid)
			{
				state.currentEffectPass->Apply(ctx, state.currentEffectPass->HasShader(xp::SHADERTYPE_COMPUTE));
				state.effectPassValid = true;
			}
			// The bound masks take over the assigned slots, and the flags below mark the bindings
			// as up to date, as though they had reached the device.
			state.textureSlotsBound = state.textureAssignmentMap.mask;
			state.rwTextureSlotsBound = state.rwTextureAssignmentMap.mask;
			state.constantBufferSlotsBound = state.applyBuffers.mask;
			state.buffersValid = state.textureAssignmentMapValid = state.rwTextureAssignmentMapValid = state.samplerStateOverridesValid = true;
			Log("ApplyContextState");
			return true;
		}
		const char *GetName() const override { return "Recording"; }
		void RestoreDeviceObjects(void *device) override
		{
			Log("RestoreDeviceObjects");
			RenderPlatform::RestoreDeviceObjects(device);
		}
		void StartRender(xp::DeviceContext &) override { Log("StartRender"); }
		void DispatchCompute(xp::DeviceContext &ctx, int w, int l, int d) override { Record(ctx, "DispatchCompute", w, l, d); }
		void Draw(xp::DeviceContext &ctx, int vertexCount, int startVertex) override { Record(ctx, "Draw", vertexCount, startVertex, 0); }
		void DrawIndexed(xp::DeviceContext &ctx, int indexCount, int startIndex, int baseVertex) override
		{
			Record(ctx, "DrawIndexed", indexCount, startIndex, baseVertex);
		}
		void DrawQuad(xp::DeviceContext &ctx) override { Record(ctx, "DrawQuad", 4, 0, 0); }
		void DrawLines(xp::DeviceContext &ctx, xp::PosColourVertex *v, int count, bool strip, bool testDepth, bool viewCentred) override
		{
			RecordLines(ctx, "DrawLines", v, count, strip, testDepth, viewCentred);
		}
		void Draw2dLines(xp::DeviceContext &ctx, xp::PosColourVertex *v, int count, bool strip) override
		{
			RecordLines(ctx, "Draw2dLines", v, count, strip, false, false);
		}
		xp::Texture *CreateTexture(const char *fileNameUtf8) override
		{
			auto *t = new RecordingTexture(fileNameUtf8);
			std::string n = fileNameUtf8 ? fileNameUtf8 : "";
			// A name with a dot is taken for a file: "sky.png" is noted as loaded, while "loss"
			// makes an empty texture for the caller to size.
			if (n.find('.') != std::string::npos)
				t->LoadFromFile(this, fileNameUtf8);
			Log("CreateTexture " + n);
			return t;
		}
		xp::BaseFramebuffer *CreateFramebuffer(const char *n) override
		{
			return Logged<RecordingFramebuffer>(std::string("CreateFramebuffer ") + (n ? n : ""), n);
		}
		xp::SamplerState *CreateSamplerState(const xp::SamplerStateDesc *desc) override
		{
			Log("CreateSamplerState");
			auto *s = new RecordingSamplerState(desc);
			// Set by hand, because Logged does no more than construct the object.
			s->renderPlatform = this;
			return s;
		}
		xp::Effect *CreateEffect() override { return Logged<RecordingEffect>("CreateEffect"); }
		xp::PlatformConstantBuffer *CreatePlatformConstantBuffer() override
		{
			return Logged<RecordingPlatformConstantBuffer>("CreatePlatformConstantBuffer");
		}
		xp::PlatformStructuredBuffer *CreatePlatformStructuredBuffer() override
		{
			return Logged<RecordingPlatformStructuredBuffer>("CreatePlatformStructuredBuffer");
		}
		xp::Buffer *CreateBuffer() override { return Logged<RecordingBuffer>("CreateBuffer"); }
		xp::Layout *CreateLayout(int count, const xp::LayoutDesc *desc) override
		{
			Log("CreateLayout");
			auto *l = new RecordingLayout;
			l->SetDesc(desc, count);
			return l;
		}
		xp::RenderState *CreateRenderState(const xp::RenderStateDesc &desc) override
		{
			Log("CreateRenderState " + std::to_string(int(desc.type)));
			auto *s = new RecordingRenderState;
			s->desc = desc;
			s->type = desc.type;
			// A copy of the description, so a test can still read it after the state itself is
			// gone.
			createdStates.push_back(desc);
			return s;
		}
		xp::Query *CreateQuery(xp::QueryType type) override { return Logged<RecordingQuery>("CreateQuery " + std::to_string(int(type)), type); }
		xp::Shader *CreateShader() override { return Logged<RecordingShader>("CreateShader"); }
		// Not logged: each call's files, and how many shaders were made before it.
		void PrepareShaders(const std::vector<std::string> &filenames) override
		{
			preparedShaders.push_back(filenames);
			// Counts the log lines that are exactly CreateShader, so a test that clears the log
			// also restarts this count. Zero means that the files were prepared before a shader
			// was made.
			shadersMadeBeforePreparing.push_back(int(std::count(log.begin(), log.end(), "CreateShader")));
		}
		void SetStreamOutTarget(xp::DeviceContext &ctx, xp::Buffer *buffer, int startIndex) override
		{
			GetContextState(ctx).streamoutTargets[startIndex] = buffer;
			Log("SetStreamOutTarget");
		}
		void ActivateRenderTargets(xp::DeviceContext &ctx, int count, xp::Texture **targets, xp::Texture *depth) override
		{
			// Allocated here and marked temporary, since no member of this class keeps the record
			// once it is pushed.
			auto *t = new xp::TargetsAndViewport;
			t->temporary = true;
			// Limited to 0 to 8 targets: a count of 10 becomes 8 and -1 becomes 0.
			t->num = count < 0 ? 0 : (count > 8 ? 8 : count);
			for (int i = 0; i < t->num && targets; i++)
			{
				t->textureTargets[i] = {targets[i], 0, 0};
				if (targets[i])
					t->rtFormats[i] = targets[i]->GetFormat();
			}
			t->depthTarget = {depth, 0, 0};
			// The viewport comes from the first target; with depth alone it keeps its default.
			if (t->num > 0 && targets && targets[0])
				t->viewport = {0, 0, targets[0]->GetWidth(), targets[0]->GetLength()};
			// The push logs its own line, so PushRenderTargets stands before ActivateRenderTargets
			// in the log.
			PushRenderTargets(ctx, t);
			Log("ActivateRenderTargets " + std::to_string(t->num));
		}
		// Adds no line of its own; the log shows PopRenderTargets.
		void DeactivateRenderTargets(xp::DeviceContext &ctx) override { PopRenderTargets(ctx); }
		void SetTopology(xp::DeviceContext &, xp::Topology t) override
		{
			topology = t;
			Log("SetTopology " + std::to_string(int(t)));
		}
		void StoreRenderState(xp::DeviceContext &) override { Log("StoreRenderState"); }
		void RestoreRenderState(xp::DeviceContext &) override { Log("RestoreRenderState"); }
		void SetRenderState(xp::DeviceContext &, const xp::RenderState *s) override
		{
			// Keeps the pointer and no copy, so the state must outlive a test's look at its
			// contents.
			appliedStates.push_back(s);
			Log("SetRenderState");
		}
		void PushRenderTargets(xp::DeviceContext &ctx, xp::TargetsAndViewport *t) override
		{
			RenderPlatform::PushRenderTargets(ctx, t);
			Log("PushRenderTargets");
		}
		// Takes the top entry off the shared stack, so there must have been a push before it.
		void PopRenderTargets(xp::DeviceContext &) override
		{
			xp::BaseFramebuffer::GetFrameBufferStack().pop();
			Log("PopRenderTargets");
		}
		void Resolve(xp::DeviceContext &, xp::Texture *, xp::Texture *) override { Log("Resolve"); }
		void SaveTexture(xp::Texture *, const char *filename) override { Log(std::string("SaveTexture ") + (filename ? filename : "")); }

		// Index of the first log line that starts with the text, or -1.
		int Find(const std::string &start, int from = 0) const
		{
			// Passing the index of one event as from checks that another follows it. The match is
			// on the start of a line, so "Draw 3" also finds "Draw 36 0 0".
			for (int i = from; i < int(log.size()); i++)
				if (log[i].compare(0, start.size(), start) == 0)
					return i;
			return -1;
		}

		// The recorded calls of one kind ("DispatchCompute", "DrawQuad" ...) from the index on.
		std::vector<const RecordedCall *> CallsOf(const char *kind, size_t from = 0) const
		{
			// The pointers lead into calls, and recording another call may move its elements, so
			// fetch them again after further drawing. The kind must match in full: "Draw" does not
			// return "DrawQuad".
			std::vector<const RecordedCall *> out;
			for (size_t i = from; i < calls.size(); i++)
				if (calls[i].kind == kind)
					out.push_back(&calls[i]);
			return out;
		}

		std::vector<std::string> log;
		std::vector<std::vector<std::string>> preparedShaders;
		std::vector<int> shadersMadeBeforePreparing;
		// In the order made, without the draws and dispatches that were skipped for want of a
		// pass.
		std::vector<RecordedCall> calls;
		std::vector<xp::RenderStateDesc> createdStates;
		std::vector<const xp::RenderState *> appliedStates;
		xp::Topology topology = xp::Topology::UNDEFINED;

	private:
		void Log(const std::string &line) { log.push_back(line); }
		// What the platform is asked to make, logged, then made.
		template <class Made, class... Args>
		Made *Logged(const std::string &line, Args &&...args)
		{
			// Logged before construction, so whatever the constructor might cause comes after this
			// line.
			Log(line);
			return new Made(std::forward<Args>(args)...);
		}

		// Applies the state, then copies state, targets and constant buffers before the caller can
		// change them for its next draw.
		void Record(xp::DeviceContext &ctx, const char *kind, int a, int b, int c)
		{
			bool bound = ApplyContextState(ctx, true);
			if (!bound && std::string(kind) != "DrawLines" && std::string(kind) != "Draw2dLines")
			{
				// No call is stored, so CallsOf does not show the draw, though Find still matches
				// this line by its kind.
				Log(std::string(kind) + " skipped");
				return;
			}
			// Taken after the state was applied, so the copy holds the bound masks and valid flags
			// set there.
			RecordedCall call(GetContextState(ctx));
			call.kind = kind;
			call.args[0] = a;
			call.args[1] = b;
			call.args[2] = c;
			call.targets = xp::BaseFramebuffer::GetCurrentTargets();
			const xp::ContextState &state = GetContextState(ctx);
			for (int slot = 0; slot < 33; slot++)
			{
				if (!state.applyBuffers.usesSlot(slot))
					continue;
				xp::ConstantBufferBase *cb = state.applyBuffers.at(slot).Get();
				// A used slot without a buffer gets no entry, and RecordedConstants throws for it.
				if (!cb)
					continue;
				const auto *bytes = static_cast<const uint8_t *>(cb->GetAddr());
				// The bytes come from the caller's side of the buffer, so they are recorded
				// whether or not the platform buffer's Apply ran.
				call.constantBuffers[slot].assign(bytes, bytes + cb->GetSize());
			}
			calls.push_back(call);
			Log(std::string(kind) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
		}

		// Does not apply the context state, so lines are recorded even without a pass and log no
		// ApplyContextState. The vertices are copied because the caller's array may not outlive
		// the call.
		void RecordLines(xp::DeviceContext &ctx, const char *kind, xp::PosColourVertex *v, int count, bool strip, bool testDepth, bool viewCentred)
		{
			RecordedCall call(GetContextState(ctx));
			call.kind = kind;
			call.args[0] = count;
			call.args[1] = strip ? 1 : 0;
			// Packs two flags: 1 for the depth test and 2 for view-centred, so both together give
			// 3. Draw2dLines passes neither and gives 0.
			call.args[2] = (testDepth ? 1 : 0) | (viewCentred ? 2 : 0);
			if (v && count > 0)
				call.lines.assign(v, v + count);
			calls.push_back(call);
			Log(std::string(kind) + " " + std::to_string(count));
		}
	};
}
