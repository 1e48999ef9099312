// Joining an environment whose region files were damaged while nobody
// had them open, without recovery: bytes of the cache's hash chains,
// version chains, allocator lists and size fields overwritten, random
// bytes of every region flipped, a region file cut short.  The join, or
// the first call that follows a damaged offset, ends with an error; no
// process loops, crashes or aborts on it.
//
// Each join runs in a child under an alarm.  KV_PROBE_SEEDS=n flips n
// seeds per region instead of 60, from seed KV_PROBE_FIRST (1);
// KV_PROBE_ONLY=__db.00N:seed runs one case, KV_PROBE_INLINE=1 in this
// process (for a debugger), and KV_PROBE_ERR=1 shows the library's
// messages.
#include "mp_test_util.h"
#include "env/env_int.h"
#include "lock/lock_int.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <functional>

namespace {

using kvtest::dbt_of;
using kvtest::key_of;
using kvtest::TempDir;

const uint32_t ALL = DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK |
    DB_INIT_LOG | DB_INIT_TXN;
const int NKEYS = 300;

std::string
read_all(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)),
	    std::istreambuf_iterator<char>());
}

void
write_all(const std::string &path, const std::string &b)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(b.data(), (std::streamsize)b.size());
}

// A process is alive while it can be signalled: a joiner's waits give
// up on a mutex that a dead process seems to hold.
int
is_alive(DB_ENV *, pid_t pid, db_threadid_t, uint32_t)
{
	return (pid == getpid() || kill(pid, 0) == 0 || errno == EPERM);
}

int
open_env(const std::string &home, DB_ENV **dbenvp)
{
	DB_ENV *dbenv;
	int ret;

	if ((ret = db_env_create(&dbenv, 0)) != 0)
		return (ret);
	dbenv->set_errfile(dbenv, getenv("KV_PROBE_ERR") ? stderr : nullptr);
	(void)dbenv->set_cachesize(dbenv, 0, 256 * 1024, 1);
	(void)dbenv->set_flags(dbenv, DB_TXN_NOSYNC, 1);
	(void)dbenv->set_thread_count(dbenv, 16);
	(void)dbenv->set_isalive(dbenv, is_alive);
	if ((ret = dbenv->open(dbenv, home.c_str(), ALL, 0600)) != 0) {
		(void)dbenv->close(dbenv, 0);
		return (ret);
	}
	*dbenvp = dbenv;
	return (0);
}

// The outcome of one child: how it ended and the first error it met.
struct Outcome {
	int signal = 0;		// the signal that ended it, 0 when it exited
	int ret = 0;		// the first error of a call, 0 for none
};

// Run fn in a child under an alarm; fn returns the first error it met.
Outcome
in_child(const std::function<int()> &fn)
{
	Outcome o;
	int fds[2];

	if (getenv("KV_PROBE_INLINE") != nullptr) {
		alarm(8);
		o.ret = fn();
		return o;
	}
	if (pipe(fds) != 0)
		return o;
	fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		close(fds[0]);
		if (getenv("KV_PROBE_BT") != nullptr)
			signal(SIGSEGV, [](int) {
				void *f[32];
				backtrace_symbols_fd(f, backtrace(f, 32), 2);
				_exit(99);
			});
		alarm(20);
		int ret = fn();
		(void)!write(fds[1], &ret, sizeof(ret));
		_exit(0);
	}
	close(fds[1]);
	int status = 0;
	(void)waitpid(pid, &status, 0);
	if (WIFSIGNALED(status))
		o.signal = WTERMSIG(status);
	else if (read(fds[0], &o.ret, sizeof(o.ret)) != sizeof(o.ret))
		o.signal = -1;
	close(fds[0]);
	return o;
}

