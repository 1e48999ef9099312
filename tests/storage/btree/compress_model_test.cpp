// A compressed and a plain B-tree given the same random puts, deletes,
// gets, cursor moves, bulk reads and bulk writes answer alike, with and
// without sorted duplicates; then the cases the model does not reach by
// chance: bulk buffer sizes, the cursor comparison, a cursor whose run
// another cursor rewrote, refused bulk input, and failures that must
// leave the pairs as they were.
#include "bt_core_support.h"

#include "db/cursor/db_am_calls.h"

#include <map>
#include <random>

using namespace btcore;

namespace {

struct Pair {
	Tree *plain;
	Tree *comp;
};

void
setup_tree(DB *d, bool dupsort, bool compressed)
{
	EXPECT_EQ(d->set_pagesize(d, 512), 0);
	if (dupsort) {
		EXPECT_EQ(d->set_flags(d, DB_DUPSORT), 0);
	}
	if (compressed) {
		EXPECT_EQ(d->set_bt_compress(d, nullptr, nullptr), 0);
	}
}

std::string
key_of(std::mt19937 &rng)
{
	static const char *prefixes[] = {"customer/europe/north/",
	    "customer/europe/south/", "order/2026/12/"};
	return std::string(prefixes[rng() % 3]) +
	    std::to_string(rng() % 60);
}

std::string
data_of(std::mt19937 &rng)
{
	std::string d = "value-" + std::to_string(rng() % 8);
	d.append(rng() % 40, 'x');
	return d;
}

// The outcome of a cursor get as text: the code and what it returned.
std::string
outcome(DBC *c, uint32_t op, const std::string &k, const std::string &d)
{
	std::string out;
	int ret = cget(c, op, &out, &k, &d);
	return std::to_string(ret) + ":" + (ret == 0 ? out : "");
}

// The pairs of a DB_MULTIPLE_KEY buffer, as text.
std::string
bulk_text(DBT *buf)
{
	std::string out;
	void *p;
	uint8_t *k, *d;
	uint32_t kl, dl;
	DB_MULTIPLE_INIT(p, buf);
	for (;;) {
		DB_MULTIPLE_KEY_NEXT(p, buf, k, kl, d, dl);
		if (p == nullptr)
			break;
		out += std::string((char *)k, kl) + "=" +
		    std::string((char *)d, dl) + ";";
	}
	return out;
}

std::string
bulk_get(DBC *c, uint32_t op, uint32_t ulen)
{
	dbtest::UserBuf d(ulen);
	DBT k;
	memset(&k, 0, sizeof(k));
	int ret = c->get(c, &k, &d.dbt, op | DB_MULTIPLE_KEY);
	return std::to_string(ret) + ":" + (ret == 0 ? bulk_text(&d.dbt) : "");
}

// A bulk buffer: items from the start, slots of (offset, length) from
// the last slot down, ended by 0xFFFFFFFF.
struct BulkBuf {
	std::vector<uint32_t> mem;
	DBT dbt;
	uint32_t off = 0, slot = 0;
	explicit BulkBuf(uint32_t ulen = 8192) : mem(ulen / 4)
	{
		memset(&dbt, 0, sizeof(dbt));
		dbt.data = mem.data();
		dbt.ulen = ulen;
		dbt.flags = DB_DBT_USERMEM | DB_DBT_BULK;
		mem[mem.size() - 1] = UINT32_MAX;
	}
	void add(const std::string &s)
	{
		memcpy((char *)mem.data() + off, s.data(), s.size());
		mem[mem.size() - 1 - slot] = off;
		mem[mem.size() - 2 - slot] = (uint32_t)s.size();
		slot += 2;
		mem[mem.size() - 1 - slot] = UINT32_MAX;
		off += (uint32_t)s.size();
	}
};

// A DB_MULTIPLE_KEY buffer of pairs.
struct BulkPairs : BulkBuf {
	explicit BulkPairs(const std::vector<std::pair<std::string,
	    std::string>> &pairs)
	{
		for (const auto &kv : pairs) {
			add(kv.first);
			add(kv.second);
		}
	}
};

void
run_model(bool dupsort, uint32_t seed)
{
	PageEnv e;
	Tree plain(e, "plain.db", DB_BTREE,
	    [&](DB *d) { setup_tree(d, dupsort, false); });
	Tree comp(e, "comp.db", DB_BTREE,
	    [&](DB *d) { setup_tree(d, dupsort, true); });
	ASSERT_EQ(plain.open_ret, 0) << e.cap.all_errors();
	ASSERT_EQ(comp.open_ret, 0) << e.cap.all_errors();
	std::mt19937 rng(seed);
	DBC *pc = plain.cursor(), *cc = comp.cursor();

	for (int step = 0; step < 3000; ++step) {
		SCOPED_TRACE(step);
		std::string k = key_of(rng), d = data_of(rng);
		unsigned what = rng() % 20;
		if (what < 6) {
			uint32_t f = rng() % 4 == 0 ? DB_NOOVERWRITE : 0;
			if (dupsort && rng() % 3 == 0)
				f = DB_NODUPDATA;
			ASSERT_EQ(plain.put(k, d, f), comp.put(k, d, f))
			    << e.cap.all_errors();
		} else if (what == 6) {
			int ra = plain.del(k), rb = comp.del(k);
			ASSERT_EQ(ra, rb);
		} else if (what == 7) {
			std::string a, b;
			int ra = plain.get(k, &a), rb = comp.get(k, &b);
			ASSERT_EQ(ra, rb);
			ASSERT_EQ(a, b);
		} else if (what < 14) {
			static const uint32_t ops[] = {DB_NEXT, DB_PREV,
			    DB_FIRST, DB_LAST, DB_SET_RANGE, DB_GET_BOTH,
			    DB_GET_BOTH_RANGE, DB_SET, DB_NEXT_DUP,
			    DB_NEXT_NODUP, DB_PREV_NODUP, DB_PREV_DUP,
			    DB_CURRENT};
			uint32_t op = ops[rng() % 13];
			std::string a = outcome(pc, op, k, d),
			    b = outcome(cc, op, k, d);
			ASSERT_EQ(a, b) << "op " << op;
		} else if (what == 14) {
			int ra = pc->del(pc, 0), rb = cc->del(cc, 0);
			ASSERT_EQ(ra, rb);
			ASSERT_EQ(outcome(pc, DB_CURRENT, k, d),
			    outcome(cc, DB_CURRENT, k, d));
			// A plain cursor on a deleted item is on it again when
			// its key is put back, which a compressed cursor does
			// not learn of: both move on at once.
			std::string na = outcome(pc, DB_NEXT, k, d);
			ASSERT_EQ(na, outcome(cc, DB_NEXT, k, d));
			if (na.compare(0, 2, "0:") != 0) {
				ASSERT_EQ(outcome(pc, DB_FIRST, k, d),
				    outcome(cc, DB_FIRST, k, d));
			}
		} else if (what == 15) {
			db_recno_t na = 0, nb = 0;
			int ra = pc->count(pc, &na, 0),
			    rb = cc->count(cc, &nb, 0);
			ASSERT_EQ(ra, rb);
			ASSERT_EQ(na, nb);
		} else if (what == 16) {
			// The plain tree fills a buffer page by page, the
			// compressed one run by run: from the same start both
			// give consecutive pairs, one list a prefix of the
			// other, and a fresh cursor keeps the others' places.
			uint32_t ulen = 1024 * (1 + rng() % 2);
			DBC *a = plain.cursor(), *b = comp.cursor();
			std::string ka = k, kb = k, x;
			int ra = cget(a, DB_SET_RANGE, &x, &ka),
			    rb = cget(b, DB_SET_RANGE, &x, &kb);
			ASSERT_EQ(ra, rb);
			if (ra == 0) {
				std::string ba = bulk_get(a, DB_CURRENT, ulen),
				    bb = bulk_get(b, DB_CURRENT, ulen);
				if (ba.size() > bb.size())
					std::swap(ba, bb);
				if (ba.compare(0, 2, "0:") == 0) {
					ASSERT_EQ(bb.compare(0, ba.size(), ba),
					    0) << ba << " / " << bb;
				}
			}
			EXPECT_EQ(a->close(a), 0);
			EXPECT_EQ(b->close(b), 0);
		} else if (what == 17) {
			std::map<std::string, std::string> m;
			std::vector<std::pair<std::string, std::string>> v;
			for (int i = 0; i < 12; ++i)
				m[key_of(rng)] = data_of(rng);
			v.assign(m.begin(), m.end());
			BulkPairs a(v), b(v);
			ASSERT_EQ(plain.dbp->put(plain.dbp, nullptr, &a.dbt,
			    nullptr, DB_MULTIPLE_KEY), comp.dbp->put(comp.dbp,
			    nullptr, &b.dbt, nullptr, DB_MULTIPLE_KEY));
			ASSERT_EQ(a.dbt.doff, b.dbt.doff);
		} else if (what == 18) {
			// A put through the cursor moves it to the pair.
			int ra = cput(pc, k, d, DB_KEYLAST),
			    rb = cput(cc, k, d, DB_KEYLAST);
			ASSERT_EQ(ra, rb);
			ASSERT_EQ(outcome(pc, DB_CURRENT, k, d),
			    outcome(cc, DB_CURRENT, k, d));
		} else {
			ASSERT_EQ(plain.scan(), comp.scan());
		}
	}
	EXPECT_EQ(pc->close(pc), 0);
	EXPECT_EQ(cc->close(cc), 0);
	EXPECT_EQ(plain.scan(), comp.scan());
	EXPECT_GT(plain.scan().size(), 50u);
}

TEST(CompressModel, UniqueKeys)
{
	run_model(false, 1);
	run_model(false, 2);
}

TEST(CompressModel, SortedDuplicates)
{
	run_model(true, 3);
	run_model(true, 4);
}

struct CompressedTree {
	PageEnv e;
	Tree t;
	explicit CompressedTree(bool dupsort = false)
	    : t(e, "c.db", DB_BTREE,
		  [=](DB *d) { setup_tree(d, dupsort, true); })
	{
		EXPECT_EQ(t.open_ret, 0) << e.cap.all_errors();
	}
};

TEST(CompressCursor, MultipleKeyExactFit)
{
	CompressedTree c;
	ASSERT_EQ(c.t.put("apple", "red"), 0);
	ASSERT_EQ(c.t.put("apricot", "orange"), 0);
	DBC *dbc = c.t.cursor();
	std::vector<uint32_t> mem(64);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	d.data = mem.data();
	d.flags = DB_DBT_USERMEM;
	// "apple" + "red" + 20 = 28 bytes hold the first pair alone.  The
	// handle refuses buffers under a page, so the cursor operation is
	// called below the argument checks.
	d.ulen = 27;
	EXPECT_EQ(__bamc_compressed_get(dbc, &k, &d,
	    DB_FIRST | DB_MULTIPLE_KEY), DB_BUFFER_SMALL);
	EXPECT_EQ(d.size, 28u);
	d.ulen = 28;
	ASSERT_EQ(__bamc_compressed_get(dbc, &k, &d,
	    DB_FIRST | DB_MULTIPLE_KEY), 0);
	EXPECT_EQ(bulk_text(&d), "apple=red;");
	std::string out;
	ASSERT_EQ(cget(dbc, DB_CURRENT, &out), 0);
	EXPECT_EQ(out, "apple=red");
	ASSERT_EQ(cget(dbc, DB_NEXT, &out), 0);
	EXPECT_EQ(out, "apricot=orange");
	EXPECT_EQ(dbc->close(dbc), 0);
}

TEST(CompressCursor, MultipleDataOfOneKey)
{
	// 300 duplicates of 20 bytes do not fit a 1 KB buffer: DB->get
	// reports the size needed so far, an application cursor returns
	// the items that fit and stands on the last of them.
	CompressedTree c(true);
	for (int i = 0; i < 300; ++i)
		ASSERT_EQ(c.t.put("k", "duplicate-item-" + std::to_string(
		    10000 + i)), 0);
	ASSERT_EQ(c.t.put("l", "other"), 0);
	std::vector<uint32_t> mem(256);
	DBT k = dbt("k"), d;
	memset(&d, 0, sizeof(d));
	d.data = mem.data();
	d.ulen = 1024;
	d.flags = DB_DBT_USERMEM;
	EXPECT_EQ(c.t.dbp->get(c.t.dbp, nullptr, &k, &d, DB_MULTIPLE),
	    DB_BUFFER_SMALL);
	EXPECT_GT(d.size, 1024u);
	DBC *dbc = c.t.cursor();
	k = dbt("k");
	ASSERT_EQ(dbc->get(dbc, &k, &d, DB_SET | DB_MULTIPLE), 0);
	void *p;
	uint8_t *item;
	uint32_t len, n = 0;
	std::string last;
	DB_MULTIPLE_INIT(p, &d);
	for (;;) {
		DB_MULTIPLE_NEXT(p, &d, item, len);
		if (p == nullptr)
			break;
		last.assign((char *)item, len);
		EXPECT_EQ(last, "duplicate-item-" + std::to_string(10000 + n));
		++n;
	}
	EXPECT_GT(n, 10u);
	EXPECT_LT(n, 300u);
	std::string out;
	ASSERT_EQ(cget(dbc, DB_CURRENT, &out), 0);
	EXPECT_EQ(out, "k=" + last);
	db_recno_t count = 0, keys = 0, pairs = 0;
	ASSERT_EQ(dbc->count(dbc, &count, 0), 0);
	EXPECT_EQ(count, 300u);
	ASSERT_EQ(__bam_compressed_count_records(dbc, &keys, &pairs), 0);
	EXPECT_EQ(keys, 2u);
	EXPECT_EQ(pairs, 301u);
	EXPECT_EQ(dbc->close(dbc), 0);
}

int
reverse_compare(DB *, const DBT *a, const DBT *b)
{
	return -__bam_compare_default(nullptr, a, b);
}

TEST(CompressCursor, ApplicationDuplicateOrder)
{
	// The application's duplicate comparison, given after compression,
	// orders the pairs of a key; the raw tree keeps ordering runs.
	PageEnv e;
	Tree t(e, "r.db", DB_BTREE, [](DB *d) {
		EXPECT_EQ(d->set_pagesize(d, 512), 0);
		EXPECT_EQ(d->set_bt_compress(d, nullptr, nullptr), 0);
		EXPECT_EQ(d->set_dup_compare(d, reverse_compare), 0);
	});
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	EXPECT_EQ(t.dbp->dup_compare, __bam_compressed_dup_compare);
	for (int i = 0; i < 200; ++i)
		ASSERT_EQ(t.put("k", "item" + std::to_string(1000 + i)), 0);
	auto all = t.scan();
	ASSERT_EQ(all.size(), 200u);
	for (int i = 0; i < 200; ++i)
		EXPECT_EQ(all[i].second, "item" + std::to_string(1199 - i));
}

TEST(CompressCursor, CompareAndDeletedPair)
{
	CompressedTree c(true);
	for (const char *d : {"a", "b", "c"})
		ASSERT_EQ(c.t.put("k", d), 0);
	DBC *a = c.t.cursor(), *b = c.t.cursor();
	int res = 7;
	EXPECT_EQ(a->cmp(a, b, &res, 0), EINVAL);
	EXPECT_NE(c.e.cap.all_errors().find(
	    "Both cursors must be initialized before calling DBC->cmp."),
	    std::string::npos);
	std::string out, k = "k", d = "b";
	ASSERT_EQ(cget(a, DB_GET_BOTH, &out, &k, &d), 0);
	ASSERT_EQ(a->del(a, 0), 0);
	EXPECT_EQ(cget(a, DB_CURRENT, &out), DB_KEYEMPTY);
	ASSERT_EQ(cput(b, "k", "b", DB_KEYLAST), 0);
	ASSERT_EQ(a->cmp(a, b, &res, 0), 0);
	EXPECT_EQ(res, 0);
	ASSERT_EQ(cget(a, DB_NEXT, &out), 0);
	EXPECT_EQ(out, "k=b");
	EXPECT_EQ(a->close(a), 0);
	EXPECT_EQ(b->close(b), 0);
}

TEST(CompressCursor, RepositionAfterAnotherCursorRewroteTheRun)
{
	CompressedTree c;
	for (int i = 0; i < 10; i += 2)
		ASSERT_EQ(c.t.put("key" + std::to_string(i), "v"), 0);
	DBC *a = c.t.cursor(), *b = c.t.cursor();
	std::string out, k = "key4";
	ASSERT_EQ(cget(a, DB_SET, &out, &k), 0);
	ASSERT_EQ(cput(b, "key3", "new", DB_KEYLAST), 0);
	ASSERT_EQ(cput(b, "key5", "new", DB_KEYLAST), 0);
	ASSERT_EQ(cget(a, DB_CURRENT, &out), 0);
	EXPECT_EQ(out, "key4=v");
	ASSERT_EQ(cget(a, DB_NEXT, &out), 0);
	EXPECT_EQ(out, "key5=new");
	ASSERT_EQ(cget(a, DB_PREV, &out), 0);
	ASSERT_EQ(cget(a, DB_PREV, &out), 0);
	EXPECT_EQ(out, "key3=new");
	// b deletes the pair a stands on: a sees it as deleted.
	ASSERT_EQ(cget(b, DB_SET, &out, &k), 0);
	ASSERT_EQ(cget(a, DB_NEXT, &out), 0);
	ASSERT_EQ(b->del(b, 0), 0);
	EXPECT_EQ(cget(a, DB_CURRENT, &out), DB_KEYEMPTY);
	ASSERT_EQ(cget(a, DB_NEXT, &out), 0);
	EXPECT_EQ(out, "key5=new");
	EXPECT_EQ(a->close(a), 0);
	EXPECT_EQ(b->close(b), 0);
}

// Get-both-continue, the join's step over sorted duplicates: from a pair,
// the later pair of the same key with the given data, in the same run or
// many runs on, never a pair of the next key.  The plain tree answers the
// same, and a failed step leaves the cursor where it was.
TEST(CompressCursor, GetBothOnwardWithinAndAcrossRuns)
{
	PageEnv e;
	Tree plain(e, "p.db", DB_BTREE,
	    [](DB *d) { setup_tree(d, true, false); });
	Tree comp(e, "c.db", DB_BTREE,
	    [](DB *d) { setup_tree(d, true, true); });
	ASSERT_EQ(plain.open_ret, 0) << e.cap.all_errors();
	ASSERT_EQ(comp.open_ret, 0) << e.cap.all_errors();
	for (Tree *t : {&plain, &comp}) {
		ASSERT_EQ(t->put("a", "item1100"), 0);
		for (int i = 1000; i < 1300; i += 2)
			ASSERT_EQ(t->put("k", "item" + std::to_string(i)), 0);
		ASSERT_EQ(t->put("z", "item2000"), 0);
	}
	db_recno_t keys = 0, pairs = 0;
	{
		DBC *c = comp.cursor();
		ASSERT_EQ(__bam_compressed_count_records(c, &keys, &pairs), 0);
		EXPECT_EQ(c->close(c), 0);
	}
	ASSERT_EQ(pairs, 152u);
	struct {
		const char *from, *to;
		bool del_from;		// delete the start pair first
		int ret;
	} cases[] = {
		{"item1000", "item1002", false, 0},	// the next pair
		{"item1000", "item1010", false, 0},	// a few on, one run
		{"item1000", "item1290", false, 0},	// many runs on
		{"item1100", "item1298", false, 0},	// the key's last pair
		{"item1100", "item1100", false, DB_NOTFOUND},	// itself
		{"item1100", "item1050", false, DB_NOTFOUND},	// before it
		{"item1100", "item1101", false, DB_NOTFOUND},	// absent
		{"item1100", "item1299", false, DB_NOTFOUND},	// past the key
		{"item1298", "item2000", false, DB_NOTFOUND},	// next key's
		{"item1010", "item1012", true, 0},	// after a deleted pair
		{"item1012", "item1200", true, 0},
		{"item1014", "item1014", true, DB_NOTFOUND},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.from) + " -> " + c.to +
		    (c.del_from ? " (deleted)" : ""));
		std::string results[2];
		int i = 0;
		for (Tree *t : {&plain, &comp}) {
			DBC *dbc = t->cursor();
			std::string out, k = "k", from = c.from;
			ASSERT_EQ(cget(dbc, DB_GET_BOTH, &out, &k, &from), 0);
			if (c.del_from) {
				ASSERT_EQ(dbc->del(dbc, 0), 0);
			}
			DBT key, data;
			memset(&key, 0, sizeof(key));
			data = dbt(c.to);
			int ret = __dbc_get_dispatch(dbc, &key, &data,
			    DB_GET_BOTH_ONWARD);
			EXPECT_EQ(ret, c.ret) << (i ? "compressed" : "plain");
			if (ret == 0) {
				EXPECT_EQ(str(key) + "=" + str(data),
				    std::string("k=") + c.to);
			}
			int cur = cget(dbc, DB_CURRENT, &out);
			results[i++] = std::to_string(cur) + ":" +
			    (cur == 0 ? out : "");
			if (c.del_from) {
				ASSERT_EQ(t->put("k", c.from), 0);
			}
			EXPECT_EQ(dbc->close(dbc), 0);
		}
		EXPECT_EQ(results[0], results[1]);
		EXPECT_EQ(results[1], c.ret == 0 ?
		    std::string("0:k=") + c.to :
		    c.del_from ? std::to_string(DB_KEYEMPTY) + ":" :
		    std::string("0:k=") + c.from);
	}
	EXPECT_EQ(plain.scan(), comp.scan());
}

