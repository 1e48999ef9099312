// Recovery of the B-tree records against the shared table of LSN rules
// (redo at the before-LSN stamps the record's LSN, a newer page is left
// alone, undo gives the page back with its before-LSN, an older page on
// redo or a page without the change on abort is "Log sequence error"),
// then what each record's redo and undo leave on the pages, and records
// whose counts, offsets or lengths do not fit their page.
#include "recover_util.h"

using namespace btrectest;

namespace {

const DB_LSN L1 = { 1, 110 }, L2 = { 1, 120 }, L3 = { 1, 130 },
    L4 = { 1, 140 }, ZERO = { 0, 0 };

// A page split of leaf 2 (pairs a..d) under parent 1, into 2 and 3,
// with 4 the old right sibling.  Pages other than the first that an
// abort checks were never logged (LSN 0/0), so that the shared rules'
// abort of a page logging never saw passes them too.
std::string
page_split(ENV *env, Db &d, uint32_t opflags = 0)
{
	build(d, { 1, P_IBTREE, 2, { internal("", 2) }, 0, 0, B });
	build(d, { 2, P_LBTREE, 1, pairs({ "a", "1", "b", "2", "c", "3",
	    "d", "4" }), 0, 4, ZERO });
	build(d, { 3, P_LBTREE, 1, {}, 0, 0, L3 });
	build(d, { 4, P_LBTREE, 1, pairs({ "e", "5" }), 2, 0, L4 });
	static std::string image, rent;
	image = d.bytes(2);
	rent = internal("c", 3);
	BAM_SPLIT_ARGS a;
	memset(&a, 0, sizeof(a));
	a.fileid = 3;
	a.left = 2;
	a.llsn = ZERO;
	a.right = 3;
	a.rlsn = L3;
	a.indx = 4;
	a.npgno = 4;
	a.nlsn = L4;
	a.ppgno = 1;
	a.plsn = B;
	a.pindx = 0;
	a.pg = dbt_of(image);
	a.rentry = dbt_of(rent);
	a.opflags = opflags;
	return body_of(env, __bam_split_desc, a, DB___bam_split);
}

// A root split of leaf root 1 (pairs a..d) over new pages 2 and 3.
std::string
root_split(ENV *env, Db &d)
{
	build(d, { 1, P_LBTREE, 1, pairs({ "a", "1", "b", "2", "c", "3",
	    "d", "4" }), 0, 0, B });
	build(d, { 2, P_INVALID, 0, {}, 0, 0, L2 });
	build(d, { 3, P_INVALID, 0, {}, 0, 0, L3 });
	static std::string image, pent, rent;
	image = d.bytes(1);
	pent = internal("", 2, 2);
	rent = internal("c", 3, 2);
	BAM_SPLIT_ARGS a;
	memset(&a, 0, sizeof(a));
	a.fileid = 3;
	a.left = 2;
	a.llsn = L2;
	a.right = 3;
	a.rlsn = L3;
	a.indx = 4;
	a.ppgno = 1;
	a.pg = dbt_of(image);
	a.pentry = dbt_of(pent);
	a.rentry = dbt_of(rent);
	a.opflags = SPLIT_COUNTS;
	return body_of(env, __bam_split_desc, a, DB___bam_split);
}

// The root 1 over its only child 2, a leaf of three pairs.
std::string
reverse_split(ENV *env, Db &d)
{
	build(d, { 1, P_IBTREE, 2, { internal("", 2, 3) }, 3, 0, B });
	build(d, { 2, P_LBTREE, 1, pairs({ "a", "1", "b", "2", "c", "3" }),
	    0, 0, ZERO });
	static std::string image, rootent;
	image = d.bytes(2);
	rootent = internal("", 2, 3);
	BAM_RSPLIT_ARGS a;
	memset(&a, 0, sizeof(a));
	a.fileid = 3;
	a.pgno = 2;
	a.pgdbt = dbt_of(image);
	a.root_pgno = 1;
	a.nrec = 3;
	a.rootent = dbt_of(rootent);
	a.rootlsn = B;
	return body_of(env, __bam_rsplit_desc, a, DB___bam_rsplit);
}

// Page 2 (b, c) merged onto page 1 (a), appended or copied whole.
std::string
merge(ENV *env, Db &d, bool copy)
{
	build(d, { 1, P_LBTREE, 1, copy ? std::vector<std::string>{} :
	    pairs({ "a", "1" }), 0, 0, B });
	build(d, { 2, P_LBTREE, 1, pairs({ "b", "2", "c", "333" }), 0, 0,
	    L2 });
	static std::string hdr, data;
	std::string b = d.bytes(2);
	PAGE p = header(d, 2);
	hdr = b.substr(0, SIZEOF_PAGE + 2 * p.entries);
	data = b.substr(p.hf_offset);
	BAM_MERGE_ARGS a;
	memset(&a, 0, sizeof(a));
	a.fileid = 3;
	a.pgno = 1;
	a.lsn = B;
	a.npgno = 2;
	a.nlsn = L2;
	a.hdrdbt = dbt_of(hdr);
	a.data = dbt_of(data);
	a.pg_copy = copy;
	return body_of(env, __bam_merge_desc, a, DB___bam_merge);
}

std::vector<Case>
cases(ENV *env)
{
	std::vector<Case> v;
	v.push_back({ "page split", __bam_split_recover, [env](Db &d) {
		return page_split(env, d);
	}, { 1, 2, 3, 4 }, 1, false });
	v.push_back({ "root split", __bam_split_recover, [env](Db &d) {
		return root_split(env, d);
	}, { 1, 2, 3 }, 1, false });
	v.push_back({ "split_42", __bam_split_42_recover, [env](Db &d) {
		page_split(env, d);
		set_lsn(d, 2, B);
		static std::string image;
		image = d.bytes(2);
		BAM_SPLIT_42_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.left = 2;
		a.llsn = B;
		a.right = 3;
		a.rlsn = L3;
		a.indx = 4;
		a.npgno = 4;
		a.nlsn = L4;
		a.pg = dbt_of(image);
		return body_of(env, __bam_split_42_desc, a, DB___bam_split);
	}, { 2, 3, 4 }, 2, false, false, false });
	v.push_back({ "rsplit", __bam_rsplit_recover, [env](Db &d) {
		return reverse_split(env, d);
	}, { 1, 2 }, 1, true, true });
	v.push_back({ "root", __bam_root_recover, [env](Db &d) {
		set_lsn(d, 0, B);
		BAM_ROOT_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.meta_pgno = 0;
		a.root_pgno = 7;
		a.meta_lsn = B;
		return body_of(env, __bam_root_desc, a, DB___bam_root);
	}, { 0 }, 0, false });
	v.push_back({ "adj insert", __bam_adj_recover, [env](Db &d) {
		build(d, { 1, P_LBTREE, 1, pairs({ "k", "1", "2" }) });
		BAM_ADJ_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.lsn = B;
		a.indx = 2;
		a.indx_copy = 0;
		a.is_insert = 1;
		return body_of(env, __bam_adj_desc, a, DB___bam_adj);
	}, { 1 }, 1, true, true, false });
	v.push_back({ "cadjust", __bam_cadjust_recover, [env](Db &d) {
		build(d, { 1, P_IBTREE, 2, { internal("", 2, 5),
		    internal("m", 3, 7) }, 12 });
		BAM_CADJUST_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.lsn = B;
		a.indx = 1;
		a.adjust = -1;
		a.opflags = CADJUST_ROOT;
		return body_of(env, __bam_cadjust_desc, a, DB___bam_cadjust);
	}, { 1 }, 1, true, false, false });
	v.push_back({ "cdel", __bam_cdel_recover, [env](Db &d) {
		build(d, { 1, P_LBTREE, 1, pairs({ "k", "v" }) });
		BAM_CDEL_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.lsn = B;
		a.indx = 0;
		return body_of(env, __bam_cdel_desc, a, DB___bam_cdel);
	}, { 1 }, 1, true });
	v.push_back({ "repl", __bam_repl_recover, [env](Db &d) {
		build(d, { 1, P_LBTREE, 1, pairs({ "k", "hello world" }) });
		static std::string orig = "world", repl = "there, all";
		BAM_REPL_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.lsn = B;
		a.indx = 1;
		a.orig = dbt_of(orig);
		a.repl = dbt_of(repl);
		a.prefix = 6;
		return body_of(env, __bam_repl_desc, a, DB___bam_repl);
	}, { 1 }, 1, false });
	v.push_back({ "relink", __bam_relink_recover, [env](Db &d) {
		build(d, { 1, P_LBTREE, 1, {}, 0, 2, ZERO });
		build(d, { 2, P_LBTREE, 1, {}, 1, 3, L2 });
		build(d, { 3, P_LBTREE, 1, {}, 2, 0, B });
		BAM_RELINK_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 2;
		a.prev = 1;
		a.lsn_prev = ZERO;
		a.next = 3;
		a.lsn_next = B;
		return body_of(env, __bam_relink_desc, a, DB___bam_relink);
	}, { 3, 1 }, 3, true });
	v.push_back({ "relink_43", __bam_relink_43_recover, [env](Db &d) {
		build(d, { 1, P_LBTREE, 1, {}, 0, 2, L1 });
		build(d, { 2, P_LBTREE, 1, {}, 1, 3, B });
		build(d, { 3, P_LBTREE, 1, {}, 2, 0, L3 });
		BAM_RELINK_43_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 2;
		a.lsn = B;
		a.prev = 1;
		a.lsn_prev = L1;
		a.next = 3;
		a.lsn_next = L3;
		return body_of(env, __bam_relink_43_desc, a, DB___bam_relink);
	}, { 2, 3, 1 }, 2, true, false, false });
	for (bool copy : { false, true })
		v.push_back({ copy ? "merge copy" : "merge append",
		    __bam_merge_recover, [env, copy](Db &d) {
			return merge(env, d, copy);
		}, { 1, 2 }, 1, true, true });
	v.push_back({ "merge_44", __bam_merge_44_recover, [env](Db &d) {
		build(d, { 1, P_LBTREE, 1, pairs({ "a", "1" }) });
		build(d, { 2, P_LBTREE, 1, pairs({ "b", "2" }), 0, 0, L2 });
		static std::string ind, data;
		std::string b = d.bytes(2);
		PAGE p = header(d, 2);
		ind = b.substr(SIZEOF_PAGE, 2 * p.entries);
		data = b.substr(p.hf_offset);
		BAM_MERGE_44_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.lsn = B;
		a.npgno = 2;
		a.nlsn = L2;
		a.data = dbt_of(data);
		a.ind = dbt_of(ind);
		return body_of(env, __bam_merge_44_desc, a, DB___bam_merge);
	}, { 1, 2 }, 1, true, true, false });
	v.push_back({ "pgno", __bam_pgno_recover, [env](Db &d) {
		build(d, { 1, P_IBTREE, 2, { internal("", 5), internal("m",
		    6) } });
		BAM_PGNO_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.lsn = B;
		a.indx = 1;
		a.opgno = 6;
		a.npgno = 9;
		return body_of(env, __bam_pgno_desc, a, DB___bam_pgno);
	}, { 1 }, 1, true });
	return v;
}

// One record recovered with op on a fresh copy of its body.
int
run(DB_RECOVER_FN fn, PageEnv &e, const std::string &body, db_recops op)
{
	return recover(fn, e.env(), body, op);
}

struct Fixture {
	PageEnv e;
	Db *d = nullptr;
	Fixture()
	{
		EXPECT_EQ(e.open_ret, 0);
		grow_log(e.env());
		d = new Db(e, "a.db");
	}
	~Fixture() { delete d; }
};

} // namespace