// Build an environment whose cache holds the pages of a B-tree, and leave
// it as a process that ends without closing would: every region file with
// its chains and lists in place.
void
build(const std::string &home)
{
	Outcome o = in_child([&] {
		DB_ENV *dbenv;
		DB *dbp;
		int ret;

		if ((ret = open_env(home, &dbenv)) != 0)
			return (ret);
		if ((ret = db_create(&dbp, dbenv, 0)) != 0)
			return (ret);
		(void)dbp->set_pagesize(dbp, 512);
		if ((ret = dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0600)) != 0)
			return (ret);
		for (int i = 0; i < NKEYS; ++i) {
			std::string k = key_of(i), d = "data" + key_of(i);
			DBT key = dbt_of(k), data = dbt_of(d);
			if ((ret = dbp->put(dbp, nullptr, &key, &data, 0)) != 0)
				return (ret);
		}
		if ((ret = dbenv->txn_checkpoint(dbenv, 0, 0, 0)) != 0)
			return (ret);
		return (0);
	});
	ASSERT_EQ(o.signal, 0);
	ASSERT_EQ(o.ret, 0);
}

// Join without recovery and use the database a little; the first error.
int
join_and_use(const std::string &home)
{
	DB_ENV *dbenv;
	DB *dbp;
	DB_TXN *txn;
	int ret;

	if ((ret = open_env(home, &dbenv)) != 0)
		return (ret);
	if ((ret = db_create(&dbp, dbenv, 0)) != 0)
		return (ret);
	if ((ret = dbp->open(dbp, nullptr, "a.db", nullptr, DB_BTREE,
	    DB_AUTO_COMMIT, 0600)) != 0)
		return (ret);
	for (int i = 0; i < NKEYS; i += 3) {
		std::string k = key_of(i);
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		ret = dbp->get(dbp, nullptr, &key, &data, 0);
		if (ret != 0 && ret != DB_NOTFOUND)
			return (ret);
	}
	for (int i = 0; i < 40; ++i) {
		std::string k = key_of(NKEYS + i), d(200, 'x');
		DBT key = dbt_of(k), data = dbt_of(d);
		if ((ret = dbenv->txn_begin(dbenv, nullptr, &txn, 0)) != 0)
			return (ret);
		if ((ret = dbp->put(dbp, txn, &key, &data, 0)) != 0) {
			(void)txn->abort(txn);
			return (ret);
		}
		if ((ret = txn->commit(txn, 0)) != 0)
			return (ret);
	}
	if ((ret = dbp->close(dbp, 0)) != 0)
		return (ret);
	return (dbenv->close(dbenv, 0));
}

// A file's bytes viewed through the region structures: offsets in a
// region file are offsets from its first byte.
struct Region {
	std::string bytes;
	template <class T> T *at(uint64_t off)
	{
		if (off + sizeof(T) > bytes.size())
			return nullptr;
		return (T *)(void *)&bytes[off];
	}
	uint64_t off_of(const void *p) const
	{
		return (uint64_t)((const char *)p - bytes.data());
	}
};

// The buffers of the cache region file's hash chains, as file offsets.
std::vector<uint64_t>
cache_buffers(Region &r)
{
	std::vector<uint64_t> out;
	MPOOL *mp = r.at<MPOOL>(sizeof(REGION_ALLOC_HEAD) +
	    sizeof(REGION_ALLOC_CHUNK));
	if (mp == nullptr)
		return out;
	for (uint32_t b = 0; b < mp->htab_buckets; ++b) {
		DB_MPOOL_BUCKET *hp = r.at<DB_MPOOL_BUCKET>(
		    (uint64_t)mp->htab + b * sizeof(DB_MPOOL_BUCKET));
		if (hp == nullptr || __sh_empty(&hp->hash_bucket))
			continue;
		for (BH *bhp = BH_FIRST(hp); bhp != nullptr &&
		    out.size() < 10000; bhp = BH_NEXT(bhp))
			out.push_back(r.off_of(bhp));
	}
	return out;
}

// The damage of one case, made to the region file's bytes.
typedef std::function<bool(Region &)> Damage;

// The primary region file starts with its REGENV; its offsets are from
// the allocator's head that follows.
const uint64_t PRIMARY_BASE = sizeof(REGENV);

