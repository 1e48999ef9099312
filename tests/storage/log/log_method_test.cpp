// Configuration checks, LSN order, statistics and their printing, the
// archive's lists and flag checks, and records in an encrypted
// environment.
#include "log_test_util.h"

#include <unistd.h>

using namespace logtest;

namespace {

// Settings are tried on both sides of open, because some are fixed once the environment exists
// (buffer size, in-memory mode) and others can still change (file size, auto-remove).
TEST(LogConfig, SettingsAndTheirChecks)
{
	Captured cap;
	Env dbenv(&cap);
	// The minimum is inclusive: 129999 is refused and 130000 passes. Zero is exempt from the check
	// and accepted.
	EXPECT_EQ(dbenv->set_lg_regionmax(dbenv.get(), 129999), EINVAL);
	EXPECT_TRUE(cap.has_error("log region size must be >= 130000"));
	EXPECT_EQ(dbenv->set_lg_regionmax(dbenv.get(), 0), 0);
	EXPECT_EQ(dbenv->set_lg_regionmax(dbenv.get(), 130000), 0);
	EXPECT_EQ(dbenv->log_set_config(dbenv.get(), 0x20, 1), EINVAL);
	EXPECT_TRUE(cap.has_error(
	    "illegal flag specified to DB_ENV->log_set_config"));

	TempDir home;
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0);
	EXPECT_EQ(dbenv->set_lg_bsize(dbenv.get(), 1 << 20), EINVAL);
	EXPECT_TRUE(cap.has_error("DB_ENV->set_lg_bsize: method not permitted "
	    "after handle's open method"));
	// The open was given 0 for the buffer size, and the handle then reports 32000.
	uint32_t v;
	ASSERT_EQ(dbenv->get_lg_bsize(dbenv.get(), &v), 0);
	EXPECT_EQ(v, 32000u);
	ASSERT_EQ(dbenv->set_lg_max(dbenv.get(), 1 << 20), 0);
	ASSERT_EQ(dbenv->get_lg_max(dbenv.get(), &v), 0);
	EXPECT_EQ(v, 1u << 20);
	// Starts at a value the call never stores, so a get that left it alone would fail the check.
	// The 1 it then holds does the same for the DB_LOG_ZERO query.
	int on = -1;
	ASSERT_EQ(dbenv->log_set_config(dbenv.get(), DB_LOG_AUTO_REMOVE, 1), 0);
	ASSERT_EQ(dbenv->log_get_config(dbenv.get(), DB_LOG_AUTO_REMOVE, &on),
	    0);
	EXPECT_EQ(on, 1);
	ASSERT_EQ(dbenv->log_get_config(dbenv.get(), DB_LOG_ZERO, &on), 0);
	EXPECT_EQ(on, 0);
	EXPECT_EQ(dbenv->log_set_config(dbenv.get(), DB_LOG_IN_MEMORY, 1),
	    EINVAL);
}

// The file number decides before the offset is looked at: 2/0 sorts after 1/4000000. The last two
// cases set the top bit, so a comparison through signed integers would give -1 instead of 1.
TEST(LogConfig, CompareOrdersByFileThenOffset)
{
	struct { DB_LSN a, b; int want; } cases[] = {
		{ { 2, 0 }, { 1, 4000000 }, 1 },
		{ { 3, 100 }, { 3, 100 }, 0 },
		{ { 3, 99 }, { 3, 100 }, -1 },
		{ { 0xffffffff, 0 }, { 1, 0 }, 1 },
		{ { 1, 0x80000000 }, { 1, 1 }, 1 },
	};
	for (auto &c : cases)
		EXPECT_EQ(log_compare(&c.a, &c.b), c.want);
}

TEST(LogConfig, PageLsnPastTheEndOfTheLog)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0);
	// This is where the next record will go, so a page LSN must lie strictly below it. The end
	// itself is already refused, while one byte less passes.
	DB_LSN end = LOG_PRIMARY(dbenv.env()->lg_handle)->lsn;
	DB_LSN before = { end.file, end.offset - 1 };
	EXPECT_EQ(__log_verify_page_lsn(dbenv.env(), "x.db", &before), 0);
	EXPECT_EQ(__log_verify_page_lsn(dbenv.env(), "x.db", &end), EINVAL);
	EXPECT_TRUE(cap.has_error("file x.db has LSN"));
	EXPECT_TRUE(cap.has_error("the log files from a database environment"));
}

TEST(LogStat, CountersResetAndPrintedSizes)
{
	// A size prints in the largest unit that divides it evenly: 10485760 is 10 * 1048576 and
	// 262144 is 256 * 1024, but 1000000 is no multiple of 1024 and prints in full.
	struct { uint32_t lg_max; const char *line; } cases[] = {
		{ 10485760, "10Mb\tCurrent log file size" },
		{ 262144, "256Kb\tCurrent log file size" },
		{ 1000000, "1000000\tCurrent log file size" },
	};
	for (auto &c : cases) {
		TempDir home;
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, c.lg_max, 0, DB_PRIVATE), 0);
		DB_LSN lsn;
		ASSERT_EQ(put(dbenv, body(100), &lsn, DB_FLUSH), 0);
		DB_LOG_STAT *sp;
		// The reset clears the counters only after this call has copied them out, so the values
		// below are those from before it.
		ASSERT_EQ(dbenv->log_stat(dbenv.get(), &sp, DB_STATS_RESET), 0);
		EXPECT_EQ(sp->records, 1u);
		EXPECT_EQ(sp->magic, 0x040988u);
		EXPECT_EQ(sp->version, 16u);
		EXPECT_EQ(sp->file_size, c.lg_max);
		// The file opens with 28 bytes of its own, then the record takes a 12-byte header and 100
		// bytes of body: 140 in all. The opening bytes count as written but not as a record.
		EXPECT_EQ(sp->written_bytes, 28u + 112u);
		EXPECT_EQ(sp->flushes, 1u);
		EXPECT_EQ(sp->cur_offset, 28u + 112u);
		EXPECT_EQ(sp->disk_offset, 28u + 112u);
		free(sp);
		ASSERT_EQ(dbenv->log_stat(dbenv.get(), &sp, 0), 0);
		EXPECT_EQ(sp->records, 0u);
		EXPECT_EQ(sp->cur_offset, 28u + 112u);	/* not a counter */
		free(sp);
		ASSERT_EQ(dbenv->log_stat_print(dbenv.get(), 0), 0);
		EXPECT_TRUE(cap.has_message(c.line));
		EXPECT_EQ(dbenv->log_stat(dbenv.get(), &sp, 0x4), EINVAL);
	}
}

