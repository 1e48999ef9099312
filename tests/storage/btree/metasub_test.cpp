// The first pages of a new subdatabase or named in-memory B-tree,
// created in a transaction, are logged as whole page images (metasub,
// 142): the metadata page and the root leaf, each image the page as it
// stands, and the page carries the record's LSN.  Aborting the creating
// transaction undoes them, and the database is not there afterwards.
#include "model_tree_check.h"

#include <vector>

using namespace dbtest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;

struct Image {
	DB_LSN lsn;
	uint32_t pgno;
	std::string page;
};

// The metasub records of the log, in order.
std::vector<Image>
metasub_records(DB_ENV *dbenv)
{
	std::vector<Image> out;
	DB_LOGC *c = nullptr;
	if (dbenv->log_cursor(dbenv, &c, 0) != 0)
		return out;
	DB_LSN lsn;
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	for (int r = c->get(c, &lsn, &rec, DB_FIRST); r == 0;
	    r = c->get(c, &lsn, &rec, DB_NEXT)) {
		CRDEL_METASUB_ARGS *a = nullptr;
		uint32_t type;
		memcpy(&type, rec.data, 4);
		if (type != DB___crdel_metasub ||
		    __crdel_metasub_read(dbenv->env, rec.data, rec.size, &a) != 0)
			continue;
		out.push_back({lsn, a->pgno,
		    std::string((const char *)a->page.data, a->page.size)});
		__os_free(dbenv->env, a);
	}
	(void)c->close(c, 0);
	return out;
}

struct TxnEnv {
	kvtest::ScratchEnv scratch;
	const TempDir &home = scratch.dir();
	DB_ENV *dbenv = nullptr;
	TxnEnv()
	{
		kvtest::ScratchOptions o;
		o.flags = ENV_FLAGS;
		o.mode = 0;
		o.capture_messages = false;
		EXPECT_EQ(scratch.open(o), 0) << scratch.cap.all_errors();
		dbenv = scratch.get();
	}
	// Create file/dname (file null: in memory) in a transaction.
	int create(const char *file, const char *dname, bool commit,
	    DB **dbpp)
	{
		DB_TXN *txn = nullptr;
		EXPECT_EQ(dbenv->txn_begin(dbenv, NULL, &txn, 0), 0);
		DB *dbp = nullptr;
		EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
		(void)dbp->set_pagesize(dbp, 512);
		int ret = dbp->open(dbp, txn, file, dname, DB_BTREE, DB_CREATE,
		    0644);
		if (ret != 0) {
			(void)txn->abort(txn);
			(void)dbp->close(dbp, 0);
			return ret;
		}
		ret = commit ? txn->commit(txn, 0) : txn->abort(txn);
		*dbpp = dbp;
		return ret;
	}
	// The page pgno of dbp as it lies in the cache.
	std::string page(DB *dbp, uint32_t pgno)
	{
		DB_MPOOLFILE *mpf = dbp->get_mpf(dbp);
		void *p = nullptr;
		db_pgno_t pg = pgno;
		if (mpf->get(mpf, &pg, NULL, 0, &p) != 0)
			return "";
		std::string s((const char *)p, 512);
		(void)mpf->put(mpf, p, DB_PRIORITY_UNCHANGED, 0);
		return s;
	}
};

// Two images, of the metadata page and of its root leaf, each the page
// as it stands after the commit.
void
expect_first_pages(TxnEnv &e, DB *dbp, uint32_t meta_pgno)
{
	std::vector<Image> recs = metasub_records(e.dbenv);
	ASSERT_EQ(recs.size(), 2u);
	EXPECT_EQ(recs[0].pgno, meta_pgno);
	DB_BTREE_META meta;
	ASSERT_EQ(recs[0].page.size(), 512u);
	memcpy(&meta, recs[0].page.data(), sizeof(meta));
	EXPECT_EQ(meta.dbmeta.magic, (uint32_t)DB_BTREEMAGIC);
	EXPECT_EQ(meta.dbmeta.type, P_BTREE_META);
	const Image &root = recs[1];
	ASSERT_EQ(root.page.size(), 512u);
	PAGE h;
	memcpy(&h, root.page.data(), SIZEOF_PAGE);
	EXPECT_EQ(h.type, P_LBTREE);
	EXPECT_EQ(h.level, LEAF_LEVEL);
	EXPECT_EQ(h.entries, 0);
	std::string now = e.page(dbp, root.pgno);
	ASSERT_EQ(now.size(), 512u);
	DB_LSN lsn;
	memcpy(&lsn, now.data(), sizeof(lsn));
	EXPECT_EQ(lsn.file, root.lsn.file);
	EXPECT_EQ(lsn.offset, root.lsn.offset);
	EXPECT_EQ(now.substr(8), root.page.substr(8));
}

} // namespace

TEST(BtreeMetasub, NewSubdatabaseLogsItsFirstPages)
{
	TxnEnv e;
	DB *dbp = nullptr;
	ASSERT_EQ(e.create("m.db", "one", true, &dbp), 0);
	expect_first_pages(e, dbp, dbp->meta_pgno);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

TEST(BtreeMetasub, InMemoryDatabaseLogsItsFirstPages)
{
	TxnEnv e;
	DB *dbp = nullptr;
	ASSERT_EQ(e.create(nullptr, "mem", true, &dbp), 0);
	expect_first_pages(e, dbp, PGNO_BASE_MD);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

TEST(BtreeMetasub, AbortedSubdatabaseCreateLeavesNothing)
{
	TxnEnv e;
	DB *first = nullptr;
	ASSERT_EQ(e.create("m.db", "one", true, &first), 0);
	EXPECT_EQ(first->close(first, 0), 0);
	DB *dbp = nullptr;
	ASSERT_EQ(e.create("m.db", "two", false, &dbp), 0);
	EXPECT_EQ(metasub_records(e.dbenv).size(), 4u);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	DB *again = nullptr;
	ASSERT_EQ(db_create(&again, e.dbenv, 0), 0);
	EXPECT_EQ(again->open(again, NULL, "m.db", "two", DB_BTREE, 0, 0),
	    ENOENT);
	EXPECT_EQ(again->close(again, 0), 0);
	ASSERT_EQ(db_create(&again, e.dbenv, 0), 0);
	EXPECT_EQ(again->open(again, NULL, "m.db", "one", DB_BTREE, 0, 0), 0);
	EXPECT_EQ(again->close(again, 0), 0);
}