TEST(BtreeRecover, LsnRulesOfEveryPageRecord)
{
	run_lsn_rules(cases);
}

// Redo of a page split rebuilds both halves and links them, enters the
// right page in the parent and points the next page back at it; undo
// gives the split page its image back, takes the parent's entry out and
// points the next page at the split page again.
TEST(BtreeRecover, PageSplitRedoAndUndo)
{
	Fixture f;
	Db &d = *f.d;
	std::string body = page_split(f.e.env(), d);
	std::string split_before = d.bytes(2), parent_before = d.bytes(1);
	ASSERT_EQ(run(__bam_split_recover, f.e, body, DB_TXN_FORWARD), 0)
	    << f.e.cap.all_errors();
	EXPECT_EQ(items(d, 2), pairs({ "a", "1", "b", "2" }));
	EXPECT_EQ(items(d, 3), pairs({ "c", "3", "d", "4" }));
	PAGE l = header(d, 2), r = header(d, 3), n = header(d, 4);
	EXPECT_EQ(l.prev_pgno, 0u);
	EXPECT_EQ(l.next_pgno, 3u);
	EXPECT_EQ(r.prev_pgno, 2u);
	EXPECT_EQ(r.next_pgno, 4u);
	EXPECT_EQ(r.pgno, 3u);
	EXPECT_EQ(n.prev_pgno, 3u);
	EXPECT_EQ(items(d, 1), (std::vector<std::string>{ internal("", 2),
	    internal("c", 3) }));

	ASSERT_EQ(run(__bam_split_recover, f.e, body, DB_TXN_ABORT), 0)
	    << f.e.cap.all_errors();
	EXPECT_EQ(hex(d.bytes(2)), hex(split_before));
	EXPECT_EQ(hex(used(d.bytes(1))), hex(used(parent_before)));
	EXPECT_EQ(header(d, 4).prev_pgno, 2u);
	// The right page keeps what it had; only its LSN goes back.
	EXPECT_EQ(items(d, 3), pairs({ "c", "3", "d", "4" }));
	DB_LSN rl = lsn_of(d, 3);
	EXPECT_EQ(log_compare(&rl, &L3), 0);
}