TEST(CompressBulk, UnsortedInputIsRefused)
{
	CompressedTree c;
	ASSERT_EQ(c.t.put("m", "1"), 0);
	BulkPairs bad({{"b", "1"}, {"a", "2"}});
	EXPECT_EQ(c.t.dbp->put(c.t.dbp, nullptr, &bad.dbt, nullptr,
	    DB_MULTIPLE_KEY), EINVAL);
	EXPECT_EQ(c.t.dbp->del(c.t.dbp, nullptr, &bad.dbt, DB_MULTIPLE_KEY),
	    EINVAL);
	EXPECT_EQ(c.t.scan().size(), 1u);
}

TEST(CompressBulk, PutsWriteEachPairOnceAndStopAtTheShorterList)
{
	CompressedTree c;
	BulkBuf keys(1024), datas(1024);
	for (const char *k : {"a", "b", "c"})
		keys.add(k);
	for (const char *d : {"1", "2"})
		datas.add(d);
	ASSERT_EQ(c.t.dbp->put(c.t.dbp, nullptr, &keys.dbt, &datas.dbt,
	    DB_MULTIPLE), 0) << c.e.cap.all_errors();
	EXPECT_EQ(keys.dbt.doff, 2u);
	BulkPairs pairs({{"b", "x"}, {"b", "y"}, {"d", "4"}});
	ASSERT_EQ(c.t.dbp->put(c.t.dbp, nullptr, &pairs.dbt, nullptr,
	    DB_MULTIPLE_KEY), 0);
	EXPECT_EQ(pairs.dbt.doff, 2u);
	EXPECT_EQ(c.t.scan(), (std::vector<std::pair<std::string,
	    std::string>>{{"a", "1"}, {"b", "x"}, {"d", "4"}}));
}

