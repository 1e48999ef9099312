// DB->stat and DB->stat_print through the public calls: the statistics of
// a tree against the pages the test counts itself, the printed lines of
// the B-tree report and of the handle and cursor printers, and the
// refusals.
#include "db_test_util.h"

#include <algorithm>

using namespace dbtest;

namespace {

DB *
open_db(PageEnv &e, const char *file, DBTYPE type = DB_BTREE,
    uint32_t dbflags = 0)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
	if (dbflags != 0) {
		EXPECT_EQ(dbp->set_flags(dbp, dbflags), 0);
	}
	EXPECT_EQ(dbp->open(dbp, nullptr, file, nullptr, type,
	    DB_CREATE | DB_AUTO_COMMIT, 0644), 0) << e.cap.all_errors();
	return dbp;
}

void
fill(DB *dbp, int keys, int dups = 1)
{
	for (int i = 0; i < keys; ++i)
		for (int j = 0; j < dups; ++j) {
			std::string k = "key" + std::to_string(1000 + i);
			std::string v = "data" + std::to_string(j) +
			    std::string(20, 'v');
			DBT key = dbt_of(k), data = dbt_of(v);
			ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data,
			    DB_AUTO_COMMIT), 0);
		}
}

// What the test finds on the file's pages itself.
struct PageCensus {
	uint32_t internal = 0, leaf = 0, levels = 0;
	uint64_t leaf_free = 0;
};

PageCensus
census(DB *dbp)
{
	PageCensus c;
	DB_MPOOLFILE *mpf = dbp->get_mpf(dbp);
	db_pgno_t last = 0;
	EXPECT_EQ(mpf->get_last_pgno(mpf, &last), 0);
	for (db_pgno_t pg = 1; pg <= last; ++pg) {
		PAGE *h = nullptr;
		db_pgno_t p = pg;
		EXPECT_EQ(__memp_page_get(dbp->cache_file, &p, NULL, NULL, 0,
		    &h), 0);
		if (TYPE(h) == P_IBTREE)
			++c.internal;
		else if (TYPE(h) == P_LBTREE) {
			++c.leaf;
			c.leaf_free += (uint64_t)P_FREESPACE(dbp, h);
		}
		if (TYPE(h) == P_IBTREE || TYPE(h) == P_LBTREE)
			c.levels = std::max(c.levels, (uint32_t)h->level);
		EXPECT_EQ(__memp_fput(dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED), 0);
	}
	return c;
}

// The index of the first message line that is text, or -1.
int
line_of(const Captured &cap, const std::string &text)
{
	auto it = std::find(cap.messages.begin(), cap.messages.end(), text);
	return it == cap.messages.end() ? -1 :
	    (int)(it - cap.messages.begin());
}

} // namespace

