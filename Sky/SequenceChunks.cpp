/*
 * Writes and reads chunks framed by their size. A writer reserves the size and fills it in on
 * Close; a reader derives the chunk's end from it in Open, and each field read then passes through
 * After and CheckPosition. Two flags carry the outcome: stopped ends further field reads, while
 * failed also marks damage or truncation, so an overrun alone stops a record without failing it.
 */
#include "Sky/SequenceChunks.h"
#include "Sky/SequenceLimits.h"

#include <cmath>
#include <iostream>

namespace vanto::sky
{
	namespace
	{
		thread_local bool quiet = false;

		std::ostream &NullStream()
		{
			// A stream with no buffer discards what is written to it.
			static thread_local std::ostream stream(nullptr);
			return stream;
		}
	}

	std::ostream &SequenceReports()
	{
		return quiet ? NullStream() : std::cerr;
	}

	// The earlier state is kept, so that the end of a nested object does not turn reports back on
	// inside an outer one.
	QuietSequenceReports::QuietSequenceReports() : wasQuiet(quiet) { quiet = true; }
	QuietSequenceReports::~QuietSequenceReports() { quiet = wasQuiet; }

	ChunkWriter::ChunkWriter(Output &o, uint32_t magic) : out(o)
	{
		WriteU32(out, magic);
		sizePosition = out.Tell();
		WriteU32(out, 0);
	}

	void ChunkWriter::Close()
	{
		const int32_t endPosition = out.Tell();
		out.Seek(sizePosition);
		// The size counts its own four bytes but not the magic: a size field at 104 and an end at
		// 120 give 16, which leaves 12 bytes of fields.
		WriteU32(out, uint32_t(endPosition - sizePosition));
		out.Seek(endPosition);
	}

	void ReportTruncated(const char *record)
	{
		SequenceReports() << record << "::Load - the sequence file ends inside this record." << std::endl;
	}

	void ReportRefused(const char *record, const char *field, float value, const char *why)
	{
		SequenceReports() << record << "::Load - " << field << " " << value << " " << why
						  << "; the value was refused and the field keeps its value." << std::endl;
	}

	ChunkReader::ChunkReader(Input &i, const char *r) : in(i), record(r) {}

	bool ChunkReader::Open(uint32_t magic, const char *notFound)
	{
		uint32_t found = 0;
		if (!ReadU32(in, found))
		{
			ReportTruncated(record);
			stopped = failed = true;
			return false;
		}
		if (found != magic)
		{
			if (notFound)
				SequenceReports() << notFound << std::endl;
			stopped = failed = true;
			return false;
		}
		const int32_t sizePosition = in.Tell();
		if (!ReadU32(in, size))
		{
			ReportTruncated(record);
			stopped = failed = true;
			return false;
		}
		if (size < 4)
		{
			Fail("chunk size smaller than its own size field");
			return false;
		}
		// When the stream cannot tell its position, end stays -1 and the position checks are
		// skipped.
		if (sizePosition >= 0)
		{
			end = int64_t(sizePosition) + int64_t(size);
			if (end > INT32_MAX)
			{
				Fail("chunk size reaches past the largest stream position");
				return false;
			}
		}
		return true;
	}

	void ChunkReader::Fail(const char *why)
	{
		SequenceReports() << record << "::Load - damaged record: " << why << "." << std::endl;
		stopped = failed = true;
	}

	bool ChunkReader::After(bool readWhole)
	{
		if (!readWhole)
		{
			ReportTruncated(record);
			stopped = failed = true;
			return false;
		}
		return CheckPosition();
	}

	bool ChunkReader::CheckPosition()
	{
		if (stopped)
			return false;
		const int32_t p = in.Tell();
		// Compared unsigned, so that a position that wrapped to a negative number counts as past
		// the end; -1 means unknown.
		if (p != -1 && end >= 0 && uint32_t(p) > uint32_t(end))
		{
			// The wording every record reader shares.
			SequenceReports() << "SkyKeyframer::Load - Position mismatch in seq file. Expected pos " << end << " got pos " << uint32_t(p)
					  << std::endl;
			in.Seek(int32_t(end));
			stopped = true;
			return false;
		}
		return true;
	}

	bool ChunkReader::U8(uint8_t &v) { return !stopped && After(ReadU8(in, v)); }
	bool ChunkReader::Bool(bool &v) { return !stopped && After(ReadBool(in, v)); }
	bool ChunkReader::U32(uint32_t &v) { return !stopped && After(ReadU32(in, v)); }
	bool ChunkReader::I32(int32_t &v) { return !stopped && After(ReadI32(in, v)); }
	bool ChunkReader::F32(float &v, const char *field) { return Checked(v, field, false); }
	bool ChunkReader::Time(float &v, const char *field) { return Checked(v, field, true); }

	bool ChunkReader::Checked(float &v, const char *field, bool time)
	{
		if (stopped)
			return false;
		// Read into a local, so that v keeps its value when the number is refused or cut short. A
		// refused number is still consumed, and the record goes on.
		float read = 0.0f;
		const bool whole = ReadF32(in, read);
		if (whole)
		{
			if (!field)
				v = read;
			else if (!std::isfinite(read))
				ReportRefused(record, field, read, "is not a finite number");
			else if (time && !IsSensibleTime(read))
				ReportRefused(record, field, read, "lies beyond the sequence time limit");
			else
				v = read;
		}
		return After(whole);
	}

	uint32_t ChunkReader::Remaining() const
	{
		const int32_t p = in.Tell();
		if (p < 0 || end < 0)
			return UINT32_MAX;
		if (int64_t(p) >= end)
			return 0;
		return uint32_t(end - p);
	}

	bool ChunkReader::Skip(uint32_t n)
	{
		if (stopped)
			return false;
		if (n > Remaining())
		{
			Fail("a length reaches past the end of its chunk");
			return false;
		}
		uint8_t scratch[256];
		// Reads rather than seeks, so that a stream ending early is noticed; 600 bytes go as 256,
		// 256 and 88.
		while (n > 0)
		{
			const uint32_t part = n < sizeof(scratch) ? n : uint32_t(sizeof(scratch));
			if (in.Read(scratch, part) != part)
				return After(false);
			n -= part;
		}
		return CheckPosition();
	}

	bool ChunkReader::Close()
	{
		if (!failed && end >= 0)
		{
			const int32_t p = in.Tell();
			if (p != -1 && int64_t(p) < end)
			{
				// Seeking past the end succeeds: the chunk's last byte must be there,
				// or the stream lost bytes that the fields read did not show.
				uint8_t last = 0;
				// Reading the byte at end - 1 also leaves the stream exactly at end.
				in.Seek(int32_t(end - 1));
				if (in.Read(&last, 1) != 1)
				{
					ReportTruncated(record);
					stopped = failed = true;
				}
			}
			else if (p != -1 && int64_t(p) != end)
				in.Seek(int32_t(end));
		}
		return !failed;
	}
}