TEST(CompressBulk, KeyDeletesSpanRunsAndReachTheEnd)
{
	CompressedTree c(true);
	for (int i = 0; i < 300; ++i)
		ASSERT_EQ(c.t.put("dup", "item" + std::to_string(1000 + i)), 0)
		    << c.e.cap.all_errors();
	ASSERT_EQ(c.t.put("aaa", "x"), 0);
	ASSERT_EQ(c.t.put("zzz", "x"), 0);
	// The keys of a DB_MULTIPLE buffer: one spans many runs, the last is
	// at the end of the tree, and one after it is absent.
	BulkBuf keys(1024);
	for (const char *k : {"dup", "zzz"})
		keys.add(k);
	ASSERT_EQ(c.t.dbp->del(c.t.dbp, nullptr, &keys.dbt, DB_MULTIPLE), 0)
	    << c.e.cap.all_errors();
	EXPECT_EQ(keys.dbt.doff, 2u);
	EXPECT_EQ(c.t.scan(), (std::vector<std::pair<std::string,
	    std::string>>{{"aaa", "x"}}));
	BulkBuf more(1024);
	for (const char *k : {"aaa", "zzz", "zzzz"})
		more.add(k);
	EXPECT_EQ(c.t.dbp->del(c.t.dbp, nullptr, &more.dbt, DB_MULTIPLE),
	    DB_NOTFOUND);
	EXPECT_EQ(more.dbt.doff, 1u);
	EXPECT_TRUE(c.t.scan().empty());
}

