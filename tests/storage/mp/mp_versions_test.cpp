// Multiversion page get: a transaction's copy-on-write version, what
// snapshot readers see before and after the writer commits, a writer that
// meets another transaction's newer version, and a reader that can see no
// version.  Also: a private environment's teardown, and the release of a
// dead thread's pins.
#include "mp_test_util.h"
#include "mp/mp_int.h"

using namespace mptest;

namespace {

// A transaction as the cache sees one: a handle and its shared record.
struct Txn {
	TXN_RECORD rec;
	DB_TXN txn;

	explicit Txn(bool snapshot, DB_LSN read = {0xFFFFFFFFU, 0xFFFFFFFFU})
	{
		memset(&rec, 0, sizeof(rec));
		memset(&txn, 0, sizeof(txn));
		rec.read_lsn = read;
		MAX_LSN(rec.visible_lsn);
		txn.record = &rec;
		if (snapshot)
			txn.flags = TXN_SNAPSHOT;
	}
	void commit(uint32_t file, uint32_t offset)
	{
		rec.visible_lsn.file = file;
		rec.visible_lsn.offset = offset;
	}
};

class Versions : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
		path = env.file("v.db");
		make_file(path, 4 * 4096, 'o');
		ASSERT_EQ(f.open_internal(path.c_str(), DB_MULTIVERSION, 4096),
		    0) << env.cap.all_errors();
		ASSERT_EQ(f.mfp()->multiversion, 1);
	}
	// Get page 1 for txn with flags, read its first byte, put it.
	int peek(Txn *t, uint32_t flags, char *byte, char set = 0)
	{
		db_pgno_t pg = 1;
		void *p;
		int ret = f->get(f.get(), &pg, t == nullptr ? nullptr : &t->txn,
		    flags, &p);
		if (ret != 0)
			return ret;
		*byte = *(char *)p;
		if (set != 0)
			*(char *)p = set;
		return f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0);
	}
	Env env;
	File f{env};
	std::string path;
};

TEST_F(Versions, CopyOnWriteAndSnapshotReads)
{
	char b;
	Txn writer(false);
	ASSERT_EQ(peek(&writer, DB_MPOOL_DIRTY, &b, 'w'), 0) << env.cap.all_errors();
	EXPECT_EQ(b, 'o');
	EXPECT_EQ(writer.rec.mvcc_ref, 1u);
	EXPECT_NE(writer.rec.mvcc_mutex, MUTEX_INVALID);

	// The writer's own later gets see its version without another copy.
	ASSERT_EQ(peek(&writer, DB_MPOOL_DIRTY, &b), 0);
	EXPECT_EQ(b, 'w');
	EXPECT_EQ(writer.rec.mvcc_ref, 1u);

	// Readers: without a transaction the newest version; a snapshot
	// reader the newest one visible at its read LSN.
	ASSERT_EQ(peek(nullptr, 0, &b), 0);
	EXPECT_EQ(b, 'w');
	Txn early(true, {1, 10});
	ASSERT_EQ(peek(&early, 0, &b), 0);
	EXPECT_EQ(b, 'o');
	writer.commit(1, 50);
	Txn late(true, {1, 100});
	ASSERT_EQ(peek(&late, 0, &b), 0);
	EXPECT_EQ(b, 'w');
	ASSERT_EQ(peek(&early, 0, &b), 0);
	EXPECT_EQ(b, 'o');

	// A snapshot writer whose version is not the newest loses.
	EXPECT_EQ(peek(&early, DB_MPOOL_DIRTY, &b), DB_LOCK_DEADLOCK);
	EXPECT_EQ(f->pin_count, 0u);
	EXPECT_EQ(f.mfp()->block_count, 2u);
}

// An old version frozen out to its bucket's freezer file is thawed back
// into a buffer when a snapshot reader asks for it.
TEST_F(Versions, FrozenVersionIsThawedForReader)
{
	char b;
	Txn writer(false);
	ASSERT_EQ(peek(&writer, DB_MPOOL_DIRTY, &b, 'w'), 0);
	DB_MPOOL *dbmp = env.dbmp();
	REGINFO *infop;
	DB_MPOOL_BUCKET *hp;
	uint32_t bucket;
	ASSERT_EQ(__memp_bucket_lookup(env.env(), f.mfp(), 1, &infop, nullptr,
	    &bucket), 0);
	hp = &MP_HTAB(infop)[bucket];
	BH *newest = BH_FIRST(hp);
	while (newest != nullptr && newest->pgno != 1)
		newest = BH_NEXT(newest);
	ASSERT_NE(newest, nullptr);
	BH *old = BH_OLDER(newest);
	ASSERT_NE(old, nullptr);
	ASSERT_FALSE(F_ISSET(old, BH_DIRTY));

	// Freeze the old version as the allocator does, then drop it.
	__atomic_add_fetch(&old->ref, 1, __ATOMIC_ACQ_REL);
	ASSERT_EQ(MUTEX_LOCK(env.env(), old->mtx_buf), 0);
	F_SET(old, BH_EXCLUSIVE);
	int need = 0;
	ASSERT_EQ(__memp_bh_freeze(dbmp, infop, hp, old, &need), 0)
	    << env.cap.all_errors();
	BH *frozen = BH_OLDER(newest);
	ASSERT_NE(frozen, old);
	ASSERT_TRUE(F_ISSET(frozen, BH_FROZEN));
	F_CLR(old, BH_EXCLUSIVE);
	ASSERT_EQ(MUTEX_LOCK(env.env(), hp->mtx_hash), 0);
	ASSERT_EQ(__memp_buffer_free(dbmp, infop, f.mfp(), hp, old,
	    BH_FREE_MEMORY), 0);

	Txn early(true, {1, 10});
	ASSERT_EQ(peek(&early, 0, &b), 0) << env.cap.all_errors();
	EXPECT_EQ(b, 'o');
	BH *thawed = BH_OLDER(newest);
	ASSERT_NE(thawed, nullptr);
	EXPECT_FALSE(F_ISSET(thawed, BH_FROZEN));
	EXPECT_EQ(hp->hash_thawed, 1u);
	ASSERT_EQ(peek(nullptr, 0, &b), 0);
	EXPECT_EQ(b, 'w');
	EXPECT_EQ(f->pin_count, 0u);
}

