// Log cursors: walks forward and backward over several files, from the
// files and from the region's buffer; positioning at headers and missing
// files; large records; damaged records.
#include "log_test_util.h"
#include "log/log_int.h"

#include <fcntl.h>

using namespace logtest;

namespace {

const uint32_t L = 8192;

struct Written {
	DB_LSN lsn;
	std::string bytes;
};

std::vector<Written>
fill_files(Env &dbenv, uint32_t last_file)
{
	std::vector<Written> w;
	DB_LSN lsn;
	for (uint32_t i = 0;; ++i) {
		std::string b = body(20 + (i * 37) % 700, i);
		EXPECT_EQ(put(dbenv, b, &lsn), 0);
		w.push_back({ lsn, b });
		if (lsn.file >= last_file)
			break;
	}
	return w;
}

void
walk_and_compare(Env &dbenv, const std::vector<Written> &w)
{
	Cursor c(dbenv);
	DB_LSN lsn;
	std::string got;
	size_t i = 0;
	int ret;
	while ((ret = c.step(DB_NEXT, &lsn, &got)) == 0) {
		ASSERT_LT(i, w.size());
		EXPECT_TRUE(lsn_eq(lsn, w[i].lsn.file, w[i].lsn.offset));
		EXPECT_EQ(got, w[i].bytes);
		++i;
	}
	EXPECT_EQ(ret, DB_NOTFOUND);
	EXPECT_EQ(i, w.size());

	Cursor b(dbenv);
	i = w.size();
	while ((ret = b.step(DB_PREV, &lsn, &got)) == 0) {
		ASSERT_GT(i, 0u);
		--i;
		EXPECT_TRUE(lsn_eq(lsn, w[i].lsn.file, w[i].lsn.offset));
		EXPECT_EQ(got, w[i].bytes);
	}
	EXPECT_EQ(ret, DB_NOTFOUND);
	EXPECT_EQ(i, 0u);
}

TEST(LogCursor, WalksOverFilesBothWays)
{
	for (int flushed = 0; flushed < 2; ++flushed) {
		SCOPED_TRACE(flushed ? "all on disk" : "tail in the buffer");
		TempDir home;
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, L, 4096, DB_PRIVATE), 0);
		std::vector<Written> w = fill_files(dbenv, 4);
		if (flushed) {
			ASSERT_EQ(dbenv->log_flush(dbenv.get(), NULL), 0);
		}
		walk_and_compare(dbenv, w);
		EXPECT_FALSE(PANIC_ISSET(dbenv.env())) << cap.all_errors();
	}
}

TEST(LogCursor, PositionsAndEdges)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, L, 0, DB_PRIVATE), 0);
	std::vector<Written> w = fill_files(dbenv, 3);
	ASSERT_EQ(dbenv->log_flush(dbenv.get(), NULL), 0);

	Cursor c(dbenv);
	DB_LSN lsn;
	std::string got;

	ASSERT_EQ(c.step(DB_FIRST, &lsn, &got), 0);
	EXPECT_TRUE(lsn_eq(lsn, 1, 28));
	EXPECT_EQ(c.step(DB_PREV, &lsn, &got), DB_NOTFOUND);
	EXPECT_TRUE(lsn_eq(lsn, 1, 28));		/* unchanged */

	// Set at offset 0 returns the file header itself.
	lsn.file = 2;
	lsn.offset = 0;
	ASSERT_EQ(c.step(DB_SET, &lsn, &got), 0);
	ASSERT_EQ(got.size(), 16u);
	EXPECT_EQ(u32le(got, 0), 0x040988u);
	EXPECT_EQ(u32le(got, 4), 16u);
	// From the header, next is the file's first record.
	ASSERT_EQ(c.step(DB_NEXT, &lsn, &got), 0);
	EXPECT_TRUE(lsn_eq(lsn, 2, 28));
	// Backward over the boundary: the previous file's last record.
	ASSERT_EQ(c.step(DB_PREV, &lsn, &got), 0);
	EXPECT_EQ(lsn.file, 1u);

	lsn.file = 99;
	lsn.offset = 28;
	EXPECT_EQ(c.step(DB_SET, &lsn, &got), DB_NOTFOUND);
	lsn.file = lsn.offset = 0;
	EXPECT_EQ(c.step(DB_SET, &lsn, &got), EINVAL);
	EXPECT_EQ(c.step(12345, &lsn, &got), EINVAL);

	ASSERT_EQ(c.step(DB_LAST, &lsn, &got), 0);
	EXPECT_TRUE(lsn_eq(lsn, w.back().lsn.file, w.back().lsn.offset));
	EXPECT_EQ(c.step(DB_NEXT, &lsn, &got), DB_NOTFOUND);
	ASSERT_EQ(c.step(DB_CURRENT, &lsn, &got), 0);
	EXPECT_EQ(got, w.back().bytes);
}