// A compress function that fails for one data item, and one that
// claims more bytes than the room it was given.
int
failing_compress(DB *dbp, const DBT *pk, const DBT *pd, const DBT *k,
    const DBT *d, DBT *dest)
{
	if (d->size == 4 && memcmp(d->data, "FAIL", 4) == 0)
		return ENOSPC;
	return __bam_prefix_compress(dbp, pk, pd, k, d, dest);
}

int
lying_compress(DB *dbp, const DBT *pk, const DBT *pd, const DBT *k,
    const DBT *d, DBT *dest)
{
	int ret = __bam_prefix_compress(dbp, pk, pd, k, d, dest);
	if (ret == DB_BUFFER_SMALL)
		ret = 0;
	return ret;
}

// A pair encoding whose size grows with the previous data item: the key
// and data in full, then as many pad bytes as the previous data holds.
int
padded_compress(DB *, const DBT *, const DBT *pd, const DBT *k, const DBT *d,
    DBT *dest)
{
	dest->size = 3 + k->size + d->size + pd->size;
	if (dest->size > dest->ulen)
		return DB_BUFFER_SMALL;
	uint8_t *p = (uint8_t *)dest->data;
	*p++ = (uint8_t)k->size;
	memcpy(p, k->data, k->size);
	p += k->size;
	*p++ = (uint8_t)d->size;
	memcpy(p, d->data, d->size);
	p += d->size;
	*p++ = (uint8_t)pd->size;
	memset(p, 0, pd->size);
	return 0;
}

