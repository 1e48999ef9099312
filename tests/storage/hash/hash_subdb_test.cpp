// Hash subdatabases: several hash tables and a B-tree in one file, each
// growing through many doublings with their page groups taken behind the
// file's end that page 0 keeps; the geometry of a new table; reopening,
// type detection and verification; remove and rename, in transactions
// that commit and abort; an aborted create giving its pages back.
#include "../db/db_test_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

using namespace dbtest;

namespace {

// A 4-byte field of page pgno of a file of 512-byte pages, host order.
uint32_t
file_u32(const std::string &path, uint32_t pgno, uint32_t off)
{
	std::ifstream f(path, std::ios::binary);
	f.seekg((std::streamoff)pgno * 512 + off);
	uint32_t v = 0;
	f.read((char *)&v, sizeof(v));
	return f ? v : 0xffffffffU;
}

const uint32_t LAST_PGNO = 32, SPARES = 96;	/* meta page offsets */

struct SubFile {
	PageEnv e;
	std::string path = e.home.file("s.db");

	// Open subdatabase name of type (DB_UNKNOWN: as the file says).
	int open(DB **dbpp, DB_TXN *t, const char *name, DBTYPE type,
	    uint32_t flags = DB_CREATE)
	{
		DB *dbp = nullptr;
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
		if (type == DB_HASH) {
			EXPECT_EQ(dbp->set_h_ffactor(dbp, 4), 0);
		}
		int ret = dbp->open(dbp, t, "s.db", name, type, flags, 0644);
		if (ret != 0) {
			(void)dbp->close(dbp, 0);
			dbp = nullptr;
		}
		*dbpp = dbp;
		return ret;
	}
	static void put(DB *dbp, DB_TXN *t, const std::string &k,
	    const std::string &d)
	{
		ASSERT_EQ(kvtest::put(dbp, t, k, d), 0);
	}
	static std::map<std::string, std::string> scan(DB *dbp)
	{
		std::map<std::string, std::string> out;
		for (const auto &p : scan_pairs(dbp))
			EXPECT_TRUE(out.insert(p).second);
		return out;
	}
	int verify()
	{
		DB *dbp = nullptr;
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		return dbp->verify(dbp, path.c_str(), nullptr, nullptr, 0);
	}
};

std::map<std::string, std::string>
contents(const char *name, int n)
{
	std::map<std::string, std::string> m;
	for (int i = 0; i < n; ++i)
		m[std::string(name) + std::to_string(i)] =
		    std::string(20 + i % 40, 'a' + i % 26);
	return m;
}

} // namespace

// A new hash subdatabase's buckets are the pages behind the file's end:
// spares[0] and spares[1] are the old last page + 1, its two buckets the
// next two pages, and page 0 records the second as the file's last.
TEST(HashSubdb, NewTableTakesThePagesBehindTheFilesEnd)
{
	SubFile f;
	ASSERT_EQ(f.e.open_ret, 0);
	DB *bt = nullptr, *h = nullptr;
	ASSERT_EQ(f.open(&bt, nullptr, "tree", DB_BTREE), 0);
	for (int i = 0; i < 300; ++i)
		SubFile::put(bt, nullptr, "k" + std::to_string(i),
		    std::string(30, 'x'));
	ASSERT_EQ(bt->sync(bt, 0), 0);
	uint32_t before = file_u32(f.path, 0, LAST_PGNO);
	ASSERT_GT(before, 3u);
	ASSERT_EQ(f.open(&h, nullptr, "hash", DB_HASH), 0);
	ASSERT_EQ(h->sync(h, 0), 0);
	uint32_t meta = h->meta_pgno;
	EXPECT_EQ(meta, before + 1);
	EXPECT_EQ(file_u32(f.path, 0, LAST_PGNO), before + 3);
	EXPECT_EQ(file_u32(f.path, meta, SPARES), before + 2);
	EXPECT_EQ(file_u32(f.path, meta, SPARES + 4), before + 2);
	EXPECT_EQ(file_u32(f.path, meta, SPARES + 8), 0u);
	EXPECT_EQ(file_u32(f.path, meta, 48) & 0x2, 0x2u);	/* flags */
	EXPECT_EQ(h->close(h, 0), 0);
	EXPECT_EQ(bt->close(bt, 0), 0);
	EXPECT_EQ(f.verify(), 0) << f.e.cap.all_errors();
}

