// Helpers of the page-layer tests: an environment with locks, a log,
// transactions and a cache (optionally encrypted), database files of
// small pages opened as handles registered under a log file id, cursors
// on them, and record bodies built from argument structures.
#ifndef DB_TEST_UTIL_H
#define DB_TEST_UTIL_H

#include "../env/env_test_util.h"
#include "dbreg/dbreg_int.h"

#include <atomic>
#include <cstdio>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dbtest {

using envtest::Captured;
using envtest::Env;
using envtest::TempDir;

const uint32_t OPEN_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;

// The scratch environment of the page-layer tests: OPEN_FLAGS and extra,
// and anything configure sets before the open.
inline kvtest::ScratchOptions
page_env_options(uint32_t extra = 0,
    std::function<void(DB_ENV *)> configure = nullptr)
{
	kvtest::ScratchOptions o;
	o.flags = OPEN_FLAGS | extra;
	o.mode = 0;
	o.configure = std::move(configure);
	return o;
}

struct PageEnv {
	kvtest::ScratchEnv dbenv;
	const TempDir &home = dbenv.dir();
	Captured &cap = dbenv.cap;
	int open_ret;

	explicit PageEnv(const char *passwd = nullptr, uint32_t extra = 0)
	{
		open_ret = dbenv.open(page_env_options(extra, [passwd](DB_ENV *d) {
			if (passwd != nullptr) {
				EXPECT_EQ(d->set_encrypt(d, passwd,
				    DB_ENCRYPT_AES), 0);
			}
		}));
	}
	// Tests of damaged pages panic the environment; a DB_NOPANIC close
	// still tears it down, so nothing of the handle is left behind.
	~PageEnv()
	{
		if (dbenv.get() != nullptr)
			(void)dbenv->set_flags(dbenv.get(), DB_NOPANIC, 1);
	}
	ENV *env() const { return dbenv.env(); }
	DB_TXN *begin()
	{
		DB_TXN *t = nullptr;
		EXPECT_EQ(dbenv->txn_begin(dbenv.get(), nullptr, &t, 0), 0);
		return t;
	}
};

// An environment whose handles may be used by several threads.
struct ThreadEnv {
	kvtest::ScratchEnv dbenv;
	const TempDir &home = dbenv.dir();
	Captured &cap = dbenv.cap;
	int open_ret;
	ThreadEnv() { open_ret = dbenv.open(page_env_options(DB_THREAD)); }
};

// A B-tree file of pgsize pages: its metadata page alone, with uid id.
inline std::string
meta_only_file(uint32_t pgsize, uint8_t id)
{
	std::string f(pgsize, '\0');
	DB_META_HDR m;
	memset(&m, 0, sizeof(m));
	m.magic = DB_BTREEMAGIC;
	m.version = 9;
	m.pagesize = pgsize;
	m.type = P_BTREE_META;
	memset(m.uid, id, sizeof(m.uid));
	memcpy(&f[0], &m, sizeof(m));
	return f;
}

// A database handle on a new file, registered under log file id.
struct Db {
	PageEnv &e;
	DB *dbp = nullptr;

