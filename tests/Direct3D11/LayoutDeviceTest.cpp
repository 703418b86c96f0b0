// Input layouts on a device: the input-signature shader written for each
// element list (read back with the DXBC reader) is accepted by
// CreateInputLayout and bound by SetLayout; a format without a shader type,
// and Apply and Unapply that do not pair, are reported.
#include "CapturedErrors.h"
#include "D3D11Device.h"

#include "Platform/Direct3D11/Conversions.h"
#include "Platform/Direct3D11/InputSignatureShader.h"
#include "Platform/Direct3D11/Layout.h"
#include "tools/EffectCompiler/Dxbc/DxbcSignature.h"

#include <memory>

using namespace vanto;
using namespace vanto::dx11;
using namespace vanto::dx11::test;
using crossplatform::PixelFormat;

namespace
{
	// Sets these four fields and leaves the rest of the description at its defaults.
	crossplatform::LayoutDesc Element(const char *semantic, int index, PixelFormat format, int offset)
	{
		crossplatform::LayoutDesc d;
		d.semanticName = semantic;
		d.semanticIndex = index;
		d.format = format;
		d.alignedByteOffset = offset;
		return d;
	}

	// One expected entry of the shader's input signature. The mask has one bit for each component,
	// x lowest, so three floats give 0x7, two give 0x3 and a single value gives 0x1.
	struct Input
	{
		std::string semantic;
		uint32_t index;
		uint8_t mask;
	};

	class Dx11Layout : public D3D11PlatformTest
	{
	};
}

