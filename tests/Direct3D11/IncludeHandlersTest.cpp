// The include handlers through our preprocessor: nested includes found
// beside the include that names them, the dated handler's newest date and
// its early stop, and includes found nowhere.
#include "MemoryFileLoader.h"

#include "Platform/Direct3D11/EffectCompile.h"
#include "Platform/Direct3D11/ShaderIncludeHandlers.h"

#include <gtest/gtest.h>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;

namespace
{
	std::string Preprocessed(ID3DInclude &handler, const std::string &source, HRESULT &hr)
	{
		ID3DBlob *text = nullptr, *errors = nullptr;
		hr = D3DPreprocess(source.data(), source.size(), "A/main.fx", nullptr, &handler, &text, &errors);
		std::string out = text ? std::string(static_cast<const char *>(text->GetBufferPointer()), text->GetBufferSize()) : "";
		if (text)
			text->Release();
		if (errors)
			errors->Release();
		return out;
	}
}

TEST(Dx11IncludeHandlers, ANestedIncludeIsFoundBesideTheIncludeThatNamesIt)
{
	MemoryFileLoader files;
	files.Put("A/b/c", "c begins\n#include \"d\"\nc ends\n", 1);
	files.Put("A/b/d", "d here\n", 1);
	ShaderIncludeHandler handler("A", "", {});
	HRESULT hr = E_FAIL;
	EXPECT_EQ(Preprocessed(handler, "#include \"b/c\"\nmain\n", hr), "c begins\nd here\nc ends\nmain\n");
	EXPECT_EQ(hr, S_OK);
	// Every open adds its folder, duplicates included.
	EXPECT_EQ(handler.SearchFolders(), (std::vector<std::string>{"A", "", "A/b", "A/b"}));

	// A missing include fails the preprocessing with a line naming it.
	ShaderIncludeHandler again("A", "", {});
	ID3DBlob *text = nullptr, *errors = nullptr;
	const std::string source = "#include \"nowhere.sl\"\n";
	EXPECT_EQ(D3DPreprocess(source.data(), source.size(), "A/main.fx", nullptr, &again, &text, &errors), E_FAIL);
	ASSERT_NE(errors, nullptr);
	EXPECT_NE(std::string(static_cast<const char *>(errors->GetBufferPointer()), errors->GetBufferSize()).find("nowhere.sl"), std::string::npos);
	errors->Release();
	EXPECT_EQ(text, nullptr);
}

TEST(Dx11IncludeHandlers, TheDatedHandlerKeepsTheNewestDateAndStopsAtOneNewerThanItsLimit)
{
	MemoryFileLoader files;
	files.Put("A/i90", "x\n", 90);
	files.Put("A/i120", "y\n", 120);
	files.Put("A/i80", "z\n", 80);
	DatedIncludeHandler dated("A", {}, 100);
	HRESULT hr = S_OK;
	Preprocessed(dated, "#include \"i90\"\n#include \"i120\"\n#include \"i80\"\n", hr);
	EXPECT_EQ(hr, E_FAIL);
	EXPECT_EQ(dated.NewestDate(), 120);
	// Stopped at the second: the third was never looked at, and the refused one never read.
	EXPECT_EQ(files.reads, (std::vector<std::string>{"A/i90"}));

	// An include found nowhere: refused without a message, the date unchanged.
	DatedIncludeHandler missing("A", {}, 100);
	Preprocessed(missing, "#include \"i90\"\n#include \"nowhere\"\n", hr);
	EXPECT_EQ(hr, E_FAIL);
	EXPECT_EQ(missing.NewestDate(), 90);

	// An include that names itself is refused as a loop, not followed for ever.
	files.Put("A/self", "#include \"self\"\n", 1);
	ShaderIncludeHandler loop("A", "", {});
	Preprocessed(loop, "#include \"self\"\n", hr);
	EXPECT_EQ(hr, E_FAIL);
}
