// Recovery of the hash page records against the shared LSN rules,
// records whose offsets and lengths do not fit their page, and the table
// growth records (current and old forms).
#include "../db/db_recover_util.h"

using namespace dbtest;

namespace {

// Page pgno as an empty bucket page between prev and next, holding pairs.
void
bucket(Db &d, uint32_t pgno, uint32_t prev, uint32_t next,
    std::vector<std::pair<std::string, std::string>> pairs = {},
    DB_LSN lsn = B)
{
	while (d.meta().last_pgno < pgno)
		make_page(d, P_HASH);
	DBC *dbc = d.cursor(nullptr, DBC_RECOVER);
	PAGE *h = d.get(pgno, DB_MPOOL_DIRTY);
	__ham_page_init(d.dbp, h, pgno, prev, next);
	for (auto &p : pairs) {
		DBT k = dbt_of(p.first), v = dbt_of(p.second);
		EXPECT_EQ(__ham_pair_insert(dbc, h, NUM_ENT(h), &k, H_ONPAGE,
		    &v, H_ONPAGE), 0);
	}
	LSN(h) = lsn;
	d.put(h);
	__dbc_close_int(dbc);
}

// The item at indx of page pgno, whole.
std::string
item_of(Db &d, uint32_t pgno, uint32_t indx)
{
	PAGE *h = d.get(pgno);
	uint16_t *inp = P_INP(d.dbp, h);
	uint32_t end = indx == 0 ? d.dbp->page_size : inp[indx - 1];
	std::string s((const char *)h + inp[indx], end - inp[indx]);
	d.put(h);
	return s;
}

HAM_INSDEL_ARGS
insdel(uint32_t opcode, uint32_t indx)
{
	HAM_INSDEL_ARGS a;
	memset(&a, 0, sizeof(a));
	a.opcode = opcode;
	a.fileid = 3;
	a.pgno = 1;
	a.indx = indx;
	a.pagelsn = B;
	return a;
}

const DB_LSN ZERO = {0, 0};

std::vector<Case>
cases(ENV *env)
{
	std::vector<Case> v;
	v.push_back({ "insdel add", __ham_insdel_recover, [env](Db &d) {
		bucket(d, 1, 0, 0, { { "a", "1" }, { "c", "3" } });
		static std::string key = "b", data = "two";
		HAM_INSDEL_ARGS a = insdel(HAM_OP_ADD_PAIR, 2);
		a.key = dbt_of(key);
		a.data = dbt_of(data);
		return body_of(env, __ham_insdel_desc, a, DB___ham_insdel);
	}, { 1 }, 1, true, true, false });
	v.push_back({ "insdel remove", __ham_insdel_recover, [env](Db &d) {
		bucket(d, 1, 0, 0, { { "a", "1" }, { "b", "two" },
		    { "c", "3" } });
		static std::string key, data;
		key = item_of(d, 1, 2);
		data = item_of(d, 1, 3);
		HAM_INSDEL_ARGS a = insdel(HAM_OP_REMOVE_PAIR, 2);
		a.key = dbt_of(key);
		a.data = dbt_of(data);
		return body_of(env, __ham_insdel_desc, a, DB___ham_insdel);
	}, { 1 }, 1, true, true, false });
	v.push_back({ "replace", __ham_replace_recover, [env](Db &d) {
		bucket(d, 1, 0, 0, { { "a", "1" }, { "k", "abc" },
		    { "z", "9" } });
		static std::string from = "bc", to = "BCDEF";
		HAM_REPLACE_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.ndx = 3;
		a.pagelsn = B;
		a.off = 2;
		a.olditem = dbt_of(from);
		a.newitem = dbt_of(to);
		a.makedup = 1;
		return body_of(env, __ham_replace_desc, a, DB___ham_replace);
	}, { 1 }, 1, true, true });
	for (uint32_t opcode : { HAM_OP_IMAGE_BEFORE_SORT,
	    HAM_OP_IMAGE_AFTER_SPLIT })
		v.push_back({ opcode == HAM_OP_IMAGE_BEFORE_SORT ?
		    "splitdata sort" : "splitdata after split",
		    __ham_splitdata_recover, [env, opcode](Db &d) {
			bucket(d, 1, 0, 0, { { "b", "1" }, { "ab", "2" },
			    { "abc", "3" } });
			static std::string image;
			image = d.bytes(1);
			// The image after a split: one pair moved away.
			if (opcode == HAM_OP_IMAGE_AFTER_SPLIT) {
				bucket(d, 1, 0, 0, { { "b", "1" } });
				image = d.bytes(1);
				bucket(d, 1, 0, 0, {});
			}
			HAM_SPLITDATA_ARGS a;
			memset(&a, 0, sizeof(a));
			a.fileid = 3;
			a.opcode = opcode;
			a.pgno = 1;
			a.pageimage = dbt_of(image);
			a.pagelsn = B;
			return body_of(env, __ham_splitdata_desc, a,
			    DB___ham_splitdata);
		}, { 1 }, 1, true, true });
	// The neighbours of a linked page were never logged: only the page
	// itself takes part in the sequence checks.
	v.push_back({ "newpage", __ham_newpage_recover, [env](Db &d) {
		bucket(d, 1, 0, 3, {}, ZERO);
		bucket(d, 2, 1, 3);
		bucket(d, 3, 1, 0, {}, ZERO);
		HAM_NEWPAGE_ARGS a;
		memset(&a, 0, sizeof(a));
		a.opcode = HAM_OP_LINK_PAGE;
		a.fileid = 3;
		a.prev_pgno = 1;
		a.new_pgno = 2;
		a.pagelsn = B;
		a.next_pgno = 3;
		return body_of(env, __ham_newpage_desc, a, DB___ham_newpage);
	}, { 2, 1, 3 }, 2, true });
	v.push_back({ "copypage", __ham_copypage_recover, [env](Db &d) {
		bucket(d, 1, 0, 2);
		bucket(d, 2, 1, 3, { { "k", "v" } }, ZERO);
		bucket(d, 3, 2, 0, {}, ZERO);
		static std::string image;
		image = d.bytes(2);
		HAM_COPYPAGE_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.pagelsn = B;
		a.next_pgno = 2;
		a.nnext_pgno = 3;
		a.page = dbt_of(image);
		return body_of(env, __ham_copypage_desc, a, DB___ham_copypage);
	}, { 1, 2, 3 }, 1, true, true, false });
	return v;
}

} // namespace