	Db(PageEnv &pe, const char *name, uint32_t pgsize = 512,
	    uint32_t am_flags = 0, int32_t id = 3)
	    : e(pe)
	{
		envtest::write_file(e.home.path() + "/" + name,
		    meta_only_file(pgsize, (uint8_t)id));
		EXPECT_EQ(__db_handle_create(&dbp, e.env(), 0), 0);
		dbp->page_size = pgsize;
		dbp->flags |= am_flags;
		dbp->type = DB_BTREE;
		EXPECT_EQ(__db_file_open(dbp, name, 0), 0)
		    << e.cap.all_errors();
		uint32_t lid;
		if (dbp->locker == nullptr) {
			EXPECT_EQ(__lock_allocate_id(e.env(), &lid,
			    &dbp->locker), 0);
		}
		EXPECT_EQ(__dbreg_handle_fname_create(dbp, name, NULL, 0), 0);
		EXPECT_EQ(__dbreg_set_fileid(e.env(), dbp->log_filename, dbp,
		    id, 0), 0);
	}
	~Db()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(__db_handle_close(dbp, NULL, 0), 0)
			    << e.cap.all_errors();
		}
	}
	// After a panic the handle's close can only report it.
	void drop()
	{
		(void)__db_handle_close(dbp, NULL, DB_HANDLE_NOSYNC);
		dbp = nullptr;
	}
	DBC *cursor(DB_TXN *txn = nullptr, uint32_t flags = 0)
	{
		DBC *dbc = nullptr;
		EXPECT_EQ(__db_cursor_int(dbp, NULL, txn, flags, &dbc), 0);
		return dbc;
	}
	PAGE *get(uint32_t pgno, uint32_t flags = 0)
	{
		PAGE *h = nullptr;
		db_pgno_t pg = pgno;
		EXPECT_EQ(__memp_page_get(dbp->cache_file, &pg, NULL, NULL,
		    flags, &h), 0) << "page " << pgno;
		return h;
	}
	int try_get(uint32_t pgno, PAGE **hp)
	{
		db_pgno_t pg = pgno;
		return __memp_page_get(dbp->cache_file, &pg, NULL, NULL, 0,
		    hp);
	}
	void put(PAGE *h)
	{
		EXPECT_EQ(__memp_fput(dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED), 0);
	}
	// The page's bytes as they stand in the cache.
	std::string bytes(uint32_t pgno)
	{
		PAGE *h = get(pgno);
		std::string s((const char *)h, dbp->page_size);
		put(h);
		return s;
	}
	DB_META_HDR meta()
	{
		DB_META_HDR m;
		std::string b = bytes(0);
		memcpy(&m, b.data(), sizeof(m));
		return m;
	}
	// The free list from the metadata page on.
	std::vector<uint32_t> free_list()
	{
		std::vector<uint32_t> v;
		for (uint32_t pg = meta().free; pg != 0 && v.size() < 100;) {
			v.push_back(pg);
			PAGE *h = get(pg);
			pg = h->next_pgno;
			put(h);
		}
		return v;
	}
};

// A record body of desc's layout from its argument structure.
template <class A>
std::string
body_of(ENV *env, const LOGREC_DESC &desc, A &a, uint32_t type,
    uint32_t txnid = 0, DB_LSN prev = {0, 0})
{
	DB_TXN stub;
	memset(&stub, 0, sizeof(stub));
	stub.txnid = txnid;
	a.hdr.type = type;
	a.hdr.txnp = &stub;
	a.hdr.prev_lsn = prev;
	uint32_t size = __logrec_size(env, &desc, &a);
	std::string s(size, '\0');
	EXPECT_EQ(__logrec_encode(&desc, &a, (uint8_t *)&s[0], size), 0);
	return s;
}

// Little-endian words, and byte strings with their length word: record
// bodies as the log lays them out.
inline std::string
le(std::initializer_list<uint32_t> words)
{
	std::string s;
	for (uint32_t w : words)
		for (int i = 0; i < 4; ++i)
			s += (char)(w >> (8 * i));
	return s;
}

inline std::string
le_item(const std::string &bytes)
{
	return le({ (uint32_t)bytes.size() }) + bytes;
}

// The body of the record at lsn, read from the log.
inline std::string
record_at(PageEnv &e, DB_LSN lsn)
{
	DB_LOGC *c = nullptr;
	std::string out;
	EXPECT_EQ(e.dbenv->log_cursor(e.dbenv.get(), &c, 0), 0);
	DBT d;
	memset(&d, 0, sizeof(d));
	if (c->get(c, &lsn, &d, DB_SET) == 0)
		out.assign((const char *)d.data, d.size);
	(void)c->close(c, 0);
	return out;
}

