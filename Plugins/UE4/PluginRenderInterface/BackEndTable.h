#pragma once
// The back ends of this build by renderer type: the one place of the plug-in
// that names a graphics API.
namespace vanto
{
	namespace crossplatform
	{
		class BackEnd;
	}

	// The back end that draws for a host's renderer type, or null when the
	// type draws with none in this build (see RendererTypeApiName).
	const crossplatform::BackEnd *FindBackEnd(int rendererType);
	// The API a renderer type draws with ("Direct3D 12", ...), or null for a
	// type that draws with none.
	const char *RendererTypeApiName(int rendererType);
}
