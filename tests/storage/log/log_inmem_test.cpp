// The in-memory log: files in a ring inside the log buffer, rolled and
// dropped as the ring fills, read back by cursors; no file on disk.
#include "log_test_util.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

using namespace logtest;

namespace {

int
open_inmem(Env &dbenv, const TempDir &home, uint32_t lg_max, uint32_t bsize)
{
	EXPECT_EQ(dbenv->log_set_config(dbenv.get(), DB_LOG_IN_MEMORY, 1), 0);
	return open_log_env(dbenv, home, lg_max, bsize, DB_PRIVATE);
}

TEST(LogInMemory, RingRollsFilesAndReadsBack)
{
	const uint32_t L = 16 * 1024, B = 64 * 1024;
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_inmem(dbenv, home, L, B), 0) << cap.all_errors();
	std::vector<std::pair<DB_LSN, std::string>> w;
	for (uint32_t i = 0; i < 600; ++i) {
		DB_LSN lsn;
		std::string b = body(30 + (i * 131) % 1500, i);
		ASSERT_EQ(put(dbenv, b, &lsn, i % 7 == 0 ? DB_FLUSH : 0), 0)
		    << cap.all_errors();
		w.push_back({ lsn, b });
	}
	EXPECT_GT(w.back().first.file, 20u);	/* many files rolled */
	for (auto &e : std::filesystem::directory_iterator(home.path()))
		EXPECT_NE(e.path().filename().string().rfind("log.", 0), 0u);

	std::map<std::pair<uint32_t, uint32_t>, std::string> want;
	for (auto &x : w)
		want[{ x.first.file, x.first.offset }] = x.second;

	// Forward from the oldest file still held: every record read is
	// the one written there, and the walk reaches the end.
	Cursor c(dbenv);
	DB_LSN l, first;
	std::string got;
	ASSERT_EQ(c.step(DB_FIRST, &first, &got), 0);
	EXPECT_GT(first.file, 1u);			/* file 1 left the ring */
	size_t n = 1;
	EXPECT_EQ(want[std::make_pair(first.file, first.offset)], got);
	while (c.step(DB_NEXT, &l, &got) == 0) {
		EXPECT_EQ(want[std::make_pair(l.file, l.offset)], got) << l.file << "/"
		    << l.offset;
		++n;
	}
	EXPECT_TRUE(lsn_eq(l, w.back().first.file, w.back().first.offset));
	// Backward from the end to the same first record.
	Cursor b(dbenv);
	size_t m = 0;
	while (b.step(DB_PREV, &l, &got) == 0) {
		EXPECT_EQ(want[std::make_pair(l.file, l.offset)], got);
		++m;
	}
	EXPECT_EQ(m, n);
	EXPECT_TRUE(lsn_eq(l, first.file, first.offset));
	// A record whose file left the ring is gone.
	l = w.front().first;
	EXPECT_EQ(c.step(DB_SET, &l, &got), DB_NOTFOUND);

	DB_LOG_STAT *sp;
	ASSERT_EQ(dbenv->log_flush(dbenv.get(), NULL), 0);
	ASSERT_EQ(dbenv->log_stat(dbenv.get(), &sp, 0), 0);
	EXPECT_EQ(sp->disk_file, sp->cur_file);
	EXPECT_EQ(sp->disk_offset, sp->cur_offset);
	free(sp);
	char name[64];
	EXPECT_EQ(dbenv->log_file(dbenv.get(), &l, name, sizeof(name)), EINVAL);
	EXPECT_TRUE(cap.has_error("illegal with in-memory logs"));
}

TEST(LogInMemory, BufferMustExceedTheFileSize)
{
	struct { uint32_t lg_max, bsize; bool ok; } cases[] = {
		{ 0, 0, true }, { 1 << 20, 0, false }, { 1 << 20, 1 << 20, false },
		{ 1 << 20, (1 << 20) + 1, true },
	};
	for (auto &c : cases) {
		TempDir home;
		Captured cap;
		Env dbenv(&cap);
		int ret = open_inmem(dbenv, home, c.lg_max, c.bsize);
		EXPECT_EQ(ret == 0, c.ok) << c.lg_max << " " << c.bsize;
		if (!c.ok) {
			EXPECT_TRUE(cap.has_error("in-memory log buffer must be "
			    "larger than the log file size"));
		}
	}
}

} // namespace

// A cursor's first record is read while a writer rolls files out of the
// ring: the file it finds can leave the ring before its first record is
// read, and the cursor must then give the first record of the new first
// file, never DB_NOTFOUND or a record of a file already gone.
TEST(LogInMemory, FirstRecordBesideAWriterRollingFiles)
{
	const uint32_t L = 16 * 1024, B = 64 * 1024;
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(dbenv->log_set_config(dbenv.get(), DB_LOG_IN_MEMORY, 1), 0);
	ASSERT_EQ(open_log_env(dbenv, home, L, B, DB_PRIVATE | DB_THREAD), 0)
	    << cap.all_errors();
	DB_LSN lsn;
	ASSERT_EQ(put(dbenv, body(100, 0), &lsn, 0), 0) << cap.all_errors();

	std::atomic<bool> done{ false };
	std::atomic<int> bad{ 0 };
	std::thread writer([&] {
		for (uint32_t i = 1; i < 4000; ++i) {
			DB_LSN l;
			if (put(dbenv, body(30 + (i * 131) % 1500, i), &l, 0) != 0)
				++bad;
		}
		done = true;
	});
	// Reads go on for 100 more after the writer ends, so that the last
	// ones see the ring as the writer left it, however the two threads
	// were scheduled while it ran.
	uint32_t reads = 0, after = 0, last_first = 0;
	std::string what;
	while (!done || after++ < 100) {
		Cursor c(dbenv);
		DB_LSN first = { 0, 0 };
		std::string got;
		int ret = c.step(DB_FIRST, &first, &got);
		// The first record opens its file; files only leave the
		// ring from the front.
		uint32_t seed = 0;
		for (size_t k = 0; k < 4 && k < got.size(); ++k)
			seed |= (uint32_t)(uint8_t)got[k] << (8 * k);
		if (ret != 0 || first.file < last_first || got.size() < 4 ||
		    got != body(got.size(), seed - 1000)) {
			if (bad++ == 0)
				what = "read " + std::to_string(reads) + ": " +
				    std::to_string(ret) + " at " +
				    std::to_string(first.file) + "/" +
				    std::to_string(first.offset);
		}
		last_first = first.file;
		++reads;
	}
	writer.join();
	EXPECT_EQ(bad.load(), 0) << what << cap.all_errors();
	EXPECT_GT(last_first, 1u);
}
