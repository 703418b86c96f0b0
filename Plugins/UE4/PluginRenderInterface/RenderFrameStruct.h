#pragma once
// The per-frame record a host hands the plug-in for one view.
#include "Plugins/UE4/PluginRenderInterface/ExternalTexture.h"
#include "Plugins/UE4/PluginRenderInterface/HostBool.h"

namespace vanto
{
	// x, y, width, height in pixels.
	struct HostViewport
	{
		int x, y, w, h;
	};

	struct RenderFrameStruct
	{
		// From this version the overlay colour comes from colourTexture, and
		// from the next the frame path applies the two textures' resource states.
		static constexpr int kColourTextureVersion = 4;
		static constexpr int kResourceStateVersion = 5;

		int version;
		void *device;  // a null device means nothing is drawn
		void *context; // may be null on Direct3D 11: the device's immediate context
		               // is used
		int viewId;
		const float *viewMatrices;       // 16 floats, row-major, read once per call
		const float *projectionMatrices; // 16 floats, row-major
		void *nativeDepthTexture;        // informational
		void *unused;
		void *colourTarget;
		int nativeColourFormat;    // versions below 4
		void *nativeColourTexture; // versions below 4, and the key of the overlay
		                           // colour texture
		bool hasOverlayColour;
		HostViewport depthViewports[3];
		HostViewport targetViewports[3];
		int frameFlags;
		float exposure;
		float gamma;
		int frameNumber;       // must change every frame
		uint64_t lastArgument; // stored, never read
		uint64_t padding;
		ExternalTexture colourTexture;
		ExternalTexture depthTexture;

		// Only the two textures are made; the creator writes the rest.
		RenderFrameStruct() {}
		// Whether the host's resource states are applied to the two textures.
		bool AppliesResourceStates() const { return version >= kResourceStateVersion; }
		bool HasOverlayColour() const { return ReadHostBool(hasOverlayColour); }
	};

	static_assert(sizeof(RenderFrameStruct) == 304);
	// Field offsets of the contract.
	static_assert(offsetof(RenderFrameStruct, device) == 8 && offsetof(RenderFrameStruct, context) == 16 &&
	              offsetof(RenderFrameStruct, viewId) == 24 && offsetof(RenderFrameStruct, viewMatrices) == 32 &&
	              offsetof(RenderFrameStruct, projectionMatrices) == 40 && offsetof(RenderFrameStruct, nativeDepthTexture) == 48 &&
	              offsetof(RenderFrameStruct, colourTarget) == 64 && offsetof(RenderFrameStruct, nativeColourFormat) == 72 &&
	              offsetof(RenderFrameStruct, nativeColourTexture) == 80 && offsetof(RenderFrameStruct, hasOverlayColour) == 88 &&
	              offsetof(RenderFrameStruct, depthViewports) == 92 && offsetof(RenderFrameStruct, targetViewports) == 140 &&
	              offsetof(RenderFrameStruct, frameFlags) == 188 && offsetof(RenderFrameStruct, exposure) == 192 &&
	              offsetof(RenderFrameStruct, gamma) == 196 && offsetof(RenderFrameStruct, frameNumber) == 200 &&
	              offsetof(RenderFrameStruct, lastArgument) == 208 && offsetof(RenderFrameStruct, colourTexture) == 224 &&
	              offsetof(RenderFrameStruct, depthTexture) == 264);
} // namespace vanto
