// The frame owner's views: adding and removing them, the cloud amortization
// per view, and the view that the diagnostic overlays show.
#include "Frame/CelvaneRenderer.h"

#include "Base/Reports.h"
#include "Platform/CrossPlatform/GpuProfiler.h"
#include "Platform/CrossPlatform/RenderPlatform.h"
#include "Weather/BaseWeatherRenderer.h"

namespace vanto::clouds
{
	int CelvaneRenderer::AddView(bool useExternalFramebuffer)
	{
		// The cache restores the new view with the platform it was given and
		// stamps it as used in this frame.
		return viewCache.AddView(useExternalFramebuffer, frameNumber);
	}

	void CelvaneRenderer::RemoveView(int viewId)
	{
		LockGuard guard(*this, "RemoveView");
		if (renderPlatform && renderPlatform->GetGpuProfiler())
		{
			// The counters restart; profiling stays at the depth it had.
			crossplatform::GpuProfiler *profiler = renderPlatform->GetGpuProfiler();
			const int level = profiler->GetMaxLevel();
			profiler->DeleteProfileData(nullptr);
			profiler->SetMaxLevel(level);
		}
		// The cache releases the view in every holder of its state, the
		// weather renderer's framebuffer among them.
		viewCache.RemoveView(viewId);
		base::InfoStream() << "Removed view " << viewId << ", count is " << viewCache.GetViews().size() << std::endl;
	}

	void CelvaneRenderer::SetAmortization(int viewId, int amortization)
	{
		if (!weatherRenderer)
			return;
		if (viewId >= 0)
		{
			if (TwoResFramebuffer *fb = weatherRenderer->GetTwoResFramebuffer(viewId))
				fb->SetAmortization(amortization);
			return;
		}
		// Views made later take it too.
		weatherRenderer->SetDefaultAmortization(amortization);
		for (const auto &entry : viewCache.GetViews())
			if (weatherRenderer->HasView(entry.first))
				weatherRenderer->GetTwoResFramebuffer(entry.first)->SetAmortization(amortization);
	}

	int CelvaneRenderer::GetAmortization(int viewId)
	{
		// Without a weather renderer every pixel is drawn every frame.
		if (!weatherRenderer)
			return 1;
		TwoResFramebuffer *fb = weatherRenderer->GetTwoResFramebuffer(viewCache.GetView(viewId) ? viewId : 0);
		return fb ? fb->GetAmortizationStruct().GetAmortization() : 1;
	}

	void CelvaneRenderer::SelectNextView()
	{
		if (!weatherRenderer || weatherRenderer->GetFramebuffers().empty())
			return;
		const auto &framebuffers = weatherRenderer->GetFramebuffers();
		auto it = framebuffers.find(compositingViewId);
		if (it != framebuffers.end())
			++it;
		if (it == framebuffers.end())
			it = framebuffers.begin();
		compositingViewId = it->first;
	}
}