// Redo of a root split turns the root into an internal page one level
// up, holding the two logged entries, with the halves' record total;
// halves of a root split have no outside neighbours.
TEST(BtreeRecover, RootSplitRebuildsTheRoot)
{
	Fixture f;
	Db &d = *f.d;
	std::string body = root_split(f.e.env(), d), root_before = d.bytes(1);
	ASSERT_EQ(run(__bam_split_recover, f.e, body, DB_TXN_FORWARD), 0)
	    << f.e.cap.all_errors();
	PAGE root = header(d, 1), l = header(d, 2), r = header(d, 3);
	EXPECT_EQ(root.type, P_IBTREE);
	EXPECT_EQ(root.level, 2);
	EXPECT_EQ(root.pgno, 1u);
	EXPECT_EQ(root.prev_pgno, 4u);	// The record count: 4 data items.
	EXPECT_EQ(items(d, 1), (std::vector<std::string>{ internal("", 2, 2),
	    internal("c", 3, 2) }));
	EXPECT_EQ(items(d, 2), pairs({ "a", "1", "b", "2" }));
	EXPECT_EQ(items(d, 3), pairs({ "c", "3", "d", "4" }));
	EXPECT_EQ(l.pgno, 2u);
	EXPECT_EQ(l.prev_pgno, 0u);
	EXPECT_EQ(l.next_pgno, 3u);
	EXPECT_EQ(r.prev_pgno, 2u);
	EXPECT_EQ(r.next_pgno, 0u);
	ASSERT_EQ(run(__bam_split_recover, f.e, body, DB_TXN_BACKWARD), 0)
	    << f.e.cap.all_errors();
	EXPECT_EQ(hex(d.bytes(1)), hex(root_before));
}

