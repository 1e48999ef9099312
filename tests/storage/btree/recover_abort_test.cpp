// The B-tree records through the recovery dispatch: registration by
// record type and log version, and a transaction that splits a page,
// marks, replaces and re-counts items, moves a page number, relinks and
// merges pages, then aborts and finds every page as it was.
#include "recover_util.h"
#include "env/env_int.h"

using namespace btrectest;

namespace {

// A change made as the access method makes it: the record written in
// txn, then the change itself, which is what redo of that record does.
struct Changer {
	PageEnv &e;
	Db &d;
	DB_TXN *txn;

	template <class Write>
	void
	operator()(DB_RECOVER_FN fn, Write write)
	{
		DB_LSN lsn;
		ASSERT_EQ(write(&lsn), 0) << e.cap.all_errors();
		std::string body = record_at(e, lsn);
		ASSERT_FALSE(body.empty());
		ASSERT_EQ(recover(fn, e.env(), body, DB_TXN_FORWARD, lsn),
		    0) << e.cap.all_errors();
	}
	DB_LSN at(uint32_t pgno) { return lsn_of(d, pgno); }
};

} // namespace

TEST(BtreeRecoverAbort, AnAbortedTransactionLeavesEveryPageAsItWas)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	grow_log(e.env());
	Db d(e, "a.db");
	const DB_LSN l[] = { {0, 0}, {1, 100}, {1, 110}, {1, 120}, {1, 130},
	    {1, 140}, {1, 150}, {1, 160}, {1, 170} };
	build(d, { 1, P_IBTREE, 2, { internal("", 2), internal("x", 5) }, 0, 0,
	    l[1] });
	build(d, { 2, P_LBTREE, 1, pairs({ "a", "1", "b", "2", "c", "3", "d",
	    "4" }), 0, 5, l[2] });
	build(d, { 3, P_INVALID, 0, {}, 0, 0, l[3] });
	build(d, { 4, P_IBTREE, 2, { internal("", 2, 4), internal("m", 9, 1) },
	    5, 0, l[4] });
	build(d, { 5, P_LBTREE, 1, pairs({ "x", "old value", "y", "9" }), 2, 0,
	    l[5] });
	build(d, { 6, P_LBTREE, 1, pairs({ "p", "1" }), 0, 7, l[6] });
	build(d, { 7, P_LBTREE, 1, {}, 6, 8, l[7] });
	build(d, { 8, P_LBTREE, 1, pairs({ "q", "2" }), 7, 0, l[8] });
	std::vector<std::string> before;
	std::vector<std::vector<std::string>> before_items;
	for (uint32_t pg = 0; pg <= 8; ++pg) {
		before.push_back(d.bytes(pg));
		before_items.push_back(pg == 0 ? std::vector<std::string>() :
		    items(d, pg));
	}

	DB_TXN *t = e.begin();
	Changer change{ e, d, t };
	DB *dbp = d.dbp;
	std::string image = d.bytes(2), rent = internal("c", 3);
	DBT pg = dbt_of(image), re = dbt_of(rent);
	DB_LSN l1 = change.at(1), l2 = change.at(2), l3 = change.at(3),
	    l5 = change.at(5);
	change(__bam_split_recover, [&](DB_LSN *lsn) {
		return __bam_split_write(dbp, t, lsn, 0, 2, &l2, 3, &l3, 4, 5,
		    &l5, 1, &l1, 0, &pg, NULL, &re, 0);
	});
	change(__bam_cdel_recover, [&](DB_LSN *lsn) {
		DB_LSN pl = change.at(5);
		return __bam_cdel_write(dbp, t, lsn, 0, 5, &pl, 0);
	});
	static std::string orig = "old", repl = "brand new";
	DBT o = dbt_of(orig), r = dbt_of(repl);
	change(__bam_repl_recover, [&](DB_LSN *lsn) {
		DB_LSN pl = change.at(5);
		return __bam_repl_write(dbp, t, lsn, 0, 5, &pl, 1, 0, &o, &r, 0,
		    6);
	});
	change(__bam_adj_recover, [&](DB_LSN *lsn) {
		DB_LSN pl = change.at(5);
		return __bam_adj_write(dbp, t, lsn, 0, 5, &pl, 2, 0, 1);
	});
	change(__bam_cadjust_recover, [&](DB_LSN *lsn) {
		DB_LSN pl = change.at(4);
		return __bam_cadjust_write(dbp, t, lsn, 0, 4, &pl, 0, 3,
		    CADJUST_ROOT);
	});
	change(__bam_pgno_recover, [&](DB_LSN *lsn) {
		DB_LSN pl = change.at(4);
		return __bam_pgno_write(dbp, t, lsn, 0, 4, &pl, 1, 9, 11);
	});
	change(__bam_relink_recover, [&](DB_LSN *lsn) {
		DB_LSN pv = change.at(6), nx = change.at(8);
		return __bam_relink_write(dbp, t, lsn, 0, 7, 0, 6, &pv, 8, &nx);
	});
	std::string b8 = d.bytes(8), hdr = b8.substr(0, SIZEOF_PAGE + 4),
	    data = b8.substr(header(d, 8).hf_offset);
	DBT h = dbt_of(hdr), dt = dbt_of(data);
	change(__bam_merge_recover, [&](DB_LSN *lsn) {
		DB_LSN pl = change.at(6), nl = change.at(8);
		return __bam_merge_write(dbp, t, lsn, 0, 6, &pl, 8, &nl, &h, &dt,
		    0);
	});

	// Every change is there before the abort.
	EXPECT_EQ(items(d, 3), pairs({ "c", "3", "d", "4" }));
	EXPECT_EQ(items(d, 5), pairs({ "x", "brand new value", "x", "y",
	    "9" }));
	EXPECT_EQ(items(d, 4)[0], internal("", 2, 7));
	EXPECT_EQ(header(d, 4).prev_pgno, 8u);
	EXPECT_EQ(items(d, 4)[1], internal("m", 11, 1));
	EXPECT_EQ(header(d, 6).next_pgno, 8u);
	EXPECT_EQ(items(d, 6), pairs({ "p", "1", "q", "2" }));

	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
	for (uint32_t pg = 0; pg <= 8; ++pg) {
		SCOPED_TRACE(pg);
		std::string now = d.bytes(pg);
		// Every page has its LSN back; all but the new right page,
		// which keeps the moved items for the free that follows a
		// split's abort, have their header and items back.
		EXPECT_EQ(now.substr(0, 8), before[pg].substr(0, 8));
		if (pg == 3)
			continue;
		EXPECT_EQ(hex(now.substr(8, SIZEOF_PAGE - 8)),
		    hex(before[pg].substr(8, SIZEOF_PAGE - 8)));
		if (pg != 0) {
			EXPECT_EQ(items(d, pg), before_items[pg]);
		}
	}
}