TEST_F(Dx11Layout, EachElementListGetsAShaderThatCreateInputLayoutAccepts)
{
	struct Row
	{
		const char *what;
		std::vector<crossplatform::LayoutDesc> elements;
		std::vector<Input> inputs;
		int structSize;
	};
	// The struct size is the end of the last element: 12 + 8 bytes for the two-float texture
	// coordinate is 20, and 20 + 4 for the single float is 24. Offsets, masks and sizes have to be
	// changed together.
	const Row rows[] = {
		{"a position and a texture coordinate",
		 {Element("POSITION", 0, PixelFormat::RGB_32_FLOAT, 0), Element("TEXCOORD", 0, PixelFormat::RG_32_FLOAT, 12)},
		 {{"POSITION", 0, 0x7}, {"TEXCOORD", 0, 0x3}},
		 20},
		{"one semantic at two indices, four floats and a uint",
		 {Element("TEXCOORD", 0, PixelFormat::RGBA_32_FLOAT, 0), Element("TEXCOORD", 1, PixelFormat::R_32_UINT, 16),
		  Element("COLOR", 2, PixelFormat::R_32_FLOAT, 20)},
		 {{"TEXCOORD", 0, 0xf}, {"TEXCOORD", 1, 0x1}, {"COLOR", 2, 0x1}},
		 24},
	};
	for (const Row &row : rows)
	{
		SCOPED_TRACE(row.what);
		CapturedErrors errors;
		std::unique_ptr<crossplatform::Layout> layout(platform.CreateLayout(int(row.elements.size()), row.elements.data()));
		ASSERT_NE(layout, nullptr);
		EXPECT_EQ(layout->GetStructSize(), row.structSize);
		auto *d3d = static_cast<Layout *>(layout.get());
		EXPECT_NE(d3d->AsD3D11InputLayout(), nullptr) << errors.Text();
		EXPECT_EQ(errors.Text(), "");

		// The shader's inputs, as our own reader finds them.
		std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
		// The shader writer takes Direct3D's own element descriptions, so the list is translated
		// here: every element comes from slot 0 and steps once per vertex, with no instance data.
		for (const crossplatform::LayoutDesc &e : row.elements)
			elements.push_back({e.semanticName, UINT(e.semanticIndex), ToDxgiFormat(e.format), 0, UINT(e.alignedByteOffset),
								D3D11_INPUT_PER_VERTEX_DATA, 0});
		std::vector<uint8_t> bytecode;
		std::string error;
		// This writes the shader a second time from the same elements, because the layout does not
		// hand out the bytecode it was created with. Each later step reads what the one before it
		// filled, so a failure has to end the test there.
		ASSERT_TRUE(WriteInputSignatureShader(elements, bytecode, error)) << error;
		std::vector<dxbc::Chunk> chunks;
		ASSERT_TRUE(dxbc::ParseContainer(bytecode.data(), bytecode.size(), chunks, error)) << error;
		// ISGN is the container chunk that holds the input signature, the part CreateInputLayout
		// matches the elements against.
		const dxbc::Chunk *isgn = dxbc::FindChunk(chunks, dxbc::FourCC("ISGN"));
		ASSERT_NE(isgn, nullptr);
		std::vector<dxbc::SignatureElement> signature;
		ASSERT_TRUE(dxbc::ReadSignature(isgn->data, signature, error)) << error;
		ASSERT_EQ(signature.size(), row.inputs.size());
		for (size_t i = 0; i < signature.size(); ++i)
		{
			EXPECT_EQ(signature[i].semantic, row.inputs[i].semantic) << i;
			EXPECT_EQ(signature[i].semanticIndex, row.inputs[i].index) << i;
			EXPECT_EQ(signature[i].mask, row.inputs[i].mask) << i;
			// Registers follow the order of the elements, one each, even when two elements share a
			// semantic name.
			EXPECT_EQ(signature[i].reg, uint32_t(i));
		}

		platform.SetLayout(deviceContext, layout.get());
		// IAGetInputLayout adds a reference to what it returns, which the SafeRelease below gives
		// back. The comparison needs only the pointer.
		ID3D11InputLayout *bound = nullptr;
		context->IAGetInputLayout(&bound);
		EXPECT_EQ(bound, d3d->AsD3D11InputLayout());
		SafeRelease(bound);
		layout->Unapply(deviceContext);
	}
	// "POSITION" is index 0 in the shader whatever the element's index.
	const D3D11_INPUT_ELEMENT_DESC position1 = {"POSITION", 1, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
	EXPECT_EQ(InputSemanticIndex(position1), 0u);
}

TEST_F(Dx11Layout, AFormatWithoutAShaderTypeAndUnpairedAppliesAreReported)
{
	{
		// The bytes of this format would reach a shader as floats, yet the signature writer has no
		// input type for it. The layout object is still returned, and only the Direct3D layout
		// inside it is null, so callers cannot take a non-null Layout as proof of success.
		const crossplatform::LayoutDesc bytes[] = {Element("COLOR", 0, PixelFormat::RGBA_8_UNORM, 0)};
		CapturedErrors errors;
		std::unique_ptr<crossplatform::Layout> layout(platform.CreateLayout(1, bytes));
		ASSERT_NE(layout, nullptr);
		EXPECT_EQ(static_cast<Layout *>(layout.get())->AsD3D11InputLayout(), nullptr);
		EXPECT_NE(errors.Text().find("Unhandled type \n"), std::string::npos) << errors.Text();
		EXPECT_NE(errors.Text().find("element 0 (COLOR): no input type for its format"), std::string::npos) << errors.Text();
	}
	const crossplatform::LayoutDesc one[] = {Element("POSITION", 0, PixelFormat::RGBA_32_FLOAT, 0)};
	std::unique_ptr<crossplatform::Layout> layout(platform.CreateLayout(1, one));
	// One call on the shared layout, the message it must report and the value of apply_count after
	// it. The steps depend on each other, as the count carries over from one to the next.
	struct Step
	{
		bool apply;
		const char *line; // or null for none
		int count;
	};
	// An Apply is silent only when it brings the count to 1, and an Unapply only when it brings it
	// to 0. The count is changed even when an error is reported: the second Apply makes it 2, the
	// next Unapply leaves 1 and complains, and an Unapply at 0 goes to -1. The Apply after that
	// reaches only 0, so it complains too.
	const Step steps[] = {
		{true, nullptr, 1},
		{true, "Layout::Apply without a corresponding Unapply!", 2},
		{false, "Layout::Apply has been called too many times!", 1},
		{false, nullptr, 0},
		{false, "Layout::Unapply without a corresponding Apply!", -1},
		{true, "Layout::Apply without a corresponding Unapply!", 0},
	};
	for (size_t i = 0; i < std::size(steps); ++i)
	{
		// A capture for each step keeps an earlier step's message from satisfying a later check.
		CapturedErrors errors;
		if (steps[i].apply)
			layout->Apply(deviceContext);
		else
			layout->Unapply(deviceContext);
		EXPECT_EQ(layout->apply_count, steps[i].count) << "step " << i;
		if (steps[i].line)
		{
			EXPECT_NE(errors.Text().find(steps[i].line), std::string::npos) << "step " << i << ": " << errors.Text();
		}
		else
		{
			EXPECT_EQ(errors.Text(), "") << "step " << i;
		}
	}
}