// The primary region file's thread table, or null.
DB_THREAD_TABLE *
thread_table(Region &r)
{
	REGENV *renv = r.at<REGENV>(0);
	return (renv == nullptr || renv->thread_off == 0 ? nullptr :
	    r.at<DB_THREAD_TABLE>(PRIMARY_BASE + renv->thread_off));
}

// Call fn with every thread block of the primary region file's thread
// table; whether there was one.
bool
each_thread_block(Region &r, const std::function<void(DB_THREAD_INFO *)> &fn)
{
	DB_THREAD_TABLE *tab = thread_table(r);
	bool any = false;

	if (tab == nullptr)
		return false;
	for (uint32_t b = 0; b < tab->tt_nbuckets; ++b) {
		ALLOC_SH_HEAD *head = r.at<ALLOC_SH_HEAD>(PRIMARY_BASE +
		    tab->tt_hashoff + (uint64_t)b * sizeof(ALLOC_SH_HEAD));
		if (head == nullptr || head->first == -1)
			continue;
		uint64_t off = r.off_of(head) + head->first;
		for (int n = 0; n < 64; ++n) {
			DB_THREAD_INFO *ip = r.at<DB_THREAD_INFO>(off);
			if (ip == nullptr)
				break;
			fn(ip);
			any = true;
			if (ip->dbth_chain.next == -1)
				break;
			off += ip->dbth_chain.next;
		}
	}
	return any;
}

// Move the primary region file's thread table offset by `by' bytes.
bool
move_thread_table(Region &r, int64_t by)
{
	REGENV *renv = r.at<REGENV>(0);

	if (renv == nullptr || renv->thread_off == 0)
		return false;
	renv->thread_off += by;
	return true;
}

// Mark the thread table full, so that a joiner takes over a dead
// thread's block, and change every block with fn.
bool
full_thread_table(Region &r, const std::function<void(DB_THREAD_INFO *)> &fn)
{
	DB_THREAD_TABLE *tab = thread_table(r);

	if (tab == nullptr)
		return false;
	tab->tt_max = tab->tt_count;
	return each_thread_block(r, fn);
}

// Set a 64-bit field at a file offset.
void
set64(Region &r, uint64_t off, int64_t v)
{
	memcpy(&r.bytes[off], &v, sizeof(v));
}

// Flip n bytes of r chosen by seed in [from, to).
void
flip(Region &r, uint32_t seed, int n, uint64_t from, uint64_t to)
{
	uint32_t x = seed * 2654435761u + 1;
	for (int i = 0; i < n && to > from; ++i) {
		x = x * 1103515245u + 12345u;
		uint64_t off = from + (x >> 4) % (to - from);
		x = x * 1103515245u + 12345u;
		r.bytes[off] ^= (char)(1u << ((x >> 16) % 8));
	}
}

} // namespace

