// Hash statistics: the figures of a new table, of a table with big items
// and of one whose pairs all land in one bucket's chain; a fast call after
// a full one returns the counted keys; the report's lines.
#include "../db/db_test_util.h"

#include <algorithm>

using namespace dbtest;

namespace {

uint32_t
one_bucket(DB *, const void *, uint32_t)
{
	return 3;
}

struct StatDb {
	PageEnv e;
	DB *dbp = nullptr;

	StatDb(uint32_t pgsize, uint32_t (*fn)(DB *, const void *, uint32_t),
	    uint32_t dbflags = 0)
	{
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, pgsize), 0);
		if (dbflags != 0) {
			EXPECT_EQ(dbp->set_flags(dbp, dbflags), 0);
		}
		if (fn != nullptr) {
			EXPECT_EQ(dbp->set_h_hash(dbp, fn), 0);
		}
		EXPECT_EQ(dbp->open(dbp, nullptr, "h.db", nullptr, DB_HASH,
		    DB_CREATE, 0644), 0) << e.cap.all_errors();
	}
	~StatDb() { EXPECT_EQ(dbp->close(dbp, 0), 0) << e.cap.all_errors(); }
	void put(const std::string &k, const std::string &d)
	{
		ASSERT_EQ(kvtest::put(dbp, nullptr, k, d), 0);
	}
	HASH_STATISTICS stat(uint32_t flags)
	{
		HASH_STATISTICS out, *sp = nullptr;
		DBC *dbc = nullptr;
		memset(&out, 0, sizeof(out));
		EXPECT_EQ(__db_cursor_open(dbp, nullptr, nullptr, &dbc, 0), 0);
		EXPECT_EQ(__ham_stat_collect(dbc, &sp, flags), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(__dbc_release(dbc), 0);
		if (sp != nullptr) {
			out = *sp;
			__os_ufree(e.env(), sp);
		}
		return out;
	}
	int report(uint32_t flags)
	{
		DBC *dbc = nullptr;
		EXPECT_EQ(__db_cursor_open(dbp, nullptr, nullptr, &dbc, 0), 0);
		int ret = __ham_stat_report(dbc, flags);
		EXPECT_EQ(__dbc_release(dbc), 0);
		return ret;
	}
};

} // namespace

TEST(HashStat, NewTable)
{
	StatDb d(4096, nullptr);
	HASH_STATISTICS s = d.stat(0);
	EXPECT_EQ(s.magic, (uint32_t)DB_HASHMAGIC);
	EXPECT_EQ(s.version, 9u);
	EXPECT_EQ(s.keys, 0u);
	EXPECT_EQ(s.data_items, 0u);
	EXPECT_EQ(s.buckets, 2u);
	EXPECT_EQ(s.pages, 3u);
	EXPECT_EQ(s.page_size, 4096u);
	EXPECT_EQ(s.bucket_free_bytes, 2u * (4096 - 26));
	EXPECT_EQ(s.overflow_pages + s.bucket_overflow_pages +
	    s.free_list_pages, 0u);
}

// Big data items count one item each and their chains as overflow pages;
// pairs that all hash to one bucket make chain pages behind its first.
TEST(HashStat, OverflowAndChainPages)
{
	{
		StatDb d(512, nullptr);
		for (int i = 0; i < 10; ++i)
			d.put("k" + std::to_string(i),
			    std::string(i < 2 ? 1000 : 10, 'x'));
		HASH_STATISTICS s = d.stat(0);
		EXPECT_EQ(s.keys, 10u);
		EXPECT_EQ(s.data_items, 10u);
		// 1000 bytes on a 512-byte page's 486 of room: 3 pages each.
		EXPECT_EQ(s.overflow_pages, 6u);
		EXPECT_EQ(s.overflow_free_bytes, 2u * (3 * 486 - 1000));
	}
	{
		StatDb d(512, one_bucket);
		for (int i = 0; i < 60; ++i)
			d.put("key" + std::to_string(i), std::string(20, 'v'));
		HASH_STATISTICS s = d.stat(0);
		EXPECT_EQ(s.keys, 60u);
		EXPECT_EQ(s.data_items, 60u);
		// About 1850 bytes of pairs on pages of 486: a chain of four.
		EXPECT_EQ(s.bucket_overflow_pages, 3u);
		EXPECT_EQ(s.overflow_pages, 0u);
	}
}

// Duplicates count one data item each, on the page and in off-page trees
// (sorted sets in P_DUP_LEAF trees, unsorted ones in P_RECNO_LEAF trees), and the
// trees' pages count as duplicate pages with their free bytes.
TEST(HashStat, DuplicatesOnAndOffThePage)
{
	for (uint32_t dbflags : {DB_DUP, DB_DUPSORT}) {
		SCOPED_TRACE(dbflags);
		StatDb d(512, nullptr, dbflags);
		d.put("plain", "v");
		for (int i = 0; i < 3; ++i)
			d.put("few", "f" + std::to_string(i));
		for (int i = 0; i < 200; ++i)
			d.put("many", "m" + std::to_string(1000 + i) +
			    std::string(16, 'd'));
		HASH_STATISTICS s = d.stat(0);
		EXPECT_EQ(s.keys, 3u);
		EXPECT_EQ(s.data_items, 204u);
		// 200 items of 24 bytes and their slots: ten leaves or more
		// of 486 bytes, and the pages above them.
		EXPECT_GE(s.duplicate_pages, 11u);
		EXPECT_GT(s.duplicate_free_bytes, 0u);
		EXPECT_LT(s.duplicate_free_bytes,
		    (uint64_t)s.duplicate_pages * 486);
		EXPECT_EQ(s.pages, 3u + s.duplicate_pages +
		    s.free_list_pages + s.bucket_overflow_pages);

		// A duplicate deleted inside the tree is no longer counted.
		DBC *c = nullptr;
		ASSERT_EQ(d.dbp->cursor(d.dbp, nullptr, &c, 0), 0);
		DBT k = dbt_of("many"), v;
		memset(&v, 0, sizeof(v));
		ASSERT_EQ(c->get(c, &k, &v, DB_SET), 0);
		ASSERT_EQ(c->del(c, 0), 0);
		ASSERT_EQ(c->close(c), 0);
		EXPECT_EQ(d.stat(0).data_items, 203u);
	}
}

