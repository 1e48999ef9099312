// The recovery functions of the page records, against one table of LSN
// rules: redo applies when the page is at the record's before-LSN and
// stamps the record's LSN, a page that already carries the change is
// left alone, undo gives the page back byte for byte with its
// before-LSN, and a page older than the record (on redo) or without the
// change (on abort) is "Log sequence error" unless logging never saw it.
// Then free-list truncation and its undo, and records whose counts do
// not fit their page.
#include "db_recover_util.h"

using namespace dbtest;

namespace {

std::vector<Case>
cases(ENV *env)
{
	std::vector<Case> v;
	v.push_back({ "addrem add", __db_addrem_recover, [env](Db &d) {
		make_page(d, P_LBTREE, { "key" });
		set_lsn(d, 1, B);
		DB_ADDREM_ARGS a;
		memset(&a, 0, sizeof(a));
		a.opcode = DB_ITEM_ADD;
		a.fileid = 3;
		a.pgno = 1;
		a.indx = 1;
		a.nbytes = BLEAF_PSIZE(4);
		static std::string data = "data";
		a.dbt = dbt_of(data);
		a.pagelsn = B;
		return body_of(env, __db_addrem_desc, a, DB___db_addrem);
	}, { 1 }, 1, true, true });
	v.push_back({ "addrem remove", __db_addrem_recover, [env](Db &d) {
		make_page(d, P_LBTREE, { "key", "data" });
		set_lsn(d, 1, B);
		PAGE *h = d.get(1);
		static std::string item;
		item.assign((const char *)h + P_INP(d.dbp, h)[1],
		    BLEAF_PSIZE(4));
		d.put(h);
		DB_ADDREM_ARGS a;
		memset(&a, 0, sizeof(a));
		a.opcode = DB_ITEM_REMOVE;
		a.fileid = 3;
		a.pgno = 1;
		a.indx = 1;
		a.nbytes = BLEAF_PSIZE(4);
		a.hdrdbt = dbt_of(item);
		a.pagelsn = B;
		return body_of(env, __db_addrem_desc, a, DB___db_addrem);
	}, { 1 }, 1, true, true });
	v.push_back({ "big append", __db_big_recover, [env](Db &d) {
		make_page(d, P_LBTREE);
		PAGE *h = d.get(1, DB_MPOOL_DIRTY);
		P_INIT(h, 512, 1, 0, 0, 0, P_OVERFLOW);
		OV_LEN(h) = 10;
		OV_REF(h) = 1;
		memset((uint8_t *)h + SIZEOF_PAGE, 0, 512 - SIZEOF_PAGE);
		memset((uint8_t *)h + SIZEOF_PAGE, 'x', 10);
		LSN(h) = B;
		d.put(h);
		DB_BIG_ARGS a;
		memset(&a, 0, sizeof(a));
		a.opcode = DB_BIG_APPEND;
		a.fileid = 3;
		a.pgno = 1;
		static std::string more = "appended";
		a.dbt = dbt_of(more);
		a.pagelsn = B;
		return body_of(env, __db_big_desc, a, DB___db_big);
	}, { 1 }, 1, true });
	v.push_back({ "big add", __db_big_recover, [env](Db &d) {
		make_page(d, P_LBTREE);
		set_lsn(d, 1, B);
		DB_BIG_ARGS a;
		memset(&a, 0, sizeof(a));
		a.opcode = DB_BIG_ADD;
		a.fileid = 3;
		a.pgno = 1;
		static std::string bytes(300, 'b');
		a.dbt = dbt_of(bytes);
		a.pagelsn = B;
		return body_of(env, __db_big_desc, a, DB___db_big);
	}, { 1 }, 1, false });
	v.push_back({ "ovref", __db_ovref_recover, [env](Db &d) {
		make_page(d, P_LBTREE);
		PAGE *h = d.get(1, DB_MPOOL_DIRTY);
		P_INIT(h, 512, 1, 0, 0, 0, P_OVERFLOW);
		OV_LEN(h) = 1;
		OV_REF(h) = 2;
		LSN(h) = B;
		d.put(h);
		DB_OVREF_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.adjust = -1;
		a.lsn = B;
		return body_of(env, __db_ovref_desc, a, DB___db_ovref);
	}, { 1 }, 1, true, false, false });
	v.push_back({ "noop", __db_noop_recover, [env](Db &d) {
		make_page(d, P_LBTREE);
		set_lsn(d, 1, B);
		DB_NOOP_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.prevlsn = B;
		return body_of(env, __db_noop_desc, a, DB___db_noop);
	}, { 1 }, 1, true });
	v.push_back({ "pg_init", __db_pg_init_recover, [env](Db &d) {
		make_page(d, P_LBTREE, { "k", "v" });
		set_lsn(d, 1, B);
		static std::string hdr, data;
		hdr = header_of(d, 1, SIZEOF_PAGE + 4);
		PAGE *h = d.get(1);
		data = d.bytes(1).substr(HOFFSET(h));
		d.put(h);
		DB_PG_INIT_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.header = dbt_of(hdr);
		a.data = dbt_of(data);
		return body_of(env, __db_pg_init_desc, a, DB___db_pg_init);
	}, { 1 }, 1, true });
	v.push_back({ "pg_alloc", __db_pg_alloc_recover, [env](Db &d) {
		make_page(d, P_LBTREE);
		make_page(d, P_LBTREE);
		DBC *dbc = d.cursor(nullptr, DBC_RECOVER);
		EXPECT_EQ(__db_page_free(dbc, d.get(1)), 0);
		__dbc_close_int(dbc);
		set_lsn(d, 0, B);
		set_lsn(d, 1, {1, 90});
		DB_PG_ALLOC_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.meta_lsn = B;
		a.page_lsn = {1, 90};
		a.pgno = 1;
		a.ptype = P_LBTREE;
		a.next = 0;
		a.last_pgno = 2;
		return body_of(env, __db_pg_alloc_desc, a, DB___db_pg_alloc);
	}, { 0, 1 }, 0, true });
	for (bool with_data : { false, true })
		v.push_back({ with_data ? "pg_freedata" : "pg_free",
		    with_data ? __db_pg_freedata_recover :
		    __db_pg_free_recover, [env, with_data](Db &d) {
			make_page(d, P_LBTREE, with_data ?
			    std::vector<std::string>{ "k", "v" } :
			    std::vector<std::string>{});
			make_page(d, P_LBTREE);
			set_lsn(d, 0, B);
			set_lsn(d, 1, {1, 90});
			static std::string hdr, data;
			PAGE *h = d.get(1);
			hdr = header_of(d, 1, SIZEOF_PAGE + 2 * NUM_ENT(h));
			data = d.bytes(1).substr(HOFFSET(h));
			d.put(h);
			DB_PG_FREEDATA_ARGS a;
			memset(&a, 0, sizeof(a));
			a.fileid = 3;
			a.pgno = 1;
			a.meta_lsn = B;
			a.meta_pgno = 0;
			a.header = dbt_of(hdr);
			a.next = 0;
			a.last_pgno = 2;
			if (with_data)
				a.data = dbt_of(data);
			return with_data ?
			    body_of(env, __db_pg_freedata_desc, a,
			    DB___db_pg_freedata) :
			    body_of(env, __db_pg_free_desc, a, DB___db_pg_free);
		}, { 0, 1 }, 0, true });
	return v;
}

} // namespace