// A record type's reader and the body size it must accept.
struct ReaderCase {
	const LOGREC_DESC *desc;
	uint32_t fixed;
	uint32_t last_len_off;	// A length field, 0: none.
};

// Each reader accepts the body of a zeroed argument structure (A, the
// largest of the family: all lengths 0) and refuses every copy of it cut
// short, and a stored length at last_len_off that runs past the body.
template <class A, size_t N>
void
expect_readers_refuse_cut_bodies(ENV *env, const ReaderCase (&cases)[N])
{
	static_assert(sizeof(A) <= 256, "room");
	for (auto &c : cases) {
		SCOPED_TRACE(c.desc->name);
		alignas(8) uint8_t args[256];
		memset(args, 0, sizeof(args));
		std::string b = body_of(env, *c.desc, *(A *)args,
		    c.desc->type);
		ASSERT_EQ(b.size(), c.fixed);
		void *r = nullptr;
		ASSERT_EQ(__logrec_read(env, c.desc, b.data(),
		    (uint32_t)b.size(), &r), 0);
		__os_free(env, r);
		for (uint32_t n = 0; n < b.size(); ++n) {
			// A copy of just n bytes, so a reader that overruns
			// shows under the sanitizer.
			std::vector<uint8_t> cut(b.begin(), b.begin() + n);
			EXPECT_EQ(__logrec_read(env, c.desc, cut.data(), n,
			    &r), EINVAL) << n;
			EXPECT_EQ(r, nullptr);
		}
		if (c.last_len_off != 0) {
			__logrec_put32((uint8_t *)&b[c.last_len_off], 1);
			EXPECT_EQ(__logrec_read(env, c.desc, b.data(),
			    (uint32_t)b.size(), &r), EINVAL);
		}
	}
}

// An item over bytes that outlive it (the shared helper: a temporary
// string does not compile).
using kvtest::dbt_of;

// A call a test expects refused: what it is, the call on a fresh
// environment, its code and a text its error message holds (or null).
struct RefusalCase {
	const char *what;
	std::function<int(PageEnv &)> call;
	int ret;
	const char *message;
};

// A copy of the metadata page (page 0) of an open database as the
// access method's meta structure.
template <class Meta>
Meta
meta_page_copy(DB *dbp)
{
	Meta m;
	db_pgno_t pgno = 0;
	PAGE *p = nullptr;
	memset(&m, 0, sizeof(m));
	EXPECT_EQ(__memp_page_get(dbp->cache_file, &pgno, nullptr, nullptr, 0,
	    &p), 0);
	if (p != nullptr) {
		memcpy(&m, p, sizeof(m));
		EXPECT_EQ(__memp_fput(dbp->cache_file, nullptr, p,
		    DB_PRIORITY_UNCHANGED), 0);
	}
	return m;
}

// Every pair a cursor walks with op from an unpositioned start; the walk
// must end at DB_NOTFOUND.
inline std::vector<std::pair<std::string, std::string>>
scan_pairs(DB *dbp, uint32_t op = DB_NEXT)
{
	std::vector<std::pair<std::string, std::string>> out;
	kvtest::walk_pairs(dbp, op, [&](DBC *, const DBT &k, const DBT &d) {
		out.emplace_back(kvtest::item_bytes(k), kvtest::item_bytes(d));
		return true;
	});
	return out;
}

// A user-memory item of ulen bytes, word aligned as bulk buffers must be.
struct UserBuf {
	std::vector<uint32_t> mem;
	DBT dbt;
	explicit UserBuf(uint32_t ulen) : mem((ulen + 3) / 4)
	{
		memset(&dbt, 0, sizeof(dbt));
		dbt.data = mem.data();
		dbt.ulen = ulen;
		dbt.flags = DB_DBT_USERMEM;
	}
};