// The twelve functions by type, and the old forms over them by the
// version of the log being read.
TEST(BtreeRecoverAbort, RegistrationByTypeAndLogVersion)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_RECOVERY_TABLE empty = { NULL, 0 };
	ASSERT_EQ(__bam_register_recovery(e.env(), &empty), 0);
	const std::pair<uint32_t, DB_RECOVER_FN> current[] = {
		{ 55, __bam_adj_recover }, { 56, __bam_cadjust_recover },
		{ 57, __bam_cdel_recover }, { 58, __bam_repl_recover },
		{ 59, __bam_root_recover }, { 62, __bam_split_recover },
		{ 63, __bam_rsplit_recover }, { 64, __bam_curadj_recover },
		{ 65, __bam_rcuradj_recover }, { 147, __bam_relink_recover },
		{ 148, __bam_merge_recover }, { 149, __bam_pgno_recover },
	};
	size_t held = 0;
	for (size_t i = 0; i < empty.dtab_size; ++i)
		held += empty.dtab[i] != NULL;
	EXPECT_EQ(held, 12u);
	for (auto &c : current)
		EXPECT_EQ(empty.dtab[c.first], c.second) << c.first;
	__os_free(e.env(), empty.dtab);

	struct {
		uint32_t version;
		DB_RECOVER_FN split, relink, merge;
	} versions[] = {
		{ 8, __bam_split_42_recover, __bam_relink_recover,
		    __bam_merge_recover },
		{ 10, __bam_split_42_recover, __bam_relink_43_recover,
		    __bam_merge_recover },
		{ 12, __bam_split_42_recover, __bam_relink_recover,
		    __bam_merge_44_recover },
		{ 14, __bam_split_42_recover, __bam_relink_recover,
		    __bam_merge_recover },
		{ 15, __bam_split_recover, __bam_relink_recover,
		    __bam_merge_recover },
		{ 16, __bam_split_recover, __bam_relink_recover,
		    __bam_merge_recover },
	};
	DB_RECOVERY_TABLE *t = &e.env()->recover_table[0];
	for (auto &v : versions) {
		SCOPED_TRACE(v.version);
		ASSERT_EQ(__env_recovery_table_init(e.env(), v.version), 0);
		EXPECT_EQ(t->dtab[DB___bam_split], v.split);
		EXPECT_EQ(t->dtab[DB___bam_relink], v.relink);
		EXPECT_EQ(t->dtab[DB___bam_merge], v.merge);
		EXPECT_EQ(t->dtab[DB___bam_cdel], __bam_cdel_recover);
	}
}