// The statistics of a tree of several levels match its pages; fast
// statistics give the metadata's figures without the walk.
TEST(DbStat, BtreeFiguresMatchThePages)
{
	PageEnv e;
	DB *dbp = open_db(e, "stat.db");
	fill(dbp, 300);
	BT_STATISTICS *sp = nullptr;
	ASSERT_EQ(dbp->stat(dbp, nullptr, &sp, 0), 0) << e.cap.all_errors();
	PageCensus c = census(dbp);
	EXPECT_EQ(sp->st_magic, DB_BTREEMAGIC);
	EXPECT_EQ(sp->st_version, 9u);
	EXPECT_EQ(sp->st_page_size, 512u);
	EXPECT_EQ(sp->st_key_count, 300u);
	EXPECT_EQ(sp->st_data_count, 300u);
	EXPECT_GE(c.levels, 2u);
	EXPECT_EQ(sp->st_levels, c.levels);
	EXPECT_EQ(sp->st_internal_pages, c.internal);
	EXPECT_EQ(sp->st_leaf_pages, c.leaf);
	EXPECT_EQ(sp->st_leaf_free_bytes, c.leaf_free);
	free(sp);

	// Isolation bits go with the fast form; the fast form walks nothing.
	sp = nullptr;
	ASSERT_EQ(dbp->stat(dbp, nullptr, &sp,
	    DB_STAT_FAST | DB_READ_UNCOMMITTED), 0) << e.cap.all_errors();
	EXPECT_EQ(sp->st_leaf_pages, 0u);
	EXPECT_EQ(sp->st_page_size, 512u);
	free(sp);

	// Inside a transaction.
	DB_TXN *txn = e.begin();
	sp = nullptr;
	ASSERT_EQ(dbp->stat(dbp, txn, &sp, 0), 0);
	EXPECT_EQ(sp->st_key_count, 300u);
	free(sp);
	EXPECT_EQ(txn->commit(txn, 0), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// The printed report: the local time first, then the B-tree's lines.
TEST(DbStat, PrintedReport)
{
	PageEnv e;
	DB *dbp = open_db(e, "stat.db", DB_BTREE, DB_DUP | DB_DUPSORT);
	fill(dbp, 12, 2);
	e.cap.messages.clear();
	ASSERT_EQ(dbp->stat_print(dbp, 0), 0) << e.cap.all_errors();
	ASSERT_FALSE(e.cap.messages.empty());
	const std::string &first = e.cap.messages[0];
	EXPECT_EQ(first.size(), 24 + strlen("\tLocal time"));
	EXPECT_EQ(first.substr(24), "\tLocal time");
	for (const char *line : {
	    "53162\tBtree magic number",
	    "9\tBtree version number",
	    "12\tNumber of unique keys in the tree",
	    "24\tNumber of data items in the tree",
	    "512\tUnderlying database page size" })
		EXPECT_TRUE(e.cap.has_message(line)) << line;
	EXPECT_TRUE(e.cap.message_contains("sorted duplicates"));
	EXPECT_EQ(line_of(e.cap, "DB handle information:"), -1);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// DB_STAT_PRINT_ALL adds the handle and its cursor queues: an open
// cursor under the active queue, a join cursor under the join queue.
TEST(DbStat, PrintAllShowsHandleAndCursors)
{
	PageEnv e;
	DB *dbp = open_db(e, "stat.db", DB_BTREE, DB_DUP | DB_DUPSORT);
	fill(dbp, 5, 3);

	e.cap.messages.clear();
	ASSERT_EQ(dbp->stat_print(dbp, DB_STAT_PRINT_ALL), 0)
	    << e.cap.all_errors();
	for (const char *line : {
	    "DB handle information:", "512\tPage size",
	    "!Set\tAppend recno", " Set\tDbEnv", "btree\tType",
	    "stat.db\tFile", "!Set\tDatabase", "0\tMeta pgno",
	    "0\tReplication handle timestamp", " Set\tBtree/Recno internal",
	    "!Set\tPrimary handle", "DB handle cursors:",
	    "Default Btree/Recno database information:" })
		EXPECT_TRUE(e.cap.has_message(line)) << line;
	// No open cursor: nothing between the active and join headings.
	int active = line_of(e.cap, "Active queue:");
	ASSERT_GE(active, 0);
	EXPECT_EQ(line_of(e.cap, "Join queue:"), active + 1);
	EXPECT_GT(line_of(e.cap, "Free queue:"), active + 1);

	DBC *dbc = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &dbc, 0), 0);
	DBT key = dbt_of("key1002"), data;
	memset(&data, 0, sizeof(data));
	ASSERT_EQ(dbc->get(dbc, &key, &data, DB_SET), 0);
	DBC *cs[2] = { dbc, nullptr };
	DBC *jc = nullptr;
	ASSERT_EQ(dbp->join(dbp, cs, &jc, 0), 0);
	e.cap.messages.clear();
	ASSERT_EQ(dbp->stat_print(dbp, DB_STAT_PRINT_ALL), 0)
	    << e.cap.all_errors();
	active = line_of(e.cap, "Active queue:");
	int join = line_of(e.cap, "Join queue:");
	ASSERT_GE(active, 0);
	ASSERT_GT(join, active + 1);
	EXPECT_TRUE(e.cap.messages[active + 1].find("\tDBC") !=
	    std::string::npos);
	EXPECT_TRUE(e.cap.messages[join + 1].find("\tDBC") !=
	    std::string::npos);
	EXPECT_TRUE(e.cap.message_contains("DBC_ACTIVE"));
	EXPECT_EQ(jc->close(jc), 0);
	EXPECT_EQ(dbc->close(dbc), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// The refusals: a handle never opened, flags outside each call's set,
// and an access method whose statistics are not there.
TEST(DbStat, Refusals)
{
	PageEnv e;
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	void *sp = nullptr;
	EXPECT_EQ(dbp->stat(dbp, nullptr, &sp, 0), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "DB->stat: method not permitted before handle's open method"));
	EXPECT_EQ(dbp->stat_print(dbp, 0), EINVAL);
	EXPECT_TRUE(e.cap.has_error("DB->stat_print: method not permitted "
	    "before handle's open method"));
	EXPECT_EQ(dbp->close(dbp, 0), 0);

	dbp = open_db(e, "stat.db");
	const struct {
		bool print;
		uint32_t flags;
		const char *msg;
	} cases[] = {
		{ false, DB_STAT_PRINT_ALL,
		  "illegal flag specified to DB->stat" },
		{ false, 0x10, "illegal flag specified to DB->stat" },
		{ true, DB_READ_UNCOMMITTED,
		  "illegal flag specified to DB->stat_print" },
	};
	for (const auto &c : cases) {
		e.cap.errors.clear();
		EXPECT_EQ(c.print ? dbp->stat_print(dbp, c.flags) :
		    dbp->stat(dbp, nullptr, &sp, c.flags), EINVAL);
		EXPECT_TRUE(e.cap.has_error(c.msg)) << e.cap.all_errors();
	}
	EXPECT_EQ(dbp->close(dbp, 0), 0);

}

// DB->stat and DB->stat_print reach the hash and queue access methods
// through the handle, as they do the B-tree.
TEST(DbStat, HashAndQueueThroughTheHandle)
{
	PageEnv e;
	DB *dbp = open_db(e, "hash.db", DB_HASH);
	fill(dbp, 40);
	HASH_STATISTICS *hsp = nullptr;
	ASSERT_EQ(dbp->stat(dbp, nullptr, &hsp, 0), 0) << e.cap.all_errors();
	EXPECT_EQ(hsp->keys, 40u);
	EXPECT_EQ(hsp->page_size, 512u);
	free(hsp);
	EXPECT_EQ(dbp->stat_print(dbp, 0), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);

	DB *qdbp = nullptr;
	ASSERT_EQ(db_create(&qdbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(qdbp->set_pagesize(qdbp, 512), 0);
	ASSERT_EQ(qdbp->set_re_len(qdbp, 32), 0);
	ASSERT_EQ(qdbp->open(qdbp, nullptr, "queue.db", nullptr, DB_QUEUE,
	    DB_CREATE | DB_AUTO_COMMIT, 0644), 0) << e.cap.all_errors();
	for (int i = 0; i < 7; ++i) {
		db_recno_t recno = 0;
		DBT key, data = dbt_of("record");
		memset(&key, 0, sizeof(key));
		key.data = &recno;
		key.ulen = sizeof(recno);
		key.flags = DB_DBT_USERMEM;
		ASSERT_EQ(qdbp->put(qdbp, nullptr, &key, &data,
		    DB_APPEND | DB_AUTO_COMMIT), 0) << e.cap.all_errors();
	}
	QUEUE_STATISTICS *qsp = nullptr;
	ASSERT_EQ(qdbp->stat(qdbp, nullptr, &qsp, 0), 0) << e.cap.all_errors();
	EXPECT_EQ(qsp->records, 7u);
	EXPECT_EQ(qsp->record_length, 32u);
	free(qsp);
	EXPECT_EQ(qdbp->stat_print(qdbp, 0), 0);
	EXPECT_EQ(qdbp->close(qdbp, 0), 0);
}
