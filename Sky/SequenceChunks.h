#pragma once
// Chunk framing of the binary sequence file: a u32 magic, a u32 size that
// counts itself and everything after it up to the chunk's end, then fields.
// Readers never trust the size: a read past the end is reported and the
// reader continues at the declared end; a stream that runs out is reported
// as truncated and the record fails.
#include "Sky/InputOutput.h"

#include <cstdint>
#include <iosfwd>

namespace vanto::sky
{
	namespace Magic
	{
		constexpr uint32_t Keyframe = 0xA9B133F1u;
		constexpr uint32_t Keyframer = 0xA1903874u;
		constexpr uint32_t SkyKeyframe = 0xB1B26A22u;
		constexpr uint32_t SkyKeyframer = 0x917F9A93u;
		constexpr uint32_t CloudKeyframe = 0x10239413u;
		constexpr uint32_t CloudKeyframer = 0x01039274u;
		constexpr uint32_t CloudKeyframerSettings = 0xF36A6AABu;
	}

	// Writes a chunk's magic and a reserved size; Close patches the size.
	class ChunkWriter
	{
	public:
		ChunkWriter(Output &out, uint32_t magic);
		void Close();

	private:
		Output &out;
		int32_t sizePosition;
	};

	// Reads one chunk's fields and applies the reader rules after each one.
	class ChunkReader
	{
	public:
		// record names the record in reports ("SkyKeyframe").
		ChunkReader(Input &in, const char *record);

		// Reads the magic and the size. A wrong magic stops the record and is
		// reported with notFound (silently when null) and counts as damage, as
		// does a size that cannot hold itself or reaches past 2 GiB.
		bool Open(uint32_t magic, const char *notFound);

		// Each reads one field; false once the record stops, either because
		// the stream ran out (Failed) or the field reached past the chunk's end
		// (reported, the stream moved to the end).
		bool U8(uint8_t &v);
		bool Bool(bool &v);
		bool U32(uint32_t &v);
		bool I32(int32_t &v);
		// A non-finite value is refused with a report naming the field and v
		// keeps its value; the record goes on. Without a field name (reserved
		// fields) any value is taken.
		bool F32(float &v, const char *field = nullptr);
		// A keyframe or keyframer time: refused like a non-finite value when
		// it lies beyond the sequence time limit.
		bool Time(float &v, const char *field);
		// Skips n bytes of the chunk; n beyond the chunk's end is damage.
		bool Skip(uint32_t n);

		// After a nested record: stops when it left the stream past the end.
		bool CheckPosition();
		// Moves to the chunk's end when the fields read did not reach it
		// (fields of a later writer); a stream that ends before it is
		// reported as truncated and the record fails. Returns !Failed().
		bool Close();

		bool Stopped() const { return stopped; }
		bool Failed() const { return failed; }
		// Marks the record damaged with a report.
		void Fail(const char *why);
		// Marks the record damaged after a nested record reported its own damage.
		void MarkFailed() { stopped = failed = true; }
		// The bytes between the current position and the end; UINT32_MAX when
		// the stream cannot tell its position.
		uint32_t Remaining() const;
		uint32_t Size() const { return size; }
		Input &Stream() { return in; }

	private:
		bool After(bool readWhole);
		bool Checked(float &v, const char *field, bool time);

		Input &in;
		const char *record;
		uint32_t size = 0;
		int64_t end = -1;
		bool stopped = false;
		bool failed = false;
	};

	// The report line of a stream that ended inside a record.
	void ReportTruncated(const char *record);
	// The report line of a value refused by a reader; the field keeps its value.
	void ReportRefused(const char *record, const char *field, float value, const char *why);

	// Where the sequence readers' report lines go: the error stream, or
	// nowhere while a QuietSequenceReports lives on this thread (a second
	// pass over a stream already checked would only repeat them).
	std::ostream &SequenceReports();
	class QuietSequenceReports
	{
	public:
		QuietSequenceReports();
		~QuietSequenceReports();
		QuietSequenceReports(const QuietSequenceReports &) = delete;
		QuietSequenceReports &operator=(const QuietSequenceReports &) = delete;

	private:
		bool wasQuiet;
	};
}
