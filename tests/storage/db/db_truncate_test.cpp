// DB->truncate through the public calls: the count of discarded records,
// the refusals (secondary, positioned cursors, read-only, flags), the
// secondaries emptied with their primary, and the transactional forms.
#include "db_test_util.h"

#include <functional>

using namespace dbtest;

namespace {

DB *
open_db(PageEnv &e, const char *file, uint32_t dbflags = 0,
    uint32_t oflags = DB_CREATE | DB_AUTO_COMMIT, DBTYPE type = DB_BTREE)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	if (dbflags != 0) {
		EXPECT_EQ(dbp->set_flags(dbp, dbflags), 0);
	}
	EXPECT_EQ(dbp->open(dbp, nullptr, file, nullptr, type, oflags,
	    0644), 0) << e.cap.all_errors();
	return dbp;
}

void
fill(DB *dbp, int keys, int dups = 1)
{
	for (int i = 0; i < keys; ++i)
		for (int j = 0; j < dups; ++j) {
			std::string k = "k" + std::to_string(i);
			std::string v = "v" + std::to_string(j) +
			    std::string(40, 'x');
			ASSERT_EQ(kvtest::put(dbp, nullptr, k, v), 0);
		}
}

// The secondary key: the first byte of the data.
int
first_byte(DB *, const DBT *, const DBT *data, DBT *skey)
{
	memset(skey, 0, sizeof(*skey));
	skey->data = data->data;
	skey->size = 1;
	return 0;
}

} // namespace