// Damage that follows an offset: each case ends in an error or in a run
// that completes; none loops, crashes or aborts.
TEST(DamagedCacheRegion, JoinWithoutRecoveryEndsInAnError)
{
	struct Case {
		const char *what;
		bool followed;	/* the calls below follow the damage */
		Damage damage;
		int also = 0;	/* another error the case may end with */
	};
	// Set a field of every n'th chained buffer.
	auto each_buffer = [](Region &r, size_t n,
	    const std::function<void(BH *, BH *)> &fn) {
		auto bufs = cache_buffers(r);
		for (size_t i = 0; i < bufs.size(); i += n)
			fn(r.at<BH>(bufs[i]), r.at<BH>(bufs[0]));
		return !bufs.empty();
	};
	// Change the cached image of the tree's root (page 1).
	auto cached_root = [&](Region &r, const std::function<void(PAGE *)> &fn) {
		bool any = false;
		each_buffer(r, 1, [&](BH *b, BH *) {
			PAGE *pg = (PAGE *)BH_BUF(b);
			if (b->pgno == 1 && TYPE(pg) == P_IBTREE) {
				fn(pg);
				any = true;
			}
		});
		return any;
	};
	const std::vector<Case> cases = {
		{ "a bucket's chain starts outside the region", true,
		    [](Region &r) {
			MPOOL *mp = r.at<MPOOL>(sizeof(REGION_ALLOC_HEAD) +
			    sizeof(REGION_ALLOC_CHUNK));
			for (uint32_t b = 0; b < mp->htab_buckets; ++b) {
				auto *hp = r.at<DB_MPOOL_BUCKET>((uint64_t)
				    mp->htab + b * sizeof(DB_MPOOL_BUCKET));
				if (!__sh_empty(&hp->hash_bucket))
					hp->hash_bucket.first += 1LL << 40;
			}
			return true;
		} },
		{ "a buffer's chain link points at itself", true,
		    [](Region &r) {
			auto bufs = cache_buffers(r);
			for (size_t i = 0; i < bufs.size(); i += 7)
				set64(r, bufs[i] + offsetof(BH, bucket_link),
				    0);
			return !bufs.empty();
		} },
		{ "a buffer's chain link leaves the region", true,
		    [](Region &r) {
			auto bufs = cache_buffers(r);
			for (size_t i = 0; i < bufs.size(); i += 5)
				set64(r, bufs[i] + offsetof(BH, bucket_link),
				    -(int64_t)(1LL << 33));
			return !bufs.empty();
		} },
		{ "a buffer's older version is itself", false,
		    [](Region &r) {
			auto bufs = cache_buffers(r);
			for (size_t i = 0; i < bufs.size(); i += 3)
				set64(r, bufs[i] + offsetof(BH, vc) +
				    offsetof(DB_SH_LINK, prev), 0);
			return !bufs.empty();
		} },
		{ "a buffer's file record is outside the region", false,
		    [](Region &r) {
			auto bufs = cache_buffers(r);
			for (size_t i = 0; i < bufs.size(); i += 2) {
				roff_t v = 0x7ffffff0;
				memcpy(&r.bytes[bufs[i] + offsetof(BH, mfp_off)],
				    &v, sizeof(v));
			}
			return !bufs.empty();
		} },
		{ "the allocator's lists point outside", true,
		    [](Region &r) {
			auto *head = r.at<REGION_ALLOC_HEAD>(0);
			for (auto &q : head->sizeq)
				if (q.first != -1)
					q.first += 1LL << 36;
			head->addrq.last += 1LL << 36;
			return true;
		} },
		{ "a chunk's length is huge", true,
		    [](Region &r) {
			auto *head = r.at<REGION_ALLOC_HEAD>(0);
			for (auto &q : head->sizeq)
				if (q.first != -1) {
					auto *c = r.at<REGION_ALLOC_CHUNK>(
					    r.off_of(&q) + q.first - offsetof(
					    REGION_ALLOC_CHUNK, sizeq));
					if (c != nullptr)
						c->len = 1ULL << 50;
				}
			return true;
		} },
		{ "every bucket latch names the region's mutex", true,
		    [](Region &r) {
			MPOOL *mp = r.at<MPOOL>(sizeof(REGION_ALLOC_HEAD) +
			    sizeof(REGION_ALLOC_CHUNK));
			for (uint32_t b = 0; b < mp->htab_buckets; ++b) {
				auto *hp = r.at<DB_MPOOL_BUCKET>((uint64_t)
				    mp->htab + b * sizeof(DB_MPOOL_BUCKET));
				hp->mtx_hash = mp->mtx_region;
			}
			return true;
		} },
		// A lookup waits on the latch of the buffer it finds: a latch
		// id naming another mutex, or another buffer's latch, has it
		// wait on what that mutex guards, or on itself.
		{ "a buffer's latch names the region's mutex", true,
		    [&](Region &r) {
			MPOOL *mp = r.at<MPOOL>(sizeof(REGION_ALLOC_HEAD) +
			    sizeof(REGION_ALLOC_CHUNK));
			db_mutex_t m = mp->mtx_region;
			return each_buffer(r, 1, [m](BH *b, BH *) {
				b->mtx_buf = m;
			});
		} },
		{ "every buffer shares one latch", true,
		    [&](Region &r) {
			return each_buffer(r, 1, [](BH *b, BH *first) {
				b->mtx_buf = first->mtx_buf;
			});
		} },
		{ "a buffer's latch is outside the mutex array", true,
		    [&](Region &r) {
			return each_buffer(r, 3, [](BH *b, BH *) {
				b->mtx_buf = 0x7ffffff0;
			});
		} },
		// A page's release finds its buffer's region by the region
		// number the buffer holds.
		{ "a buffer names a region past the cache's", true,
		    [&](Region &r) {
			return each_buffer(r, 2, [](BH *b, BH *) {
				b->region = 1000;
			});
		} },
		// A header marked thawed has left the chains; one still on
		// them has every lookup of its page restart on it.
		{ "a chained buffer is marked thawed", true,
		    [&](Region &r) {
			return each_buffer(r, 1, [](BH *b, BH *) {
				b->flags |= BH_THAWED;
			});
		} },
		// A bucket counts its dirty buffers: a clean one marked dirty
		// is one the count does not hold (its write or free would take
		// the count below 0), and a count above the dirty buffers has
		// the bucket look dirty for ever.  The join compares them.
		{ "a clean cached buffer is marked dirty", true,
		    [&](Region &r) {
			return each_buffer(r, 1, [](BH *b, BH *) {
				b->flags |= BH_DIRTY;
			});
		} },
		{ "a bucket counts dirty buffers it does not hold", true,
		    [](Region &r) {
			MPOOL *mp = r.at<MPOOL>(sizeof(REGION_ALLOC_HEAD) +
			    sizeof(REGION_ALLOC_CHUNK));
			auto *hp = r.at<DB_MPOOL_BUCKET>((uint64_t)mp->htab +
			    (mp->htab_buckets / 2) * sizeof(DB_MPOOL_BUCKET));
			if (hp == nullptr)
				return false;
			hp->hash_page_dirty += 2;
			return true;
		} },
		// Its freezer file does not exist: the thaw fails, and must
		// give back the buffer's latch for the next get of the page.
		{ "a buffer is marked frozen", false,
		    [&](Region &r) {
			return each_buffer(r, 1, [](BH *b, BH *) {
				b->flags |= BH_FROZEN;
			});
		}, ENOENT },
		// A cached leaf whose item index was damaged: an item offset
		// that is odd is no item, and the search's read of it fails
		// as a damaged page.
		{ "a cached leaf's data item offsets are odd", true,
		    [&](Region &r) {
			bool any = false;
			each_buffer(r, 1, [&any](BH *b, BH *) {
				PAGE *pg = (PAGE *)BH_BUF(b);
				uint16_t *inp = (uint16_t *)((uint8_t *)pg +
				    SIZEOF_PAGE);
				if (TYPE(pg) != P_LBTREE || NUM_ENT(pg) < 2)
					return;
				for (uint32_t i = 1; i < NUM_ENT(pg); i += 2)
					inp[i] |= 1;
				any = true;
			});
			return any;
		} },
		// An even offset that is not a multiple of four: the head's
		// wider fields would be read misaligned.
		{ "a cached internal page's item offsets are off by two", false,
		    [&](Region &r) {
			bool any = false;
			each_buffer(r, 1, [&any](BH *b, BH *) {
				PAGE *pg = (PAGE *)BH_BUF(b);
				uint16_t *inp = (uint16_t *)((uint8_t *)pg +
				    SIZEOF_PAGE);
				if (TYPE(pg) != P_IBTREE)
					return;
				for (uint32_t i = 0; i < NUM_ENT(pg); ++i)
					inp[i] = (uint16_t)(inp[i] + 2);
				any = true;
			});
			return any;
		} },
		{ "the file is cut to half its size", true,
		    [](Region &r) {
			r.bytes.resize(r.bytes.size() / 2);
			return true;
		} },
		{ "the bucket total is past the hash table", true,
		    [](Region &r) {
			MPOOL *mp = r.at<MPOOL>(sizeof(REGION_ALLOC_HEAD) +
			    sizeof(REGION_ALLOC_CHUNK));
			mp->total_buckets = 0x7fffffff;
			return true;
		} },
		// A lookup whose region's id differs from the list re-syncs
		// and looks again; region 0 is never rejoined, and a region
		// past the count is never joined.
		{ "the region list names another region first", true,
		    [](Region &r) {
			MPOOL *mp = r.at<MPOOL>(sizeof(REGION_ALLOC_HEAD) +
			    sizeof(REGION_ALLOC_CHUNK));
			uint32_t *ids = r.at<uint32_t>(mp->region_ids);
			if (ids == nullptr)
				return false;
			ids[0] += 1;
			return true;
		} },
		// A file record's name is written as the file's pages are:
		// one moved into a page image names no file of its own.
		{ "a file record's name lies in a page image", true,
		    [](Region &r) {
			MPOOL *mp = r.at<MPOOL>(sizeof(REGION_ALLOC_HEAD) +
			    sizeof(REGION_ALLOC_CHUNK));
			auto *ftab = r.at<DB_MPOOL_BUCKET>(mp->file_table);
			bool any = false;
			for (uint32_t b = 0; b < MPOOL_FILE_BUCKETS; ++b) {
				DB_SH_HEAD *q = &ftab[b].hash_bucket;
				if (q->first == -1)
					continue;
				auto *mfp = r.at<MPOOLFILE>(r.off_of(q) +
				    q->first - offsetof(MPOOLFILE, q));
				if (mfp != nullptr &&
				    mfp->name_off != INVALID_ROFF) {
					mfp->name_off += 1 << 14;
					any = true;
				}
			}
			return any;
		} },
		// A split tells the root by its stack, not by the number the
		// root's image holds.
		{ "a cached root holds another page number", false,
		    [&](Region &r) {
			return cached_root(r, [](PAGE *pg) {
				pg->pgno ^= 1u << 27;
			});
		} },
		// Keys out of order have the optimistic descent and the
		// split's latched one reach different leaves: a put must not
		// split one and insert into the other for ever.
		{ "a cached root's keys are out of order", false,
		    [&](Region &r) {
			return cached_root(r, [](PAGE *pg) {
				((uint8_t *)pg)[174] ^= 1u << 2;
			});
		} },
		{ "the bucket total is past the regions in use", true,
		    [](Region &r) {
			MPOOL *mp = r.at<MPOOL>(sizeof(REGION_ALLOC_HEAD) +
			    sizeof(REGION_ALLOC_CHUNK));
			mp->max_nreg = 2;
			mp->total_buckets = 2 * mp->htab_buckets;
			return true;
		} },
	};

	TempDir pristine;
	build(pristine.path());
	const std::string cache = "__db.003";
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		for (auto &e : std::filesystem::directory_iterator(
		    pristine.path()))
			std::filesystem::copy(e.path(), home.path());
		Region r;
		r.bytes = read_all(home.file(cache));
		ASSERT_TRUE(c.damage(r));
		write_all(home.file(cache), r.bytes);
		Outcome o = in_child([&] { return join_and_use(home.path()); });
		EXPECT_EQ(o.signal, 0);
		EXPECT_TRUE(o.ret == 0 || o.ret == DB_RUNRECOVERY ||
		    o.ret == EINVAL || (c.also != 0 && o.ret == c.also))
		    << o.ret;
		if (c.followed) {
			EXPECT_NE(o.ret, 0);
		}
	}
}