TEST(DbRecover, LsnRulesOfEveryPageRecord)
{
	run_lsn_rules(cases);
}

// The free run at the end cut off by a pg_trunc redo comes back, linked
// as it was, on undo.
TEST(DbRecover, TruncRedoCutsTheFileAndUndoRestoresTheList)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	grow_log(e.env());
	Db d(e, "a.db");
	for (int i = 0; i < 6; ++i)
		make_page(d, P_LBTREE);
	DBC *dbc = d.cursor(nullptr, DBC_RECOVER);
	for (uint32_t pg : { 4u, 5u, 6u })
		ASSERT_EQ(__db_page_free(dbc, d.get(pg)), 0);
	__dbc_close_int(dbc);
	// The last page left the file; 4 and 5, free, end it now.
	ASSERT_EQ(d.meta().last_pgno, 5u);
	EXPECT_EQ(d.free_list(), (std::vector<uint32_t>{ 5, 4 }));
	set_lsn(d, 0, B);
	set_lsn(d, 4, {1, 40});
	set_lsn(d, 5, {1, 50});
	DB_PG_TRUNC_ARGS a;
	memset(&a, 0, sizeof(a));
	a.fileid = 3;
	a.meta = 0;
	a.meta_lsn = B;
	a.next_free = 5;
	a.last_pgno = 5;
	uint8_t list[32];
	DB_PGLIST_ENTRY ents[2] = { { 4, 0, {1, 40} }, { 5, 4, {1, 50} } };
	for (int i = 0; i < 2; ++i) {
		__logrec_put32(list + 16 * i, ents[i].pgno);
		__logrec_put32(list + 16 * i + 4, ents[i].next_pgno);
		__logrec_put32(list + 16 * i + 8, ents[i].lsn.file);
		__logrec_put32(list + 16 * i + 12, ents[i].lsn.offset);
	}
	a.list.data = list;
	a.list.size = sizeof(list);
	std::string body = body_of(e.env(), __db_pg_trunc_desc, a,
	    DB___db_pg_trunc);

	ASSERT_EQ(recover(__db_pg_trunc_recover, e.env(), body,
	    DB_TXN_FORWARD), 0) << e.cap.all_errors();
	EXPECT_EQ(d.meta().last_pgno, 3u);
	EXPECT_TRUE(d.free_list().empty());
	PAGE *h = nullptr;
	EXPECT_EQ(d.try_get(4, &h), DB_PAGE_NOTFOUND);

	ASSERT_EQ(recover(__db_pg_trunc_recover, e.env(), body,
	    DB_TXN_BACKWARD), 0) << e.cap.all_errors();
	EXPECT_EQ(d.meta().last_pgno, 5u);
	EXPECT_EQ(d.free_list(), (std::vector<uint32_t>{ 5, 4 }));
	DB_LSN l = lsn_of(d, 5);
	EXPECT_EQ(l.offset, 50u);
	l = lsn_of(d, 0);
	EXPECT_EQ(log_compare(&l, &B), 0);

	// Listed pages past the record's last page are a damaged record.
	a.last_pgno = 4;
	std::string bad = body_of(e.env(), __db_pg_trunc_desc, a,
	    DB___db_pg_trunc);
	EXPECT_EQ(recover(__db_pg_trunc_recover, e.env(), bad,
	    DB_TXN_BACKWARD), DB_RUNRECOVERY);
	d.drop();
}

