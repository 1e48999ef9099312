// The end of a log whose unsynced tail a power cut left with a hole: a
// disk writes 512-byte sectors whole or not at all, so the sectors of the
// tail hold what they held after some write, or nothing, and a sector
// after a never-written one may hold records that pass their checks.  A
// record whose header a sector boundary cuts is the common case: its first
// bytes lie in one sector and the rest of its header in the next, and
// either sector may be the one that never reached the disk.  Such a hole
// ends the log at the record it cuts; a record damaged any other way,
// with records after it that pass their checks, stays an error and leaves
// the file as it was.
#include "log_test_util.h"

using namespace logtest;

namespace {

const uint32_t PRIV = DB_PRIVATE;
const uint32_t HDR = 12;	/* A plain record's header. */
const uint32_t SECTOR = 512;

// How the record cut by a sector boundary at k bytes into its header is
// damaged, where h is the offset of the boundary in the file.
struct Damage {
	const char *what;
	uint32_t k;
	void (*apply)(std::string &f, size_t r, size_t h);
	bool hole;	/* The log ends at the record; else an error. */
};

void
zero(std::string &f, size_t from, size_t to)
{
	for (size_t i = from; i < to; ++i)
		f[i] = 0;
}

// The sector holding the header's start never written after the record.
void
start_unwritten(std::string &f, size_t r, size_t h)
{
	zero(f, r, h);
}

// The sector after the boundary never written.
void
rest_unwritten(std::string &f, size_t, size_t h)
{
	zero(f, h, h + SECTOR);
}

// As start_unwritten, and the rest of the predecessor's offset changed.
void
start_zero_prev_changed(std::string &f, size_t r, size_t h)
{
	zero(f, r, h);
	f[h] ^= 0x01;
}

// The sector after the boundary zeros but for its last byte.
void
rest_zero_but_one(std::string &f, size_t, size_t h)
{
	zero(f, h, h + SECTOR - 1);
}

// A byte of the record's body flipped.
void
body_flipped(std::string &f, size_t r, size_t)
{
	f[r + HDR + 40] ^= 0x40;
}

// Opens the environment over f, the damaged first log file of home.  Where
// the damage is a hole (hole), the log ends at the record at r: the next
// put lands there and nothing of the cleared tail reads back.  Otherwise
// the open fails on damage followed by valid records and leaves f as it is.
void
expect_log_end(const TempDir &home, const std::string &f, bool hole,
    const DB_LSN &r)
{
	Captured cap;
	Env dbenv(&cap);
	int ret = open_log_env(dbenv, home, 0, 0, PRIV);
	if (!hole) {
		EXPECT_NE(ret, 0);
		EXPECT_TRUE(cap.has_error("valid records follow from LSN"))
		    << cap.all_errors();
		EXPECT_TRUE(read_file(home.file(log_name(1))) == f);
		return;
	}
	ASSERT_EQ(ret, 0) << cap.all_errors();
	DB_LSN n;
	ASSERT_EQ(put(dbenv, body(10, 99), &n, DB_FLUSH), 0);
	EXPECT_TRUE(lsn_eq(n, 1, r.offset)) << "appended at " << n.offset <<
	    ", the cut record is at " << r.offset;
	Cursor cur(dbenv);
	DB_LSN got;
	ASSERT_EQ(cur.step(DB_LAST, &got, nullptr), 0);
	EXPECT_TRUE(lsn_eq(got, 1, r.offset));
}

TEST(LogTailHole, AHeaderCutAtASectorBoundary)
{
	const Damage cases[] = {
		{ "prev cut, its first part unwritten", 2, start_unwritten,
		    true },
		{ "prev cut, one byte unwritten", 1, start_unwritten, true },
		{ "prev whole before the boundary, unwritten", 4,
		    start_unwritten, true },
		{ "length cut, its first part unwritten", 6, start_unwritten,
		    true },
		{ "prev cut, the rest unwritten", 2, rest_unwritten, true },
		{ "length cut, the rest unwritten", 6, rest_unwritten, true },
		{ "checksum cut, the rest unwritten", 10, rest_unwritten,
		    true },
		{ "prev cut, zeros before and a changed byte after", 2,
		    start_zero_prev_changed, false },
		{ "prev cut, the rest zeros but for one byte", 2,
		    rest_zero_but_one, false },
		{ "prev cut, a byte of the body flipped", 2, body_flipped,
		    false },
	};
	for (const Damage &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		DB_LSN r;
		{
			Captured cap;
			Env dbenv(&cap);
			ASSERT_EQ(open_log_env(dbenv, home, 0, 0, PRIV), 0);
			DB_LSN l;
			ASSERT_EQ(put(dbenv, body(300, 1), &l), 0);
			// A filler that puts the next record k bytes before a
			// sector boundary, at least two sectors in.
			size_t o = l.offset + HDR + 300;
			size_t b = (o + HDR + 4 + c.k + SECTOR - 1) / SECTOR *
			    SECTOR;
			if (b < 2 * SECTOR)
				b = 2 * SECTOR;
			ASSERT_EQ(put(dbenv, body(b - c.k - o - HDR, 2), &l),
			    0);
			ASSERT_EQ(put(dbenv, body(200, 3), &r), 0);
			ASSERT_EQ(r.offset, b - c.k);
			for (uint32_t i = 0; i < 10; ++i)
				ASSERT_EQ(put(dbenv, body(200, 10 + i), &l), 0);
			ASSERT_EQ(dbenv.close(), 0);
		}
		std::string f = read_file(home.file(log_name(1)));
		c.apply(f, r.offset, r.offset + c.k);
		write_file(home.file(log_name(1)), f);

		expect_log_end(home, f, c.hole, r);
	}
}

// A write that ended a few bytes into a record's header (a full log
// buffer written out ends where the buffer does) left the record's sector
// with those bytes and zeros after them; the writes after it never reached
// the disk up to a later sector that did.  The bytes written are the start
// of the predecessor's offset, and the zeros cover the whole length: the
// log ends at the record.  A written byte that is not the offset's, or a
// non-zero byte before the sector's end, is damage of another form.
struct PartHeader {
	const char *what;
	uint32_t z;	/* Header bytes the sector holds. */
	int change;	/* 0; 1: a held byte changed; 2: the sector's last. */
	bool hole;
};

TEST(LogTailHole, AHeaderStartThenZerosToTheSectorEnd)
{
	const PartHeader cases[] = {
		{ "nothing of the header", 0, 0, true },
		{ "one byte of prev", 1, 0, true },
		{ "three bytes of prev", 3, 0, true },
		{ "prev whole, none of the length", 4, 0, true },
		{ "one byte of prev, changed", 1, 1, false },
		{ "three bytes of prev, the sector's last byte set", 3, 2,
		    false },
	};
	for (const PartHeader &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		DB_LSN r;
		size_t sec_end;
		{
			Captured cap;
			Env dbenv(&cap);
			ASSERT_EQ(open_log_env(dbenv, home, 0, 0, PRIV), 0);
			DB_LSN l;
			ASSERT_EQ(put(dbenv, body(300, 1), &l), 0);
			// A filler that puts the next record 235 bytes into
			// a sector, at least two sectors in.
			size_t o = l.offset + HDR + 300;
			size_t b = (o + HDR + 4 + SECTOR - 1) / SECTOR *
			    SECTOR + SECTOR + 235;
			ASSERT_EQ(put(dbenv, body(b - o - HDR, 2), &l), 0);
			ASSERT_EQ(put(dbenv, body(44, 3), &r), 0);
			ASSERT_EQ(r.offset, b);
			for (uint32_t i = 0; i < 40; ++i)
				ASSERT_EQ(put(dbenv, body(44, 10 + i), &l), 0);
			ASSERT_EQ(dbenv.close(), 0);
			sec_end = (r.offset / SECTOR + 1) * SECTOR;
			ASSERT_GT(l.offset, sec_end + 2 * SECTOR);
		}
		std::string f = read_file(home.file(log_name(1)));
		// This sector's rest and the next one never written.
		zero(f, r.offset + c.z, sec_end + SECTOR);
		if (c.change == 1)
			f[r.offset] ^= 0x10;
		if (c.change == 2)
			f[sec_end - 1] = 0x5a;
		write_file(home.file(log_name(1)), f);

		expect_log_end(home, f, c.hole, r);
	}
}

// A record written in part: its tail and every record after it never
// reached the disk.  Where its written bytes end in what reads as a
// header (a predecessor's offset and a length that fit, from a page
// image, say), the zeros after them are a checksum of zeros over a body
// of zeros, which passes the check but is no record: the tail is torn,
// not damaged, and the log ends at the record.
TEST(LogTailHole, ZerosUnderAZeroChecksumAreNoRecordAfterATornOne)
{
	TempDir home;
	DB_LSN r, l;
	const size_t fake = 600;	/* Where the header-like bytes lie. */
	{
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, 0, 0, PRIV), 0);
		ASSERT_EQ(put(dbenv, body(300, 1), &l), 0);
		ASSERT_EQ(put(dbenv, body(10, 2), &l), 0);
		std::string b = body(1000, 3);
		uint32_t at = l.offset + HDR + 10 + HDR + (uint32_t)fake;
		put_u32le(b, fake, at - 64);
		put_u32le(b, fake + 4, 129);
		ASSERT_EQ(put(dbenv, b, &r), 0);
		for (uint32_t i = 0; i < 6; ++i)
			ASSERT_EQ(put(dbenv, body(200, 10 + i), &l), 0);
		ASSERT_EQ(dbenv.close(), 0);
	}
	std::string f = read_file(home.file(log_name(1)));
	zero(f, r.offset + HDR + fake + 8, f.size());
	write_file(home.file(log_name(1)), f);

	expect_log_end(home, f, true, r);
}

} // namespace
