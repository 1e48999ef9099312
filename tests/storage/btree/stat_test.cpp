// Statistics of B-tree and recno trees: a full walk of an empty and of a
// known tree (keys, duplicates on the page and off it, overflow items,
// deleted keys, freed pages), the counts DB_STAT_FAST returns after a
// full run and from the root of a record-numbered tree, the printed
// report, and DB->key_range estimates on single-leaf and skewed trees.
#include "bt_core_support.h"

#include <algorithm>
#include <map>
#include <set>

using namespace btcore;

namespace {

// The tests need these keys to sort in numeric order: the range checks expect 35 to fall between
// 30 and 40, and the skewed tree is compared with ranks in a sorted set.
std::string
key_of(int i)
{
	return kvtest::key_of(i, 5, "key");
}

// Statistics through a cursor of the handle; the record is copied out.
int
collect(Tree &t, uint32_t flags, BT_STATISTICS *out)
{
	// The collector hands back a structure the caller must release, so it is copied and freed
	// here, before the cursor closes. On failure out stays untouched, which is why callers assert
	// a zero return before they read it. The cursor is closed either way, so that the handle can
	// still be closed.
	DBC *c = t.cursor();
	BT_STATISTICS *sp = nullptr;
	int ret = __bam_stat_collect(c, &sp, flags);
	if (ret == 0) {
		*out = *sp;
		__os_ufree(t.dbp->env, sp);
	}
	EXPECT_EQ(c->close(c), 0);
	return ret;
}

// Runs as the setup callback, since page size and flags must be set before the handle is opened.
// It returns void because ASSERT_EQ needs that; a failed assertion ends only this helper, not the
// test that called it.
void
small_pages(DB *dbp, uint32_t flags)
{
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	if (flags != 0) {
		ASSERT_EQ(dbp->set_flags(dbp, flags), 0);
	}
}

TEST(BtreeStat, EmptyTree)
{
	PageEnv e;
	Tree t(e, "empty.db", DB_BTREE, [](DB *dbp) { small_pages(dbp, 0); });
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	BT_STATISTICS st;
	ASSERT_EQ(collect(t, 0, &st), 0) << e.cap.all_errors();
	EXPECT_EQ(st.st_magic, 0x053162u);
	EXPECT_EQ(st.st_version, 9u);
	EXPECT_EQ(st.st_page_size, 512u);
	EXPECT_EQ(st.st_levels, 1u);
	// The root leaf exists even without keys, so one page counts both as a leaf and as empty.
	EXPECT_EQ(st.st_leaf_pages, 1u);
	EXPECT_EQ(st.st_empty_pages, 1u);
	EXPECT_EQ(st.st_key_count, 0u);
	EXPECT_EQ(st.st_data_count, 0u);
	EXPECT_EQ(st.st_internal_pages, 0u);
	// The metadata page and the root leaf.
	EXPECT_EQ(st.st_page_count, 2u);
	// A leaf without items has all but its 26-byte header free: 486 bytes.
	EXPECT_EQ(st.st_leaf_free_bytes, 512u - 26u);
}

TEST(BtreeStat, KnownTreesFullAndFast)
{
	// Each row sets at most one flag. Values of 1500 and 900 bytes cannot fit a 512-byte page and
	// must go to overflow pages, while 30 and 20 bytes stay on the page. 300 duplicates under one
	// key are enough to push them to pages of their own.
	struct {
		const char *name;
		uint32_t flags;
		int keys, dups;		// Items per key.
		size_t big;		// Every 10th value's size.
		bool offpage;		// Expect duplicate pages.
	} cases[] = {
	    {"unique with overflow", 0, 400, 1, 1500, false},
	    {"on-page duplicates", DB_DUP, 150, 3, 30, false},
	    {"off-page duplicates", DB_DUPSORT, 4, 300, 20, true},
	    {"record numbers", DB_RECNUM, 300, 1, 900, false},
	};
	for (const auto &tc : cases) {
		SCOPED_TRACE(tc.name);
		PageEnv e;
		Tree t(e, "known.db", DB_BTREE,
		    [&](DB *dbp) { small_pages(dbp, tc.flags); });
		ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
		uint32_t items = 0;
		for (int i = 0; i < tc.keys; ++i) {
			for (int j = 0; j < tc.dups; ++j) {
				char v[32];
				snprintf(v, sizeof(v), "v%04d", j);
				// Only the first item of every tenth key gets the long value. It takes the place
				// of "v0000" and differs from the other values, so the sorted-duplicate case still
				// stores 300 distinct items per key.
				std::string d = (i % 10 == 0 && j == 0) ?
				    std::string(tc.big, 'x') : std::string(v);
				ASSERT_EQ(t.put(key_of(i), d), 0)
				    << e.cap.all_errors();
				++items;
			}
		}
		// Deleting a run of keys empties and frees pages.
		int deleted = 0;
		// Keys divisible by ten are spared, so the long values, and with them the overflow pages,
		// survive. With 400 keys, 1 to 199 are visited and 19 skipped: 180 go and 220 stay. With 4
		// keys the step of 5 deletes key 1 alone, leaving 3 keys and 900 items.
		for (int i = 1; i < tc.keys / 2; i += (tc.keys > 10 ? 1 : 5)) {
			if (i % 10 == 0)
				continue;
			ASSERT_EQ(t.del(key_of(i)), 0);
			++deleted;
			// Deleting a key takes all its duplicates along.
			items -= tc.dups;
		}
		BT_STATISTICS st;
		ASSERT_EQ(collect(t, 0, &st), 0) << e.cap.all_errors();
		EXPECT_EQ(st.st_key_count, (uint32_t)(tc.keys - deleted));
		EXPECT_EQ(st.st_data_count, items);
		// Three keys whose duplicates live elsewhere may fit in a single main leaf, so no depth is
		// demanded of that case. Internal pages are still expected of it below.
		if (!tc.offpage) {
			EXPECT_GT(st.st_levels, 1u);
		}
		EXPECT_GT(st.st_internal_pages, 0u);
		EXPECT_EQ(st.st_dup_pages > 0, tc.offpage);
		// The 400 merely separates the long values of the table (1500, 900) from the short ones
		// (30, 20); it is not the tree's own overflow limit.
		EXPECT_EQ(st.st_overflow_pages > 0, tc.big > 400);
		// Every page of the file is counted once.
		EXPECT_EQ(1 + st.st_internal_pages + st.st_leaf_pages +
		    st.st_dup_pages + st.st_overflow_pages + st.st_free_pages,
		    st.st_page_count);
		EXPECT_EQ(st.st_page_size, 512u);

		// The full run wrote its counts back; the fast ones agree.
		BT_STATISTICS fast;
		ASSERT_EQ(collect(t, DB_STAT_FAST, &fast), 0);
		EXPECT_EQ(fast.st_key_count, st.st_key_count);
		// The flags can be compared whole because no row combines two of them.
		if (tc.flags != DB_RECNUM) {
			EXPECT_EQ(fast.st_data_count, st.st_data_count);
		}
		// The depth is learned only by walking the tree, which a fast run does not do, so it
		// reports zero.
		EXPECT_EQ(fast.st_levels, 0u);
		EXPECT_EQ(fast.st_page_count, st.st_page_count);
	}
}

TEST(BtreeStat, FastCountOfRecordNumbersComesFromTheRoot)
{
	PageEnv e;
	Tree t(e, "recnum.db", DB_BTREE,
	    [](DB *dbp) { small_pages(dbp, DB_RECNUM); });
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	for (int i = 0; i < 250; ++i)
		ASSERT_EQ(t.put(key_of(i), "value"), 0);
	// No full run yet: only the root knows the count.
	BT_STATISTICS fast;
	// Keep this the first statistics call on the tree: a full run before it would store a count,
	// and the check would no longer show that the root supplies it.
	ASSERT_EQ(collect(t, DB_STAT_FAST, &fast), 0);
	EXPECT_EQ(fast.st_key_count, 250u);
}

TEST(BtreeStat, PrintedReport)
{
	PageEnv e;
	Tree t(e, "print.db", DB_BTREE,
	    [](DB *dbp) { small_pages(dbp, DB_DUP); });
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	for (int i = 0; i < 5; ++i)
		ASSERT_EQ(t.put(key_of(i), "d"), 0);
	ASSERT_EQ(t.put(key_of(0), "e"), 0);
	// Drops whatever was captured while the tree was built, so that index 0 is the report's first
	// line.
	e.cap.messages.clear();
	DBC *c = t.cursor();
	ASSERT_EQ(__bam_stat_report(c, DB_STAT_PRINT_ALL), 0);
	ASSERT_EQ(c->close(c), 0);
	// 26 header bytes, 12 index entries of 2 bytes, 5 keys of 12 bytes
	// and 6 data items of 4: 512 - 26 - 24 - 60 - 24 = 378 free, a fill
	// of 100 - 378 * 100 / 512 = 26.2%.
	std::vector<std::string> want = {
	    "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=",
	    "Default Btree/Recno database information:",
	    "53162\tBtree magic number",
	    "9\tBtree version number",
	    "Little-endian\tByte order",
	    "duplicates\tFlags",
	    "2\tMinimum keys per-page",
	    "512\tUnderlying database page size",
	};
	// The 8 lines above and 14 more make 22: the 20 lines of the plain report plus the separator
	// and title that DB_STAT_PRINT_ALL adds.
	ASSERT_GE(e.cap.messages.size(), want.size() + 14);
	for (size_t i = 0; i < want.size(); ++i)
		EXPECT_EQ(e.cap.messages[i], want[i]);
	EXPECT_TRUE(e.cap.has_message("1\tNumber of levels in the tree"));
	EXPECT_TRUE(e.cap.has_message("5\tNumber of unique keys in the tree"));
	EXPECT_TRUE(e.cap.has_message("6\tNumber of data items in the tree"));
	EXPECT_TRUE(e.cap.has_message("0\tNumber of tree internal pages"));
	EXPECT_TRUE(e.cap.has_message(
	    "0\tNumber of bytes free in tree internal pages (0% ff)"));
	EXPECT_TRUE(e.cap.has_message("1\tNumber of tree leaf pages"));
	EXPECT_TRUE(e.cap.has_message(
	    "378\tNumber of bytes free in tree leaf pages (26% ff)"));
	EXPECT_TRUE(e.cap.has_message("0\tNumber of pages on the free list"));
	EXPECT_EQ(e.cap.messages.back(), "0\tNumber of pages on the free list");

	// A recno tree names records and prints the record length and pad.
	Tree r(e, "print_re.db", DB_RECNO, [](DB *dbp) {
		ASSERT_EQ(dbp->set_re_len(dbp, 16), 0);
		ASSERT_EQ(dbp->set_re_pad(dbp, '.'), 0);
	});
	ASSERT_EQ(r.open_ret, 0) << e.cap.all_errors();
	e.cap.messages.clear();
	c = r.cursor();
	ASSERT_EQ(__bam_stat_report(c, DB_STAT_FAST), 0);
	ASSERT_EQ(c->close(c), 0);
	// Without DB_STAT_PRINT_ALL there is no separator or title, so the magic number comes first.
	EXPECT_EQ(e.cap.messages[0], "53162\tBtree magic number");
	EXPECT_TRUE(e.cap.has_message("recno, fixed-length\tFlags"));
	EXPECT_TRUE(e.cap.has_message("16\tFixed-length record size"));
	EXPECT_TRUE(e.cap.has_message("0x2e\tFixed-length record pad"));
	EXPECT_TRUE(e.cap.has_message("0\tNumber of records in the tree"));
	// These two lines belong to B-trees only; a recno report leaves them out.
	EXPECT_FALSE(e.cap.message_contains("Minimum keys"));
	EXPECT_FALSE(e.cap.message_contains("Overflow key/data size"));
}

// The whole report, line for line, of a B-tree with duplicates and of a
// fixed-length recno tree: the lines each kind prints, their order and
// their formats.
TEST(BtreeStat, ReportTextOfEachTreeKind)
{
	PageEnv e;
	Tree t(e, "text.db", DB_BTREE,
	    [](DB *dbp) { small_pages(dbp, DB_DUP); });
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	for (int i = 0; i < 5; ++i)
		ASSERT_EQ(t.put(key_of(i), "d"), 0);
	ASSERT_EQ(t.put(key_of(0), "e"), 0);
	e.cap.messages.clear();
	DBC *c = t.cursor();
	ASSERT_EQ(__bam_stat_report(c, 0), 0);
	ASSERT_EQ(c->close(c), 0);
	const std::vector<std::string> btree_want = {
	    "53162\tBtree magic number",
	    "9\tBtree version number",
	    "Little-endian\tByte order",
	    "duplicates\tFlags",
	    "2\tMinimum keys per-page",
	    "512\tUnderlying database page size",
	    "111\tOverflow key/data size",
	    "1\tNumber of levels in the tree",
	    "5\tNumber of unique keys in the tree",
	    "6\tNumber of data items in the tree",
	    "0\tNumber of tree internal pages",
	    "0\tNumber of bytes free in tree internal pages (0% ff)",
	    "1\tNumber of tree leaf pages",
	    "378\tNumber of bytes free in tree leaf pages (26% ff)",
	    "0\tNumber of tree duplicate pages",
	    "0\tNumber of bytes free in tree duplicate pages (0% ff)",
	    "0\tNumber of tree overflow pages",
	    "0\tNumber of bytes free in tree overflow pages (0% ff)",
	    "0\tNumber of empty pages",
	    "0\tNumber of pages on the free list",
	};
	// Comparing whole vectors also catches an extra, missing or reordered line, which the searches
	// for single messages in the previous test would let through.
	EXPECT_EQ(e.cap.messages, btree_want);

	// No page size is set here, so the report below shows 8192 rather than 512.
	Tree r(e, "text_re.db", DB_RECNO, [](DB *dbp) {
		ASSERT_EQ(dbp->set_re_len(dbp, 16), 0);
		ASSERT_EQ(dbp->set_re_pad(dbp, '.'), 0);
	});
	ASSERT_EQ(r.open_ret, 0) << e.cap.all_errors();
	for (int i = 1; i <= 3; ++i) {
		db_recno_t n = (db_recno_t)i;
		DBT key = kvtest::dbt_of(&n, sizeof(n));
		DBT data = kvtest::dbt_of("rec");
		ASSERT_EQ(r.dbp->put(r.dbp, nullptr, &key, &data, 0), 0);
	}
	e.cap.messages.clear();
	c = r.cursor();
	ASSERT_EQ(__bam_stat_report(c, 0), 0);
	ASSERT_EQ(c->close(c), 0);
	// The three short records are padded to 16 bytes. Each takes 20 bytes with its item header and
	// alignment, plus a 2-byte index entry: 8192 - 26 - 3 * 22 = 8100 free, a fill of about 1.1%,
	// printed as 1%.
	const std::vector<std::string> recno_want = {
	    "53162\tBtree magic number",
	    "9\tBtree version number",
	    "Little-endian\tByte order",
	    "recno, fixed-length\tFlags",
	    "16\tFixed-length record size",
	    "0x2e\tFixed-length record pad",
	    "8192\tUnderlying database page size",
	    "1\tNumber of levels in the tree",
	    "3\tNumber of records in the tree",
	    "3\tNumber of data items in the tree",
	    "0\tNumber of tree internal pages",
	    "0\tNumber of bytes free in tree internal pages (0% ff)",
	    "1\tNumber of tree leaf pages",
	    "8100\tNumber of bytes free in tree leaf pages (1% ff)",
	    "0\tNumber of tree duplicate pages",
	    "0\tNumber of bytes free in tree duplicate pages (0% ff)",
	    "0\tNumber of tree overflow pages",
	    "0\tNumber of bytes free in tree overflow pages (0% ff)",
	    "0\tNumber of empty pages",
	    "0\tNumber of pages on the free list",
	};
	EXPECT_EQ(e.cap.messages, recno_want);
}

// Estimates how the keys of the tree lie around k. A caller that passes retp checks the result
// itself; otherwise a failure is reported here.
struct __key_range
range_of(Tree &t, const std::string &k, int *retp = nullptr)
{
	// The fields start at -1, which no valid fraction can be, so one left unset fails the callers'
	// checks.
	struct __key_range kr = {-1, -1, -1};
	DBT key = dbt(k);
	int ret = t.dbp->key_range(t.dbp, nullptr, &key, &kr, 0);
	if (retp != nullptr)
		*retp = ret;
	else
		EXPECT_EQ(ret, 0);
	return kr;
}

TEST(BtreeKeyRange, SingleLeafEstimates)
{
	PageEnv e;
	Tree t(e, "range1.db");
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	for (int i = 1; i <= 4; ++i)
		ASSERT_EQ(t.put(key_of(i * 10), "d"), 0);
	// The leaf holds 10, 20, 30 and 40, each worth a quarter. For 30, two keys lie below: less
	// 2/4, equal 1/4, greater 1/4. For the absent 35, three lie below and equal is 0. Quarters are
	// exact in binary, so exact comparison works.
	struct {
		int key;
		double less, equal, greater;
	} cases[] = {
	    {0, 0.0, 0.0, 1.0},		// Before every key.
	    {10, 0.0, 0.25, 0.75},	// The first key.
	    {30, 0.5, 0.25, 0.25},	// An inner key.
	    {35, 0.75, 0.0, 0.25},	// Between keys.
	    {99, 1.0, 0.0, 0.0},	// After every key.
	};
	for (const auto &tc : cases) {
		SCOPED_TRACE(tc.key);
		struct __key_range kr = range_of(t, key_of(tc.key));
		EXPECT_DOUBLE_EQ(kr.less, tc.less);
		EXPECT_DOUBLE_EQ(kr.equal, tc.equal);
		EXPECT_DOUBLE_EQ(kr.greater, tc.greater);
	}

	int ret;
	DBT key = dbt(key_of(10));
	struct __key_range kr;
	EXPECT_EQ(t.dbp->key_range(t.dbp, nullptr, &key, &kr, 1), EINVAL);
	EXPECT_TRUE(e.cap.has_error("illegal flag specified to DB->key_range"))
	    << e.cap.all_errors();
	// Key ranges are refused for recno trees. The key has four bytes, the size of a record number,
	// so its length is not what is being tested.
	Tree r(e, "range_re.db", DB_RECNO);
	ASSERT_EQ(r.open_ret, 0) << e.cap.all_errors();
	(void)range_of(r, "abcd", &ret);
	EXPECT_EQ(ret, EINVAL);
}

TEST(BtreeKeyRange, SkewedTreeEstimatesFollowTheRank)
{
	PageEnv e;
	Tree t(e, "skew.db", DB_BTREE, [](DB *dbp) { small_pages(dbp, 0); });
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	// Most keys crowd in a narrow prefix; a few are spread wide.
	std::set<std::string> keys;
	for (int i = 0; i < 2000; ++i)
		keys.insert("a" + key_of(i));
	for (int i = 0; i < 20; ++i)
		keys.insert("m" + key_of(i * 1000));
	for (const auto &k : keys)
		ASSERT_EQ(t.put(k, "value-of-some-length"), 0);

	// The set's byte order is also the tree's default key order, so an index in this vector is the
	// key's true rank.
	std::vector<std::string> sorted(keys.begin(), keys.end());
	double prev_less = -1;
	// 2020 keys in steps of 101 give 20 probes, at ranks 0 to 1919, all among the crowded "a"
	// keys.
	for (size_t rank = 0; rank < sorted.size(); rank += 101) {
		SCOPED_TRACE(sorted[rank]);
		struct __key_range kr = range_of(t, sorted[rank]);
		EXPECT_NEAR(kr.less + kr.equal + kr.greater, 1.0, 1e-9);
		EXPECT_GT(kr.equal, 0.0);
		// Neighbouring probes may get equal estimates, but a higher key must never get a lower
		// one. The starting -1 lets the first probe pass.
		EXPECT_GE(kr.less, prev_less);
		// An estimate from page fills: near the true rank.
		EXPECT_NEAR(kr.less, (double)rank / sorted.size(), 0.15);
		prev_less = kr.less;
	}
	// "b" is not stored and sorts after all 2000 "a" keys and before the 20 "m" keys, so its true
	// position is 2000/2020, about 0.99, and nothing equals it.
	struct __key_range kr = range_of(t, "b");
	EXPECT_NEAR(kr.less, 2000.0 / 2020, 0.05);
	EXPECT_DOUBLE_EQ(kr.equal, 0.0);
	EXPECT_NEAR(kr.less + kr.greater, 1.0, 1e-9);
}

} // namespace
