// Bulk gets of recno databases: DB_MULTIPLE_KEY scans return (record
// number, data) and leave deleted records out, DB_MULTIPLE scans return
// the records by position with a deleted one as an empty item; both
// resume across calls and leaf pages with overflow records, start where
// the cursor stands, and a first record too big for the buffer reports
// the size needed and keeps the cursor's place.  DB->get with
// DB_MULTIPLE returns the records from its key on, all or nothing.
#include "bt_core_support.h"

#include <map>

using namespace btcore;
using namespace dbtest;

namespace {

const db_recno_t NRECS = 300;

// Record r's data: every 9th an overflow item on 512-byte pages.
std::string
value_of(db_recno_t r)
{
	if (r % 9 == 0)
		return std::string(700, (char)('a' + r % 26));
	return "r" + std::to_string(r);
}

bool
deleted(db_recno_t r)
{
	return r % 13 == 0;
}

// NRECS records on 512-byte pages, every 13th deleted (a placeholder).
struct Records {
	PageEnv e;
	Tree t{e, "bulk.rec", DB_RECNO,
	    [](DB *dbp) { EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0); }};

	Records()
	{
		EXPECT_EQ(t.open_ret, 0) << e.cap.all_errors();
		for (db_recno_t r = 1; r <= NRECS; ++r) {
			std::string v = value_of(r);
			DBT k = dbt_of(&r, sizeof(r)), d = dbt(v);
			EXPECT_EQ(t.dbp->put(t.dbp, nullptr, &k, &d, 0), 0);
		}
		for (db_recno_t r = 13; r <= NRECS; r += 13) {
			DBT k = dbt_of(&r, sizeof(r));
			EXPECT_EQ(t.dbp->del(t.dbp, nullptr, &k, 0), 0);
		}
	}
};

// The records of one bulk buffer by number: with record numbers from the
// buffer, else by position from first.
std::map<db_recno_t, std::string>
parse(DBT *d, uint32_t mode, db_recno_t first)
{
	std::map<db_recno_t, std::string> out;
	void *p;
	uint8_t *v;
	uint32_t vl = 0;
	db_recno_t r = first;
	DB_MULTIPLE_INIT(p, d);
	for (;;) {
		if (mode == DB_MULTIPLE_KEY)
			DB_MULTIPLE_RECNO_NEXT(p, d, r, v, vl);
		else
			DB_MULTIPLE_NEXT(p, d, v, vl);
		if (p == nullptr)
			break;
		EXPECT_EQ(out.count(r), 0U) << "record " << r << " twice";
		out[r] = std::string((char *)v, vl);
		++r;
	}
	return out;
}

// Every record from the cursor's first_op on, by bulk calls of mode; the
// number of calls in *calls.
int
bulk_scan(DBC *c, uint32_t first_op, db_recno_t at, uint32_t mode,
    uint32_t ulen, std::map<db_recno_t, std::string> *out, int *calls)
{
	UserBuf b(ulen);
	uint32_t op = first_op;
	*calls = 0;
	for (;;) {
		db_recno_t r = at, got = 0;
		DBT k = dbt_of(&r, sizeof(r));
		if (op == DB_NEXT) {
			k.data = &got;
			k.ulen = sizeof(got);
			k.flags = DB_DBT_USERMEM;
		}
		int ret = c->get(c, &k, &b.dbt, op | mode);
		if (ret == DB_NOTFOUND)
			return 0;
		if (ret != 0)
			return ret;
		++*calls;
		auto part = parse(&b.dbt, mode, *(db_recno_t *)k.data);
		if (part.empty())
			return EINVAL;
		for (const auto &rec : part) {
			EXPECT_EQ(out->count(rec.first), 0U)
			    << "record " << rec.first << " in two calls";
			(*out)[rec.first] = rec.second;
		}
		op = DB_NEXT;
	}
}

TEST(RecnoBulkGet, ScansResumeAcrossCallsAndPages)
{
	struct {
		const char *name;
		uint32_t mode;
		uint32_t ulen;
	} cases[] = {
	    {"records 1K", DB_MULTIPLE_KEY, 1024},
	    {"records 4K", DB_MULTIPLE_KEY, 4096},
	    {"records 64K", DB_MULTIPLE_KEY, 65536},
	    {"positions 1K", DB_MULTIPLE, 1024},
	    {"positions 64K", DB_MULTIPLE, 65536},
	};
	for (const auto &tc : cases) {
		SCOPED_TRACE(tc.name);
		Records recs;
		DBC *c = recs.t.cursor();
		std::map<db_recno_t, std::string> got;
		int calls = 0;
		ASSERT_EQ(bulk_scan(c, DB_FIRST, 0, tc.mode, tc.ulen, &got,
		    &calls), 0) << recs.e.cap.all_errors();
		ASSERT_EQ(c->close(c), 0);
		for (db_recno_t r = 1; r <= NRECS; ++r) {
			SCOPED_TRACE(r);
			if (!deleted(r)) {
				ASSERT_EQ(got.count(r), 1U);
				EXPECT_EQ(got[r], value_of(r));
			} else if (got.count(r) != 0) {
				// Only by position, as an empty item.
				EXPECT_EQ(tc.mode, (uint32_t)DB_MULTIPLE);
				EXPECT_EQ(got[r], "");
			}
		}
		EXPECT_LE(got.rbegin()->first, NRECS);
		if (tc.ulen == 1024) {
			EXPECT_GT(calls, 10);
		} else if (tc.ulen == 65536) {
			EXPECT_EQ(calls, 1);
		}
	}
}

