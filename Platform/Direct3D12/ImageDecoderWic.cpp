// The Windows Imaging Component decodes the files that are not DDS in the
// Windows build: the first frame, converted to straight 8-bit RGBA.
#include "Platform/Direct3D12/ImageDecoder.h"

#include <objbase.h>
#include <wincodec.h>

#include <cstdio>

namespace vanto::dx12
{
	namespace
	{
		// One reference to a COM object, released when it goes.
		template <typename T>
		class ComReference
		{
		public:
			ComReference() = default;
			ComReference(const ComReference &) = delete;
			ComReference &operator=(const ComReference &) = delete;
			~ComReference()
			{
				if (object)
					object->Release();
			}
			T **Out() { return &object; }
			void **OutVoid() { return reinterpret_cast<void **>(&object); }
			T *operator->() const { return object; }
			T *Get() const { return object; }

		private:
			T *object = nullptr;
		};

		// COM for the calling thread while the decoder runs. A thread that
		// already has COM in another apartment (a host's STA thread) keeps it:
		// WIC's objects serve either.
		class ComScope
		{
		public:
			ComScope() : initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
			ComScope(const ComScope &) = delete;
			ComScope &operator=(const ComScope &) = delete;
			~ComScope()
			{
				if (initialised)
					CoUninitialize();
			}

		private:
			bool initialised;
		};

		bool Failed(HRESULT res, const char *step, std::string &problem)
		{
			if (SUCCEEDED(res))
				return false;
			char code[16];
			std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(res));
			problem = std::string("the Windows Imaging Component ") + step + " (" + code + ")";
			return true;
		}
	}

	bool DecodeImage(const uint8_t *bytes, size_t size, TextureImage &image, std::string &problem)
	{
		// The memory stream takes a 32-bit size.
		if (!bytes || size == 0 || size > size_t(MAXDWORD))
		{
			problem = "the file is empty or too large";
			return false;
		}
		ComScope com;
		ComReference<IWICImagingFactory> factory;
		if (Failed(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, factory.OutVoid()),
				   "is not available", problem))
			return false;
		ComReference<IWICStream> stream;
		if (Failed(factory->CreateStream(stream.Out()), "made no stream", problem) ||
			Failed(stream->InitializeFromMemory(const_cast<BYTE *>(bytes), DWORD(size)), "read no stream", problem))
			return false;
		ComReference<IWICBitmapDecoder> decoder;
		if (Failed(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out()),
				   "knows no decoder for the file", problem))
			return false;
		ComReference<IWICBitmapFrameDecode> frame;
		UINT width = 0, height = 0;
		if (Failed(decoder->GetFrame(0, frame.Out()), "found no image in the file", problem) ||
			Failed(frame->GetSize(&width, &height), "found no image size", problem))
			return false;
		// The size first: a small file must not make the decoder allocate more
		// than the device could hold as one texture.
		problem = ImageSizeProblem(width, height);
		if (!problem.empty())
			return false;
		ComReference<IWICFormatConverter> converter;
		if (Failed(factory->CreateFormatConverter(converter.Out()), "made no converter", problem) ||
			Failed(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
										 WICBitmapPaletteTypeCustom),
				   "cannot convert the image to RGBA", problem))
			return false;
		const size_t rowPitch = size_t(width) * 4;
		std::vector<uint8_t> pixels(rowPitch * height);
		if (Failed(converter->CopyPixels(nullptr, UINT(rowPitch), UINT(pixels.size()), pixels.data()), "could not decode the texels",
				   problem))
			return false;
		image.width = width;
		image.height = height;
		image.format = DXGI_FORMAT_R8G8B8A8_UNORM;
		image.rowPitch = rowPitch;
		image.rowCount = height;
		image.pixels = std::move(pixels);
		return true;
	}
}