TEST(LogArchive, ListsAndFlagChecks)
{
	const uint32_t L = 8192;
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, L, 0, DB_PRIVATE), 0);
	DB_LSN lsn;
	// Each record takes 1012 bytes, so eight of them after the 28 opening bytes reach 8124 of 8192
	// and a ninth must roll the file. The loop stops with the first record in file 3.
	do
		ASSERT_EQ(put(dbenv, body(1000), &lsn), 0);
	while (lsn.file < 3);
	ASSERT_EQ(dbenv->log_flush(dbenv.get(), NULL), 0);

	// A non-null start value proves that the call itself stores the null for an empty result.
	char **list = (char **)1;
	// No checkpoint yet: nothing is unneeded.
	ASSERT_EQ(dbenv->log_archive(dbenv.get(), &list, 0), 0);
	EXPECT_EQ(list, nullptr);
	ASSERT_EQ(dbenv->log_archive(dbenv.get(), &list, DB_ARCHIVE_LOG), 0);
	ASSERT_NE(list, nullptr);
	std::vector<std::string> names;
	for (char **p = list; *p != nullptr; ++p)
		names.push_back(*p);
	// The array and its strings are one allocation, released by a single free, so the names are
	// copied out first.
	free(list);
	EXPECT_EQ(names, (std::vector<std::string>{ log_name(1), log_name(2),
	    log_name(3) }));
	ASSERT_EQ(dbenv->log_archive(dbenv.get(), &list,
	    DB_ARCHIVE_LOG | DB_ARCHIVE_ABSOLUTE), 0);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list[0][0], '/');
	free(list);

	uint32_t bad[] = { DB_ARCHIVE_DATA | DB_ARCHIVE_LOG,
	    DB_ARCHIVE_REMOVE | DB_ARCHIVE_ABSOLUTE, 0x10 };
	for (uint32_t f : bad)
		EXPECT_EQ(dbenv->log_archive(dbenv.get(), &list, f), EINVAL);
}

TEST(LogCrypto, EncryptedRecordsRoundTrip)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(dbenv->set_encrypt(dbenv.get(), "secret", DB_ENCRYPT_AES), 0);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0)
	    << cap.all_errors();
	std::vector<std::pair<DB_LSN, std::string>> w;
	// Sizes fall on each side of the 16-byte cipher block, and 40000 is larger than the default
	// 32000-byte log buffer.
	for (size_t n : { 1, 15, 16, 17, 100, 40000 }) {
		DB_LSN lsn;
		std::string b = body(n, (uint32_t)n);
		ASSERT_EQ(put(dbenv, b, &lsn), 0);
		w.push_back({ lsn, b });
	}
	// The first record follows a 48-byte header and a 16-byte body.
	EXPECT_TRUE(lsn_eq(w[0].first, 1, 48 + 16));
	// The file is read directly below, so the records must have left the log buffer first.
	ASSERT_EQ(dbenv->log_flush(dbenv.get(), NULL), 0);
	std::string f = read_file(home.file(log_name(1)));
	for (auto &x : w) {
		uint32_t len = u32le(f, x.first.offset + 4);
		// Bodies are padded to whole blocks: 17 bytes become 32, giving a length of 80 with the
		// header. The unpadded size is kept at byte 44 of the header.
		EXPECT_EQ((len - 48) % 16, 0u);
		EXPECT_EQ(u32le(f, x.first.offset + 44), x.second.size());
		// The body is not on disk in the clear.
		if (x.second.size() >= 16) {
			// The size guard is needed because substr(4, 12) would throw on the one-byte body and
			// give a shorter string for the 15-byte one.
			EXPECT_EQ(f.find(x.second.substr(4, 12)),
			    std::string::npos);
		}
	}
	std::string got;
	DB_LSN l;
	{
		// The inner block ends the cursor's life before the environment is closed. A fresh
		// cursor's DB_NEXT starts at the first record.
		Cursor c(dbenv);
		size_t i = 0;
		while (c.step(DB_NEXT, &l, &got) == 0) {
			ASSERT_LT(i, w.size());
			EXPECT_EQ(got, w[i].second);
			++i;
		}
		EXPECT_EQ(i, w.size());
	}
	ASSERT_EQ(dbenv.close(), 0) << cap.all_errors();

	// Reopened with the key, the end is found again.
	Captured cap2;
	Env again(&cap2);
	// The key has to be set on each new handle before its open, since the open already reads
	// encrypted records to find the end.
	ASSERT_EQ(again->set_encrypt(again.get(), "secret", DB_ENCRYPT_AES), 0);
	ASSERT_EQ(open_log_env(again, home, 0, 0, DB_PRIVATE), 0)
	    << cap2.all_errors();
	Cursor c2(again);
	ASSERT_EQ(c2.step(DB_LAST, &l, &got), 0);
	EXPECT_EQ(got, w.back().second);
}

} // namespace
