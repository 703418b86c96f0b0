#pragma once
// The host process's own memory as the system books it (/proc on Linux,
// the process counters on Windows): what a long run of frames watches to
// tell a leak from a steady state.
#include <cstddef>

namespace vanto::host
{
	// Resident set size in bytes; 0 where the system does not say.
	size_t ReadResidentBytes();
	// The process's anonymous memory, resident or swapped out (RssAnon +
	// VmSwap): unlike the resident set it neither shrinks when a busy
	// machine swaps nor moves with the file pages of the libraries.
	size_t ReadAnonymousBytes();
	// Bytes of executable mappings without a file behind them: code a JIT
	// made (lavapipe maps one for each shader it compiles). Counted in bytes,
	// not mappings, since the kernel merges neighbouring ones.
	size_t ReadAnonymousCodeBytes();
}