// A reverse split onto a leaf leaves a level-1 root with the child's
// items and page number 1; undo makes it an internal page again with
// its one entry and count.
TEST(BtreeRecover, ReverseSplitRedoAndUndo)
{
	Fixture f;
	Db &d = *f.d;
	std::string body = reverse_split(f.e.env(), d);
	ASSERT_EQ(run(__bam_rsplit_recover, f.e, body, DB_TXN_FORWARD),
	    0) << f.e.cap.all_errors();
	PAGE root = header(d, 1);
	EXPECT_EQ(root.pgno, 1u);
	EXPECT_EQ(root.level, 1);
	EXPECT_EQ(root.type, P_LBTREE);
	EXPECT_EQ(items(d, 1), pairs({ "a", "1", "b", "2", "c", "3" }));
	ASSERT_EQ(run(__bam_rsplit_recover, f.e, body, DB_TXN_ABORT), 0)
	    << f.e.cap.all_errors();
	root = header(d, 1);
	EXPECT_EQ(root.type, P_IBTREE);
	EXPECT_EQ(root.level, 2);
	EXPECT_EQ(root.prev_pgno, 3u);
	EXPECT_EQ(items(d, 1), (std::vector<std::string>{
	    internal("", 2, 3) }));
}

// What the single-item records change, and only that.
TEST(BtreeRecover, ItemRecordsChangeExactlyTheirItem)
{
	Fixture f;
	Db &d = *f.d;
	ENV *env = f.e.env();
	std::vector<Case> all = cases(env);
	auto body_for = [&](const char *what) {
		for (auto &c : all)
			if (strcmp(c.what, what) == 0)
				return c.build(d);
		ADD_FAILURE() << what;
		return std::string();
	};

	std::string body = body_for("cdel");
	ASSERT_EQ(run(__bam_cdel_recover, f.e, body, DB_TXN_FORWARD), 0);
	EXPECT_EQ(items(d, 1), (std::vector<std::string>{ leaf("k"),
	    leaf("v", B_ONPAGE | B_DELETED) }));

	body = body_for("cadjust");
	ASSERT_EQ(run(__bam_cadjust_recover, f.e, body, DB_TXN_FORWARD),
	    0);
	EXPECT_EQ(items(d, 1), (std::vector<std::string>{ internal("", 2, 5),
	    internal("m", 3, 6) }));
	EXPECT_EQ(header(d, 1).prev_pgno, 11u);

	body = body_for("adj insert");
	ASSERT_EQ(run(__bam_adj_recover, f.e, body, DB_TXN_FORWARD), 0);
	EXPECT_EQ(items(d, 1), pairs({ "k", "1", "k", "2" }));
	PAGE p = header(d, 1);
	EXPECT_EQ(p.entries, 4u);

	body = body_for("repl");
	ASSERT_EQ(run(__bam_repl_recover, f.e, body, DB_TXN_FORWARD), 0);
	EXPECT_EQ(items(d, 1), pairs({ "k", "hello there, all" }));
	ASSERT_EQ(run(__bam_repl_recover, f.e, body, DB_TXN_ABORT), 0);
	EXPECT_EQ(items(d, 1), pairs({ "k", "hello world" }));
	ASSERT_EQ(run(__bam_repl_recover, f.e, body, DB_TXN_FORWARD), 0);

	body = body_for("pgno");
	ASSERT_EQ(run(__bam_pgno_recover, f.e, body, DB_TXN_FORWARD), 0);
	EXPECT_EQ(items(d, 1), (std::vector<std::string>{ internal("", 5),
	    internal("m", 9) }));

	body = body_for("root");
	ASSERT_EQ(run(__bam_root_recover, f.e, body, DB_TXN_FORWARD), 0);
	EXPECT_EQ(__logrec_get32((const uint8_t *)d.bytes(0).data() + 88), 7u);
	EXPECT_EQ(((BTREE *)d.dbp->bt_internal)->bt_root, 7u);
}