// The data items of a DB_MULTIPLE buffer in order (an empty slot is "");
// with offsets, each item's offset in the buffer as well.
inline std::vector<std::string>
multiple_data(DBT *d, std::vector<uint32_t> *offsets = nullptr)
{
	std::vector<std::string> out;
	void *p;
	uint8_t *v;
	uint32_t vl = 0;
	DB_MULTIPLE_INIT(p, d);
	for (;;) {
		DB_MULTIPLE_NEXT(p, d, v, vl);
		if (p == nullptr)
			break;
		if (offsets != nullptr)
			offsets->push_back((uint32_t)(v - (uint8_t *)d->data));
		out.emplace_back((char *)v, vl);
	}
	return out;
}

// One figure of the lock manager's statistics, read by field.
template <typename Field>
inline uint64_t
lock_stat_of(DB_ENV *env, Field field)
{
	DB_LOCK_STAT *sp = nullptr;
	EXPECT_EQ(env->lock_stat(env, &sp, 0), 0);
	uint64_t n = sp == nullptr ? 0 : (uint64_t)field(*sp);
	free(sp);
	return n;
}

// The lock manager's count of requests that had to wait.
inline uint64_t
lock_waits(DB_ENV *env)
{
	return lock_stat_of(env, [](const DB_LOCK_STAT &s) {
		return s.conflict_waits;
	});
}

// The locks held now, by every locker.
inline uint64_t
locks_held(DB_ENV *env)
{
	return lock_stat_of(env, [](const DB_LOCK_STAT &s) { return s.locks; });
}

// Waits (seconds at the most) until the lock manager counts more waits
// than waits: some thread has gone to sleep on a lock.
inline bool
someone_waits(DB_ENV *env, uint64_t waits, int seconds = 20)
{
	for (int i = 0; i < seconds * 100 && lock_waits(env) == waits; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	return lock_waits(env) > waits;
}

// Runs a lock detector pass for expired waits every 100 ms until
// finished (at the latest when it goes): a wait that a lock timeout
// bounds ends only in such a pass.
struct Expirer {
	DB_ENV *env;
	std::atomic<bool> stop{false};
	std::thread th;
	explicit Expirer(DB_ENV *e) : env(e), th([this] {
		while (!stop) {
			(void)env->lock_detect(env, 0, DB_LOCK_EXPIRE, nullptr);
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(100));
		}
	}) {}
	void finish()
	{
		stop = true;
		if (th.joinable())
			th.join();
	}
	~Expirer() { finish(); }
};