// The count is the number of key/data pairs, duplicates included; the
// database is empty and usable after.
TEST(DbTruncate, Counts)
{
	const struct {
		int keys, dups;
		uint32_t flags;
	} cases[] = {
	    {0, 1, 0}, {1, 1, 0}, {500, 1, 0}, {20, 30, DB_DUP},
	    {50, 3, DB_DUPSORT},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.keys) + "x" +
		    std::to_string(c.dups));
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB *dbp = open_db(e, "t.db", c.flags);
		fill(dbp, c.keys, c.dups);
		uint32_t n = 12345;
		EXPECT_EQ(dbp->truncate(dbp, nullptr, &n, DB_AUTO_COMMIT), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(n, (uint32_t)(c.keys * c.dups));
		EXPECT_EQ(count_records(dbp), 0);
		fill(dbp, 3);
		EXPECT_EQ(count_records(dbp), 3);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// A hash database truncates through the same call, with and without a
// transaction; an abort brings the pairs back.
TEST(DbTruncate, HashDatabase)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = open_db(e, "h.db", 0, DB_CREATE | DB_AUTO_COMMIT, DB_HASH);
	fill(dbp, 300);
	DB_TXN *txn = nullptr;
	uint32_t n = 0;
	ASSERT_EQ(e.dbenv->txn_begin(e.dbenv.get(), nullptr, &txn, 0), 0);
	EXPECT_EQ(dbp->truncate(dbp, txn, &n, 0), 0) << e.cap.all_errors();
	EXPECT_EQ(n, 300u);
	ASSERT_EQ(txn->abort(txn), 0);
	EXPECT_EQ(count_records(dbp), 300);
	EXPECT_EQ(dbp->truncate(dbp, nullptr, &n, DB_AUTO_COMMIT), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(n, 300u);
	EXPECT_EQ(count_records(dbp), 0);
	fill(dbp, 3);
	EXPECT_EQ(count_records(dbp), 3);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

TEST(DbTruncate, Refusals)
{
	struct Case {
		const char *what;
		std::function<int(PageEnv &, DB *)> call;
		int ret;
		const char *message;
	};
	const Case cases[] = {
	    {"a flag",
		[](PageEnv &, DB *dbp) {
			uint32_t n;
			return dbp->truncate(dbp, nullptr, &n, DB_CREATE);
		},
		EINVAL, "illegal flag specified to DB->truncate"},
	    {"a positioned cursor on another handle",
		[](PageEnv &e, DB *dbp) {
			DB *other = open_db(e, "t.db");
			DBC *dbc = nullptr;
			EXPECT_EQ(other->cursor(other, nullptr, &dbc, 0), 0);
			DBT key, data;
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			EXPECT_EQ(dbc->get(dbc, &key, &data, DB_FIRST), 0);
			uint32_t n;
			int ret = dbp->truncate(dbp, nullptr, &n, 0);
			EXPECT_EQ(dbc->close(dbc), 0);
			EXPECT_EQ(other->close(other, 0), 0);
			return ret;
		},
		EINVAL, "DB->truncate not permitted with active cursors"},
	    {"a read-only handle",
		[](PageEnv &e, DB *) {
			DB *ro = open_db(e, "t.db", 0, DB_RDONLY);
			uint32_t n;
			int ret = ro->truncate(ro, nullptr, &n, 0);
			EXPECT_EQ(ro->close(ro, 0), 0);
			return ret;
		},
		EACCES, "DB->truncate: attempt to modify a read-only database"},
	    {"a secondary",
		[](PageEnv &e, DB *dbp) {
			DB *sdbp = open_db(e, "s.db", DB_DUPSORT);
			EXPECT_EQ(dbp->associate(dbp, nullptr, sdbp,
			    first_byte, DB_CREATE | DB_AUTO_COMMIT), 0)
			    << e.cap.all_errors();
			uint32_t n;
			int ret = sdbp->truncate(sdbp, nullptr, &n, 0);
			EXPECT_EQ(sdbp->close(sdbp, 0), 0);
			return ret;
		},
		EINVAL, "DB->truncate forbidden on secondary indices"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB *dbp = open_db(e, "t.db");
		fill(dbp, 10);
		e.cap.errors.clear();
		EXPECT_EQ(c.call(e, dbp), c.ret);
		EXPECT_TRUE(e.cap.has_error(c.message)) << e.cap.all_errors();
		EXPECT_EQ(count_records(dbp), 10);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// An open cursor that is not positioned does not stop truncate.
TEST(DbTruncate, UnpositionedCursor)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = open_db(e, "t.db");
	fill(dbp, 10);
	DB *other = open_db(e, "t.db");
	DBC *dbc = nullptr;
	ASSERT_EQ(other->cursor(other, nullptr, &dbc, 0), 0);
	uint32_t n = 0;
	EXPECT_EQ(dbp->truncate(dbp, nullptr, &n, 0), 0) << e.cap.all_errors();
	EXPECT_EQ(n, 10u);
	EXPECT_EQ(dbc->close(dbc), 0);
	EXPECT_EQ(other->close(other, 0), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// The secondaries are emptied with the primary, which alone is counted;
// an abort brings all of them back.
TEST(DbTruncate, SecondariesAndTransactions)
{
	for (int commit = 0; commit < 2; ++commit) {
		SCOPED_TRACE(commit ? "commit" : "abort");
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB *dbp = open_db(e, "t.db");
		DB *sdbp = open_db(e, "s.db", DB_DUPSORT);
		ASSERT_EQ(dbp->associate(dbp, nullptr, sdbp, first_byte,
		    DB_AUTO_COMMIT), 0) << e.cap.all_errors();
		fill(dbp, 25);
		ASSERT_EQ(count_records(sdbp), 25);
		DB_TXN *t = e.begin();
		uint32_t n = 0;
		ASSERT_EQ(dbp->truncate(dbp, t, &n, 0), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(n, 25u);
		ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0);
		EXPECT_EQ(count_records(dbp), commit ? 0 : 25);
		EXPECT_EQ(count_records(sdbp), commit ? 0 : 25);
		EXPECT_EQ(sdbp->close(sdbp, 0), 0);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// The fault-injection point stops truncate inside its own transaction,
// which is aborted: nothing is lost.
TEST(DbTruncate, AbortPointRollsBack)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB *dbp = open_db(e, "t.db");
	fill(dbp, 40);
	e.env()->test_abort = 3;
	uint32_t n = 0;
	EXPECT_EQ(dbp->truncate(dbp, nullptr, &n, 0), EINVAL);
	EXPECT_EQ(count_records(dbp), 40);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

namespace {

BT_STATISTICS
tree_stat(DB *dbp, DB_TXN *txn = nullptr)
{
	BT_STATISTICS st, *sp = nullptr;
	DBC *dbc = nullptr;
	memset(&st, 0, sizeof(st));
	EXPECT_EQ(dbp->cursor(dbp, txn, &dbc, 0), 0);
	EXPECT_EQ(__bam_stat_collect(dbc, &sp, 0), 0);
	EXPECT_EQ(dbc->close(dbc), 0);
	if (sp != nullptr) {
		st = *sp;
		free(sp);
	}
	return st;
}

} // namespace

// Truncate gives the tree's pages back instead of deleting record by
// record: internal, leaf, overflow and off-page duplicate pages all go to
// the free list (or off the file's end), the root stays as an empty leaf;
// an abort brings back the whole tree, overflow items included.
TEST(DbTruncate, FreesTheTreeAndAbortRestoresIt)
{
	const struct {
		const char *what;
		DBTYPE type;
		uint32_t flags;
		int dups;
	} cases[] = {
	    {"btree", DB_BTREE, 0, 1},
	    {"btree, off-page duplicates", DB_BTREE, DB_DUPSORT, 20},
	    {"btree with record numbers", DB_BTREE, DB_RECNUM, 1},
	};
	const int keys = 300;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		if (c.flags != 0) {
			ASSERT_EQ(dbp->set_flags(dbp, c.flags), 0);
		}
		ASSERT_EQ(dbp->open(dbp, nullptr, "t.db", nullptr, c.type,
		    DB_CREATE | DB_AUTO_COMMIT, 0644), 0)
		    << e.cap.all_errors();
		uint32_t total = 0;
		for (int i = 0; i < keys; ++i) {
			db_recno_t rno = (db_recno_t)i + 1;
			std::string k = "k" + std::to_string(i);
			// Every tenth item is bigger than a page.
			std::string v = std::to_string(i) +
			    std::string(i % 10 == 0 ? 700 : 20, 'x');
			DBT key = dbt_of(k), data = dbt_of(v);
			if (c.type == DB_RECNO) {
				key.data = &rno;
				key.size = sizeof(rno);
			}
			for (int j = 0; j < c.dups; ++j, ++total) {
				v[0] = (char)('a' + j % 26);
				ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data,
				    0), 0) << e.cap.all_errors();
			}
		}
		BT_STATISTICS before = tree_stat(dbp);
		EXPECT_GT(before.st_levels, 1u);
		EXPECT_GT(before.st_overflow_pages, 0u);

		for (int commit = 0; commit < 2; ++commit) {
			DB_TXN *t = e.begin();
			uint32_t n = 0;
			ASSERT_EQ(dbp->truncate(dbp, t, &n, 0), 0)
			    << e.cap.all_errors();
			EXPECT_EQ(n, total);
			BT_STATISTICS after = tree_stat(dbp, t);
			EXPECT_EQ(after.st_levels, 1u);
			EXPECT_EQ(after.st_leaf_pages, 1u);
			EXPECT_EQ(after.st_internal_pages + after.st_overflow_pages +
			    after.st_dup_pages, 0u);
			// The metadata page and the root are all that is used.
			EXPECT_EQ(after.st_free_pages + 2, after.st_page_count);
			if (commit) {
				ASSERT_EQ(t->commit(t, 0), 0);
				EXPECT_EQ(count_records(dbp), 0);
				break;
			}
			ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
			EXPECT_EQ(count_records(dbp), (int)total);
			BT_STATISTICS back = tree_stat(dbp);
			EXPECT_EQ(back.st_levels, before.st_levels);
			EXPECT_EQ(back.st_overflow_pages, before.st_overflow_pages);
			EXPECT_EQ(back.st_free_pages, before.st_free_pages);
		}
		// The emptied tree takes new records.
		const std::string again = "again", value = "value";
		EXPECT_EQ(kvtest::put(dbp, nullptr, again, value), 0);
		EXPECT_EQ(count_records(dbp), 1);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}
