/*
 * Turns image files into Direct3D 11 textures and writes textures back out as PNG, with failures
 * reported as warning lines. There are two routes in: one finds the file and reads its bytes
 * through the file loader, then decodes from memory; the other tries each folder in turn and lets
 * the decoder open the path itself. The array loader builds on the second: each file becomes its
 * own texture, which is copied into a slice on the immediate context, where the lower mips are
 * then generated.
 */
#include "Platform/Direct3D11/TextureFiles.h"

#include "Base/FileLoader.h"
#include "Base/Reports.h"
#include "Base/StringToWString.h"

#include <wincodec.h>

#include <cerrno>

namespace vanto::dx11
{
	bool DecodeTextureFile(const char *name, const std::vector<std::string> &paths, directxtex::TexMetadata &metadata,
						   directxtex::ScratchImage &image)
	{
		const char *shown = name ? name : "";
		base::FileLoader *loader = base::GetFileLoader();
		// A null or empty name skips the search and ends in the not-found branch, like a name that
		// no path holds.
		const std::string path = name && *name ? loader->FindFileInPaths(name, paths) : std::string();
		// The search probes files that are not there, which is no error to
		// report by the errno checks of the texture code.
		errno = 0;
		if (path.empty())
		{
			VANTO_WARN << "Failed to load texture: " << shown << " (not found in the " << paths.size() << " texture search paths)" << std::endl;
			return false;
		}
		void *bytes = nullptr;
		unsigned int size = 0;
		loader->ReadFileContents(&bytes, &size, path.c_str(), false);
		std::string problem;
		const HRESULT res = directxtex::LoadFromWICMemory(bytes, size, directxtex::WIC_FLAGS_NONE, &metadata, image, problem);
		// The image holds its own decoded pixels, so the file's bytes can go now, whether or not
		// the decode succeeded.
		if (bytes)
			loader->FreeFileContents(bytes);
		if (FAILED(res))
			VANTO_WARN << "Failed to load texture: " << path << " (" << problem << ")" << std::endl;
		return SUCCEEDED(res);
	}

	ID3D11ShaderResourceView *LoadTexture(ID3D11Device *device, const char *name, const std::vector<std::string> &paths)
	{
		directxtex::TexMetadata metadata;
		directxtex::ScratchImage image;
		if (!DecodeTextureFile(name, paths, metadata, image))
			return nullptr;
		ID3D11ShaderResourceView *view = nullptr;
		std::string problem;
		// A null name has already failed in the decode above, so name can be printed here.
		if (FAILED(directxtex::CreateShaderResourceView(device, image.GetImage(0, 0, 0), 1, metadata, &view, problem)))
			VANTO_WARN << "Failed to load texture: " << name << " (" << problem << ")" << std::endl;
		return view;
	}

	ID3D11Texture2D *LoadTextureFromPaths(ID3D11Device *device, const char *name, const std::vector<std::string> &paths)
	{
		const std::string shown = name ? name : "";
		// This reason survives only when the list is empty; otherwise each failed folder
		// overwrites it and the warning gives the last one's.
		std::string problem = "no texture search paths";
		ID3D11Texture2D *texture = nullptr;
		for (const std::string &folder : paths)
		{
			const std::string path = folder.empty() ? shown : folder + "/" + shown;
			if (SUCCEEDED(CreateTextureFromFile(device, base::Utf8ToWString(path).c_str(), &texture, &problem)))
				break;
		}
		errno = 0;
		if (!texture)
			VANTO_WARN << "Failed to load texture: " << shown << " (" << problem << ")" << std::endl;
		return texture;
	}

	HRESULT CreateTextureFromFile(ID3D11Device *device, const wchar_t *path, ID3D11Texture2D **texture, std::string *problem)
	{
		std::string why;
		directxtex::TexMetadata metadata;
		directxtex::ScratchImage image;
		HRESULT res = directxtex::LoadFromWICFile(path, directxtex::WIC_FLAGS_NONE, &metadata, image, why);
		ID3D11Resource *made = nullptr;
		if (SUCCEEDED(res))
			res = directxtex::CreateTexture(device, image.GetImage(0, 0, 0), 1, metadata, &made, why);
		// made is still null when the decode failed, so the caller's pointer is then cleared;
		// without a pointer to fill, the new texture is released here and the caller learns only
		// the result code.
		if (texture)
			*texture = static_cast<ID3D11Texture2D *>(made);
		else
			SafeRelease(made);
		if (FAILED(res) && problem)
			*problem = why;
		return res;
	}