// A full call stores its counts in the meta page; a fast call reads them.
TEST(HashStat, FastAfterFullReturnsTheCounts)
{
	StatDb d(4096, nullptr);
	for (int i = 0; i < 25; ++i)
		d.put("k" + std::to_string(i), "v");
	EXPECT_EQ(d.stat(DB_STAT_FAST).keys, 0u);
	EXPECT_EQ(d.stat(0).keys, 25u);
	HASH_STATISTICS s = d.stat(DB_STAT_FAST);
	EXPECT_EQ(s.keys, 25u);
	EXPECT_EQ(s.data_items, 25u);
}

TEST(HashStat, ReportLines)
{
	StatDb d(4096, nullptr);
	d.e.cap.messages.clear();
	ASSERT_EQ(d.report(0), 0) << d.e.cap.all_errors();
	const std::vector<std::string> want = {
		"61561\tHash magic number",
		"9\tHash version number",
		"Little-endian\tByte order",
		"\tFlags",
		"3\tNumber of pages in the database",
		"4096\tUnderlying database page size",
		"0\tSpecified fill factor",
		"0\tNumber of keys in the database",
		"0\tNumber of data items in the database",
		"2\tNumber of hash buckets",
		"8140\tNumber of bytes free on bucket pages (0% ff)",
		"0\tNumber of overflow pages",
		"0\tNumber of bytes free in overflow pages (0% ff)",
		"0\tNumber of bucket overflow pages",
		"0\tNumber of bytes free in bucket overflow pages (0% ff)",
		"0\tNumber of duplicate pages",
		"0\tNumber of bytes free in duplicate pages (0% ff)",
		"0\tNumber of pages on the free list",
	};
	EXPECT_EQ(d.e.cap.messages, want);
	d.e.cap.messages.clear();
	ASSERT_EQ(d.report(DB_STAT_PRINT_ALL), 0);
	ASSERT_GE(d.e.cap.messages.size(), 3u);
	EXPECT_EQ(d.e.cap.messages[0],
	    "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=");
	EXPECT_EQ(d.e.cap.messages[1], "Default Hash database information:");
	EXPECT_EQ(d.e.cap.messages[2], "61561\tHash magic number");
}

// The cursor list of DB->stat_print shows a hash cursor's own lines
// (every key hashes to 3, bucket 1 of a table of two).
TEST(HashStat, CursorListShowsTheHashPart)
{
	StatDb d(4096, one_bucket);
	d.put("k", "v");
	DBC *c = nullptr;
	ASSERT_EQ(d.dbp->cursor(d.dbp, nullptr, &c, 0), 0);
	DBT k, v;
	memset(&k, 0, sizeof(k));
	memset(&v, 0, sizeof(v));
	ASSERT_EQ(c->get(c, &k, &v, DB_FIRST), 0);
	d.e.cap.messages.clear();
	ASSERT_EQ(d.dbp->stat_print(d.dbp, DB_STAT_PRINT_ALL), 0)
	    << d.e.cap.all_errors();
	const std::vector<std::string> &m = d.e.cap.messages;
	auto at = std::find(m.begin(), m.end(), "1\tBucket traversing");
	std::string all;
	for (const std::string &line : m)
		all += line + "\n";
	ASSERT_NE(at, m.end()) << all;
	ASSERT_GE(m.end() - at, 9);
	EXPECT_EQ(at[1], "1\tBucket locked");
	EXPECT_EQ(at[2], "0\tDuplicate set offset");
	EXPECT_EQ(at[7], "0\tOrder");
	EXPECT_EQ(at[8], "H_OK\tInternal Flags");
	ASSERT_EQ(c->close(c), 0);
}

// Truncation removes every pair, counting them, and gives back the
// overflow and chain pages; the emptied table takes new pairs.
TEST(HashStat, TruncateEmptiesTheTable)
{
	StatDb d(512, one_bucket);
	for (int i = 0; i < 150; ++i)
		d.put("key" + std::to_string(i),
		    std::string(i % 10 == 0 ? 700 : 20, 'v'));
	DBC *dbc = nullptr;
	ASSERT_EQ(__db_cursor_open(d.dbp, nullptr, nullptr, &dbc, 0), 0);
	uint32_t count = 0;
	ASSERT_EQ(__ham_truncate_db(dbc, &count), 0) << d.e.cap.all_errors();
	EXPECT_EQ(__dbc_release(dbc), 0);
	EXPECT_EQ(count, 150u);
	HASH_STATISTICS s = d.stat(0);
	EXPECT_EQ(s.keys, 0u);
	EXPECT_EQ(s.overflow_pages + s.bucket_overflow_pages, 0u);
	EXPECT_GT(s.free_list_pages, 10u);
	d.put("again", "v");
	EXPECT_EQ(d.stat(0).keys, 1u);
}