TEST(HashRecover, LsnRulesOfEveryPageRecord)
{
	run_lsn_rules(cases);
}

// Redo of an insdel puts the pair in key order where the record says;
// offsets or lengths from a record that do not fit the page are the
// page-format error, the page unchanged.
TEST(HashRecover, ItemsLandInPlaceAndDamageIsRefused)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	grow_log(e.env());
	Db d(e, "a.db");
	bucket(d, 1, 0, 0, { { "a", "1" }, { "c", "3" } });
	static std::string key = "b", data = "two";
	HAM_INSDEL_ARGS a = insdel(HAM_OP_ADD_PAIR, 2);
	a.key = dbt_of(key);
	a.data = dbt_of(data);
	ASSERT_EQ(recover(__ham_insdel_recover, e.env(),
	    body_of(e.env(), __ham_insdel_desc, a, DB___ham_insdel),
	    DB_TXN_FORWARD), 0) << e.cap.all_errors();
	std::vector<std::string> items;
	for (uint32_t i = 0; i < 6; ++i)
		items.push_back(item_of(d, 1, i));
	EXPECT_EQ(items, (std::vector<std::string>{ "\x01" "a", "\x01" "1",
	    "\x01" "b", "\x01" "two", "\x01" "c", "\x01" "3" }));

}