// An undone replacement of a deleted leaf item stays marked deleted; an
// internal item's compared bytes start behind its type byte.
TEST(BtreeRecover, ReplKeepsTheDeletedMarkAndInternalHeads)
{
	Fixture f;
	Db &d = *f.d;
	build(d, { 1, P_LBTREE, 1, { leaf("k"), leaf("old!",
	    B_ONPAGE | B_DELETED) } });
	static std::string orig = "old!", repl = "new";
	BAM_REPL_ARGS a;
	memset(&a, 0, sizeof(a));
	a.fileid = 3;
	a.pgno = 1;
	a.lsn = B;
	a.indx = 1;
	a.isdeleted = 1;
	a.orig = dbt_of(orig);
	a.repl = dbt_of(repl);
	std::string body = body_of(f.e.env(), __bam_repl_desc, a,
	    DB___bam_repl);
	ASSERT_EQ(run(__bam_repl_recover, f.e, body, DB_TXN_FORWARD), 0)
	    << f.e.cap.all_errors();
	EXPECT_EQ(items(d, 1)[1], leaf("new"));
	ASSERT_EQ(run(__bam_repl_recover, f.e, body, DB_TXN_ABORT), 0);
	EXPECT_EQ(items(d, 1)[1], leaf("old!", B_ONPAGE | B_DELETED));

	// Key "abc" to "abd": 9 head bytes and "ab" kept.
	build(d, { 2, P_IBTREE, 2, { internal("", 5), internal("abc", 6) } });
	static std::string c = "c", dd = "d";
	a.pgno = 2;
	a.isdeleted = 0;
	a.orig = dbt_of(c);
	a.repl = dbt_of(dd);
	a.prefix = 11;
	body = body_of(f.e.env(), __bam_repl_desc, a, DB___bam_repl);
	ASSERT_EQ(run(__bam_repl_recover, f.e, body, DB_TXN_FORWARD), 0)
	    << f.e.cap.all_errors();
	EXPECT_EQ(items(d, 2)[1], internal("abd", 6));
}