// Waits (seconds at the most) until flag is set.
inline bool
becomes_true(const std::atomic<bool> &flag, int seconds)
{
	for (int i = 0; i < seconds * 100 && !flag; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	return flag;
}

// Flushes dbp in a thread of its own and waits (seconds at the most) for
// it to finish: false when it did not in time (it is awaited all the same,
// so that nothing outlives the caller).
inline bool
flushes_within(DB *dbp, int seconds)
{
	std::atomic<bool> synced{false};
	int sret = -1;
	std::thread s([&] {
		sret = dbp->sync(dbp, 0);
		synced = true;
	});
	const bool in_time = becomes_true(synced, seconds);
	s.join();
	EXPECT_EQ(sret, 0);
	return in_time;
}

// Lock waits bounded by a 10-second timeout (a test whose write waits
// where it must not fails instead of hanging) and commits without syncs.
inline int
bound_lock_waits(DB_ENV *env)
{
	int ret = env->set_timeout(env, 10 * 1000000, DB_SET_LOCK_TIMEOUT);
	return ret != 0 ? ret : env->set_flags(env, DB_TXN_NOSYNC, 1);
}

// The set-up of a lock-wait test: an environment of threads whose lock
// waits are bounded, and a handle with 512-byte pages in it, not yet
// opened (the test closes it).  ret is the first step's failure, or 0.
struct LockWaitEnv : ThreadEnv {
	DB_ENV *env;
	DB *dbp = nullptr;
	int ret;
	LockWaitEnv() : env(dbenv.get())
	{
		ret = open_ret != 0 ? open_ret : bound_lock_waits(env);
		if (ret == 0)
			ret = db_create(&dbp, env, 0);
		if (ret == 0)
			ret = dbp->set_pagesize(dbp, 512);
	}
};

// Ends t (when there is one): commits it after success, else aborts it.
inline int
txn_end(DB_TXN *t, int ret)
{
	if (t == nullptr)
		return ret;
	if (ret == 0)
		return t->commit(t, 0);
	(void)t->abort(t);
	return ret;
}

// Puts one record under t (null: none).
inline int
put_in(DB *dbp, DB_TXN *t, const std::string &key, const std::string &data)
{
	return kvtest::put(dbp, t, key, data);
}

// Puts one record in a transaction of its own, committed.
inline int
put_committed(DB_ENV *env, DB *dbp, const std::string &key,
    const std::string &data)
{
	DB_TXN *t = nullptr;
	int ret = env->txn_begin(env, nullptr, &t, 0);
	return ret != 0 ? ret : txn_end(t, put_in(dbp, t, key, data));
}

// A key of a numbered series: prefix then i in six digits, so that keys
// sort as their numbers do.
inline std::string
numbered_key(unsigned i, const char *prefix = "k")
{
	return kvtest::key_of((int)i, 6, prefix);
}

// The writer of a lock-wait test (done set when it ends, ret its result)
// goes to sleep on a lock, and while it sleeps a flush of dbp, which
// needs every dirty page's latch, finishes: the writer waits holding no
// latch.
inline ::testing::AssertionResult
waits_beside_a_flush(DB_ENV *env, uint64_t waits, DB *dbp,
    const std::atomic<bool> &done, const int &ret)
{
	if (!someone_waits(env, waits))
		return ::testing::AssertionFailure() << "the writer never waited";
	if (done)
		return ::testing::AssertionFailure()
		    << "the writer gave up: " << ret;
	if (!flushes_within(dbp, 5))
		return ::testing::AssertionFailure()
		    << "the flush waited for the writer's pages";
	if (done)
		return ::testing::AssertionFailure()
		    << "the writer ended during the flush: " << ret;
	return ::testing::AssertionSuccess();
}

// A read lock on page pgno of dbp's file, held by a locker of its own as
// a reader that followed a link to the page before it was freed and cut
// off the file may hold it: the write that grows the file to that page
// must wait for it.
struct StalePageLock {
	DB_ENV *env;
	uint32_t locker = 0;
	DB_LOCK lock;
	bool held = false;
	StalePageLock(DB *dbp, db_pgno_t pgno) : env(dbp->get_env(dbp))
	{
		DBC *c = nullptr;
		EXPECT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
		DB_LOCK_ILOCK obj = c->lock_object;
		EXPECT_EQ(c->close(c), 0);
		obj.pgno = pgno;
		obj.type = DB_PAGE_LOCK;
		DBT objd;
		memset(&objd, 0, sizeof(objd));
		objd.data = &obj;
		objd.size = sizeof(obj);
		EXPECT_EQ(env->lock_id(env, &locker), 0);
		held = env->lock_get(env, locker, 0, &objd, DB_LOCK_READ,
		    &lock) == 0;
		EXPECT_TRUE(held);
	}
	void release()
	{
		if (held) {
			EXPECT_EQ(env->lock_put(env, &lock), 0);
		}
		held = false;
	}
	~StalePageLock()
	{
		release();
		EXPECT_EQ(env->lock_id_free(env, locker), 0);
	}
};

// The number of pairs a cursor walk of an open database finds.
inline int
count_records(DB *dbp)
{
	DBC *dbc = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, nullptr, &dbc, 0), 0);
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	int n = 0;
	while (dbc->get(dbc, &key, &data, DB_NEXT) == 0)
		++n;
	EXPECT_EQ(dbc->close(dbc), 0);
	return n;
}

inline std::string
hex(const std::string &s)
{
	static const char *digits = "0123456789ABCDEF";
	std::string out;
	for (unsigned char c : s) {
		if (!out.empty())
			out += ' ';
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

} // namespace dbtest

#endif