TEST(LogCursor, LargeRecordGrowsTheBuffer)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0);
	std::string big = body(40000 - 12, 7);	/* a 40000-byte record */
	DB_LSN lsn, l2;
	ASSERT_EQ(put(dbenv, body(10), &l2), 0);
	ASSERT_EQ(put(dbenv, big, &lsn, DB_FLUSH), 0);
	Cursor c(dbenv);
	std::string got;
	ASSERT_EQ(c.step(DB_SET, &lsn, &got), 0);
	EXPECT_EQ(got, big);
	EXPECT_EQ(c.get()->buf_size, 80000u);
	ASSERT_EQ(c.step(DB_PREV, &l2, &got), 0);
	EXPECT_EQ(got, body(10));
}

// A record whose first bytes reached the file while the rest is still in
// the region's buffer is returned whole.
TEST(LogCursor, RecordSplitBetweenFileAndBuffer)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 1024, DB_PRIVATE), 0);
	DB_LSN a, b;
	ASSERT_EQ(put(dbenv, body(900, 1), &a), 0);
	ASSERT_EQ(put(dbenv, body(300, 2), &b), 0);	/* crosses the buffer */
	ASSERT_EQ(put(dbenv, body(5, 3), &b), 0);
	Cursor c(dbenv);
	std::string got;
	DB_LSN l = a;
	ASSERT_EQ(c.step(DB_NEXT, &l, &got), 0);
	EXPECT_TRUE(lsn_eq(l, a.file, a.offset));
	EXPECT_EQ(got, body(900, 1));
	ASSERT_EQ(c.step(DB_NEXT, &l, &got), 0);
	EXPECT_EQ(got, body(300, 2));
	ASSERT_EQ(c.step(DB_NEXT, &l, &got), 0);
	EXPECT_EQ(got, body(5, 3));
}

// Records that leave the buffer one or two bytes short of full, fill it
// exactly, or cross its end by a little or by most of a record: each is
// read back whole from the buffer and, after a reopen, from the file.
TEST(LogCursor, RecordsEndingAroundTheBufferEnd)
{
	TempDir home;
	std::vector<std::pair<DB_LSN, std::string>> w;
	{
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, 0, 1024, DB_PRIVATE), 0);
		LOG *lp = LOG_PRIMARY(dbenv.env()->lg_handle);
		uint32_t seed = 1;
		// The room the record leaves in the buffer (negative: the
		// bytes of it past the end).
		for (long gap : { 1L, 0L, -1L, 2L, 0L, -300L, 1L, -5L }) {
			SCOPED_TRACE(gap);
			long room = (long)(lp->buffer_size - lp->b_off);
			if (room < HDR_NORMAL_SZ + 8 + gap) {
				DB_LSN l;
				std::string b = body((size_t)room + 100, seed++);
				ASSERT_EQ(put(dbenv, b, &l), 0);
				w.push_back({ l, b });
				room = (long)(lp->buffer_size - lp->b_off);
			}
			DB_LSN l;
			std::string b = body((size_t)(room - HDR_NORMAL_SZ -
			    gap), seed++);
			ASSERT_EQ(put(dbenv, b, &l), 0);
			w.push_back({ l, b });
			EXPECT_EQ(lp->b_off, gap > 0 ?
			    lp->buffer_size - (size_t)gap : (size_t)-gap);
		}
		Cursor c(dbenv);
		for (auto &r : w) {
			std::string got;
			DB_LSN l = r.first;
			ASSERT_EQ(c.step(DB_SET, &l, &got), 0);
			EXPECT_EQ(got, r.second);
		}
	}
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 1024, DB_PRIVATE), 0);
	Cursor c(dbenv);
	DB_LSN l;
	std::string got;
	size_t n = 0;
	for (int ret = c.step(DB_FIRST, &l, &got); ret == 0 && n < w.size();
	    ret = c.step(DB_NEXT, &l, &got), ++n) {
		EXPECT_TRUE(lsn_eq(l, w[n].first.file, w[n].first.offset));
		EXPECT_EQ(got, w[n].second);
	}
	EXPECT_EQ(n, w.size());
}