	UINT ArrayMipCount(UINT width, UINT height)
	{
		UINT chain = 1;
		// Counts the halvings of the longer side: 256 x 64 has 9 levels and is cut to 5, while 4 x
		// 2 goes 4, 2, 1 and keeps 3.
		for (UINT side = width > height ? width : height; side > 1; side >>= 1)
			++chain;
		return chain < 5 ? chain : 5;
	}

	bool LoadTextureArrayFromPaths(ID3D11Device *device, const std::vector<std::string> &names, const std::vector<std::string> &paths,
								   ID3D11Texture2D **array, ID3D11ShaderResourceView **view)
	{
		*array = nullptr;
		*view = nullptr;
		if (!device || names.empty())
		{
			VANTO_WARN << "Failed to load texture array: " << (device ? "no files" : "no device") << std::endl;
			return false;
		}
		std::vector<ID3D11Texture2D *> loaded;
		// Each return past this point has to run this, as loaded owns one reference per file.
		auto releaseLoaded = [&loaded]()
		{
			for (ID3D11Texture2D *&t : loaded)
				SafeRelease(t);
		};
		D3D11_TEXTURE2D_DESC desc = {};
		for (const std::string &name : names)
		{
			// LoadTextureFromPaths has said which file failed.
			ID3D11Texture2D *texture = LoadTextureFromPaths(device, name.c_str(), paths);
			if (!texture)
			{
				releaseLoaded();
				return false;
			}
			// Stored before the size check, so that a mismatched texture is released with the
			// rest.
			loaded.push_back(texture);
			D3D11_TEXTURE2D_DESC d = {};
			texture->GetDesc(&d);
			// A slice is made from the first file's description: a file of
			// another size or format would not fit its slice.
			if (loaded.size() > 1 && (d.Width != desc.Width || d.Height != desc.Height || d.Format != desc.Format))
			{
				VANTO_WARN << "Failed to load texture array: " << name << " is " << d.Width << "x" << d.Height << " of format " << int(d.Format)
						   << ", the first file " << desc.Width << "x" << desc.Height << " of format " << int(desc.Format) << std::endl;
				releaseLoaded();
				return false;
			}
			desc = d;
		}
		const UINT mips = ArrayMipCount(desc.Width, desc.Height);
		// desc still carries the settings of a single file's texture; generating mips needs both
		// of these bindings as well as the flag below.
		desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
		desc.Usage = D3D11_USAGE_DEFAULT;
		desc.CPUAccessFlags = 0;
		desc.ArraySize = UINT(names.size());
		desc.MipLevels = mips;
		desc.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
		HRESULT res = device->CreateTexture2D(&desc, nullptr, array);
		V_CHECK(res);
		if (SUCCEEDED(res))
		{
			ID3D11DeviceContext *context = nullptr;
			device->GetImmediateContext(&context);
			// The top mip of slice i is subresource i * mips: with 5 mips, slice 2 starts at 10.
			// The copies must come before GenerateMips, which reads the top mips.
			for (size_t i = 0; i < loaded.size(); ++i)
				context->CopySubresourceRegion(*array, D3D11CalcSubresource(0, UINT(i), mips), 0, 0, 0, loaded[i], 0, nullptr);
			res = device->CreateShaderResourceView(*array, nullptr, view);
			V_CHECK(res);
			if (SUCCEEDED(res))
				context->GenerateMips(*view);
			SafeRelease(context);
		}
		releaseLoaded();
		if (FAILED(res))
		{
			// The view can fail after the array was made, so the array has to be released here
			// too.
			SafeRelease(*view);
			SafeRelease(*array);
			return false;
		}
		return true;
	}

	void SaveTexture(ID3D11Device *device, ID3D11Resource *resource, const char *fileName)
	{
		const std::string name = fileName ? fileName : "";
		const std::wstring path = base::Utf8ToWString(name);
		ID3D11DeviceContext *context = nullptr;
		if (device)
			device->GetImmediateContext(&context);
		directxtex::ScratchImage image;
		std::string problem;
		HRESULT res = directxtex::CaptureTexture(device, context, resource, image, problem);
		// The image is dereferenced only once the capture has succeeded; res and problem carry
		// whichever step failed to the single warning below.
		if (SUCCEEDED(res))
			res = directxtex::SaveToWICFile(*image.GetImage(0, 0, 0), directxtex::WIC_FLAGS_NONE, GUID_ContainerFormatPng, path.c_str(),
											&GUID_WICPixelFormat24bppBGR, problem);
		if (FAILED(res))
			VANTO_WARN << "Failed to save texture " << name << " (" << problem << ")" << std::endl;
		SafeRelease(context);
	}
}
