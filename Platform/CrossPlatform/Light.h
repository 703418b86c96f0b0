#pragma once
// Lights of the scene renderer: colour and intensity that may be animated.
#include "Base/NonCopyable.h"
#include "Platform/CrossPlatform/Values/ShaderValueTypes.h"

#include <memory>

namespace vanto::crossplatform
{
	struct DeviceContext;

	class AnimationCurve
	{
	public:
		virtual ~AnimationCurve() = default;
		virtual float Evaluate(double time) const = 0;
	};

	struct AnimatableValue
	{
		float value = 0.0f;
		std::unique_ptr<AnimationCurve> curve; // owned; null: the value is constant

		float Evaluate(double time) const { return curve ? curve->Evaluate(time) : value; }
	};

	class Light : public base::NonCopyable
	{
	public:
		virtual ~Light() = default;
		// Receives the evaluated intensity and colour (red, green, blue, 1).
		virtual void Apply(DeviceContext &deviceContext, float intensity, const vec4 &colour) = 0;
		virtual void Update(DeviceContext &deviceContext, double time);

		void *userData = nullptr;
		AnimatableValue red;
		AnimatableValue green;
		AnimatableValue blue;
		AnimatableValue intensity;
	};
}