// The primary structure of a region file: the creator's first allocation.
template <class T>
T *
primary_of(Region &r)
{
	return (r.at<T>(sizeof(REGION_ALLOC_HEAD) + sizeof(REGION_ALLOC_CHUNK)));
}

// Damage to the lock region's (__db.005) and the transaction region's
// (__db.006) lists and mutex ids: the join refuses the region, or the
// first call that meets the damage fails; none crashes or waits for
// ever (two parts given one mutex have a thread wait for itself).
TEST(DamagedLockAndTxnRegions, JoinWithoutRecoveryEndsInAnError)
{
	struct Case {
		const char *what;
		const char *file;
		Damage damage;
	};
	const std::vector<Case> cases = {
		{ "a lock object chain leaves the region", "__db.005",
		    [](Region &r) {
			auto *lr = primary_of<LOCK_REGION>(r);
			bool any = false;
			for (uint32_t b = 0; b < lr->object_table_size; ++b) {
				auto *hb = r.at<LOCK_OBJ_BUCKET>(lr->obj_off +
				    (uint64_t)b * sizeof(LOCK_OBJ_BUCKET));
				if (hb != nullptr && hb->head.first != LK_NONE) {
					hb->head.first += 1LL << 40;
					any = true;
				}
			}
			return any;
		} },
		{ "a lock pool's first record links to itself", "__db.005",
		    [](Region &r) {
			auto *lr = primary_of<LOCK_REGION>(r);
			auto *part = r.at<LOCK_PARTITION>(lr->partitions_off);
			if (part == nullptr || part->free_locks.first == LK_NONE)
				return false;
			auto *l = r.at<LK_LINK>(r.off_of(&part->free_locks) +
			    part->free_locks.first);
			if (l == nullptr)
				return false;
			l->next = 0;
			return true;
		} },
		{ "two lock partitions share a mutex", "__db.005",
		    [](Region &r) {
			auto *lr = primary_of<LOCK_REGION>(r);
			auto *part = r.at<LOCK_PARTITION>(lr->partitions_off);
			if (part == nullptr || lr->partitions < 2)
				return false;
			part[1].mutex = part[0].mutex;
			return true;
		} },
		{ "a locker stripe's mutex is of another kind", "__db.005",
		    [](Region &r) {
			auto *lr = primary_of<LOCK_REGION>(r);
			lr->locker_stripes[3].mutex = 1;
			return true;
		} },
		// The primary region's thread table and its blocks.
		{ "the thread table's offset is odd", "__db.001",
		    [](Region &r) { return move_thread_table(r, 1); } },
		{ "the thread table's offset is inside the table", "__db.001",
		    [](Region &r) { return move_thread_table(r, 8); } },
		{ "the environment's mutex is outside the array", "__db.001",
		    [](Region &r) {
			r.at<REGENV>(0)->mtx_regenv |= 1u << 31;
			return true;
		} },
		// The table is full, so a joiner takes over a dead thread's
		// block: the block says it holds no pins.
		{ "a dead thread's block holds pins", "__db.001",
		    [](Region &r) {
			return full_thread_table(r, [](DB_THREAD_INFO *ip) {
				ip->dbth_pincount = 1;
			});
		} },
		{ "a dead thread's pin records are all taken", "__db.001",
		    [](Region &r) {
			return full_thread_table(r, [](DB_THREAD_INFO *ip) {
				for (auto &pr : ip->dbth_pininit)
					pr.pr_buffer = 8;
			});
		} },
		{ "two transaction stripes share a mutex", "__db.006",
		    [](Region &r) {
			auto *tr = primary_of<DB_TXNREGION>(r);
			tr->stripes[10].mutex = tr->stripes[9].mutex;
			return true;
		} },
		{ "a free transaction record links outside", "__db.006",
		    [](Region &r) {
			auto *tr = primary_of<DB_TXNREGION>(r);
			for (auto &st : tr->stripes)
				if (st.free_list.first != 0) {
					auto *td = r.at<TXN_RECORD>(
					    st.free_list.first);
					if (td == nullptr)
						return false;
					td->links.next = 0x7ffffff0;
					return true;
				}
			return false;
		} },
		// No record is spare, and the allocator's size lists lost
		// the free space: the begin's allocation fails as damage.
		{ "the transaction region's free space is off its lists",
		    "__db.006", [](Region &r) {
			auto *tr = primary_of<DB_TXNREGION>(r);
			for (auto &st : tr->stripes) {
				st.free_list.first = st.free_list.last = 0;
				st.free_count = 0;
			}
			auto *head = r.at<REGION_ALLOC_HEAD>(0);
			for (auto &q : head->sizeq)
				q.first = q.last = -1;
			return true;
		} },
	};

	TempDir pristine;
	build(pristine.path());
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		for (auto &e : std::filesystem::directory_iterator(
		    pristine.path()))
			std::filesystem::copy(e.path(), home.path());
		Region r;
		r.bytes = read_all(home.file(c.file));
		ASSERT_TRUE(c.damage(r));
		write_all(home.file(c.file), r.bytes);
		Outcome o = in_child([&] { return join_and_use(home.path()); });
		EXPECT_EQ(o.signal, 0);
		EXPECT_TRUE(o.ret == EINVAL || o.ret == DB_RUNRECOVERY) << o.ret;
	}
}