TEST(RecnoBulkGet, StartsAtTheCursorsRecord)
{
	Records recs;
	for (uint32_t mode : {DB_MULTIPLE_KEY, DB_MULTIPLE}) {
		SCOPED_TRACE(mode);
		DBC *c = recs.t.cursor();
		std::map<db_recno_t, std::string> got;
		int calls = 0;
		ASSERT_EQ(bulk_scan(c, DB_SET, 100, mode, 4096, &got, &calls),
		    0) << recs.e.cap.all_errors();
		ASSERT_EQ(c->close(c), 0);
		ASSERT_FALSE(got.empty());
		EXPECT_EQ(got.begin()->first, 100U);
		EXPECT_EQ(got.begin()->second, value_of(100));
		EXPECT_EQ(got.rbegin()->first, NRECS);
	}
}

TEST(RecnoBulkGet, FirstRecordTooBigKeepsThePlace)
{
	Records recs;
	db_recno_t big = 50;
	std::string bigv(3000, 'B');
	DBT k = dbt_of(&big, sizeof(big)), d = dbt(bigv);
	ASSERT_EQ(recs.t.dbp->put(recs.t.dbp, nullptr, &k, &d, 0), 0);

	DBC *c = recs.t.cursor();
	db_recno_t at = big - 1;
	DBT ck = dbt_of(&at, sizeof(at)), cd;
	memset(&cd, 0, sizeof(cd));
	ASSERT_EQ(c->get(c, &ck, &cd, DB_SET), 0);
	for (uint32_t mode : {DB_MULTIPLE_KEY, DB_MULTIPLE}) {
		SCOPED_TRACE(mode);
		UserBuf small(1024);
		db_recno_t r = 0;
		DBT rk = dbt_of(&r, sizeof(r));
		rk.ulen = sizeof(r);
		rk.flags = DB_DBT_USERMEM;
		ASSERT_EQ(c->get(c, &rk, &small.dbt, DB_NEXT | mode),
		    DB_BUFFER_SMALL);
		EXPECT_GE(small.dbt.size, 3000U);
		// The cursor is still on the record before.
		ASSERT_EQ(c->get(c, &rk, &cd, DB_CURRENT), 0);
		EXPECT_EQ(r, big - 1);
		UserBuf fit(small.dbt.size);
		ASSERT_EQ(c->get(c, &rk, &fit.dbt, DB_NEXT | mode), 0);
		auto part = parse(&fit.dbt, mode, r);
		ASSERT_FALSE(part.empty());
		EXPECT_EQ(part.begin()->first, big);
		EXPECT_EQ(part.begin()->second, bigv);
		// Back to the record before for the other mode.
		ASSERT_EQ(c->get(c, &ck, &cd, DB_SET), 0);
	}
	ASSERT_EQ(c->close(c), 0);
}

TEST(RecnoBulkGet, HandleGetReturnsTheRecordsFromItsKeyOrNothing)
{
	Records recs;
	db_recno_t from = 200;
	DBT k = dbt_of(&from, sizeof(from));
	UserBuf all(65536);
	ASSERT_EQ(recs.t.dbp->get(recs.t.dbp, nullptr, &k, &all.dbt,
	    DB_MULTIPLE), 0) << recs.e.cap.all_errors();
	auto got = parse(&all.dbt, DB_MULTIPLE, from);
	ASSERT_EQ(got.size(), (size_t)(NRECS - from + 1));
	for (const auto &rec : got)
		EXPECT_EQ(rec.second, deleted(rec.first) ? "" :
		    value_of(rec.first)) << rec.first;

	UserBuf part(1024);
	ASSERT_EQ(recs.t.dbp->get(recs.t.dbp, nullptr, &k, &part.dbt,
	    DB_MULTIPLE), DB_BUFFER_SMALL);
	EXPECT_GT(part.dbt.size, 1024U);
	EXPECT_EQ(part.dbt.size % 1024, 0U);
}

} // namespace