// A merge appends the moved items behind the page's own, their offsets
// moved by the room the page had used; a whole-page copy makes the
// empty page a copy; the moved-from page is emptied.
TEST(BtreeRecover, MergeAppendsOrCopies)
{
	for (bool copy : { false, true }) {
		SCOPED_TRACE(copy ? "copy" : "append");
		Fixture f;
		Db &d = *f.d;
		std::string body = merge(f.e.env(), d, copy);
		ASSERT_EQ(run(__bam_merge_recover, f.e, body,
		    DB_TXN_FORWARD), 0) << f.e.cap.all_errors();
		std::vector<std::string> want = copy ?
		    pairs({ "b", "2", "c", "333" }) :
		    pairs({ "a", "1", "b", "2", "c", "333" });
		EXPECT_EQ(items(d, 1), want);
		PAGE n = header(d, 2);
		EXPECT_EQ(n.entries, 0u);
		EXPECT_EQ(n.hf_offset, 512u);
		ASSERT_EQ(run(__bam_merge_recover, f.e, body, DB_TXN_ABORT), 0)
		    << f.e.cap.all_errors();
		EXPECT_EQ(items(d, 2), pairs({ "b", "2", "c", "333" }));
		EXPECT_EQ(items(d, 1).size(), copy ? 0u : 2u);
	}
}