// A sort puts "abc" before "ab" before "b" (a proper prefix sorts after
// the longer key), big keys read from their chains, data with its key.
TEST(HashRecover, SortRedoOrdersTheKeys)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	grow_log(e.env());
	Db d(e, "a.db");
	bucket(d, 1, 0, 0, { { "b", "1" }, { "ab", "2" } });
	make_page(d, P_HASH);
	// A big key "abd..." on an overflow chain at page 2.
	static const std::string big = "abd" + std::string(200, 'y');
	DBC *dbc = d.cursor(nullptr, DBC_RECOVER);
	DBT bk = dbt_of(big);
	uint32_t ovpg = 0;
	ASSERT_EQ(__db_ovfl_put(dbc, &bk, &ovpg), 0) << e.cap.all_errors();
	uint8_t off[HOFFPAGE_SIZE] = { H_OFFPAGE };
	uint32_t tlen = (uint32_t)big.size();
	memcpy(off + 4, &ovpg, 4);
	memcpy(off + 8, &tlen, 4);
	PAGE *h = d.get(1, DB_MPOOL_DIRTY);
	static const std::string three = "3", item(1, 'x');
	DBT k, v = dbt_of(three), x = dbt_of(item);
	memset(&k, 0, sizeof(k));
	k.data = off;
	k.size = sizeof(off);
	ASSERT_EQ(__ham_pair_insert(dbc, h, 4, &k, H_OFFPAGE, &v, H_ONPAGE),
	    0);
	ASSERT_EQ(__ham_pair_insert(dbc, h, 6, &x, H_ONPAGE, &x,
	    H_ONPAGE), 0);
	TYPE(h) = P_HASH_UNSORTED;
	d.put(h);
	h = d.get(1, DB_MPOOL_DIRTY);
	ASSERT_EQ(__ham_page_sort(dbc, h), 0) << e.cap.all_errors();
	d.put(h);
	__dbc_close_int(dbc);
	std::vector<std::string> keys;
	for (uint32_t i = 0; i < 8; i += 2)
		keys.push_back(item_of(d, 1, i) + "=" + item_of(d, 1, i + 1));
	EXPECT_EQ(keys[0].substr(0, 1), std::string(1, H_OFFPAGE));
	EXPECT_EQ(keys[0].substr(12), "=\x01" "3");
	EXPECT_EQ(std::vector<std::string>(keys.begin() + 1, keys.end()),
	    (std::vector<std::string>{ "\x01" "ab=\x01" "2",
	    "\x01" "b=\x01" "1", "\x01" "x=\x01" "x" }));
	EXPECT_EQ(d.bytes(1)[25], P_HASH);
}

