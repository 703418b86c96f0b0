/*
 * Serializes the parts and the program into five chunks of one container; the program must be
 * complete, since its counts go into the statistics.
 */
#include "tools/EffectCompiler/Dxbc/DxbcShader.h"

namespace vanto::dxbc
{
	Bytes WriteShader(const ShaderParts &parts, const Program &program)
	{
		return WriteContainer({
			{FourCC("RDEF"), WriteResourceDefinitions(parts.resources)},
			{FourCC("ISGN"), WriteSignature(parts.inputs)},
			{FourCC("OSGN"), WriteSignature(parts.outputs)},
			{FourCC("SHEX"), program.Finish()},
			{FourCC("STAT"), WriteStatistics(program.InstructionCount(), parts.temps, program.DeclarationCount())},
		});
	}
}
