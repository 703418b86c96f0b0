// Decoding and encoding through the Windows Imaging Component, in memory.
#include "Platform/Wic/WicCodec.h"
#include "Platform/Dxgi/ComReference.h"

#include <wincodec.h>

#include <cstdio>

namespace vanto::wic
{
	using dxgi::ComReference;

	namespace
	{
		// COM for the calling thread while the codec runs. A thread that
		// already has COM in another apartment (a host's STA thread) keeps it:
		// WIC's objects serve either.
		class ComScope
		{
		public:
			// S_FALSE, the answer when the thread already has COM in this mode, counts as success
			// too and must be balanced by CoUninitialize. RPC_E_CHANGED_MODE is a failure, so the
			// host's own initialisation is left alone.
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

		// True means failure, so calls can be chained with || and the first failing one ends the
		// chain with its own step in problem. On success problem stays as it was.
		bool Failed(HRESULT res, const char *step, std::string &problem)
		{
			if (SUCCEEDED(res))
				return false;
			// Room for "0x", eight hex digits and the terminator, 11 characters in all: E_FAIL
			// gives 0x80004005.
			char code[16];
			std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(res));
			problem = std::string("the Windows Imaging Component ") + step + " (" + code + ")";
			return true;
		}

		bool MakeFactory(ComReference<IWICImagingFactory> &factory, std::string &problem)
		{
			return !Failed(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, factory.OutVoid()),
						   "is not available", problem);
		}
	}

	// The limit is inclusive: with maxDimension 16384, 16384x16384 passes and 16385x1 is refused.
	// A zero side is refused with the same text.
	std::string ImageSizeProblem(uint64_t width, uint64_t height, uint32_t maxDimension)
	{
		if (width > 0 && height > 0 && width <= maxDimension && height <= maxDimension)
			return {};
		return "the image is " + std::to_string(width) + "x" + std::to_string(height) + ", beyond the device's limits";
	}

	bool DecodeImage(const uint8_t *bytes, size_t size, uint32_t maxDimension, DecodedImage &image, std::string &problem)
	{
		// Emptied before the first check and filled only after CopyPixels succeeds, so a failing
		// return leaves no half-made image.
		image = {};
		// The memory stream takes a 32-bit size.
		if (!bytes || size == 0 || size > size_t(MAXDWORD))
		{
			problem = "the file is empty or too large";
			return false;
		}
		// Declared before the COM references: locals are destroyed in reverse order, so each
		// interface is released before CoUninitialize runs.
		ComScope com;
		ComReference<IWICImagingFactory> factory;
		if (!MakeFactory(factory, problem))
			return false;
		ComReference<IWICStream> stream;
		// The stream reads the caller's bytes in place without copying them, so they must stay
		// valid until this function returns.
		if (Failed(factory->CreateStream(stream.Out()), "made no stream", problem) ||
			Failed(stream->InitializeFromMemory(const_cast<BYTE *>(bytes), DWORD(size)), "read no stream", problem))
			return false;
		ComReference<IWICBitmapDecoder> decoder;
		if (Failed(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out()),
				   "knows no decoder for the file", problem))
			return false;
		ComReference<IWICBitmapFrameDecode> frame;
		UINT width = 0, height = 0;
		GUID fileFormat = {};
		if (Failed(decoder->GetFrame(0, frame.Out()), "found no image in the file", problem) ||
			Failed(frame->GetSize(&width, &height), "found no image size", problem) ||
			Failed(frame->GetPixelFormat(&fileFormat), "found no pixel format", problem))
			return false;
		// The size first: a small file must not make the decoder allocate more
		// than the device could hold as one texture.
		problem = ImageSizeProblem(width, height, maxDimension);
		if (!problem.empty())
			return false;
		ComReference<IWICFormatConverter> converter;
		if (Failed(factory->CreateFormatConverter(converter.Out()), "made no converter", problem) ||
			Failed(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
										 WICBitmapPaletteTypeCustom),
				   "cannot convert the image to RGBA", problem))
			return false;
		// Rows are packed without padding: a 100x50 image takes 400 bytes a row and 20000 in all.
		const size_t rowPitch = size_t(width) * 4;
		std::vector<uint8_t> pixels(rowPitch * height);
		if (Failed(converter->CopyPixels(nullptr, UINT(rowPitch), UINT(pixels.size()), pixels.data()), "could not decode the texels",
				   problem))
			return false;
		image.width = width;
		image.height = height;
		image.rgba = std::move(pixels);
		image.fileFormat = fileFormat;
		return true;
	}

	bool EncodePngBgr24(const uint8_t *bgr, uint32_t width, uint32_t height, size_t rowPitch, std::vector<uint8_t> &png, std::string &problem)
	{
		png.clear();
		// The last test keeps rowPitch * height within a DWORD, which the 32-bit product for
		// WritePixels needs: at height 1080 the pitch may be at most 3976821. The zero test on
		// height must come first, as it guards the division.
		if (!bgr || width == 0 || height == 0 || rowPitch < size_t(width) * 3 || rowPitch > MAXDWORD / height)
		{
			problem = "no pixels to write (" + std::to_string(width) + "x" + std::to_string(height) + ")";
			return false;
		}
		ComScope com;
		ComReference<IWICImagingFactory> factory;
		if (!MakeFactory(factory, problem))
			return false;
		ComReference<IStream> memory;
		// TRUE ties the memory block to the stream: it is freed with the last reference, so no
		// return path has to free it.
		if (Failed(CreateStreamOnHGlobal(nullptr, TRUE, memory.Out()), "made no memory stream", problem))
			return false;
		ComReference<IWICBitmapEncoder> encoder;
		if (Failed(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out()), "knows no PNG encoder", problem) ||
			Failed(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache), "cannot start the PNG encoder", problem))
			return false;
		ComReference<IWICBitmapFrameEncode> frame;
		ComReference<IPropertyBag2> properties;
		// The frame must be initialised before its size and format are set, and those before
		// WritePixels. The property bag is passed on unchanged, which keeps the encoder's default
		// options.
		if (Failed(encoder->CreateNewFrame(frame.Out(), properties.Out()), "made no PNG frame", problem) ||
			Failed(frame->Initialize(properties.Get()), "cannot start the PNG frame", problem) ||
			Failed(frame->SetSize(width, height), "cannot size the PNG frame", problem))
			return false;
		WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
		if (Failed(frame->SetPixelFormat(&format), "cannot write 24-bit BGR", problem))
			return false;
		// The encoder may answer with the format it would rather write.
		if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
		{
			problem = "the Windows Imaging Component's PNG encoder does not write 24-bit BGR";
			return false;
		}
		const UINT pitch = UINT(rowPitch);
		// The size counts a full pitch for the last row too, so bgr must hold rowPitch * height
		// bytes. The frame is committed before the encoder, and the PNG is complete only after
		// both.
		if (Failed(frame->WritePixels(height, pitch, pitch * height, const_cast<BYTE *>(bgr)), "could not write the pixels", problem) ||
			Failed(frame->Commit(), "could not finish the PNG frame", problem) ||
			Failed(encoder->Commit(), "could not finish the PNG file", problem))
			return false;
		STATSTG stat = {};
		if (Failed(memory->Stat(&stat, STATFLAG_NONAME), "cannot size the PNG data", problem))
			return false;
		if (stat.cbSize.QuadPart == 0 || stat.cbSize.QuadPart > MAXDWORD)
		{
			problem = "the PNG encoder wrote " + std::to_string(stat.cbSize.QuadPart) + " bytes";
			return false;
		}
		png.resize(size_t(stat.cbSize.QuadPart));
		// Writing moved the stream's position, so reading has to start with a seek back to 0.
		LARGE_INTEGER start = {};
		ULONG read = 0;
		if (Failed(memory->Seek(start, STREAM_SEEK_SET, nullptr), "cannot rewind the PNG data", problem) ||
			Failed(memory->Read(png.data(), ULONG(png.size()), &read), "cannot read the PNG data", problem))
		{
			png.clear();
			return false;
		}
		// Read can succeed with fewer bytes than asked for, which Failed does not notice; only the
		// count shows it.
		if (read != png.size())
		{
			problem = "the PNG data came back short";
			png.clear();
			return false;
		}
		return true;
	}
}
