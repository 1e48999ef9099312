// Bulk gets of B-tree cursors: DB_MULTIPLE_KEY scans that resume across
// calls and leaf pages (small, overflow and duplicate items, several
// buffer sizes), DB_MULTIPLE over one key's duplicates, DB_NEXT_NODUP,
// keys of duplicates stored once, and buffers too small for the first
// item or for the whole duplicate set of a DB->get.
#include "bt_core_support.h"

#include <functional>
#include <map>
#include <memory>

using namespace btcore;
using dbtest::UserBuf;
using dbtest::multiple_data;

namespace {

typedef std::vector<std::pair<std::string, std::string>> Pairs;

using kvtest::key_of;

// The pairs of a DB_MULTIPLE_KEY buffer; the key pointers are kept.
Pairs
parse_key(DBT *d, std::vector<const void *> *keyptrs = nullptr)
{
	Pairs out;
	void *p;
	uint8_t *k, *v;
	uint32_t kl = 0, vl = 0;
	DB_MULTIPLE_INIT(p, d);
	for (;;) {
		DB_MULTIPLE_KEY_NEXT(p, d, k, kl, v, vl);
		if (p == nullptr)
			break;
		out.emplace_back(std::string((char *)k, kl),
		    std::string((char *)v, vl));
		if (keyptrs != nullptr)
			keyptrs->push_back(k);
	}
	return out;
}

// Every pair by repeated first_op/next_op calls with DB_MULTIPLE_KEY.
int
bulk_scan(DBC *c, uint32_t first_op, uint32_t next_op, uint32_t ulen,
    Pairs *out, int *calls)
{
	UserBuf b(ulen);
	DBT key;
	memset(&key, 0, sizeof(key));
	uint32_t op = first_op;
	*calls = 0;
	for (;;) {
		int ret = c->get(c, &key, &b.dbt, op | DB_MULTIPLE_KEY);
		if (ret == DB_NOTFOUND)
			return 0;
		if (ret != 0)
			return ret;
		++*calls;
		Pairs got = parse_key(&b.dbt);
		if (got.empty())
			return EINVAL;
		out->insert(out->end(), got.begin(), got.end());
		op = next_op;
	}
}

void
set_small_pages(DB *dbp, uint32_t flags)
{
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	if (flags != 0) {
		ASSERT_EQ(dbp->set_flags(dbp, flags), 0);
	}
}

// A tree of 512-byte pages with sorted duplicates: ("a", first), then
// "m" with n duplicates, name(j) the j-th, then ("z", last).  *want
// receives the duplicates in order.
void
open_dup_set(PageEnv &e, std::unique_ptr<Tree> *tp, const char *file,
    const char *first, int n, const std::function<std::string(int)> &name,
    const char *last, std::vector<std::string> *want)
{
	tp->reset(new Tree(e, file, DB_BTREE,
	    [](DB *dbp) { set_small_pages(dbp, DB_DUPSORT); }));
	Tree &t = **tp;
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	ASSERT_EQ(t.put("a", first), 0);
	for (int j = 0; j < n; ++j) {
		want->push_back(name(j));
		ASSERT_EQ(t.put("m", want->back()), 0);
	}
	ASSERT_EQ(t.put("z", last), 0);
}

TEST(BulkGet, MultipleKeyScanResumesAcrossCallsAndPages)
{
	struct {
		const char *name;
		uint32_t ulen;
		uint32_t dup_flags;
		size_t big;		// Every 7th value has this size.
	} cases[] = {
	    {"1K small", 1024, 0, 40},
	    {"1K overflow", 1024, 0, 400},
	    {"4K overflow", 4096, 0, 2000},
	    {"1K sorted dups", 1024, DB_DUPSORT, 40},
	    {"64K unsorted dups overflow", 65536, DB_DUP, 900},
	};
	for (const auto &tc : cases) {
		SCOPED_TRACE(tc.name);
		PageEnv e;
		Tree t(e, "bulk.db", DB_BTREE,
		    [&](DB *dbp) { set_small_pages(dbp, tc.dup_flags); });
		ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
		for (int i = 0; i < 300; ++i) {
			std::string v = (i % 7 == 0) ?
			    std::string(tc.big, (char)('a' + i % 26)) :
			    "v" + std::to_string(i);
			ASSERT_EQ(t.put(key_of(tc.dup_flags ? i / 3 : i), v), 0)
			    << e.cap.all_errors();
		}
		// Deleted items are left out.
		for (int i = 0; i < 300 && tc.dup_flags == 0; i += 11) {
			ASSERT_EQ(t.del(key_of(i)), 0);
		}
		Pairs want = t.scan();
		DBC *c = t.cursor();
		Pairs got;
		int calls = 0;
		ASSERT_EQ(bulk_scan(c, DB_FIRST, DB_NEXT, tc.ulen, &got,
		    &calls), 0) << e.cap.all_errors();
		EXPECT_EQ(got, want);
		if (tc.ulen == 1024) {
			EXPECT_GT(calls, 3);
		}
		ASSERT_EQ(c->close(c), 0);
	}
}

TEST(BulkGet, NextNodupReturnsOnePairPerKey)
{
	PageEnv e;
	Tree t(e, "nodup.db", DB_BTREE,
	    [](DB *dbp) { set_small_pages(dbp, DB_DUPSORT); });
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	Pairs want;
	for (int i = 0; i < 60; ++i) {
		for (int j = 0; j < 4; ++j) {
			ASSERT_EQ(t.put(key_of(i), "d" + std::to_string(j)),
			    0);
		}
		want.emplace_back(key_of(i), "d0");
	}
	DBC *c = t.cursor();
	Pairs got;
	int calls = 0;
	ASSERT_EQ(bulk_scan(c, DB_FIRST, DB_NEXT_NODUP, 1024, &got, &calls),
	    0);
	// The first call starts on the first pair with DB_FIRST, which
	// returns duplicates as well; from then on one pair per key.
	Pairs tail;
	for (const auto &p : got)
		if (tail.empty() || tail.back().first != p.first)
			tail.push_back(p);
	EXPECT_EQ(tail, want);
	ASSERT_EQ(c->close(c), 0);

	c = t.cursor();
	got.clear();
	std::string k = key_of(9);
	DBT key = dbt(k);
	UserBuf b(1024);
	ASSERT_EQ(c->get(c, &key, &b.dbt, DB_SET), 0);
	ASSERT_EQ(c->get(c, &key, &b.dbt, DB_NEXT_NODUP | DB_MULTIPLE_KEY),
	    0);
	got = parse_key(&b.dbt);
	ASSERT_FALSE(got.empty());
	for (size_t i = 0; i < got.size(); ++i) {
		EXPECT_EQ(got[i], Pairs::value_type(key_of(10 + (int)i), "d0"));
	}
	ASSERT_EQ(c->close(c), 0);
}

TEST(BulkGet, DuplicatesShareOneKeyCopy)
{
	PageEnv e;
	Tree t(e, "share.db", DB_BTREE,
	    [](DB *dbp) { set_small_pages(dbp, DB_DUP); });
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	for (int j = 0; j < 5; ++j)
		ASSERT_EQ(t.put("dupkey", "item" + std::to_string(j)), 0);
	ASSERT_EQ(t.put("other", "x"), 0);
	DBC *c = t.cursor();
	UserBuf b(1024);
	DBT key;
	memset(&key, 0, sizeof(key));
	ASSERT_EQ(c->get(c, &key, &b.dbt, DB_FIRST | DB_MULTIPLE_KEY), 0);
	std::vector<const void *> kp;
	Pairs got = parse_key(&b.dbt, &kp);
	ASSERT_EQ(got.size(), 6u);
	for (int j = 0; j < 5; ++j) {
		EXPECT_EQ(got[j].second, "item" + std::to_string(j));
		EXPECT_EQ(kp[j], kp[0]);
	}
	EXPECT_EQ(got[5], Pairs::value_type("other", "x"));
	ASSERT_EQ(c->close(c), 0);
}

TEST(BulkGet, MultipleReturnsOneKeysDuplicatesAcrossCalls)
{
	PageEnv e;
	std::unique_ptr<Tree> tp;
	std::vector<std::string> want;
	ASSERT_NO_FATAL_FAILURE(open_dup_set(e, &tp, "dups.db", "before", 12,
	    [](int j) {
		char v[64];
		snprintf(v, sizeof(v), "dup%02d-%040d", j, j);
		return std::string(v);
	    }, "after", &want));
	Tree &t = *tp;

	// A buffer holding the whole set.
	DBC *c = t.cursor();
	UserBuf b(4096);
	std::string k = "m";
	DBT key = dbt(k);
	ASSERT_EQ(c->get(c, &key, &b.dbt, DB_SET | DB_MULTIPLE), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(multiple_data(&b.dbt), want);
	EXPECT_EQ(c->get(c, &key, &b.dbt, DB_NEXT_DUP | DB_MULTIPLE),
	    DB_NOTFOUND);
	ASSERT_EQ(c->close(c), 0);

	// DB->get: the whole set, or DB_BUFFER_SMALL with a usable size.
	UserBuf whole(4096);
	key = dbt(k);
	ASSERT_EQ(t.dbp->get(t.dbp, nullptr, &key, &whole.dbt, DB_MULTIPLE),
	    0) << e.cap.all_errors();
	EXPECT_EQ(multiple_data(&whole.dbt), want);
}

TEST(BulkGet, TooSmallBufferReportsTheSizeNeeded)
{
	PageEnv e;
	Tree t(e, "small.db", DB_BTREE,
	    [](DB *dbp) { set_small_pages(dbp, 0); });
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	std::string big(3000, 'q');
	ASSERT_EQ(t.put("big", big), 0);
	ASSERT_EQ(t.put("c", "small"), 0);
	DBC *c = t.cursor();
	UserBuf b(1024);
	DBT key;
	memset(&key, 0, sizeof(key));
	ASSERT_EQ(c->get(c, &key, &b.dbt, DB_FIRST | DB_MULTIPLE_KEY),
	    DB_BUFFER_SMALL);
	uint32_t need = b.dbt.size;
	EXPECT_EQ(need % 1024, 0u);
	EXPECT_GE(need, 3000u);
	UserBuf again(need);
	ASSERT_EQ(c->get(c, &key, &again.dbt, DB_FIRST | DB_MULTIPLE_KEY), 0);
	Pairs got = parse_key(&again.dbt);
	EXPECT_EQ(got, (Pairs{{"big", big}, {"c", "small"}}));
	ASSERT_EQ(c->close(c), 0);
}

TEST(BulkGet, OffPageDuplicatesResumeWithoutLossOrRepeat)
{
	PageEnv e;
	std::unique_ptr<Tree> tp;
	std::vector<std::string> want;
	ASSERT_NO_FATAL_FAILURE(open_dup_set(e, &tp, "opd.db", "first", 1000,
	    [](int j) {
		char v[32];
		snprintf(v, sizeof(v), "dup%04d", j);
		return std::string(v);
	    }, "last", &want));
	Tree &t = *tp;

	// DB_MULTIPLE over the key's tree, call after call.
	DBC *c = t.cursor();
	UserBuf b(1024);
	std::string k = "m";
	DBT key = dbt(k);
	std::vector<std::string> got;
	int calls = 0;
	uint32_t op = DB_SET;
	int ret;
	while ((ret = c->get(c, &key, &b.dbt, op | DB_MULTIPLE)) == 0) {
		std::vector<std::string> part = multiple_data(&b.dbt);
		ASSERT_FALSE(part.empty());
		got.insert(got.end(), part.begin(), part.end());
		op = DB_NEXT_DUP;
		++calls;
	}
	EXPECT_EQ(ret, DB_NOTFOUND) << e.cap.all_errors();
	EXPECT_EQ(got, want);
	EXPECT_GT(calls, 5);
	ASSERT_EQ(c->close(c), 0);

	// DB_MULTIPLE_KEY scans through the tree and on to the next key.
	c = t.cursor();
	Pairs pairs;
	ASSERT_EQ(bulk_scan(c, DB_FIRST, DB_NEXT, 2048, &pairs, &calls), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(pairs, t.scan());
	ASSERT_EQ(c->close(c), 0);

	// DB_NEXT_NODUP takes the tree's first item only.
	c = t.cursor();
	pairs.clear();
	ASSERT_EQ(bulk_scan(c, DB_FIRST, DB_NEXT_NODUP, 1024, &pairs, &calls),
	    0);
	Pairs firsts;
	for (const auto &p : pairs)
		if (firsts.empty() || firsts.back().first != p.first)
			firsts.push_back(p);
	EXPECT_EQ(firsts, (Pairs{{"a", "first"}, {"m", "dup0000"},
	    {"z", "last"}}));
	ASSERT_EQ(c->close(c), 0);

	// DB->get wants the whole set: too small, then the estimate grows
	// the buffer until it fits.
	uint32_t ulen = 1024;
	for (int round = 0; round < 64; ++round) {
		UserBuf all(ulen);
		key = dbt(k);
		ret = t.dbp->get(t.dbp, nullptr, &key, &all.dbt, DB_MULTIPLE);
		if (ret == 0) {
			EXPECT_EQ(multiple_data(&all.dbt), want);
			break;
		}
		ASSERT_EQ(ret, DB_BUFFER_SMALL) << e.cap.all_errors();
		ASSERT_GT(all.dbt.size, ulen);
		ulen = (all.dbt.size + 1023) & ~1023U;
	}
	EXPECT_EQ(ret, 0);
}

TEST(BulkGet, HandleGetReturnsEachKeysWholeSet)
{
	PageEnv e;
	Tree t(e, "sets.db", DB_BTREE,
	    [](DB *dbp) { set_small_pages(dbp, DB_DUP); });
	ASSERT_EQ(t.open_ret, 0) << e.cap.all_errors();
	for (int i = 0; i < 150; ++i) {
		for (int j = 0; j < 3; ++j) {
			ASSERT_EQ(t.put(key_of(i), "set" + std::to_string(j)),
			    0);
		}
	}
	for (int i = 0; i < 150; ++i) {
		SCOPED_TRACE(i);
		UserBuf b(1024);
		std::string k = key_of(i);
		DBT key = dbt(k);
		ASSERT_EQ(t.dbp->get(t.dbp, nullptr, &key, &b.dbt,
		    DB_MULTIPLE), 0) << e.cap.all_errors();
		EXPECT_EQ(multiple_data(&b.dbt), (std::vector<std::string>{
		    "set0", "set1", "set2"}));
	}
}

} // namespace