// Two hash tables and a B-tree written in turn grow their groups behind
// one another; every pair is found after a reopen by type detection, the
// file verifies, and a subdatabase of the other type or a plain hash file
// asked for a subdatabase is refused.
TEST(HashSubdb, TablesGrowSideBySideAndReopen)
{
	SubFile f;
	ASSERT_EQ(f.e.open_ret, 0);
	const char *names[] = {"one", "two", "tree"};
	DB *dbs[3];
	std::map<std::string, std::string> want[3];
	for (int i = 0; i < 3; ++i) {
		ASSERT_EQ(f.open(&dbs[i], nullptr, names[i],
		    i < 2 ? DB_HASH : DB_BTREE), 0) << f.e.cap.all_errors();
		want[i] = contents(names[i], 1500);
	}
	for (int n = 0; n < 1500; ++n)
		for (int i = 0; i < 3; ++i) {
			std::string k = std::string(names[i]) +
			    std::to_string(n);
			SubFile::put(dbs[i], nullptr, k, want[i][k]);
		}
	for (int i = 0; i < 3; ++i)
		ASSERT_EQ(dbs[i]->close(dbs[i], 0), 0);
	ASSERT_EQ(f.verify(), 0) << f.e.cap.all_errors();
	for (int i = 0; i < 3; ++i) {
		DB *dbp = nullptr;
		ASSERT_EQ(f.open(&dbp, nullptr, names[i], DB_UNKNOWN, 0), 0);
		DBTYPE type;
		ASSERT_EQ(dbp->get_type(dbp, &type), 0);
		EXPECT_EQ(type, i < 2 ? DB_HASH : DB_BTREE);
		EXPECT_TRUE(SubFile::scan(dbp) == want[i]) << names[i];
		if (i < 2) {
			HASH_STATISTICS *sp = nullptr;
			ASSERT_EQ(dbp->stat(dbp, nullptr, &sp, 0), 0);
			EXPECT_EQ(sp->keys, 1500u);
			EXPECT_GT(sp->buckets, 256u);
			free(sp);
		}
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
	DB *dbp = nullptr;
	EXPECT_NE(f.open(&dbp, nullptr, "one", DB_BTREE, 0), 0);
	EXPECT_NE(f.open(&dbp, nullptr, "tree", DB_HASH, 0), 0);
	EXPECT_EQ(f.open(&dbp, nullptr, "absent", DB_HASH, 0), ENOENT);

	ASSERT_EQ(db_create(&dbp, f.e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "plain.db", nullptr, DB_HASH,
	    DB_CREATE, 0644), 0);
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	ASSERT_EQ(db_create(&dbp, f.e.dbenv.get(), 0), 0);
	EXPECT_NE(dbp->open(dbp, nullptr, "plain.db", "sub", DB_HASH,
	    DB_CREATE, 0644), 0);
	(void)dbp->close(dbp, 0);
}

// Remove and rename of a hash subdatabase, each in a transaction that
// aborts (nothing changes) and then commits; the removed table's pages
// go to the free list and the file still verifies; an aborted create of
// a table leaves neither its entry nor its pages.
TEST(HashSubdb, RemoveRenameAndAbortedCreate)
{
	SubFile f;
	ASSERT_EQ(f.e.open_ret, 0);
	std::map<std::string, std::string> wa = contents("a", 800),
	    wb = contents("b", 800);
	DB *a = nullptr, *b = nullptr;
	ASSERT_EQ(f.open(&a, nullptr, "a", DB_HASH), 0);
	ASSERT_EQ(f.open(&b, nullptr, "b", DB_HASH), 0);
	for (auto &p : wa)
		SubFile::put(a, nullptr, p.first, p.second);
	for (auto &p : wb)
		SubFile::put(b, nullptr, p.first, p.second);
	ASSERT_EQ(a->close(a, 0), 0);
	ASSERT_EQ(b->close(b, 0), 0);

	DB *dbp = nullptr;
	for (int commit = 0; commit < 2; ++commit) {
		DB_TXN *t = f.e.begin();
		ASSERT_EQ(f.e.dbenv->dbremove(f.e.dbenv.get(), t, "s.db", "a",
		    0), 0) << f.e.cap.all_errors();
		ASSERT_EQ(f.e.dbenv->dbrename(f.e.dbenv.get(), t, "s.db", "b",
		    "c", 0), 0) << f.e.cap.all_errors();
		if (commit)
			ASSERT_EQ(t->commit(t, 0), 0);
		else
			ASSERT_EQ(t->abort(t), 0);
		EXPECT_EQ(f.open(&dbp, nullptr, "a", DB_UNKNOWN, 0),
		    commit ? ENOENT : 0);
		if (dbp != nullptr) {
			EXPECT_TRUE(SubFile::scan(dbp) == wa);
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
		ASSERT_EQ(f.open(&dbp, nullptr, commit ? "c" : "b",
		    DB_UNKNOWN, 0), 0);
		EXPECT_TRUE(SubFile::scan(dbp) == wb);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
		EXPECT_EQ(f.verify(), 0) << f.e.cap.all_errors();
	}

	// A table created and grown in a transaction that aborts (the
	// handle is closed after the abort).
	ASSERT_EQ(f.e.dbenv->memp_sync(f.e.dbenv.get(), nullptr), 0);
	uint32_t last = file_u32(f.path, 0, LAST_PGNO);
	DB_TXN *t = f.e.begin();
	ASSERT_EQ(f.open(&dbp, t, "new", DB_HASH), 0);
	for (int i = 0; i < 400; ++i)
		SubFile::put(dbp, t, "n" + std::to_string(i), "v");
	ASSERT_EQ(t->abort(t), 0) << f.e.cap.all_errors();
	ASSERT_EQ(dbp->close(dbp, 0), 0);
	EXPECT_EQ(f.open(&dbp, nullptr, "new", DB_HASH, 0), ENOENT);
	ASSERT_EQ(f.e.dbenv->memp_sync(f.e.dbenv.get(), nullptr), 0);
	EXPECT_EQ(file_u32(f.path, 0, LAST_PGNO), last);
	EXPECT_EQ(f.verify(), 0) << f.e.cap.all_errors();
}

// A process commits two hash subdatabases, then grows one of them much
// further in a transaction and dies without flushing its cache: recovery
// brings both back as committed (the uncommitted growth, with its page
// groups taken behind page 0's end of file, undone) and the file
// verifies.
TEST(HashSubdb, RecoveryAfterAProcessDies)
{
	TempDir home;
	const uint32_t flags = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
	    DB_INIT_MPOOL | DB_INIT_TXN;
	std::map<std::string, std::string> wa = contents("a", 1200),
	    wb = contents("b", 50);
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		DB_ENV *dbenv = nullptr;
		DB *a = nullptr, *b = nullptr;
		DB_TXN *t = nullptr;
		if (db_env_create(&dbenv, 0) != 0 ||
		    dbenv->open(dbenv, home.path().c_str(), flags, 0) != 0 ||
		    dbenv->txn_begin(dbenv, nullptr, &t, 0) != 0)
			_exit(2);
		for (DB **dbpp : {&a, &b})
			if (db_create(dbpp, dbenv, 0) != 0 ||
			    (*dbpp)->set_pagesize(*dbpp, 512) != 0 ||
			    (*dbpp)->open(*dbpp, t, "s.db", dbpp == &a ? "a" :
			    "b", DB_HASH, DB_CREATE, 0644) != 0)
				_exit(3);
		auto put = [&](DB *dbp, const std::string &k,
		    const std::string &d) {
			DBT key = dbt_of(k), data = dbt_of(d);
			if (dbp->put(dbp, t, &key, &data, 0) != 0)
				_exit(4);
		};
		for (auto &p : wa)
			put(a, p.first, p.second);
		for (auto &p : wb)
			put(b, p.first, p.second);
		if (t->commit(t, 0) != 0 ||
		    dbenv->txn_begin(dbenv, nullptr, &t, 0) != 0)
			_exit(5);
		for (auto &p : contents("x", 1500))
			put(b, p.first, p.second);
		_exit(0);	/* the growth of b is never committed */
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    flags | DB_RECOVER, 0), 0) << cap.all_errors();
	for (const char *name : {"a", "b"}) {
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, "s.db", name, DB_UNKNOWN, 0,
		    0), 0) << cap.all_errors();
		EXPECT_TRUE(SubFile::scan(dbp) == (*name == 'a' ? wa : wb));
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
	EXPECT_EQ(dbp->verify(dbp, home.file("s.db").c_str(), nullptr,
	    nullptr, 0), 0) << cap.all_errors();
}
