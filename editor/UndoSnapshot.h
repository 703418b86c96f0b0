#pragma once
// An undo snapshot: the binary sequence, followed by the sequence text. The
// binary records leave out the keyframes' unique ids and the storms, so an
// undo from them alone gave back a sequence with new ids and today's storms;
// the text completes it, and an undo restores exactly the sequence before.
namespace vanto::clouds
{
	class Environment;
}

namespace vanto::sky
{
	class ChunkInputOutput;
}

namespace vanto::editor
{
	void WriteUndoSnapshot(const clouds::Environment &environment, sky::ChunkInputOutput &snapshot);
	// Loads the binary sequence from the start of the snapshot, then its text
	// when the snapshot ends with one.
	void RestoreUndoSnapshot(clouds::Environment &environment, sky::ChunkInputOutput &snapshot);
}