void
patch_file(const std::string &path, size_t off, const std::string &bytes)
{
	int fd = open(path.c_str(), O_WRONLY);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), (off_t)off),
	    (ssize_t)bytes.size());
	close(fd);
}

std::string
le32(uint32_t v)
{
	std::string s(4, '\0');
	put_u32le(s, 0, v);
	return s;
}

// Damaged records on disk, read by a cursor of a running environment.
TEST(LogCursor, DamagedRecords)
{
	struct {
		const char *what;
		size_t at;		/* offset from the record */
		std::string bytes;
		uint32_t mode;
		int ret;
		const char *msg;
		bool panics;
		bool fix_sum;		/* keep the checksum matching */
	} cases[] = {
		{ "body byte", 20, "X", DB_SET, DB_RUNRECOVERY,
		    "checksum mismatch", true, false },
		{ "length past the file", 4, le32(0x7ffffff0), DB_SET, EIO,
		    "invalid log record header", false, false },
		{ "length below a header", 4, le32(3), DB_SET, EIO,
		    "invalid log record header", false, false },
		{ "prev points forward", 0, le32(5000), DB_PREV, EIO,
		    "invalid log record header", false, true },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0);
		DB_LSN a, b, z;
		ASSERT_EQ(put(dbenv, body(100, 1), &a), 0);
		ASSERT_EQ(put(dbenv, body(100, 2), &b), 0);
		ASSERT_EQ(put(dbenv, body(100, 3), &z, DB_FLUSH), 0);
		if (c.fix_sum) {
			std::string f = read_file(home.file(log_name(1)));
			uint32_t sum = u32le(f, b.offset + 8) ^
			    u32le(f, b.offset) ^ u32le(c.bytes, 0);
			patch_file(home.file(log_name(1)), b.offset + 8,
			    le32(sum));
		}
		patch_file(home.file(log_name(1)), b.offset + c.at, c.bytes);

		Cursor cur(dbenv);
		std::string got;
		DB_LSN l = b;
		int ret = cur.step(DB_SET, &l, &got);
		if (c.mode == DB_PREV) {
			ASSERT_EQ(ret, 0);
			ret = cur.step(DB_PREV, &l, &got);
		}
		EXPECT_EQ(ret, c.ret) << cap.all_errors();
		EXPECT_TRUE(cap.has_error(c.msg)) << cap.all_errors();
		EXPECT_EQ(PANIC_ISSET(dbenv.env()) != 0, c.panics);
		if (c.panics)
			__env_panic_flag_set(dbenv.env(), 0);
	}
}

// A quiet cursor (the kind that probes the log) reports a checksum
// mismatch as EIO without panicking.
TEST(LogCursor, QuietCursorDoesNotPanic)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0);
	DB_LSN a;
	ASSERT_EQ(put(dbenv, body(100, 1), &a, DB_FLUSH), 0);
	patch_file(home.file(log_name(1)), a.offset + 30, "Y");
	Cursor c(dbenv);
	F_SET(c.get(), DB_LOGC_QUIET);
	std::string got;
	EXPECT_EQ(c.step(DB_SET, &a, &got), EIO);
	EXPECT_FALSE(PANIC_ISSET(dbenv.env()));
}

} // namespace