// Random bytes of the primary, the cache, the lock and the transaction
// region flipped (the first 64KB, where the headers, the hash and lock
// tables, the first buffers and records lie): the join or a call ends
// with a defined error or the run completes.  KV_PROBE_REGIONS=2,4 adds
// others.  In the mutex region (2) a
// mutex whose word was flipped to "held" cannot be told from one a live
// process holds, and is waited for like one.
TEST(DamagedCacheRegion, FlippedBytesOfEveryRegion)
{
	const uint32_t seeds = getenv("KV_PROBE_SEEDS") != nullptr ?
	    (uint32_t)atoi(getenv("KV_PROBE_SEEDS")) : 60;
	const uint32_t first = getenv("KV_PROBE_FIRST") != nullptr ?
	    (uint32_t)atoi(getenv("KV_PROBE_FIRST")) : 1;
	std::vector<int> files = { 1, 3, 5, 6 };
	if (const char *more = getenv("KV_PROBE_REGIONS"))
		for (const char *p = more; *p != '\0'; ++p)
			if (*p >= '1' && *p <= '9')
				files.push_back(*p - '0');
	TempDir pristine;
	build(pristine.path());
	for (int f : files) {
		char name[16];
		snprintf(name, sizeof(name), "__db.%03d", f);
		for (uint32_t seed = first; seed < first + seeds; ++seed) {
			SCOPED_TRACE(::testing::Message() << name << " seed "
			    << seed);
			if (getenv("KV_PROBE_ONLY") != nullptr &&
			    std::string(getenv("KV_PROBE_ONLY")) !=
			    std::string(name) + ":" + std::to_string(seed))
				continue;
			TempDir home;
			for (auto &e : std::filesystem::directory_iterator(
			    pristine.path()))
				std::filesystem::copy(e.path(), home.path());
			Region r;
			r.bytes = read_all(home.file(name));
			if (r.bytes.empty())
				continue;
			flip(r, seed, 16, 0, std::min<uint64_t>(
			    r.bytes.size(), 64 * 1024));
			write_all(home.file(name), r.bytes);
			Outcome o = in_child([&] {
				return join_and_use(home.path());
			});
			// A primary whose environment cannot be found is
			// refused with ENOENT; a cached page a damaged chain
			// no longer reaches is DB_PAGE_NOTFOUND.
			EXPECT_EQ(o.signal, 0);
			EXPECT_TRUE(o.ret == 0 || o.ret == DB_RUNRECOVERY ||
			    o.ret == EINVAL || o.ret == DB_VERSION_MISMATCH ||
			    o.ret == EAGAIN || o.ret == ENOENT ||
			    o.ret == DB_PAGE_NOTFOUND) << o.ret;
		}
	}
}