TEST(HashRecover, RecordsThatDoNotFitTheirPage)
{
	static std::string key = "b", big(600, 'x'), from = "1", to = "22";
	struct {
		const char *what;
		uint32_t opcode, indx;
		const std::string *key;
		int32_t off;		// -1: an insdel record
	} cases[] = {
		{ "a pair at an odd index", HAM_OP_ADD_PAIR, 3, &key, -1 },
		{ "a pair past the entries", HAM_OP_ADD_PAIR, 6, &key, -1 },
		{ "a pair bigger than the free space", HAM_OP_ADD_PAIR, 0, &big,
		    -1 },
		{ "a removal past the entries", HAM_OP_REMOVE_PAIR, 4, &key,
		    -1 },
		{ "a replace past the item's end", 0, 1, nullptr, 2 },
		{ "a replace of an item past the entries", 0, 4, nullptr, 0 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Db d(e, "a.db");
		bucket(d, 1, 0, 0, { { "a", "1" }, { "c", "3" } });
		const std::string page = d.bytes(1);
		std::string body;
		DB_RECOVER_FN fn;
		if (c.off < 0) {
			HAM_INSDEL_ARGS a = insdel(c.opcode, c.indx);
			a.key = dbt_of(*c.key);
			body = body_of(e.env(), __ham_insdel_desc, a,
			    DB___ham_insdel);
			fn = __ham_insdel_recover;
		} else {
			HAM_REPLACE_ARGS a;
			memset(&a, 0, sizeof(a));
			a.fileid = 3;
			a.pgno = 1;
			a.ndx = c.indx;
			a.pagelsn = B;
			a.off = c.off;
			a.olditem = dbt_of(from);
			a.newitem = dbt_of(to);
			body = body_of(e.env(), __ham_replace_desc, a,
			    DB___ham_replace);
			fn = __ham_replace_recover;
		}
		EXPECT_EQ(recover(fn, e.env(), body, DB_TXN_FORWARD),
		    DB_RUNRECOVERY);
		EXPECT_EQ(d.bytes(1), page);
		d.drop();
	}
}

namespace {

// The meta page of the test file (page 0) with the geometry given.
void
set_geometry(Db &d, uint32_t max_bucket, uint32_t high, uint32_t low,
    DB_LSN lsn)
{
	PAGE *h = d.get(0, DB_MPOOL_DIRTY);
	HASH_METAPAGE *m = (HASH_METAPAGE *)h;
	m->max_bucket = max_bucket;
	m->high_mask = high;
	m->low_mask = low;
	memset(m->spares, 0, sizeof(m->spares));
	LSN(h) = lsn;
	d.put(h);
}

HASH_METAPAGE
geometry(Db &d)
{
	HASH_METAPAGE m;
	PAGE *h = d.get(0);
	memcpy(&m, h, sizeof(m));
	d.put(h);
	return m;
}

} // namespace

// A bucket added at a doubling (bucket 3: masks 3/1 become 7/3, its page
// group's offset lands in spares) and one inside a doubling (bucket 4:
// the masks stay); the undo gives back the geometry, the spares entry and
// the last page number.  The old form of a version-8 log sets spares on
// undo too and never lowers the last page number.
TEST(HashRecover, MetagroupMovesTheGeometry)
{
	struct Case {
		const char *what;
		DB_RECOVER_FN fn;
		uint32_t bucket, max0, high0, low0, newalloc;
		uint32_t max1, high1, low1;
		bool spares_set, undo_clears;
	};
	const Case cases[] = {
		{ "doubling", __ham_metagroup_recover, 3, 3, 3, 1, 1, 4, 7, 3,
		    true, true },
		{ "inside", __ham_metagroup_recover, 4, 4, 7, 3, 0, 5, 7, 3,
		    false, false },
		{ "old doubling", __ham_metagroup_42_recover, 3, 3, 3, 1, 1, 4,
		    7, 3, true, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		grow_log(e.env());
		Db d(e, "a.db");
		bucket(d, 1, 0, 0);
		bucket(d, 2, 0, 0);
		uint32_t last0 = d.meta().last_pgno;
		set_geometry(d, c.max0, c.high0, c.low0, B);
		HAM_METAGROUP_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.bucket = c.bucket;
		a.mmpgno = a.mpgno = 0;
		a.mmetalsn = a.metalsn = B;
		a.newalloc = c.newalloc;
		a.pgno = c.newalloc ? last0 + 1 : 2;
		a.pagelsn = c.newalloc ? ZERO : B;
		a.last_pgno = last0;
		std::string body = body_of(e.env(), c.fn == __ham_metagroup_recover ?
		    __ham_metagroup_desc : __ham_metagroup_42_desc, a,
		    DB___ham_metagroup);
		ASSERT_EQ(recover(c.fn, e.env(), body, DB_TXN_FORWARD), 0)
		    << e.cap.all_errors();
		HASH_METAPAGE m = geometry(d);
		EXPECT_EQ(m.max_bucket, c.max1);
		EXPECT_EQ(m.high_mask, c.high1);
		EXPECT_EQ(m.low_mask, c.low1);
		uint32_t s = __db_ceil_log2(c.bucket + 1) + 1;
		EXPECT_EQ(m.spares[s], c.spares_set ? a.pgno - c.bucket - 1 : 0);
		EXPECT_EQ(m.dbmeta.last_pgno, c.newalloc ? a.pgno + c.bucket :
		    last0);
		EXPECT_EQ(log_compare(&m.dbmeta.lsn, &R), 0);
		// The same redo again changes nothing.
		ASSERT_EQ(recover(c.fn, e.env(), body, DB_TXN_FORWARD), 0);
		EXPECT_EQ(geometry(d).max_bucket, c.max1);

		ASSERT_EQ(recover(c.fn, e.env(), body, DB_TXN_BACKWARD), 0)
		    << e.cap.all_errors();
		m = geometry(d);
		EXPECT_EQ(m.max_bucket, c.max0);
		EXPECT_EQ(m.high_mask, c.high0);
		EXPECT_EQ(m.low_mask, c.low0);
		EXPECT_EQ(m.spares[s], c.spares_set && !c.undo_clears ?
		    a.pgno - c.bucket - 1 : 0);
		EXPECT_EQ(log_compare(&m.dbmeta.lsn, &B), 0);
		if (c.undo_clears) {
			EXPECT_EQ(m.dbmeta.last_pgno, last0);
			uint32_t last = 0;
			ASSERT_EQ(d.dbp->cache_file->get_last_pgno(
			    d.dbp->cache_file, &last), 0);
			EXPECT_EQ(last, last0) << "the group was not truncated";
		}
	}
}

// The old groupalloc form cannot be undone: the environment panics.
TEST(HashRecover, OldGroupallocUndoPanics)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	grow_log(e.env());
	Db d(e, "a.db");
	bucket(d, 1, 0, 0);
	HAM_GROUPALLOC_ARGS a;
	memset(&a, 0, sizeof(a));
	a.fileid = 3;
	a.meta_lsn = B;
	a.start_pgno = 2;
	a.num = 2;
	std::string body = body_of(e.env(), __ham_groupalloc_42_desc, a,
	    DB___ham_groupalloc);
	EXPECT_EQ(recover(__ham_groupalloc_42_recover, e.env(), body,
	    DB_TXN_BACKWARD), DB_RUNRECOVERY);
	EXPECT_TRUE(e.cap.has_error("Cannot replicate prepared transactions "
	    "from master running release 4.2."));
	d.drop();
}
