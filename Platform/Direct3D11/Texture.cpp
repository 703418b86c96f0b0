/*
 * Wraps one Direct3D 11 texture together with its views: shader-resource, unordered-access,
 * render-target and depth-stencil. The ensure methods compare a request with the live resource
 * through Changed() and, when it differs, drop everything with InvalidateDeviceObjects(), create a
 * new resource and fill the view tables again. Host textures enter through WrapHost(), and raw
 * pixels through InitFromTexels(). Those tables are indexed by layer and then mip, and the AsD3D11
 * getters pick from them, with negative arguments standing for the whole range or the first entry.
 * Uploads and read-backs share RunsOf(), which cuts a linear texel range into pieces of rows. Each
 * stored pointer owns a reference, so the tables must be freed before they are sized again.
 */
#include "Platform/Direct3D11/Texture.h"
#include "Platform/Direct3D11/NativeHandles.h"

#include "Platform/Direct3D11/Conversions.h"
#include "Platform/Direct3D11/EffectSetters.h"
#include "Platform/Direct3D11/TextureDescs.h"
#include "Platform/Direct3D11/Utilities.h"

#include "Base/MemoryInterface.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/BaseFramebuffer.h"
#include "Platform/CrossPlatform/DeviceContext.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace vanto::dx11
{
	namespace
	{
		// Depth formats are made typeless so that shaders can read them.
		void SplitDepthFormat(DXGI_FORMAT format, DXGI_FORMAT &resource, DXGI_FORMAT &view)
		{
			// A depth-stencil view needs the depth format while a shader needs a colour-like one,
			// and only a typeless resource accepts both. D24_UNORM_S8_UINT, for example, gives an
			// R24G8_TYPELESS resource whose shader view reads the 24 depth bits and ignores the
			// stencil.
			switch (format)
			{
			case DXGI_FORMAT_D32_FLOAT:
				resource = DXGI_FORMAT_R32_TYPELESS;
				view = DXGI_FORMAT_R32_FLOAT;
				break;
			case DXGI_FORMAT_D16_UNORM:
				resource = DXGI_FORMAT_R16_TYPELESS;
				view = DXGI_FORMAT_R16_UNORM;
				break;
			case DXGI_FORMAT_D24_UNORM_S8_UINT:
				resource = DXGI_FORMAT_R24G8_TYPELESS;
				view = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
				break;
			case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
				resource = DXGI_FORMAT_R32G8X24_TYPELESS;
				view = DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
				break;
			// Other formats serve as both resource and view format, so callers need no separate
			// path for colour textures.
			default:
				resource = view = format;
				break;
			}
		}

		// The three overloads differ only in the description type, which lets ReadBackCopy()
		// create any kind of texture through one template.
		HRESULT Create(ID3D11Device *device, const D3D11_TEXTURE1D_DESC &desc, ID3D11Texture1D **made)
		{
			return device->CreateTexture1D(&desc, nullptr, made);
		}

		HRESULT Create(ID3D11Device *device, const D3D11_TEXTURE2D_DESC &desc, ID3D11Texture2D **made)
		{
			return device->CreateTexture2D(&desc, nullptr, made);
		}

		HRESULT Create(ID3D11Device *device, const D3D11_TEXTURE3D_DESC &desc, ID3D11Texture3D **made)
		{
			return device->CreateTexture3D(&desc, nullptr, made);
		}

		// An empty CPU-readable texture like texture, of the kind T; null when the device makes none.
		template <typename T, typename Desc>
		ID3D11Resource *ReadBackCopy(ID3D11Device *device, ID3D11Resource *texture)
		{
			Desc desc = {};
			// The cast is unchecked: the caller must have matched T to the resource's GetType()
			// beforehand.
			static_cast<T *>(texture)->GetDesc(&desc);
			T *made = nullptr;
			V_CHECK(Create(device, ReadBackDesc(desc), &made));
			return made;
		}

		// Each slot owns one reference. A view placed in two tables must therefore have gone
		// through Shared(), or the second release would be one too many.
		template <typename T>
		void ReleaseAll(std::vector<T *> &views)
		{
			for (T *&v : views)
				SafeRelease(v);
			views.clear();
		}

		template <typename T>
		void ReleaseAll(std::vector<std::vector<T *>> &rows)
		{
			for (std::vector<T *> &row : rows)
				ReleaseAll(row);
			rows.clear();
		}

		// The same view in two tables holds two references.
		template <typename T>
		T *Shared(T *view)
		{
			// Null passes straight through, so a view that failed to be created is simply null in
			// both tables.
			if (view)
				view->AddRef();
			return view;
		}

		std::string Named(const std::string &name, const char *what)
		{
			return name + what;
		}
	}

	Texture::Texture() : crossplatform::Texture(nullptr) {}

	Texture::~Texture()
	{
		InvalidateDeviceObjects();
	}

	ID3D11Device *Texture::Device() const
	{
		return static_cast<ID3D11Device *>(renderPlatform ? renderPlatform->AsD3D11Device() : nullptr);
	}

	// The returned pointer is borrowed. Callers must not release it, nor keep it beyond the life
	// of the texture or the platform it came from.
	ID3D11Device *Texture::AnyDevice() const
	{
		if (ID3D11Device *device = Device())
			return device;
		if (!texture)
			return nullptr;
		// The 1D creator may have been given its device alone: the texture knows it.
		ID3D11Device *device = nullptr;
		// GetDevice() adds a reference to the device, which is given back at once below.
		texture->GetDevice(&device);
		if (device)
			device->Release(); // the texture keeps it alive
		return device;
	}

	base::MemoryInterface *Texture::Memory() const
	{
		return renderPlatform ? renderPlatform->GetMemoryInterface() : nullptr;
	}

	// Returns the object to its empty state but leaves renderPlatform alone. The order matters:
	// unmap() needs the texture still alive, and the memory records need the pointers before they
	// are released and cleared.
	void Texture::InvalidateDeviceObjects()
	{
		FreeRTVTables();
		FreeUAVTables();
		FreeSRVTables();
		unmap();
		base::MemoryInterface *memory = Memory();
		if (memory)
		{
			// Wrapped host textures are not reported by RecordAllocation(), so their release must
			// not be reported either. The flag is cleared only further down, after this test.
			if (texture && !external_texture)
				memory->RecordVideoDeallocation(texture);
			if (staging)
				memory->RecordVideoDeallocation(staging);
			if (texelStaging)
				memory->RecordVideoDeallocation(texelStaging);
		}
		SafeRelease(texture);
		SafeRelease(depthStencilView);
		SafeRelease(staging);
		SafeRelease(texelStaging);
		SafeRelease(copySource);
		external_texture = false;
		// With mips at zero, GetMemorySize() sums no levels and gives 0 until a new shape is set.
		arraySize = 0;
		mips = 0;
	}

	// Freeing also drops mainView and cubeAsArrayView, so this must run before CreateSRVTables(),
	// which fills the null slots made here.
	void Texture::InitSRVTables(int layers, int mipCount)
	{
		FreeSRVTables();
		SizeSrvTables(layers, mipCount, nullptr);
	}

	// Sizes mipUavs, one slot per mip, and layerMipUavs, indexed by layer and then mip. The old
	// views go first because creating a view overwrites its slot without releasing what was there.
	void Texture::InitUAVTables(int layers, int mipCount)
	{
		FreeUAVTables();
		SizeUavTables(layers, mipCount, nullptr);
	}

	// Sizes renderTargetViews by layer and then mip, with null slots that the caller fills.
	void Texture::InitRTVTables(int layers, int mipCount)
	{
		FreeRTVTables();
		SizeRtvTables(layers, mipCount, nullptr);
	}

	void Texture::FreeSRVTables()
	{
		ReleaseAll(layerViews);
		ReleaseAll(mipViews);
		ReleaseAll(layerMipViews);
		SafeRelease(mainView);
		SafeRelease(cubeAsArrayView);
	}

	void Texture::FreeUAVTables()
	{
		ReleaseAll(mipUavs);
		ReleaseAll(layerMipUavs);
	}

	void Texture::FreeRTVTables()
	{
		ReleaseAll(renderTargetViews);
	}

	// Asks the live resource for its description instead of trusting the cached members, and
	// returns true as soon as something differs. Having no texture, or one of another dimension,
	// counts as changed. For 1D textures only the width, format and bindings are looked at.
	bool Texture::Changed(D3D11_RESOURCE_DIMENSION kind, UINT w, UINT l, UINT d, UINT layers, UINT mipCount, DXGI_FORMAT format, bool uav,
						  bool rt, bool compareRt) const
	{
		if (!texture)
			return true;
		D3D11_RESOURCE_DIMENSION current = D3D11_RESOURCE_DIMENSION_UNKNOWN;
		texture->GetType(&current);
		if (current != kind)
			return true;
		UINT bind = 0;
		switch (kind)
		{
		case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
		{
			D3D11_TEXTURE1D_DESC desc = {};
			static_cast<ID3D11Texture1D *>(texture)->GetDesc(&desc);
			if (desc.Width != w || desc.Format != format)
				return true;
			bind = desc.BindFlags;
			break;
		}
		case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
		{
			D3D11_TEXTURE2D_DESC desc = {};
			static_cast<ID3D11Texture2D *>(texture)->GetDesc(&desc);
			// A zero for layers or mipCount means that the value is not compared.
			// ensureTexture2DSizeAndFormat() passes both as zero.
			if (desc.Width != w || desc.Height != l || desc.Format != format || (layers && desc.ArraySize != layers) ||
				(mipCount && desc.MipLevels != mipCount))
				return true;
			bind = desc.BindFlags;
			break;
		}
		default:
		{
			D3D11_TEXTURE3D_DESC desc = {};
			static_cast<ID3D11Texture3D *>(texture)->GetDesc(&desc);
			if (desc.Width != w || desc.Height != l || desc.Depth != d || desc.Format != format || int(mipCount) != mips)
				return true;
			bind = desc.BindFlags;
			break;
		}
		}
		// The test works both ways: a computable texture is also remade when the request no longer
		// asks for unordered access.
		if (((bind & D3D11_BIND_UNORDERED_ACCESS) != 0) != uav)
			return true;
		// The render-target binding counts only if the caller asks for it; the 1D creator does
		// not, as it makes no render targets.
		return compareRt && ((bind & D3D11_BIND_RENDER_TARGET) != 0) != rt;
	}

	// Call this after SetShape(), because the size is worked out from the shape members.
	void Texture::RecordAllocation()
	{
		base::MemoryInterface *memory = Memory();
		// The recorder is given an int, so the 64-bit size is capped. For instance, 16384 x 16384
		// texels of 16 bytes are 4294967296 bytes and are recorded as 2147483647.
		if (memory && texture)
			memory->RecordVideoAllocation(texture, int(std::min<int64_t>(GetMemorySize(), INT_MAX)), name.c_str());
	}

	// Adds up the texels of each mip over all layers, then multiplies by the texel size. An 8 x 2
	// texture with 4 mips and one layer has 16 + 4 + 2 + 1 = 23 texels, or 92 bytes at 4 bytes per
	// texel.
	int64_t Texture::GetMemorySize() const
	{
		int64_t w = width, l = length, d = depth, sum = 0;
		for (int i = 0; i < mips; ++i)
		{
			sum += w * l * d * GetLayerCount();
			// A mip is at least one texel in each direction (a 2D texture's depth stays 1).
			w = std::max<int64_t>(w / 2, 1);
			l = std::max<int64_t>(l / 2, 1);
			d = std::max<int64_t>(d / 2, 1);
		}
		return sum * BytesPerTexel(unsigned(dxgiFormat));
	}

	// Makes a single-layer, single-mip 2D texture and the views its flags ask for. Returns true
	// when the old texture was dropped, and false when it already fits or there is no device. The
	// unnamed parameters are ignored.
	bool Texture::ensureTexture2DSizeAndFormat(crossplatform::RenderPlatform *r, int w, int l, crossplatform::PixelFormat f, bool makeComputable,
											   bool rt, bool depthStencilTarget, int numSamples, int aaQuality, bool, crossplatform::vec4, float,
											   unsigned)
	{
		// The platform must be stored first, since Device() reads it.
		renderPlatform = r;
		pixelFormat = f;
		dxgiFormat = ToDxgiFormat(f);
		DXGI_FORMAT resource = DXGI_FORMAT_UNKNOWN, view = DXGI_FORMAT_UNKNOWN;
		SplitDepthFormat(dxgiFormat, resource, view);
		dim = 2;
		ID3D11Device *device = Device();
		// The resource format is compared, not dxgiFormat, because a depth texture's description
		// reports the typeless format it was created with. Negative sizes become 0, as a direct
		// cast to UINT would wrap them to huge values.
		if (!device || !Changed(D3D11_RESOURCE_DIMENSION_TEXTURE2D, UINT(std::max(w, 0)), UINT(std::max(l, 0)), 1, 0, 0, resource,
								makeComputable, rt, true))
		{
			mips = 1;
			arraySize = 1;
			return false;
		}
		InvalidateDeviceObjects();
		renderPlatform = r;
		resourceFormat = resource;
		UINT qualityLevels = 0;
		// Halves the sample count until the device offers a quality level for it. If 8 is asked
		// for and only 4 is supported, the first pass finds no levels, the second finds some and
		// stops at 4. If 2 fails as well, the count drops to 1 and the texture is not
		// multisampled.
		while (numSamples >= 2)
		{
			qualityLevels = 0;
			device->CheckMultisampleQualityLevels(resource, UINT(numSamples), &qualityLevels);
			if (qualityLevels)
				break;
			numSamples /= 2;
		}
		// Direct3D needs a sample count of at least 1, so a request of zero or less ends up here
		// as 1.
		numSamples = std::max(numSamples, 1);
		const bool multisampled = numSamples >= 2;
		SetShape(w, l, 1, 1, 1, 2, f);
		cubemap = false;
		computable = makeComputable;
		renderTarget = rt;
		depthStencil = depthStencilTarget;
		// The product is taken in 64 bits so that large sizes cannot overflow. An empty size makes
		// no texture, but the old one is already gone and the method still returns true.
		if (int64_t(w) * int64_t(l) > 0)
		{
			// A dynamic texture can be neither multisampled nor bound for output.
			const bool dynamic = !makeComputable && !rt && !depthStencilTarget && !multisampled;
			D3D11_TEXTURE2D_DESC desc =
				Texture2DDesc(w, l, resource,
							  D3D11_BIND_SHADER_RESOURCE | (makeComputable ? D3D11_BIND_UNORDERED_ACCESS : 0) | (rt ? D3D11_BIND_RENDER_TARGET : 0) |
								  (depthStencilTarget ? D3D11_BIND_DEPTH_STENCIL : 0));
			desc.SampleDesc.Count = UINT(numSamples);
			// Valid qualities run from 0 to one less than the reported levels. The loop above
			// leaves at least one level for a multisampled texture, so the upper bound is not
			// negative.
			desc.SampleDesc.Quality = multisampled ? UINT(std::clamp(aaQuality, 0, int(qualityLevels) - 1)) : 0;
			// The usage decides how setTexels() writes later: dynamic textures are mapped, while
			// default ones take UpdateSubresource().
			desc.Usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
			desc.CPUAccessFlags = dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
			// Direct3D accepts this flag only on textures bound both as render target and as
			// shader resource; the second binding is present in each texture made here.
			desc.MiscFlags = rt && !multisampled ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0;
			ID3D11Texture2D *made = nullptr;
			V_CHECK(device->CreateTexture2D(&desc, nullptr, &made));
			texture = made;
		}
		if (texture)
		{
			SetDebugObjectName(texture, Named(name, " dx11::Texture::ensureTexture2DSizeAndFormat").c_str());
			D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
			// The resource may be typeless, which a shader view cannot be, so the typed partner
			// from SplitDepthFormat() is used.
			srv.Format = view;
			srv.ViewDimension = multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
			// A multisampled view has no mip fields, so Direct3D ignores these two values in that
			// case.
			srv.Texture2D.MostDetailedMip = 0;
			srv.Texture2D.MipLevels = 1;
			V_CHECK(device->CreateShaderResourceView(texture, &srv, &mainView));
			SetDebugObjectName(mainView, Named(name, " dx11::Texture::ensureTexture2DSizeAndFormat mainShaderResourceView").c_str());
			if (makeComputable)
			{
				InitUAVTables(1, 1);
				D3D11_UNORDERED_ACCESS_VIEW_DESC uav = {};
				uav.Format = resource;
				uav.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
				V_CHECK(device->CreateUnorderedAccessView(texture, &uav, &mipUavs[0]));
				SetDebugObjectName(mipUavs[0], Named(name, " dx11::Texture::ensureTexture2DSizeAndFormat unorderedAccessView").c_str());
				// AsD3D11UnorderedAccessView() reads mipUavs for a negative layer and layerMipUavs
				// for layer 0, so the one view must be found in both.
				layerMipUavs[0][0] = Shared(mipUavs[0]);
			}
			if (rt)
			{
				InitRTVTables(1, 1);
				D3D11_RENDER_TARGET_VIEW_DESC rtv = {};
				rtv.Format = resource;
				rtv.ViewDimension = multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
				V_CHECK(device->CreateRenderTargetView(texture, &rtv, &renderTargetViews[0][0]));
				SetDebugObjectName(renderTargetViews[0][0], Named(name, " dx11::Texture::ensureTexture2DSizeAndFormat renderTargetView").c_str());
			}
			if (depthStencilTarget)
			{
				D3D11_DEPTH_STENCIL_VIEW_DESC dsv = {};
				// The depth view takes the original depth format, not the typeless resource
				// format, because only a depth format can be bound for depth testing.
				dsv.Format = dxgiFormat;
				dsv.ViewDimension = multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
				V_CHECK(device->CreateDepthStencilView(texture, &dsv, &depthStencilView));
			}
			SetDebugObjectName(texture, Named(name, " ensureTexture2DSizeAndFormat").c_str());
			RecordAllocation();
		}
		mips = 1;
		arraySize = 1;
		return true;
	}

	// Makes a 2D array, or with cube set an array of count cubes. Returns true only when a new
	// texture was made: false covers an unchanged texture, no device, a count of zero or less, and
	// a failed creation.
	bool Texture::ensureTextureArraySizeAndFormat(crossplatform::RenderPlatform *r, int w, int l, int count, int mipCount,
												  crossplatform::PixelFormat f, bool makeComputable, bool rt, bool cube)
	{
		renderPlatform = r;
		// Direct3D stores a cube as six slices, so 2 cubes need 12 layers. The shape keeps the
		// number of cubes, while the resource and the tables use the number of layers.
		const int layers = cube ? count * 6 : count;
		// A zero would tell Changed() to skip the mip comparison and tell Direct3D to allocate a
		// full mip chain.
		mipCount = std::max(mipCount, 1);
		const DXGI_FORMAT format = ToDxgiFormat(f);
		ID3D11Device *device = Device();
		if (!device || count <= 0 ||
			!Changed(D3D11_RESOURCE_DIMENSION_TEXTURE2D, UINT(std::max(w, 0)), UINT(std::max(l, 0)), 1, UINT(layers), UINT(mipCount), format,
					 makeComputable, rt, true))
			return false;
		InvalidateDeviceObjects();
		renderPlatform = r;
		pixelFormat = f;
		dxgiFormat = resourceFormat = format;
		SetShape(w, l, 1, count, mipCount, 2, f);
		cubemap = cube;
		computable = makeComputable;
		renderTarget = rt;
		D3D11_TEXTURE2D_DESC desc = {};
		desc.Width = UINT(std::max(w, 0));
		desc.Height = UINT(std::max(l, 0));
		desc.MipLevels = UINT(mipCount);
		desc.ArraySize = UINT(layers);
		desc.Format = format;
		desc.SampleDesc.Count = 1;
		desc.Usage = D3D11_USAGE_DEFAULT;
		desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (makeComputable ? D3D11_BIND_UNORDERED_ACCESS : 0) | (rt ? D3D11_BIND_RENDER_TARGET : 0);
		desc.MiscFlags = (cube ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0) | (rt ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0);
		ID3D11Texture2D *made = nullptr;
		V_CHECK(device->CreateTexture2D(&desc, nullptr, &made));
		texture = made;
		if (!texture)
			return false;
		// The tables must have their size first, because CreateSRVTables() loops over the slots it
		// finds. It takes count rather than layers and multiplies by six itself.
		InitSRVTables(layers, mipCount);
		CreateSRVTables(count, mipCount, cube, false, false);
		if (makeComputable)
		{
			InitUAVTables(layers, mipCount);
			D3D11_UNORDERED_ACCESS_VIEW_DESC uav = {};
			uav.Format = format;
			// Unordered-access views have no cube dimension, so the faces of a cube are written as
			// slices of an array.
			uav.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
			const std::string uavName = Named(name, " dx11::Texture::ensureTexture2DSizeAndFormat unorderedAccessView");
			for (int m = 0; m < mipCount; ++m)
			{
				// The fields are mip, first slice and number of slices. This view covers all
				// layers of one mip; the inner loop adds a view for each single layer.
				uav.Texture2DArray = {UINT(m), 0, UINT(layers)};
				V_CHECK(device->CreateUnorderedAccessView(texture, &uav, &mipUavs[size_t(m)]));
				SetDebugObjectName(mipUavs[size_t(m)], uavName.c_str());
				for (int k = 0; k < layers; ++k)
				{
					uav.Texture2DArray = {UINT(m), UINT(k), 1};
					V_CHECK(device->CreateUnorderedAccessView(texture, &uav, &layerMipUavs[size_t(k)][size_t(m)]));
					SetDebugObjectName(layerMipUavs[size_t(k)][size_t(m)], uavName.c_str());
				}
			}
		}
		if (rt)
		{
			InitRTVTables(layers, mipCount);
			D3D11_RENDER_TARGET_VIEW_DESC rtv = {};
			rtv.Format = format;
			rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
			for (int k = 0; k < layers; ++k)
				for (int m = 0; m < mipCount; ++m)
				{
					// Each view shows one slice of one mip, so that a single face or layer can be
					// rendered to.
					rtv.Texture2DArray = {UINT(m), UINT(k), 1};
					V_CHECK(device->CreateRenderTargetView(texture, &rtv, &renderTargetViews[size_t(k)][size_t(m)]));
				}
		}
		SetDebugObjectName(texture, "ensureTextureArraySizeAndFormat");
		RecordAllocation();
		return true;
	}

	// Gives each mip of a volume one view across all its slices. It reads mips and depth, so
	// SetShape() must have run before.
	void Texture::Create3DUavs(DXGI_FORMAT format)
	{
		ID3D11Device *device = Device();
		if (!device || !texture)
			return;
		InitUAVTables(1, mips);
		D3D11_UNORDERED_ACCESS_VIEW_DESC uav = {};
		uav.Format = format;
		uav.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
		const std::string uavName = Named(name, " dx11::Texture:: unorderedAccessView");
		for (int m = 0; m < mips; ++m)
		{
			// The depth halves with each mip but stays at least 1: a depth of 8 gives 2 at mip 2,
			// and at mip 4 the shift gives 0, raised to 1. Capping the shift at 30 keeps it within
			// the width of an int.
			uav.Texture3D = {UINT(m), 0, UINT(std::max(1, depth >> std::min(m, 30)))};
			V_CHECK(device->CreateUnorderedAccessView(texture, &uav, &mipUavs[size_t(m)]));
			SetDebugObjectName(mipUavs[size_t(m)], uavName.c_str());
			layerMipUavs[0][size_t(m)] = Shared(mipUavs[size_t(m)]);
		}
	}

	// Returns true when the texture or its unordered-access views were made anew. It also returns
	// true when no device could make a texture, since Changed() reports a missing texture as
	// changed.
	bool Texture::ensureTexture3DSizeAndFormat(crossplatform::RenderPlatform *r, int w, int l, int d, crossplatform::PixelFormat f,
											   bool makeComputable, int mipCount, bool rt)
	{
		pixelFormat = f;
		dxgiFormat = resourceFormat = ToDxgiFormat(f);
		dim = 3;
		mipCount = std::max(mipCount, 1);
		bool changed = Changed(D3D11_RESOURCE_DIMENSION_TEXTURE3D, UINT(std::max(w, 0)), UINT(std::max(l, 0)), UINT(std::max(d, 0)), 1,
							   UINT(mipCount), dxgiFormat, makeComputable, rt, true);
		if (changed)
		{
			const DXGI_FORMAT format = dxgiFormat;
			InvalidateDeviceObjects();
			renderPlatform = r;
			dxgiFormat = resourceFormat = format;
			VANTO_ASSERT_WARN(w > 0 && l > 0 && w <= 65536 && l <= 65536, "");
			SetShape(w, l, d, 1, mipCount, 3, f);
			cubemap = false;
			computable = makeComputable;
			renderTarget = rt;
			ID3D11Device *device = Device();
			if (device)
			{
				// Without device writes the texture is dynamic, so setTexels() can map it.
				const bool dynamic = !makeComputable && !rt;
				D3D11_TEXTURE3D_DESC desc = {};
				desc.Width = UINT(std::max(w, 0));
				desc.Height = UINT(std::max(l, 0));
				desc.Depth = UINT(std::max(d, 0));
				desc.MipLevels = UINT(mipCount);
				desc.Format = format;
				desc.Usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
				desc.BindFlags =
					D3D11_BIND_SHADER_RESOURCE | (makeComputable ? D3D11_BIND_UNORDERED_ACCESS : 0) | (rt ? D3D11_BIND_RENDER_TARGET : 0);
				desc.CPUAccessFlags = dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
				ID3D11Texture3D *made = nullptr;
				V_CHECK(device->CreateTexture3D(&desc, nullptr, &made));
				texture = made;
			}
			if (texture)
			{
				InitSRVTables(1, mipCount);
				CreateSRVTables(1, mipCount, false, true, false);
				RecordAllocation();
			}
		}
		// Views are needed for a new texture, and also for an unchanged one whose tables are
		// empty. The result becomes true in both cases, because views fetched earlier may no
		// longer be current.
		if (makeComputable && texture && (layerMipUavs.empty() || changed))
		{
			Create3DUavs(dxgiFormat);
			changed = true;
		}
		// The binding flag is set on the resource, but no render-target views are made for it
		// here.
		if (rt)
			VANTO_WARN << "Render targets for 3D textures are not currently supported." << std::endl;
		return changed;
	}

	// Works with a device passed in directly, and turns to the platform's own only when that is
	// null. An object without a platform can therefore hold a 1D texture; AnyDevice() later gets
	// the device back from it.
	void Texture::ensureTexture1DSizeAndFormat(ID3D11Device *device, int w, crossplatform::PixelFormat f, bool makeComputable)
	{
		pixelFormat = f;
		const DXGI_FORMAT format = ToDxgiFormat(f);
		dxgiFormat = resourceFormat = format;
		dim = 1;
		if (!device)
			device = Device();
		if (!device)
		{
			VANTO_WARN << "Texture " << name << ": a 1D texture needs a device" << std::endl;
			return;
		}
		const bool changed = Changed(D3D11_RESOURCE_DIMENSION_TEXTURE1D, UINT(std::max(w, 0)), 1, 1, 1, 1, format, makeComputable, false, false);
		if (changed)
		{
			InvalidateDeviceObjects();
			dxgiFormat = resourceFormat = format;
			const bool dynamic = !makeComputable;
			D3D11_TEXTURE1D_DESC desc = {};
			desc.Width = UINT(std::max(w, 0));
			desc.MipLevels = 1;
			desc.ArraySize = 1;
			desc.Format = format;
			desc.Usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
			desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (makeComputable ? D3D11_BIND_UNORDERED_ACCESS : 0);
			desc.CPUAccessFlags = dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
			ID3D11Texture1D *made = nullptr;
			V_CHECK(device->CreateTexture1D(&desc, nullptr, &made));
			texture = made;
			if (texture)
			{
				D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
				srv.Format = TypelessToTyped(format);
				srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D;
				srv.Texture1D.MipLevels = 1;
				V_CHECK(device->CreateShaderResourceView(texture, &srv, &mainView));
			}
		}
		// This must come before RecordAllocation(), because InvalidateDeviceObjects() has set mips
		// to zero and the recorded size would be 0.
		SetShape(w, 1, 1, 1, 1, 1, f);
		cubemap = false;
		computable = makeComputable;
		if (changed && texture)
			RecordAllocation();
		if (makeComputable && texture && (layerMipUavs.empty() || changed))
		{
			InitUAVTables(1, 1);
			D3D11_UNORDERED_ACCESS_VIEW_DESC uav = {};
			uav.Format = format;
			uav.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE1D;
			V_CHECK(device->CreateUnorderedAccessView(texture, &uav, &layerMipUavs[0][0]));
			SetDebugObjectName(layerMipUavs[0][0], "dx11::Texture::ensureTexture1DSizeAndFormat unorderedAccessView");
			// Here the layer table is filled first and mipUavs takes the second reference, so both
			// lookups find the same view.
			mipUavs[0] = Shared(layerMipUavs[0][0]);
		}
	}

	// Creates the main view and fills the slots sized by InitSRVTables(). The number of views
	// follows from the table sizes, while count means cubes for a cubemap and layers otherwise.
	// The slots must be empty, since creation overwrites them without a release.
	void Texture::CreateSRVTables(int count, int mipCount, bool isCubemap, bool volume, bool multisampled)
	{
		ID3D11Device *device = Device();
		if (!device || !texture)
			return;
		const DXGI_FORMAT format = TypelessToTyped(dxgiFormat);
		D3D11_SHADER_RESOURCE_VIEW_DESC main = {};
		main.Format = format;
		if (volume)
		{
			main.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
			main.Texture3D = {0, UINT(mipCount)};
			V_CHECK(device->CreateShaderResourceView(texture, &main, &mainView));
			D3D11_SHADER_RESOURCE_VIEW_DESC one = main;
			for (size_t m = 0; m < mipViews.size(); ++m)
			{
				one.Texture3D = {UINT(m), 1};
				V_CHECK(device->CreateShaderResourceView(texture, &one, &mipViews[m]));
			}
			// A volume has no array layers, so the whole view and one view per mip are all it
			// gets.
			return;
		}
		const UINT faces = UINT(isCubemap ? count * 6 : count);
		if (isCubemap)
		{
			// One cube is bound as a plain cube and several as a cube array; a shader has to
			// declare the matching type.
			if (count > 1)
			{
				main.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
				main.TextureCubeArray = {0, UINT(mipCount), 0, UINT(count)};
			}
			else
			{
				main.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
				main.TextureCube = {0, UINT(mipCount)};
			}
		}
		else if (count >= 2)
		{
			main.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
			main.Texture2DArray = {0, UINT(mipCount), 0, UINT(count)};
		}
		else if (multisampled)
			main.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
		else
		{
			main.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
			main.Texture2D = {0, UINT(mipCount)};
		}
		V_CHECK(device->CreateShaderResourceView(texture, &main, &mainView));
		D3D11_SHADER_RESOURCE_VIEW_DESC slices = {};
		slices.Format = format;
		slices.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
		// Shaders that read a cubemap's faces as ordinary slices need a second whole view, which
		// AsD3D11ShaderResourceView() returns for kTexture2DArrayType.
		if (isCubemap)
		{
			slices.Texture2DArray = {0, UINT(mipCount), 0, faces};
			V_CHECK(device->CreateShaderResourceView(texture, &slices, &cubeAsArrayView));
		}
		for (size_t m = 0; m < mipViews.size(); ++m)
		{
			D3D11_SHADER_RESOURCE_VIEW_DESC one = main;
			if (isCubemap)
			{
				one.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
				one.TextureCube = {UINT(m), 1};
			}
			else if (count >= 2)
				one.Texture2DArray = {UINT(m), 1, 0, UINT(count)};
			else
				one.Texture2D = {UINT(m), 1};
			V_CHECK(device->CreateShaderResourceView(texture, &one, &mipViews[m]));
		}
		for (size_t k = 0; k < layerViews.size(); ++k)
		{
			// The view keeps the array dimension even for a single slice. With 2 cubes, k runs
			// over faces 0 to 11, because the table was sized by layers and not by cubes.
			slices.Texture2DArray = {0, UINT(mipCount), UINT(k), 1};
			V_CHECK(device->CreateShaderResourceView(texture, &slices, &layerViews[k]));
			if (k < layerMipViews.size())
				for (size_t m = 0; m < layerMipViews[k].size(); ++m)
				{
					slices.Texture2DArray = {UINT(m), 1, UINT(k), 1};
					V_CHECK(device->CreateShaderResourceView(texture, &slices, &layerMipViews[k][m]));
				}
		}
	}

	// A negative layer or mip means all of them. For a cubemap with 5 mips and full tables, layer
	// 3 and mip -1 give layerViews[3], layer -1 and mip 2 give mipViews[2], layer 3 and mip 2 give
	// layerMipViews[3][2], and two negatives give the whole view.
	void *Texture::AsD3D11ShaderResourceView(int type, int layer, int mip)
	{
		// A mip past the end falls back to the coarsest one, whereas a layer past the end is
		// refused with null.
		if (mip >= mips)
			mip = mips - 1;
		// Every face of a cubemap has its own view, so the faces count here.
		if (layer >= GetLayerCount())
		{
			VANTO_BREAK_ONCE("AsD3D11ShaderResourceView: mip or index out of range");
			return nullptr;
		}
		const bool single = !cubemap && arraySize <= 1;
		// Either the texture has just one layer and mip, or everything was asked for, so a whole
		// view is the answer. The type matters only here.
		if ((mips <= 1 && single) || (layer < 0 && mip < 0))
			return cubemap && type == kTexture2DArrayType && cubeAsArrayView ? cubeAsArrayView : mainView;
		if (!layerViews.empty() && (mip < 0 || mips <= 1))
			return layer < 0 || single ? mainView : layerViews[size_t(layer)];
		// Reached when there are no layer views, as with a view supplied by the host: the main
		// view is all there is for a full mip range.
		if (mip < 0)
			return mainView;
		if (!mipViews.empty() && (single || layer < 0))
			return mipViews[size_t(mip)];
		// A layer that is still negative turns into a huge unsigned number here and so also ends
		// in null.
		if (size_t(layer) >= layerMipViews.size())
			return nullptr;
		return layerMipViews[size_t(layer)][size_t(mip)];
	}

	// An unordered-access view shows a single mip, so a negative mip means mip 0 and not the whole
	// chain. A negative layer asks for the view over all layers, or for layer 0 when that table is
	// empty. Missing entries give null.
	void *Texture::AsD3D11UnorderedAccessView(int layer, int mip)
	{
		if (mip < 0)
			mip = 0;
		if (layer < 0)
		{
			if (!mipUavs.empty())
				return size_t(mip) < mipUavs.size() ? mipUavs[size_t(mip)] : nullptr;
			layer = 0;
		}
		if (size_t(layer) >= layerMipUavs.size() || size_t(mip) >= layerMipUavs[size_t(layer)].size())
			return nullptr;
		return layerMipUavs[size_t(layer)][size_t(mip)];
	}

	// Negative arguments select the first layer and mip, because a target is one slice of one mip.
	// Textures without render-target views give null quietly, while indices out of range are also
	// reported.
	void *Texture::AsD3D11RenderTargetView(int layer, int mip)
	{
		if (renderTargetViews.empty())
			return nullptr;
		layer = std::max(layer, 0);
		mip = std::max(mip, 0);
		if (mip >= mips || size_t(mip) >= renderTargetViews[0].size())
		{
			VANTO_BREAK_ONCE("AsD3D11RenderTargetView: mip out of range");
			return nullptr;
		}
		if (size_t(layer) >= renderTargetViews.size())
		{
			VANTO_BREAK_ONCE("AsD3D11RenderTargetView: layer index out of range");
			return nullptr;
		}
		return renderTargetViews[size_t(layer)][size_t(mip)];
	}

	// Returns 0, not 1, for a texture that is not multisampled. The view's dimension decides that,
	// and the count itself comes from the resource, as views do not hold it.
	int Texture::GetSampleCount() const
	{
		if (!mainView || !texture)
			return 0;
		D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
		mainView->GetDesc(&srv);
		if (srv.ViewDimension != D3D11_SRV_DIMENSION_TEXTURE2DMS)
			return 0;
		ID3D11Texture2D *t2 = nullptr;
		if (FAILED(texture->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void **>(&t2))))
			return 0;
		D3D11_TEXTURE2D_DESC desc = {};
		t2->GetDesc(&desc);
		// QueryInterface() added a reference, which must be given back.
		t2->Release();
		return int(desc.SampleDesc.Count);
	}

	// Drops the old contents and takes a reference to the host's texture. The caller owns the
	// returned pointer and must store it in a member that InvalidateDeviceObjects() releases. The
	// host view is cast without a check, so it must really be a shader-resource view.
	template <typename HostTexture>
	HostTexture *Texture::WrapHost(crossplatform::RenderPlatform *r, IUnknown *host, void *hostView)
	{
		InvalidateDeviceObjects();
		renderPlatform = r;
		// Set after the call above, which clears the flag.
		external_texture = true;
		mainView = Shared(static_cast<ID3D11ShaderResourceView *>(hostView));
		HostTexture *t = nullptr;
		if (!host || FAILED(host->QueryInterface(__uuidof(HostTexture), reinterpret_cast<void **>(&t))))
		{
			VANTO_BREAK_ONCE("Not a valid D3D Texture");
			return nullptr;
		}
		return t;
	}

	// Uses the host's texture directly if shaders can read it, and otherwise keeps a readable copy
	// of it. Calling again with the same host returns at once in the first case and refreshes the
	// copy in the second.
	void Texture::InitFromExternalTexture2D(crossplatform::RenderPlatform *r, void *hostTexture, void *hostView, bool makeRenderTarget, int, int,
											crossplatform::PixelFormat, bool)
	{
		auto *host = static_cast<IUnknown *>(hostTexture);
		if (host && host == static_cast<IUnknown *>(texture) && mainView && !copySource)
			return;
		renderPlatform = r;
		// The host may have drawn into its texture since the last call, so the contents are copied
		// again while the copy and its views stay in place.
		if (host && copySource && host == static_cast<IUnknown *>(copySource) && texture)
		{
			ID3D11DeviceContext *context = nullptr;
			if (ID3D11Device *device = Device())
				device->GetImmediateContext(&context);
			if (context)
			{
				context->CopyResource(texture, copySource);
				context->Release();
			}
			return;
		}
		// The old views belong to the old resource, whichever table they are in.
		ID3D11Texture2D *t2 = WrapHost<ID3D11Texture2D>(r, host, hostView);
		if (!t2)
			return;
		D3D11_TEXTURE2D_DESC desc = {};
		t2->GetDesc(&desc);
		// A host cube is one whose faces the device sees as a cube; six plain
		// slices stay an array.
		const bool cube = (desc.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0 && desc.ArraySize % 6 == 0;
		const int count = cube ? int(desc.ArraySize / 6) : int(desc.ArraySize);
		if (desc.BindFlags & D3D11_BIND_SHADER_RESOURCE)
			texture = t2;
		else
		{
			// The reference taken by WrapHost() moves to copySource, which both feeds later
			// refreshes and identifies the host on the next call.
			copySource = t2;
			D3D11_TEXTURE2D_DESC own = desc;
			own.Usage = D3D11_USAGE_DEFAULT;
			own.CPUAccessFlags = 0;
			own.BindFlags = D3D11_BIND_SHADER_RESOURCE | (makeRenderTarget ? D3D11_BIND_RENDER_TARGET : 0);
			// Only the cube flag is carried over; the host's other flags, such as sharing, concern
			// its own resource and not this copy.
			own.MiscFlags &= D3D11_RESOURCE_MISC_TEXTURECUBE;
			ID3D11Texture2D *made = nullptr;
			if (ID3D11Device *device = Device())
			{
				V_CHECK(device->CreateTexture2D(&own, nullptr, &made));
				ID3D11DeviceContext *context = nullptr;
				device->GetImmediateContext(&context);
				if (made && context)
					context->CopyResource(made, copySource);
				SafeRelease(context);
			}
			texture = made;
			// The render-target test further down must look at the bindings of the copy, not at
			// those of the host.
			desc.BindFlags = own.BindFlags;
		}
		dxgiFormat = resourceFormat = desc.Format;
		SetShape(int(desc.Width), int(desc.Height), 1, count, int(desc.MipLevels), 2, FromDxgiFormat(TypelessToTyped(desc.Format)));
		cubemap = cube;
		const bool multisampled = desc.SampleDesc.Count >= 2;
		if (!hostView && texture)
		{
			InitSRVTables(GetLayerCount(), mips);
			CreateSRVTables(count, mips, cube, false, multisampled);
		}
		if (makeRenderTarget && texture && (desc.BindFlags & D3D11_BIND_RENDER_TARGET))
		{
			const int layers = GetLayerCount();
			InitRTVTables(layers, mips);
			D3D11_RENDER_TARGET_VIEW_DESC rtv = {};
			rtv.Format = TypelessToTyped(desc.Format);
			for (int k = 0; k < layers; ++k)
				for (int m = 0; m < mips; ++m)
				{
					if (multisampled)
					{
						// Multisampled textures have a single mip, so this view names only the
						// first slice and the slice count.
						rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY;
						rtv.Texture2DMSArray = {UINT(k), 1};
					}
					else
					{
						rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
						rtv.Texture2DArray = {UINT(m), UINT(k), 1};
					}
					if (ID3D11Device *device = Device())
						V_CHECK(device->CreateRenderTargetView(texture, &rtv, &renderTargetViews[size_t(k)][size_t(m)]));
				}
		}
	}

	// With the same host and no view passed in, at most the unordered-access views are remade or
	// freed. Passing a view wraps the host again each time.
	void Texture::InitFromExternalTexture3D(crossplatform::RenderPlatform *r, void *hostTexture, void *hostView, bool makeUnorderedAccess)
	{
		auto *host = static_cast<IUnknown *>(hostTexture);
		const bool same = host && host == static_cast<IUnknown *>(texture);
		if (same && mainView && !hostView && makeUnorderedAccess == !mipUavs.empty())
			return;
		if (same && mainView && !hostView)
		{
			// Only the unordered-access views change.
			if (makeUnorderedAccess)
				Create3DUavs(TypelessToTyped(dxgiFormat));
			else
				FreeUAVTables();
			return;
		}
		ID3D11Texture3D *t3 = WrapHost<ID3D11Texture3D>(r, host, hostView);
		if (!t3)
			return;
		texture = t3;
		D3D11_TEXTURE3D_DESC desc = {};
		t3->GetDesc(&desc);
		dxgiFormat = resourceFormat = TypelessToTyped(desc.Format);
		SetShape(int(desc.Width), int(desc.Height), int(desc.Depth), 1, int(desc.MipLevels), 3, FromDxgiFormat(dxgiFormat));
		cubemap = false;
		if (!hostView)
		{
			InitSRVTables(1, mips);
			CreateSRVTables(1, mips, false, true, false);
		}
		// A view can be made only if the host created its texture with this binding; without it
		// the request is passed over.
		if (makeUnorderedAccess && (desc.BindFlags & D3D11_BIND_UNORDERED_ACCESS))
			Create3DUavs(dxgiFormat);
	}

	// A depth above 1 is measured against the volume limit of 2048 per side. Anything else is
	// measured against 16384 per side and 2048 layers.
	bool Texture::FitsTheDevice(int w, int l, int d, int layers) const
	{
		const bool fits = w > 0 && l > 0 && d > 0 && layers > 0 &&
						  (d > 1 ? w <= D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION && l <= D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION &&
									   d <= D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION
								 : w <= D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION && l <= D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION &&
									   layers <= D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION);
		if (!fits)
			VANTO_WARN << "Texture " << name << ": " << w << " x " << l << " x " << d << " texels in " << layers
					   << " layers do not fit the device; nothing is made" << std::endl;
		return fits;
	}

	// Expects tightly packed pixels for the top mip of each layer, one layer after another.
	// Refused arguments return before InvalidateDeviceObjects(), so the existing texture survives
	// them.
	bool Texture::InitFromTexels(crossplatform::RenderPlatform *r, int w, int l, int layers, DXGI_FORMAT format, const void *texels,
								 bool generateMips)
	{
		renderPlatform = r;
		ID3D11Device *device = Device();
		const int b = BytesPerTexel(unsigned(format));
		// The formats from BC1 to BC5 hold blocks of 4 x 4 texels, so the row size of width times
		// texel size used below would not fit them.
		if (!device || !texels || b <= 0 || (format >= DXGI_FORMAT_BC1_TYPELESS && format <= DXGI_FORMAT_BC5_SNORM))
		{
			VANTO_WARN << "Texture " << name << ": " << (!device ? "no device" : !texels ? "no pixels" : "pixels of a format it cannot take")
					   << "; nothing is made" << std::endl;
			return false;
		}
		if (!FitsTheDevice(w, l, 1, layers))
			return false;
		InvalidateDeviceObjects();
		renderPlatform = r;
		int mipCount = 1;
		// Counts the halvings down to 1 x 1 and adds the top level. For 300 x 200, log2(300) is
		// about 8.2, which gives 8 + 1 = 9 mips.
		if (generateMips)
			mipCount = int(std::floor(std::log2(double(std::max(w, l))))) + 1;
		D3D11_TEXTURE2D_DESC desc = {};
		desc.Width = UINT(w);
		desc.Height = UINT(l);
		desc.MipLevels = UINT(mipCount);
		desc.ArraySize = UINT(layers);
		desc.Format = format;
		desc.SampleDesc.Count = 1;
		desc.Usage = D3D11_USAGE_DEFAULT;
		// The render-target binding is there because GenerateMips() requires it; renderTarget
		// itself stays false and no such views are made.
		desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (generateMips ? D3D11_BIND_RENDER_TARGET : 0);
		desc.MiscFlags = generateMips ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0;
		ID3D11Texture2D *made = nullptr;
		V_CHECK(device->CreateTexture2D(&desc, nullptr, &made));
		if (!made)
			return false;
		texture = made;
		dxgiFormat = resourceFormat = format;
		SetShape(w, l, 1, layers, mipCount, 2, FromDxgiFormat(format));
		cubemap = false;
		computable = renderTarget = depthStencil = false;
		InitSRVTables(layers, mipCount);
		CreateSRVTables(layers, mipCount, false, false, false);
		ID3D11DeviceContext *context = nullptr;
		device->GetImmediateContext(&context);
		// Computed in size_t, so that a large image does not overflow an int.
		const size_t row = size_t(w) * size_t(b), image = row * size_t(l);
		// Subresources are numbered mip first, so the top mip of layer k is k * mipCount: layer 2
		// with 9 mips is subresource 18.
		for (int k = 0; context && k < layers; ++k)
			context->UpdateSubresource(texture, D3D11CalcSubresource(0, UINT(k), UINT(mipCount)), nullptr,
									   static_cast<const uint8_t *>(texels) + image * size_t(k), UINT(row), UINT(image));
		// This must follow the uploads, as the lower mips are computed from mip 0.
		if (context && generateMips && mainView)
			context->GenerateMips(mainView);
		SafeRelease(context);
		RecordAllocation();
		return IsValid();
	}

	// Splits a range of texels, counted row by row and layer by layer, into pieces that each stay
	// in one row. With 4 x 2 texels per layer, first 3 and count 6 give one texel at x 3 of row 0,
	// four in row 1, and one at the start of layer 1, with source offsets 0, 1 and 5.
	std::vector<Texture::Run> Texture::RunsOf(int64_t first, int64_t count) const
	{
		std::vector<Run> runs;
		// Sizes are at least 1, so the divisions below cannot divide by zero.
		const int64_t w = std::max(width, 1), l = dim == 1 ? 1 : std::max(length, 1);
		// In a volume, the layer of a run is a depth slice.
		const int64_t layers = dim == 3 ? std::max(depth, 1) : std::max(GetLayerCount(), 1);
		const int64_t total = w * l * layers;
		// A negative start moves to 0 without shortening the count, while a range past the last
		// texel is cut off. A start beyond the end gives no runs.
		first = std::max<int64_t>(first, 0);
		int64_t end = first + std::max<int64_t>(count, 0);
		end = std::min(end, total);
		for (int64_t pos = first; pos < end;)
		{
			const int64_t inLayer = pos % (w * l);
			const int x = int(inLayer % w);
			const int n = int(std::min<int64_t>(w - x, end - pos));
			// The last value is the offset in the caller's buffer, in texels from the start of the
			// range; callers multiply it by the texel size.
			runs.push_back({int(pos / (w * l)), x, int(inLayer / w), n, pos - first});
			pos += n;
		}
		return runs;
	}

	void Texture::map(ID3D11DeviceContext *context)
	{
		// An open mapping is kept, because mapping again with discard would throw away the texels
		// already written by earlier partial uploads.
		if (mapped.pData || !context || !texture)
			return;
		mappingContext = context;
		mapped = {};
		// A texture that cannot be mapped (default usage) reports through the
		// data pointer staying null; its caller says so.
		if (FAILED(context->Map(texture, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
			mapped = {};
	}

	// Needs the texture that was mapped, so it must run before the texture is released. With
	// nothing mapped it only clears the fields.
	void Texture::unmap()
	{
		if (mapped.pData && mappingContext && texture)
			mappingContext->Unmap(texture, 0);
		mapped = {};
		mappingContext = nullptr;
	}

	// Writes packed texels into the top mip, starting at firstTexel in the order used by RunsOf().
	// Dynamic textures are mapped and may stay so between calls; the others are updated directly.
	void Texture::setTexels(crossplatform::DeviceContext &deviceContext, const void *src, int firstTexel, int texelCount)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context || !src || texelCount <= 0)
			return;
		const int b = BytesPerTexel(unsigned(dxgiFormat));
		const auto *source = static_cast<const uint8_t *>(src);
		const std::vector<Run> runs = RunsOf(firstTexel, texelCount);
		D3D11_RESOURCE_DIMENSION kind = D3D11_RESOURCE_DIMENSION_UNKNOWN;
		D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
		UINT bind = 0;
		if (texture)
		{
			texture->GetType(&kind);
			if (kind == D3D11_RESOURCE_DIMENSION_TEXTURE1D)
			{
				D3D11_TEXTURE1D_DESC d = {};
				static_cast<ID3D11Texture1D *>(texture)->GetDesc(&d);
				usage = d.Usage;
				bind = d.BindFlags;
			}
			else if (kind == D3D11_RESOURCE_DIMENSION_TEXTURE2D)
			{
				D3D11_TEXTURE2D_DESC d = {};
				static_cast<ID3D11Texture2D *>(texture)->GetDesc(&d);
				usage = d.Usage;
				// Multisampled textures borrow the depth bit so that the test below refuses them
				// too: UpdateSubresource() accepts neither kind.
				bind = d.BindFlags | (d.SampleDesc.Count > 1 ? D3D11_BIND_DEPTH_STENCIL : 0);
			}
			else
			{
				D3D11_TEXTURE3D_DESC d = {};
				static_cast<ID3D11Texture3D *>(texture)->GetDesc(&d);
				usage = d.Usage;
				bind = d.BindFlags;
			}
		}
		if (!texture || b <= 0 || (usage != D3D11_USAGE_DYNAMIC && (bind & D3D11_BIND_DEPTH_STENCIL)))
		{
			VANTO_WARN << "Failed to set texels on texture " << name << std::endl;
			return;
		}
		if (usage != D3D11_USAGE_DYNAMIC)
		{
			// Textures the device writes cannot be mapped; they take the texels row piece by row piece.
			for (const Run &run : runs)
			{
				const bool volume = dim == 3;
				// The right, bottom and back edges are exclusive, hence the + 1 for a single row.
				// A volume picks its slice through the box and always uses subresource 0, while an
				// array picks its layer through the subresource index.
				const D3D11_BOX box = {UINT(run.x), UINT(run.y), volume ? UINT(run.layer) : 0, UINT(run.x + run.texels), UINT(run.y + 1),
									   volume ? UINT(run.layer + 1) : 1};
				const UINT sub = volume ? 0 : D3D11CalcSubresource(0, UINT(run.layer), UINT(std::max(mips, 1)));
				const UINT bytes = UINT(run.texels) * UINT(b);
				context->UpdateSubresource(texture, sub, &box, source + run.source * b, bytes, bytes);
			}
			return;
		}
		mappingContext = context;
		map(context);
		if (!mapped.pData)
		{
			VANTO_WARN << "Failed to set texels on texture " << name << std::endl;
			mappingContext = nullptr;
			return;
		}
		auto *data = static_cast<uint8_t *>(mapped.pData);
		const int64_t w = std::max(width, 1), l = dim == 1 ? 1 : std::max(length, 1), d = dim == 3 ? std::max(depth, 1) : 1;
		// The driver may pad rows, for example storing 100 texels of 4 bytes with a pitch of more
		// than 400. Only when the pitches equal the packed sizes is the range contiguous in memory
		// and fit for one copy.
		const bool tight = mapped.RowPitch == UINT(w * b) && (d <= 1 || mapped.DepthPitch == UINT(w * l * b));
		if (tight && !runs.empty())
		{
			// Repeats the clamping of RunsOf(), and the end of the last run gives the trimmed
			// length, so the single copy covers exactly the same texels as the runs.
			const int64_t start = int64_t(firstTexel) > 0 ? firstTexel : 0;
			const int64_t texels = runs.back().source + runs.back().texels;
			std::memcpy(data + start * b, source, size_t(texels * b));
		}
		else
			for (const Run &run : runs)
				std::memcpy(data + size_t(run.layer) * mapped.DepthPitch + size_t(run.y) * mapped.RowPitch + size_t(run.x) * size_t(b),
							source + run.source * b, size_t(run.texels) * size_t(b));
		// One discard covers a sequence of partial uploads until the image is complete.
		if (int64_t(firstTexel) + texelCount >= w * l * d)
			unmap();
	}

	// Reads texels back through a CPU-readable twin of the texture and packs them into target.
	// Mapping for reading waits until the device has finished the copy, so this call can stall.
	void Texture::copyToMemory(crossplatform::DeviceContext &deviceContext, void *target, int firstTexel, int texelCount)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		ID3D11Device *device = AnyDevice();
		const int b = BytesPerTexel(unsigned(dxgiFormat));
		if (!context || !target || !texture || !device || b <= 0 || texelCount <= 0)
			return;
		// The twin is kept for later calls until InvalidateDeviceObjects() drops it, so it keeps
		// matching the texture.
		if (!staging)
		{
			D3D11_RESOURCE_DIMENSION kind = D3D11_RESOURCE_DIMENSION_UNKNOWN;
			texture->GetType(&kind);
			// The type found here makes the unchecked cast in ReadBackCopy() valid.
			if (kind == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
				staging = ReadBackCopy<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>(device, texture);
			else if (kind == D3D11_RESOURCE_DIMENSION_TEXTURE2D)
			{
				D3D11_TEXTURE2D_DESC desc = {};
				static_cast<ID3D11Texture2D *>(texture)->GetDesc(&desc);
				if (desc.SampleDesc.Count > 1)
				{
					VANTO_WARN << "Texture " << name << ": a multisampled texture cannot be read back; resolve it first" << std::endl;
					return;
				}
				staging = ReadBackCopy<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>(device, texture);
			}
			else
				staging = ReadBackCopy<ID3D11Texture1D, D3D11_TEXTURE1D_DESC>(device, texture);
			if (!staging)
				return;
			if (base::MemoryInterface *memory = Memory())
				memory->RecordVideoAllocation(staging, int(std::min<int64_t>(GetMemorySize(), INT_MAX)), name.c_str());
		}
		// The whole resource is copied on each call, however small the range.
		context->CopyResource(staging, texture);
		auto *out = static_cast<uint8_t *>(target);
		int mappedLayer = -1;
		D3D11_MAPPED_SUBRESOURCE read = {};
		const bool volume = dim == 3;
		for (const Run &run : RunsOf(firstTexel, texelCount))
		{
			const int sub = volume ? 0 : run.layer;
			// Runs come in rising layer order, so each layer is mapped just once. All slices of a
			// volume share subresource 0, which stays mapped throughout.
			if (sub != mappedLayer)
			{
				if (mappedLayer >= 0)
					context->Unmap(staging, D3D11CalcSubresource(0, UINT(mappedLayer), UINT(std::max(mips, 1))));
				// Cleared before the next attempt, so that -1 means nothing is mapped and a failed
				// Map() can return directly.
				mappedLayer = -1;
				read = {};
				const HRESULT hr = context->Map(staging, D3D11CalcSubresource(0, UINT(sub), UINT(std::max(mips, 1))), D3D11_MAP_READ, 0, &read);
				V_CHECK(hr);
				if (FAILED(hr))
					return;
				mappedLayer = sub;
			}
			const auto *in = static_cast<const uint8_t *>(read.pData) + (volume ? size_t(run.layer) * read.DepthPitch : 0) +
							 size_t(run.y) * read.RowPitch + size_t(run.x) * size_t(b);
			std::memcpy(out + run.source * b, in, size_t(run.texels) * size_t(b));
		}
		if (mappedLayer >= 0)
			context->Unmap(staging, D3D11CalcSubresource(0, UINT(mappedLayer), UINT(std::max(mips, 1))));
	}

	// Copies a single texel of the first layer's top mip to a 1 x 1 staging texture and reads it
	// there. If it cannot be read, the default-constructed vector is returned.
	crossplatform::vec4 Texture::GetTexel(crossplatform::DeviceContext &deviceContext, crossplatform::vec2 uv, bool wrap)
	{
		crossplatform::vec4 result;
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		ID3D11Device *device = AnyDevice();
		const int b = BytesPerTexel(unsigned(dxgiFormat));
		if (!context || !device || !texture || dim != 2 || b <= 0)
			return result;
		if (!texelStaging)
		{
			// Uses the format the resource was created with, because a copy needs compatible
			// formats on both sides.
			const D3D11_TEXTURE2D_DESC desc = ReadBackDesc(Texture2DDesc(1, 1, resourceFormat, 0));
			V_CHECK(device->CreateTexture2D(&desc, nullptr, &texelStaging));
			if (!texelStaging)
				return result;
			if (base::MemoryInterface *memory = Memory())
				memory->RecordVideoAllocation(texelStaging, b, name.c_str());
		}
		float u = uv.x, v = uv.y;
		if (wrap)
		{
			// fmod() keeps the sign of its input, so the lines after it lift negative results:
			// -1.5 becomes -0.5 and then 0.5, while 2.25 becomes 0.25.
			u = std::fmod(u + 1.0f, 1.0f);
			v = std::fmod(v + 1.0f, 1.0f);
			u += u < 0.0f ? 1.0f : 0.0f;
			v += v < 0.0f ? 1.0f : 0.0f;
		}
		else
		{
			u = std::clamp(u, 0.0f, 1.0f);
			v = std::clamp(v, 0.0f, 1.0f);
		}
		// A coordinate of exactly 1 would land one past the edge: with width 4 it gives 4, which
		// is clamped to 3.
		const int x = std::clamp(int(u * float(width)), 0, std::max(width - 1, 0));
		const int y = std::clamp(int(v * float(length)), 0, std::max(length - 1, 0));
		const D3D11_BOX box = {UINT(x), UINT(y), 0, UINT(x + 1), UINT(y + 1), 1};
		context->CopySubresourceRegion(texelStaging, 0, 0, 0, 0, texture, 0, &box);
		D3D11_MAPPED_SUBRESOURCE read = {};
		if (SUCCEEDED(context->Map(texelStaging, 0, D3D11_MAP_READ, 0, &read)) && read.pData)
		{
			float values[4] = {};
			// The bytes are taken as 32-bit floats without conversion. Texels under 16 bytes leave
			// the remaining components at 0, so R32G32_FLOAT fills only the first two.
			std::memcpy(values, read.pData, size_t(std::min(b, 16)));
			result = {values[0], values[1], values[2], values[3]};
		}
		if (read.pData)
			context->Unmap(texelStaging, 0);
		return result;
	}

	void Texture::GenerateMips(crossplatform::DeviceContext &deviceContext)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (renderTargetViews.empty() || renderTargetViews[0].empty() || !renderTargetViews[0][0])
		{
			VANTO_WARN << "Can't use GenerateMips on texture " << static_cast<const void *>(this) << " not created as rendertarget.\n"
					   << std::flush;
			return;
		}
		// The arguments -1 and -1 ask for the view of the whole texture, since the device fills
		// the mips that the view covers.
		if (context && mainView)
			context->GenerateMips(static_cast<ID3D11ShaderResourceView *>(AsD3D11ShaderResourceView(0, -1, -1)));
	}

	void Texture::activateRenderTarget(crossplatform::DeviceContext &deviceContext, int arrayIndex, int mip)
	{
		ID3D11DeviceContext *context = ContextOf(deviceContext);
		if (!context)
			return;
		// An open mapping keeps its context, which unmap() needs to close it.
		mappingContext = mapped.pData ? mappingContext : context;
		arrayIndex = std::max(arrayIndex, 0);
		mip = std::max(mip, 0);
		if (mip >= mips || renderTargetViews.empty())
			return;
		auto *view = static_cast<ID3D11RenderTargetView *>(AsD3D11RenderTargetView(arrayIndex, mip));
		if (!view)
			return;
		context->OMSetRenderTargets(1, &view, nullptr);
		const int shift = std::min(mip, 30);
		// The viewport has the size of the chosen mip: 256 x 64 at mip 3 gives 32 x 8, and neither
		// side goes below 1.
		const int w = std::max(1, width >> shift), h = std::max(1, length >> shift);
		const D3D11_VIEWPORT viewport = {0.0f, 0.0f, FLOAT(w), FLOAT(h), 0.0f, 1.0f};
		context->RSSetViewports(1, &viewport);
		targetsAndViewport = crossplatform::TargetsAndViewport();
		targetsAndViewport.num = 1;
		targetsAndViewport.m_rt[0] = view;
		targetsAndViewport.textureTargets[0] = {this, mip, arrayIndex};
		targetsAndViewport.rtFormats[0] = pixelFormat;
		targetsAndViewport.viewport = {0, 0, w, h};
		// The stack receives a pointer to this member, not a copy. The texture must outlive its
		// entry, and activating it again before deactivation would overwrite the record still on
		// the stack.
		crossplatform::BaseFramebuffer::GetFrameBufferStack().push(&targetsAndViewport);
	}

	// With a platform, the platform ends the rendering. Without one, only the entry on the stack
	// is removed and the device keeps its current target.
	void Texture::deactivateRenderTarget(crossplatform::DeviceContext &deviceContext)
	{
		if (renderPlatform)
			renderPlatform->DeactivateRenderTargets(deviceContext);
		else
			crossplatform::BaseFramebuffer::GetFrameBufferStack().pop();
	}
}
