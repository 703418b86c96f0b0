#pragma once
// The views a Direct3D texture keeps by layer and mip, of the API's view kinds
// Srv, Uav and Rtv. Shader-resource views are kept per layer and per mip only
// where there are two or more of them, unordered-access views per mip and per
// layer's mip, render targets per layer's mip. Making and releasing the views
// is the back end's; a slot holds the given empty value until then.
#include <cstddef>
#include <vector>

namespace vanto::dxgi
{
	template <class Srv, class Uav, class Rtv>
	class TextureViewTables
	{
	public:
		bool HasUnorderedAccessViews() const { return !mipUavs.empty() || !layerMipUavs.empty(); }

	protected:
		// The tables are expected empty (freed) before each of these.
		void SizeSrvTables(int layers, int mipCount, Srv none)
		{
			if (layers >= 2)
				layerViews.assign(size_t(layers), none);
			if (mipCount >= 2)
				mipViews.assign(size_t(mipCount), none);
			if (layers >= 2 && mipCount >= 2)
				layerMipViews.assign(size_t(layers), std::vector<Srv>(size_t(mipCount), none));
		}

		void SizeUavTables(int layers, int mipCount, Uav none)
		{
			if (mipCount > 0)
				mipUavs.assign(size_t(mipCount), none);
			if (layers > 0 && mipCount > 0)
				layerMipUavs.assign(size_t(layers), std::vector<Uav>(size_t(mipCount), none));
		}

		// Negative counts make an empty table.
		void SizeRtvTables(int layers, int mipCount, Rtv none)
		{
			renderTargetViews.assign(size_t(layers > 0 ? layers : 0), std::vector<Rtv>(size_t(mipCount > 0 ? mipCount : 0), none));
		}

		std::vector<Srv> layerViews;
		std::vector<Srv> mipViews;
		std::vector<std::vector<Srv>> layerMipViews;
		std::vector<Uav> mipUavs;
		std::vector<std::vector<Uav>> layerMipUavs;
		std::vector<std::vector<Rtv>> renderTargetViews;
	};
}