int
padded_decompress(DB *, const DBT *, const DBT *, DBT *in, DBT *k, DBT *d)
{
	const uint8_t *p = (const uint8_t *)in->data;
	uint32_t left = in->size;
	if (left < 1 || left < 1u + p[0] + 1)
		return EINVAL;
	uint32_t kl = p[0], dl = p[1 + kl];
	if (left < 3 + kl + dl || left < 3 + kl + dl + p[2 + kl + dl])
		return EINVAL;
	k->size = kl;
	d->size = dl;
	if (k->ulen < kl || d->ulen < dl)
		return DB_BUFFER_SMALL;
	memcpy(k->data, p + 1, kl);
	memcpy(d->data, p + 2 + kl, dl);
	in->size = 3 + kl + dl + p[2 + kl + dl];
	return 0;
}

TEST(CompressWrites, DeletesThatNeedMoreRoomStartNewRuns)
{
	// Removing a pair with a short data item puts two long ones side
	// by side, whose encoding then needs more room than the run had.
	PageEnv e;
	Tree t(e, "p.db", DB_BTREE, [](DB *d) {
		EXPECT_EQ(d->set_pagesize(d, 512), 0);
		EXPECT_EQ(d->set_bt_compress(d, padded_compress,
		    padded_decompress), 0);
	});
	ASSERT_EQ(t.open_ret, 0);
	std::vector<std::pair<std::string, std::string>> doomed, kept;
	for (int i = 0; i < 40; ++i) {
		std::string k = "k" + std::to_string(100 + i);
		std::string d = i % 2 ? "s" : std::string(30, 'L');
		ASSERT_EQ(t.put(k, d), 0);
		(i % 2 ? doomed : kept).emplace_back(k, d);
	}
	BulkPairs del(doomed);
	ASSERT_EQ(t.dbp->del(t.dbp, nullptr, &del.dbt, DB_MULTIPLE_KEY), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(del.dbt.doff, 20u);
	EXPECT_EQ(t.scan(), kept);
}

TEST(CompressWrites, FailuresLeaveThePairs)
{
	for (auto fn : {failing_compress, lying_compress}) {
		PageEnv e;
		Tree t(e, "f.db", DB_BTREE, [&](DB *d) {
			EXPECT_EQ(d->set_pagesize(d, 512), 0);
			EXPECT_EQ(d->set_bt_compress(d, fn,
			    __bam_prefix_decompress), 0);
		});
		ASSERT_EQ(t.open_ret, 0);
		std::vector<std::pair<std::string, std::string>> want;
		int ret = 0;
		for (int i = 0; i < 200 && ret == 0; i += 2) {
			std::string k = "k" + std::to_string(1000 + i);
			if ((ret = t.put(k, std::string(20, 'd'))) == 0)
				want.emplace_back(k, std::string(20, 'd'));
		}
		if (fn == lying_compress) {
			// Every run fills up: the first pair beyond the room
			// is refused and nothing is lost.
			EXPECT_EQ(ret, EINVAL);
			EXPECT_NE(e.cap.all_errors().find("compress function"),
			    std::string::npos);
		} else {
			ASSERT_EQ(ret, 0);
			EXPECT_EQ(t.put("k1051", "FAIL"), ENOSPC);
		}
		EXPECT_EQ(t.scan(), want);
	}
}

} // namespace

// DB->stat of a compressed tree counts pairs and keys, not runs, and
// DB->truncate reports the pairs it removed.
TEST(CompressStat, CountsPairsNotRuns)
{
	CompressedTree c(true);
	for (int i = 0; i < 120; ++i)
		for (int j = 0; j < 3; ++j)
			ASSERT_EQ(c.t.put("customer/europe/" + std::to_string(i),
			    "d" + std::to_string(j)), 0);
	BT_STATISTICS *sp = nullptr;
	ASSERT_EQ(c.t.dbp->stat(c.t.dbp, nullptr, &sp, 0), 0)
	    << c.e.cap.all_errors();
	EXPECT_EQ(sp->st_key_count, 120u);
	EXPECT_EQ(sp->st_data_count, 360u);
	free(sp);
	uint32_t n = 0;
	ASSERT_EQ(c.t.dbp->truncate(c.t.dbp, nullptr, &n, 0), 0)
	    << c.e.cap.all_errors();
	EXPECT_EQ(n, 360u);
}