// Records that do not fit their pages are the page-format error, and
// the page is left as it was: counts and indexes past the page, a page
// image of the wrong size, kept bytes longer than the item, moved items
// that do not fit.
TEST(BtreeRecover, DamagedRecordsAreRefused)
{
	struct Damage {
		const char *what;
		DB_RECOVER_FN fn;
		std::function<void(std::string &)> spoil;
	};
	auto put32 = [](std::string &b, size_t off, uint32_t v) {
		__logrec_put32((uint8_t *)&b[off], v);
	};
	std::vector<Damage> damage = {
		{ "cdel index past the page", __bam_cdel_recover,
		    [&](std::string &b) { put32(b, 32, 40); } },
		{ "cadjust index past the page", __bam_cadjust_recover,
		    [&](std::string &b) { put32(b, 32, 9); } },
		{ "adj copy of a missing slot", __bam_adj_recover,
		    [&](std::string &b) { put32(b, 36, 30); } },
		{ "pgno index past the page", __bam_pgno_recover,
		    [&](std::string &b) { put32(b, 32, 5); } },
		{ "repl prefix past the item", __bam_repl_recover,
		    [&](std::string &b) { put32(b, b.size() - 8, 400); } },
		{ "repl longer than the room on the page", __bam_repl_recover,
		    [&](std::string &b) {
			// The new middle ("there, all", at 49) grows to 490.
			put32(b, 49, 490);
			b.insert(53, std::string(480, 'r'));
		    } },
		{ "split image of half a page", __bam_split_recover,
		    [&](std::string &b) {
			// pg's length, and the body cut to match.
			uint32_t n = __logrec_get32((uint8_t *)&b[76]);
			put32(b, 76, n / 2);
			b.erase(80 + n / 2, n / 2);
		    } },
	};
	for (auto &dm : damage) {
		SCOPED_TRACE(dm.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		grow_log(e.env());
		Db d(e, "a.db");
		std::string body;
		for (auto &c : cases(e.env()))
			if (c.fn == dm.fn) {
				body = c.build(d);
				break;
			}
		ASSERT_FALSE(body.empty());
		dm.spoil(body);
		std::string before = d.bytes(1);
		EXPECT_EQ(run(dm.fn, e, body, DB_TXN_FORWARD),
		    DB_RUNRECOVERY);
		EXPECT_NE(e.cap.all_errors().find("illegal page type or "
		    "format"), std::string::npos) << e.cap.all_errors();
		EXPECT_EQ(hex(d.bytes(1)), hex(before));
		d.drop();
	}
}

// A split whose next page the file does not have passes over it, in
// both directions.
TEST(BtreeRecover, SplitPassesOverAMissingNextPage)
{
	Fixture f;
	Db &d = *f.d;
	std::string body = page_split(f.e.env(), d);
	__logrec_put32((uint8_t *)&body[48], 60);
	ASSERT_EQ(run(__bam_split_recover, f.e, body, DB_TXN_FORWARD), 0)
	    << f.e.cap.all_errors();
	ASSERT_EQ(run(__bam_split_recover, f.e, body, DB_TXN_ABORT), 0)
	    << f.e.cap.all_errors();
	EXPECT_EQ(header(d, 4).prev_pgno, 2u);
}

// The cursor records touch no page: every pass of recovery steps to the
// previous record; an unknown mode on abort changes nothing.
TEST(BtreeRecover, CursorRecordsActOnlyOnAbort)
{
	Fixture f;
	BAM_CURADJ_ARGS c;
	memset(&c, 0, sizeof(c));
	c.fileid = 3;
	c.mode = 99;
	std::string body = body_of(f.e.env(), __bam_curadj_desc, c,
	    DB___bam_curadj, 4, { 1, 77 });
	BAM_RCURADJ_ARGS r;
	memset(&r, 0, sizeof(r));
	r.fileid = 3;
	r.mode = RCURADJ_INSERT_AFTER;
	std::string rbody = body_of(f.e.env(), __bam_rcuradj_desc, r,
	    DB___bam_rcuradj, 4, { 1, 77 });
	for (db_recops op : { DB_TXN_BACKWARD, DB_TXN_FORWARD,
	    DB_TXN_APPLY, DB_TXN_ABORT }) {
		std::string copy = body;
		DBT rec = dbt_of(copy);
		DB_LSN lsn = R;
		ASSERT_EQ(__bam_curadj_recover(f.e.env(), &rec, &lsn, op,
		    NULL), 0);
		EXPECT_EQ(lsn.offset, 77u);
		if (op == DB_TXN_ABORT)
			continue;
		copy = rbody;
		rec = dbt_of(copy);
		lsn = R;
		ASSERT_EQ(__bam_rcuradj_recover(f.e.env(), &rec, &lsn, op,
		    NULL), 0);
		EXPECT_EQ(lsn.offset, 77u);
	}
}

// An overflow page moved whole: its reference count, length and bytes go
// to the new page and come back on undo; a relink that replaces a page
// points both neighbours at the new one.
TEST(BtreeRecover, OverflowMergeAndReplacingRelink)
{
	Fixture f;
	Db &d = *f.d;
	build(d, { 1, P_LBTREE, 1, {}, 0, 0, B });
	build(d, { 2, P_OVERFLOW, 0, {}, 0, 0, L2 });
	PAGE *h = d.get(2, DB_MPOOL_DIRTY);
	OV_REF(h) = 2;
	OV_LEN(h) = 20;
	memset((uint8_t *)h + SIZEOF_PAGE, 'o', 20);
	d.put(h);
	std::string before2 = d.bytes(2);
	static std::string hdr, data;
	hdr = before2.substr(0, SIZEOF_PAGE);
	data = before2.substr(SIZEOF_PAGE, 20);
	BAM_MERGE_ARGS a;
	memset(&a, 0, sizeof(a));
	a.fileid = 3;
	a.pgno = 1;
	a.lsn = B;
	a.npgno = 2;
	a.nlsn = L2;
	a.hdrdbt = dbt_of(hdr);
	a.data = dbt_of(data);
	a.pg_copy = 1;
	std::string body = body_of(f.e.env(), __bam_merge_desc, a,
	    DB___bam_merge);
	ASSERT_EQ(run(__bam_merge_recover, f.e, body, DB_TXN_FORWARD), 0)
	    << f.e.cap.all_errors();
	PAGE p1 = header(d, 1);
	EXPECT_EQ(p1.type, P_OVERFLOW);
	EXPECT_EQ(p1.entries, 2u);
	EXPECT_EQ(p1.hf_offset, 20u);
	EXPECT_EQ(d.bytes(1).substr(SIZEOF_PAGE, 20), std::string(20, 'o'));
	ASSERT_EQ(run(__bam_merge_recover, f.e, body, DB_TXN_ABORT), 0)
	    << f.e.cap.all_errors();
	EXPECT_EQ(hex(d.bytes(2)), hex(before2));
	EXPECT_EQ(header(d, 1).hf_offset, 512u);

	build(d, { 3, P_LBTREE, 1, {}, 0, 4, L3 });
	build(d, { 5, P_LBTREE, 1, {}, 4, 0, B });
	BAM_RELINK_ARGS r;
	memset(&r, 0, sizeof(r));
	r.fileid = 3;
	r.pgno = 4;
	r.new_pgno = 6;
	r.prev = 3;
	r.lsn_prev = L3;
	r.next = 5;
	r.lsn_next = B;
	body = body_of(f.e.env(), __bam_relink_desc, r, DB___bam_relink);
	ASSERT_EQ(run(__bam_relink_recover, f.e, body, DB_TXN_FORWARD),
	    0) << f.e.cap.all_errors();
	EXPECT_EQ(header(d, 3).next_pgno, 6u);
	EXPECT_EQ(header(d, 5).prev_pgno, 6u);
	ASSERT_EQ(run(__bam_relink_recover, f.e, body, DB_TXN_ABORT), 0);
	EXPECT_EQ(header(d, 3).next_pgno, 4u);
	EXPECT_EQ(header(d, 5).prev_pgno, 4u);
}

// An internal entry with an overflow key holds two page numbers: the
// type of the page that moved there tells which one the record changed.
TEST(BtreeRecover, PgnoOfAnEntryWithAnOverflowKey)
{
	for (bool ovfl : { true, false }) {
		SCOPED_TRACE(ovfl ? "the key's chain moved" : "the child moved");
		Fixture f;
		Db &d = *f.d;
		std::string key = offpage(7, 100);
		build(d, { 1, P_IBTREE, 2, { internal("", 5),
		    internal(key, 6, 0, B_OVFLREF) } });
		build(d, { 9, (uint8_t)(ovfl ? P_OVERFLOW : P_LBTREE),
		    (uint8_t)(ovfl ? 0 : 1), {},
		    0, 0, L1 });
		BAM_PGNO_ARGS a;
		memset(&a, 0, sizeof(a));
		a.fileid = 3;
		a.pgno = 1;
		a.lsn = B;
		a.indx = 1;
		a.opgno = ovfl ? 7 : 6;
		a.npgno = 9;
		std::string body = body_of(f.e.env(), __bam_pgno_desc, a,
		    DB___bam_pgno);
		ASSERT_EQ(run(__bam_pgno_recover, f.e, body,
		    DB_TXN_FORWARD), 0) << f.e.cap.all_errors();
		EXPECT_EQ(items(d, 1)[1], ovfl ?
		    internal(offpage(9, 100), 6, 0, B_OVFLREF) :
		    internal(key, 9, 0, B_OVFLREF));
		ASSERT_EQ(run(__bam_pgno_recover, f.e, body, DB_TXN_ABORT), 0);
		EXPECT_EQ(items(d, 1)[1], internal(key, 6, 0, B_OVFLREF));
	}
}
