/*
 * Stores an environment as binary records, then text, the text's length and a mark. Restoring
 * loads the records first and the text over them, finding the text from the end of the snapshot.
 */
#include "editor/UndoSnapshot.h"
#include "Clouds/Environment.h"
#include "Sky/ChunkInputOutput.h"
#include "editor/SequenceText.h"

#include <string>

namespace vanto::editor
{
	namespace
	{
		// Ends the snapshot after the text and its length.
		constexpr uint32_t TextTrailerMark = 0x54584554; // "TEXT"
	}

	void WriteUndoSnapshot(const clouds::Environment &environment, sky::ChunkInputOutput &snapshot)
	{
		environment.Save(snapshot);
		const std::string text = SequenceText(environment);
		snapshot.Seek(int32_t(snapshot.GetSize()));
		snapshot.Write(text.data(), uint32_t(text.size()));
		sky::WriteU32(snapshot, uint32_t(text.size()));
		sky::WriteU32(snapshot, TextTrailerMark);
	}

	void RestoreUndoSnapshot(clouds::Environment &environment, sky::ChunkInputOutput &snapshot)
	{
		snapshot.Seek(0);
		environment.Load(snapshot);
		const uint32_t size = snapshot.GetSize();
		uint32_t length = 0, mark = 0;
		if (size < 8)
			return;
		snapshot.Seek(int32_t(size - 8));
		// The bound on length keeps the unsigned subtraction below from wrapping.
		if (!sky::ReadU32(snapshot, length) || !sky::ReadU32(snapshot, mark) || mark != TextTrailerMark || length > size - 8)
			return;
		// With a size of 1000 and a length of 200, the text starts at byte 792.
		const auto *text = reinterpret_cast<const char *>(snapshot.GetData()) + (size - 8 - length);
		LoadSequenceText(environment, std::string(text, length));
	}
}
