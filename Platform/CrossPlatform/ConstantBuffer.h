#pragma once
// Typed constant buffers: one record of T that the shaders read as the
// constant block of the same name, linked to effects by name. T carries its
// binding slot as `static constexpr int bindingIndex`.
#include "Base/DeleteAndNull.h"
#include "Base/NonCopyable.h"
#include "Base/Reports.h"
#include "Platform/CrossPlatform/Forward.h"
#include "Platform/CrossPlatform/PlatformConstantBuffer.h"
#include "Platform/CrossPlatform/RenderPlatform.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace vanto::crossplatform
{
	class ConstantBufferBase : public base::NonCopyable
	{
	public:
		// Keeps the name after its first seven characters ("cbuffer" and the like).
		explicit ConstantBufferBase(const char *name = nullptr);

		virtual int GetIndex() const = 0;
		virtual int GetSize() const = 0;
		virtual const void *GetAddr() const = 0;

		PlatformConstantBuffer *GetPlatformConstantBuffer() { return platformConstantBuffer; }
		// Expires when the buffer is destroyed: contexts' bindings watch it.
		std::weak_ptr<const void> Lifetime() const { return lifetime; }

		PlatformConstantBuffer *platformConstantBuffer = nullptr; // owned
		std::string defaultName;

	protected:
		// Typed buffers are members of their owners, never deleted through the base.
		~ConstantBufferBase();

	private:
		std::shared_ptr<const void> lifetime;
	};

	// Links and platform-buffer handling shared by every record type.
	bool EffectIsLinkedTo(const Effect *effect, ConstantBufferBase *buffer);
	void MarkLinked(Effect *effect, ConstantBufferBase *buffer);

	template <typename T>
	class ConstantBuffer : public ConstantBufferBase, public T
	{
	public:
		ConstantBuffer() : ConstantBufferBase(nullptr), T()
		{
			std::memset(static_cast<void *>(static_cast<T *>(this)), 0, sizeof(T));
		}
		~ConstantBuffer() { InvalidateDeviceObjects(); }

		ConstantBuffer &operator=(const T &record)
		{
			static_cast<T &>(*this) = record;
			return *this;
		}

		void RestoreDeviceObjects(RenderPlatform *renderPlatform)
		{
			InvalidateDeviceObjects();
			if (!renderPlatform)
				return;
			platformConstantBuffer = renderPlatform->CreatePlatformConstantBuffer();
			if (platformConstantBuffer)
				platformConstantBuffer->RestoreDeviceObjects(renderPlatform, sizeof(T), static_cast<T *>(this));
		}

		void InvalidateDeviceObjects()
		{
			linkedEffects.clear();
			if (platformConstantBuffer)
			{
				platformConstantBuffer->InvalidateDeviceObjects();
				base::DeleteAndNull(platformConstantBuffer);
			}
		}

		// Both sides must agree: this buffer lists the effect and the effect lists this buffer.
		bool IsLinkedToEffect(Effect *effect)
		{
			if (!effect)
				return false;
			return linkedEffects.count(effect) != 0 && EffectIsLinkedTo(effect, this);
		}

		void LinkToEffect(Effect *effect, const char *name)
		{
			if (!effect || IsLinkedToEffect(effect))
				return;
			defaultName = name ? name : "";
			VANTO_ASSERT(platformConstantBuffer!=nullptr);
			VANTO_ASSERT(effect!=nullptr);
			if (!platformConstantBuffer)
				return;
			platformConstantBuffer->LinkToEffect(effect, name, T::bindingIndex);
			linkedEffects.insert(effect);
			MarkLinked(effect, this);
		}

		void Unbind(DeviceContext &deviceContext)
		{
			if (platformConstantBuffer)
				platformConstantBuffer->Unbind(deviceContext);
		}

		int GetIndex() const override { return T::bindingIndex; }
		int GetSize() const override { return int(sizeof(T)); }
		const void *GetAddr() const override { return static_cast<const T *>(this); }

		std::set<Effect *> linkedEffects;
	};

	// Builds the effect when its sources changed, creates it without defines
	// and links each (buffer, block name) pair to it; null when none was made.
	template <typename... Buffers>
	Effect *CreateEffectLinkedTo(RenderPlatform &renderPlatform, const char *effectName, Buffers &&...buffersAndNames)
	{
		renderPlatform.EnsureEffectIsBuilt(effectName);
		Effect *effect = renderPlatform.CreateEffect(effectName, EffectDefines());
		if (effect)
			(buffersAndNames.first.LinkToEffect(effect, buffersAndNames.second), ...);
		return effect;
	}
}
