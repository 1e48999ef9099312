// Recovery of the hash page records against the shared LSN rules, and
// records whose offsets and lengths do not fit their page.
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
		EXPECT_EQ(__ham_pair_insert(dbc, h, NUM_ENT(h), &k, H_KEYDATA,
		    &v, H_KEYDATA), 0);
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
	    DB_TXN_FORWARD_ROLL), 0) << e.cap.all_errors();
	std::vector<std::string> items;
	for (uint32_t i = 0; i < 6; ++i)
		items.push_back(item_of(d, 1, i));
	EXPECT_EQ(items, (std::vector<std::string>{ "\x01" "a", "\x01" "1",
	    "\x01" "b", "\x01" "two", "\x01" "c", "\x01" "3" }));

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
		EXPECT_EQ(recover(fn, e.env(), body, DB_TXN_FORWARD_ROLL),
		    DB_RUNRECOVERY);
		EXPECT_EQ(d.bytes(1), page);
		d.drop();
	}
}