// A removal of an overflow page names its neighbours but changes neither
// (it logs them without an LSN). Its redo, with the removed page gone
// from a file that a later truncation cut and the next page a fresh one
// at the file's end (its LSN still zero, as recovery creates pages),
// must leave that page alone: stamped, it would look newer than its own
// removal later in the log, which would be skipped, and the free after
// it would fail with "Log sequence error".
TEST(DbRecover, BigRemoveRedoLeavesItsNeighboursAlone)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	grow_log(e.env());
	Db d(e, "a.db");
	for (int i = 0; i < 4; ++i)
		make_page(d, P_LBTREE);
	ASSERT_EQ(d.meta().last_pgno, 4u);
	PAGE *h = d.get(4, DB_MPOOL_DIRTY);
	ZERO_LSN(LSN(h));
	PREV_PGNO(h) = 10;
	d.put(h);
	DB_BIG_ARGS a;
	memset(&a, 0, sizeof(a));
	a.opcode = DB_BIG_REMOVE;
	a.fileid = 3;
	a.pgno = 10;
	a.next_pgno = 4;
	static std::string bytes(100, 'b');
	a.dbt = dbt_of(bytes);
	a.pagelsn = B;
	std::string body = body_of(e.env(), __db_big_desc, a, DB___db_big);
	std::string before = d.bytes(4);
	ASSERT_EQ(recover(__db_big_recover, e.env(), body,
	    DB_TXN_FORWARD), 0) << e.cap.all_errors();
	EXPECT_EQ(d.bytes(4), before);
	d.drop();
}

// Counts and images from a record are checked against the page before
// anything is copied.
TEST(DbRecover, RecordsThatDoNotFitTheirPage)
{
	struct {
		const char *what;
		uint32_t indx, nbytes, hdrlen;
	} cases[] = {
		{ "an item bigger than the page", 0, 4000, 0 },
		{ "an index past the entries", 9, 8, 0 },
		{ "a header longer than the item", 0, 8, 20 },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Db d(e, "a.db");
		make_page(d, P_LBTREE, { "k" });
		set_lsn(d, 1, B);
		std::string page = d.bytes(1);
		std::string hdr(c.hdrlen, 'h');
		DB_ADDREM_ARGS a;
		memset(&a, 0, sizeof(a));
		a.opcode = DB_ITEM_ADD;
		a.fileid = 3;
		a.pgno = 1;
		a.indx = c.indx;
		a.nbytes = c.nbytes;
		a.hdrdbt = dbt_of(hdr);
		a.pagelsn = B;
		std::string body = body_of(e.env(), __db_addrem_desc, a,
		    DB___db_addrem);
		EXPECT_EQ(recover(__db_addrem_recover, e.env(), body,
		    DB_TXN_FORWARD), DB_RUNRECOVERY);
		EXPECT_EQ(d.bytes(1), page);
		d.drop();
	}
}