namespace {

// B-tree cursors on a file's handle, placed by hand.
struct Opened {
	PageEnv e;
	Db *d = nullptr;
	DB *dbp = nullptr;
	Opened()
	{
		EXPECT_EQ(e.open_ret, 0);
		d = new Db(e, "c.db");
		dbp = d->dbp;
	}
	~Opened() { delete d; }
	DBC *at(uint32_t pgno, uint32_t indx)
	{
		DBC *c = nullptr;
		EXPECT_EQ(__db_cursor_open(dbp, NULL, NULL, &c, 0), 0)
		    << e.cap.all_errors();
		BT_CURSOR_OF(c)->pgno = pgno;
		BT_CURSOR_OF(c)->indx = (db_indx_t)indx;
		return c;
	}
	int undo(uint32_t mode, uint32_t from, uint32_t to, uint32_t left,
	    uint32_t first, uint32_t from_indx, db_recops op = DB_TXN_ABORT)
	{
		BAM_CURADJ_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = dbp->log_filename->id;
		a.mode = mode;
		a.from_pgno = from;
		a.to_pgno = to;
		a.left_pgno = left;
		a.first_indx = first;
		a.from_indx = from_indx;
		return recover(__bam_curadj_recover, e.env(),
		    body_of(e.env(), __bam_curadj_desc, a, DB___bam_curadj),
		    op);
	}
};

std::pair<uint32_t, uint32_t>
where(DBC *c)
{
	return { BT_CURSOR_OF(c)->pgno, BT_CURSOR_OF(c)->indx };
}

} // namespace

// An abort takes back the cursor moves a child transaction logged: an
// index shift, a split (right half back with the split index added,
// a root split's left half back as it was) and a reverse split; a
// recovery pass leaves the cursors alone.
TEST(BtreeRecoverAbort, CursorAdjustmentsAreTakenBack)
{
	Opened o;
	DBC *c1 = o.at(5, 4), *c2 = o.at(5, 1), *c3 = o.at(7, 2),
	    *c4 = o.at(8, 3);
	using P = std::pair<uint32_t, uint32_t>;

	ASSERT_EQ(o.undo(CA_SHIFT, 5, 0, 0, (uint32_t)2, 2), 0)
	    << o.e.cap.all_errors();
	EXPECT_EQ(where(c1), P(5, 2));
	EXPECT_EQ(where(c2), P(5, 1));

	// A split of 9 into 8 (left) and 7 (right) at index 6.
	ASSERT_EQ(o.undo(CA_SPLIT, 9, 7, 8, 0, 6), 0);
	EXPECT_EQ(where(c3), P(9, 8));
	EXPECT_EQ(where(c4), P(9, 3));

	ASSERT_EQ(o.undo(CA_RSPLIT, 5, 9, 0, 0, 0), 0);
	EXPECT_EQ(where(c3), P(5, 8));
	EXPECT_EQ(where(c1), P(5, 2));

	ASSERT_EQ(o.undo(CA_RSPLIT, 6, 5, 0, 0, 0, DB_TXN_BACKWARD), 0);
	EXPECT_EQ(where(c1), P(5, 2));
	for (DBC *c : { c1, c2, c3, c4 }) {
		BT_CURSOR_OF(c)->pgno = PGNO_INVALID;
		EXPECT_EQ(__dbc_release(c), 0);
	}
}