TEST_F(Versions, NoVisibleVersion)
{
	Txn creator(false);
	db_pgno_t pg = 0;
	void *p;
	ASSERT_EQ(f->get(f.get(), &pg, &creator.txn, DB_MPOOL_NEW, &p), 0);
	EXPECT_EQ(pg, 4u);
	EXPECT_EQ(BH_OF_PAGE(p)->td_off, __txn_record_off(env.env(),
	    &creator.rec));
	ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	Txn reader(true, {1, 1});
	pg = 4;
	EXPECT_EQ(f->get(f.get(), &pg, &reader.txn, 0, &p), DB_PAGE_NOTFOUND);
	EXPECT_EQ(f->pin_count, 0u);
	// The page leaves the cache with its owner's reference.
	ASSERT_EQ(f.close(), 0);
}

// A private environment frees every buffer, record and table at close
// (the sanitizer build checks that nothing leaks), with or without mutexes.
TEST(CachePrivate, TeardownFreesEverything)
{
	for (uint32_t thread : { 0u, (uint32_t)DB_THREAD }) {
		EnvConfig cfg;
		cfg.flags = DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE | thread;
		cfg.bytes = 64 * 1024;
		Env env(cfg);
		ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
		File named(env), tmp(env), mem(env);
		ASSERT_EQ(named.open(env.file("n.db").c_str(), DB_CREATE, 1024),
		    0);
		ASSERT_EQ(tmp.open(nullptr, 0, 1024), 0);
		ASSERT_EQ(mem->set_flags(mem.get(), DB_MPOOL_NOFILE, 1), 0);
		ASSERT_EQ(mem.open("mem", DB_CREATE, 1024), 0);
		// The in-memory file stays resident: it gets fewer pages.
		for (File *f : { &named, &tmp, &mem })
			for (int i = 0; i < (f == &mem ? 20 : 200); ++i) {
				db_pgno_t pg = 0;
				void *p;
				ASSERT_EQ((*f)->get(f->get(), &pg, nullptr,
				    DB_MPOOL_NEW, &p), 0) << env.cap.all_errors();
				ASSERT_EQ((*f)->put(f->get(), p,
				    DB_PRIORITY_UNCHANGED, 0), 0);
			}
		ASSERT_EQ(named.close(), 0);
		ASSERT_EQ(tmp.close(), 0);
		ASSERT_EQ(mem.close(), 0);
		EXPECT_EQ(env.close(), 0) << env.cap.all_errors();
	}
}

// The pins a thread left behind are put by the failure check's call.
TEST(CacheDeadThread, PinsAreReleased)
{
	EnvConfig cfg;
	cfg.thread_count = 20;
	Env env(cfg);
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	std::string path = env.file("t.db");
	make_file(path, 8 * 4096);
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	DB_THREAD_INFO *ip = nullptr;
	void *pages[6];
	for (db_pgno_t i = 0; i < 6; ++i) {
		db_pgno_t pg = i;
		ASSERT_EQ(f->get(f.get(), &pg, nullptr,
		    i % 2 ? DB_MPOOL_DIRTY : 0, &pages[i]), 0);
	}
	ASSERT_EQ(__env_enter(env.env(), &ip), 0);
	__env_leave(env.env(), ip);
	ASSERT_EQ(ip->dbth_pincount, 6);
	ASSERT_EQ(__memp_release_thread_pins(env.env(), ip), 0);
	EXPECT_EQ(ip->dbth_pincount, 0);
	for (void *p : pages)
		EXPECT_EQ(BH_OF_PAGE(p)->ref, 0u);
	// The handle still counts the gets the dead thread made.
	EXPECT_EQ(f->pin_count, 6u);
	f->pin_count = 0;
	// The released pages can be latched again, exclusively.
	db_pgno_t pg = 1;
	void *p;
	ASSERT_EQ(f->get(f.get(), &pg, nullptr, DB_MPOOL_DIRTY, &p), 0);
	ASSERT_EQ(f->put(f.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
}

} // namespace
