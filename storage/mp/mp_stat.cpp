/*
 * mp/mp_stat.cpp --
 *	Cache statistics: DB_ENV->memp_stat (a record in application memory
 *	with an optional per-file array), DB_ENV->memp_stat_print (the text
 *	dump, and with DB_STAT_CACHE_DETAIL the cache's structures and every
 *	hash bucket with its buffers), and two services the other buffer-pool
 *	files use: the walk over every MPOOLFILE and the count of a region's
 *	dirty buffers.
 *
 *	Counters are read and reset while other threads keep changing them,
 *	without a cache-wide lock.  Only the copied settings, the per-region
 *	reset and the structure dump run under region 0's mtx_region; the
 *	file walk runs under each file-table bucket latch, the file dump under
 *	each file's mutex and the hash dump under each bucket latch (shared).
 *	Lock order: region 0's mtx_region, a file-table bucket latch, an
 *	MPOOLFILE mutex.
 *
 *	64-bit counters are printed as 64-bit values: the line formatters take
 *	unsigned long, which is 64 bits wide on the systems this builds for.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

#include <atomic>

/*
 * __memp_stripe --
 *	The stripe of the hot counters the calling thread adds to: threads
 *	take indexes in turn, so a few threads each write a line of their
 *	own.
 */
uint32_t
__memp_stripe(void)
{
	// The ordinal wraps round the stripe count, so threads whose ordinals differ by a multiple of
	// MPOOL_STRIPES add to the same stripe. A stripe therefore spreads the load but is not private
	// to one thread.
	return (__os_thread_ordinal() % MPOOL_STRIPES);
}

/* Take a stripe's value, leaving zero. */
template <class T>
static T
__memp_stripe_take(T *p)
{
	// Reading and zeroing are one atomic step; a load followed by a store of zero would lose
	// whatever another thread added in between. Relaxed order is enough because no other memory is
	// published through these counters.
	return (__atomic_exchange_n(p, (T)0, __ATOMIC_RELAXED));
}

/*
 * __memp_stripes_fold --
 *	Move the region's striped search, allocation and eviction counters
 *	into its statistics.
 */
void
__memp_stripes_fold(MPOOL *c_mp)
{
	MPOOL_STRIPE *st;
	uint32_t i, longest;

	// Each value is taken out of its stripe as it is added, so folding twice counts nothing twice.
	// The stripes' put_counter is left alone: __memp_put_count sums it in place.
	for (i = 0; i < MPOOL_STRIPES; ++i) {
		st = &c_mp->stripes[i];
		(void)__atomic_add_fetch(&c_mp->stat.st_searches,
		    (uint32_t)__memp_stripe_take(&st->searches),
		    __ATOMIC_RELAXED);
		(void)__atomic_add_fetch(&c_mp->stat.st_chain_examined,
		    __memp_stripe_take(&st->chain_examined), __ATOMIC_RELAXED);
		// A longest chain is a maximum, so it is compared and not added: stripes holding 3, 7 and
		// 5 raise a recorded 4 to 7 and leave a recorded 9 as it is. Taking the value lets the
		// stripe start a new maximum from zero.
		longest = __memp_stripe_take(&st->longest_chain);
		if (longest > c_mp->stat.st_longest_chain)
			c_mp->stat.st_longest_chain = longest;
		(void)__atomic_add_fetch(&c_mp->stat.st_allocs,
		    __memp_stripe_take(&st->allocs), __ATOMIC_RELAXED);
		(void)__atomic_add_fetch(&c_mp->stat.st_alloc_buckets,
		    __memp_stripe_take(&st->alloc_buckets), __ATOMIC_RELAXED);
		(void)__atomic_add_fetch(&c_mp->stat.st_alloc_pages,
		    __memp_stripe_take(&st->alloc_pages), __ATOMIC_RELAXED);
		(void)__atomic_add_fetch(&c_mp->stat.st_clean_evicted,
		    __memp_stripe_take(&st->clean_evicted), __ATOMIC_RELAXED);
		(void)__atomic_add_fetch(&c_mp->stat.st_dirty_evicted,
		    __memp_stripe_take(&st->dirty_evicted), __ATOMIC_RELAXED);
	}
}

/* Neighbouring stripes never share a cache line. */
static_assert(sizeof(MPOOL_STRIPE) == 128, "a stripe is two cache lines");

/*
 * __memp_file_hits_fold --
 *	Move a file's striped hit, miss, read-in and mapped counts into its
 *	statistics.
 */
void
__memp_file_hits_fold(MPOOLFILE *mfp)
{
	uint64_t *line;
	uint32_t i;

	for (i = 0; i < MPOOL_STRIPES; ++i) {
		// A file's stripe is eight 64-bit slots, 64 bytes, and the MP_FCOUNT_ constants pick the
		// slot inside it. Stripe 2, for example, starts at element 16.
		line = &mfp->hit_stripes[i * 8];
		(void)__atomic_add_fetch(&mfp->stat.st_hits,
		    __memp_stripe_take(&line[MP_FCOUNT_HITS]),
		    __ATOMIC_RELAXED);
		(void)__atomic_add_fetch(&mfp->stat.st_misses,
		    __memp_stripe_take(&line[MP_FCOUNT_MISSES]),
		    __ATOMIC_RELAXED);
		(void)__atomic_add_fetch(&mfp->stat.st_read_in,
		    __memp_stripe_take(&line[MP_FCOUNT_READ_IN]),
		    __ATOMIC_RELAXED);
		(void)__atomic_add_fetch(&mfp->stat.st_mapped,
		    __memp_stripe_take(&line[MP_FCOUNT_MAPPED]),
		    __ATOMIC_RELAXED);
	}
}

/*
 * __memp_file_stat_add --
 *	Fold a file's striped counts into its statistics and add its
 *	counters to a cache total (a statistics call's sum, or region 0's
 *	record when the file's record is freed).
 */
void
__memp_file_stat_add(DB_MPOOL_STAT *sp, MPOOLFILE *mfp)
{
	// The fold has to come first, or the hits, misses, read-ins and mapped requests still in the
	// stripes would be missing from the sum. The file's own counters stay as they are, so a second
	// call with the same sp would count the file twice.
	__memp_file_hits_fold(mfp);
	sp->st_mapped += mfp->stat.st_mapped;
	sp->st_hits += mfp->stat.st_hits;
	sp->st_misses += mfp->stat.st_misses;
	sp->st_created += mfp->stat.st_created;
	sp->st_read_in += mfp->stat.st_read_in;
	sp->st_written_out += mfp->stat.st_written_out;
}

/* A reset of a file's counters keeps its page size. */
static void
__memp_file_stat_clear(MPOOLFILE *mfp)
{
	uint32_t pagesize;

	// The page size describes the file and is no counter, so it is carried across the memset. The
	// stripes are not cleared here: callers fold them just before, and a count added after that
	// fold stays in its stripe for the next one.
	pagesize = mfp->stat.st_page_size;
	memset(&mfp->stat, 0, sizeof(mfp->stat));
	mfp->stat.st_page_size = pagesize;
}

/*
 * __memp_put_count --
 *	The region's count of page puts (wrapping), summed over the stripes.
 */
uint32_t
__memp_put_count(MPOOL *c_mp)
{
	uint32_t i, n;

	// The counters are only read, since the count must keep running. The stripes are loaded one
	// after another, so the sum is not a snapshot, and being unsigned it wraps: readings of
	// 0xfffffffe and then 3 are 5 puts apart.
	for (n = 0, i = 0; i < MPOOL_STRIPES; ++i)
		n += __atomic_load_n(&c_mp->stripes[i].put_counter,
		    __ATOMIC_RELAXED);
	return (n);
}

static_assert(sizeof(unsigned long) >= sizeof(uint64_t),
    "statistics lines print 64-bit counters through unsigned long");

#define	MP_STAT_SEPARATOR						\
	"=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-="

/* Files whose position the hash dump shows as "#n". */
#define	MP_FMAP_MAX	200

// These three macros use a variable called env from the function they appear in. They differ in
// how the value is shown: signed, unsigned or hexadecimal.
#define	STAT_LONG(msg, v)						\
	__db_msg(env, "%ld\t%s", (long)(v), msg)
#define	STAT_ULONG(msg, v)						\
	__db_msg(env, "%lu\t%s", (unsigned long)(v), msg)
#define	STAT_HEX(msg, v)						\
	__db_msg(env, "%#lx\t%s", (unsigned long)(v), msg)

/*
 * The count lines of the statistics dump, in printing order; a line with
 * a percentage gives the field its count is compared with (a / (a + b)).
 */
#define	L32(label, f)	DB_STAT_ROW_OF(DL, DB_MPOOL_STAT, f, label)
// Expands to the same row as L32, so choosing one or the other does not change what is printed.
#define	L64(label, f)	DB_STAT_ROW_OF(DL, DB_MPOOL_STAT, f, label)
#define	LPCT(label, f, g)	DB_STAT_ROW2_OF(WAITS, DB_MPOOL_STAT, f, g, label)

// The rows are built on the fields of DB_MPOOL_STAT, so the table may only be printed against such
// a record. In the percentage lines the second field is the complement: 90 hits and 10 misses give
// 90%.
static const DB_STAT_ROW mp_stat_lines[] = {
	L32("Requested pages mapped into the process' address space",
	    st_mapped),
	LPCT("Requested pages found in the cache", st_hits, st_misses),
	L64("Requested pages not found in the cache", st_misses),
	L64("Pages created in the cache", st_created),
	L64("Pages read into the cache", st_read_in),
	L64("Pages written from the cache to the backing file",
	    st_written_out),
	L64("Clean pages forced from the cache", st_clean_evicted),
	L64("Dirty pages forced from the cache", st_dirty_evicted),
	L64("Dirty pages written by trickle-sync thread", st_trickle_written),
	L32("Current total page count", st_page_count),
	L32("Current clean page count", st_clean_count),
	L32("Current dirty page count", st_dirty_count),
	L32("Number of hash buckets used for page location", st_bucket_count),
	L32("Assumed page size used", st_page_size),
	L32("Total number of times hash chains searched for a page",
	    st_searches),
	L32("The longest hash chain searched for a page", st_longest_chain),
	L64("Total number of hash chain entries checked for page",
	    st_chain_examined),
	LPCT("The number of hash bucket locks that required waiting",
	    st_bucket_wait, st_bucket_nowait),
	LPCT("The maximum number of times any hash bucket lock was waited for",
	    st_bucket_max_wait, st_bucket_max_nowait),
	LPCT("The number of region locks that required waiting",
	    st_region_wait, st_region_nowait),
	L64("The number of buffers frozen", st_frozen),
	L64("The number of buffers thawed", st_thawed),
	L64("The number of frozen buffers freed", st_frozen_freed),
	L64("The number of page allocations", st_allocs),
	L64("The number of hash buckets examined during allocations",
	    st_alloc_buckets),
	L64("The maximum number of hash buckets examined for an allocation",
	    st_alloc_max_buckets),
	L64("The number of pages examined during allocations", st_alloc_pages),
	L64("The max number of pages examined for an allocation",
	    st_alloc_max_pages),
	L64("Threads waited on page I/O", st_io_waits),
	L64("The number of times a sync is interrupted", st_sync_interrupts),
};

/* The lines of each file. */
#define	LF(label, f)	DB_STAT_ROW_OF(DL, DB_MPOOL_FSTAT, f, label)
// Built on DB_MPOOL_FSTAT, so it goes with one element of the per-file array and not with the
// cache record, although many labels are the same.
static const DB_STAT_ROW mp_fstat_lines[] = {
	LF("Page size", st_page_size),
	LF("Requested pages mapped into the process' address space",
	    st_mapped),
	DB_STAT_ROW2_OF(WAITS, DB_MPOOL_FSTAT, st_hits, st_misses,
	    "Requested pages found in the cache"),
	LF("Requested pages not found in the cache", st_misses),
	LF("Pages created in the cache", st_created),
	LF("Pages read into the cache", st_read_in),
	LF("Pages written from the cache to the backing file",
	    st_written_out),
};

// No length is passed along with these name tables, so the entry with a NULL name has to stay
// last.
static const FN fn_mpoolfile_config[] = {
	{ DB_MPOOL_NOFILE,	"DB_MPOOL_NOFILE" },
	{ DB_MPOOL_UNLINK,	"DB_MPOOL_UNLINK" },
	{ 0, NULL }
};

// The MP_FAKE_ entries name states that MPOOLFILE keeps in separate fields and not as flag bits.
// __memp_print_file turns those fields into a mask so that this table can print them.
static const FN fn_mpoolfile_flags[] = {
	{ MP_CAN_MMAP,		"MP_CAN_MMAP" },
	{ MP_DIRECT,		"MP_DIRECT" },
	{ MP_EXTENT,		"MP_EXTENT" },
	{ MP_FAKE_DEADFILE,	"deadfile" },
	{ MP_FAKE_FILEWRITTEN,	"file written" },
	{ MP_FAKE_NB,		"no backing file" },
	{ MP_FAKE_UOC,		"unlink on close" },
	{ MP_NOT_DURABLE,	"not durable" },
	{ MP_TEMP,		"MP_TEMP" },
	{ 0, NULL }
};

static const FN fn_bh_flags[] = {
	{ BH_CALLPGIN,		"callpgin" },
	{ BH_DIRTY,		"dirty" },
	{ BH_DIRTY_CREATE,	"created" },
	{ BH_DISCARD,		"discard" },
	{ BH_EXCLUSIVE,		"exclusive" },
	{ BH_FREED,		"freed" },
	{ BH_FROZEN,		"frozen" },
	{ BH_TRASH,		"trash" },
	{ BH_THAWED,		"thawed" },
	{ 0, NULL }
};

/* A byte count, printed as gigabytes and bytes so that no bits are lost. */
static void
__memp_dl_bytes(ENV *env, const char *msg, uint64_t bytes)
{
	// The upper part counts units of 2^30 bytes and the mask keeps the low 30 bits. For example,
	// 1610612736 bytes become 1 gigabyte and 536870912 bytes.
	__db_dl_size(env, msg, (uint32_t)(bytes >> 30), 0,
	    (uint32_t)(bytes & 0x3fffffff));
}

/*
 * __memp_file_table_walk --
 *	Call func for every MPOOLFILE, bucket by bucket under each file-table
 *	bucket latch.  The first error stops the walk, unless DB_STAT_WALK_ALL
 *	is set: then every file is visited and the first error returned.
 */
int
__memp_file_table_walk(ENV *env, MPOOL *mp,
    int (*func)(ENV *, MPOOLFILE *, void *, uint32_t *, uint32_t),
    void *arg, uint32_t *countp, uint32_t flags)
{
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *ftab, *hp;
	MPOOLFILE *mfp, *next;
	uint32_t i, n;
	int ret, t_ret;

	dbmp = env->mp_handle;
	ftab = (DB_MPOOL_BUCKET *)R_ADDR(MP_REG0(dbmp), mp->file_table);
	ret = 0;
	for (i = 0; i < MPOOL_FILE_BUCKETS; ++i) {
		hp = &ftab[i];
		// A latch that cannot be taken ends the walk even with DB_STAT_WALK_ALL, because the chain
		// cannot be read without it. This also overrides an error kept from an earlier callback.
		if ((t_ret = MUTEX_LOCK(env, hp->mtx_hash)) != 0)
			return (t_ret);
		// Restarted for each bucket: it numbers the entries of this chain from 1 for the link
		// check below.
		n = 0;
		for (mfp = SH_ELEM(__sh_first(&hp->hash_bucket), MPOOLFILE, q);
		    mfp != NULL; mfp = next) {
			if (__memp_file_link_bad(dbmp, mfp, ++n)) {
				(void)MUTEX_UNLOCK(env, hp->mtx_hash);
				// A bad link is reported as DB_RUNRECOVERY at once, whatever the flags say, since
				// following the chain further would read through a broken offset.
				return (DB_RUNRECOVERY);
			}
			// The successor is fetched before the callback runs, so the walk does not touch mfp
			// again afterwards and func may unlink it.
			next = SH_ELEM(__sh_next(&mfp->q), MPOOLFILE, q);
			// The callback runs with this bucket's latch held, so it must not take that latch
			// again; it may take the file's mutex, which comes later in the lock order, as
			// __memp_print_file does.
			DB_TRET(func(env, mfp, arg, countp, flags));
			if (ret != 0 && !LF_ISSET(DB_STAT_WALK_ALL))
				break;
		}
		if ((t_ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
			return (t_ret);
		// The break above leaves only the chain, so that the latch is still released; this second
		// test is what ends the walk over the buckets.
		if (ret != 0 && !LF_ISSET(DB_STAT_WALK_ALL))
			break;
	}
	return (ret);
}

/* The dirty buffers of one cache region. */
void
__memp_region_dirty_count(REGINFO *infop, MPOOL *mp, uint32_t *dirtyp)
{
	DB_MPOOL_BUCKET *hp;
	uint32_t dirty, i;

	// No bucket latch is taken. Each bucket's count is read atomically, but buffers can become
	// dirty or clean, or move to another bucket, while the loop runs, so the total is an estimate
	// and not a state the region was in at one moment.
	hp = (DB_MPOOL_BUCKET *)R_ADDR(infop, mp->htab);
	for (dirty = 0, i = 0; i < mp->htab_buckets; ++i, ++hp)
		dirty += __atomic_load_n(&hp->hash_page_dirty, __ATOMIC_ACQUIRE);
	*dirtyp = dirty;
}

/* The bucket latches' waits and the buckets' counters of one region. */
static void
__memp_stat_bucket_waits(ENV *env, REGINFO *infop, MPOOL *c_mp,
    DB_MPOOL_STAT *sp, uint32_t flags)
{
	DB_MPOOL_BUCKET *hp;
	uint64_t nowait, wait;
	uint32_t i;

	hp = (DB_MPOOL_BUCKET *)R_ADDR(infop, c_mp->htab);
	for (i = 0; i < c_mp->htab_buckets; ++i, ++hp) {
		(void)__mutex_set_wait_info(env, hp->mtx_hash, &wait, &nowait);
		// The figures are added to what sp already holds, because the caller passes the same
		// record for each region.
		sp->st_bucket_wait += wait;
		sp->st_bucket_nowait += nowait;
		// The pair is replaced together so that the percentage line describes one single latch.
		// With buckets at 4 waits to 96 non-waits and 2 to 500, the result is 4 and 96. On a tie
		// the earlier bucket stays, and if no latch was waited for both fields remain zero.
		if (wait > sp->st_bucket_max_wait) {
			sp->st_bucket_max_wait = wait;
			sp->st_bucket_max_nowait = nowait;
		}
		// With DB_STAT_SUBSYSTEMS the latch's own statistics are left alone, while the bucket
		// counters below are still reset.
		if (LF_ISSET(DB_STAT_RESET) && !LF_ISSET(DB_STAT_SUBSYSTEMS))
			__mutex_stats_reset(env, hp->mtx_hash);
		sp->st_io_waits += hp->hash_io_wait;
		sp->st_frozen += hp->hash_frozen;
		sp->st_thawed += hp->hash_thawed;
		sp->st_frozen_freed += hp->hash_frozen_freed;
		// Only event counters are zeroed. hash_page_dirty is the number of dirty buffers at
		// present and is lowered again when one moves away, so clearing it here would send it
		// below zero.
		if (LF_ISSET(DB_STAT_RESET))
			hp->hash_io_wait = hp->hash_frozen =
			    hp->hash_thawed = hp->hash_frozen_freed = 0;
	}
}

/* Walk callbacks of the collection. */
static int
__memp_stat_add_file(ENV *env, MPOOLFILE *mfp, void *argp, uint32_t *countp,
    uint32_t flags)
{
	(void)env;
	// The counters are added before they can be cleared. When the per-file array is wanted too,
	// clearing has to wait for __memp_stat_fill_file, or the array would be filled with zeros.
	__memp_file_stat_add((DB_MPOOL_STAT *)argp, mfp);
	/* countp non-NULL: the per-file array is asked for and resets. */
	if (LF_ISSET(DB_STAT_RESET) && countp == NULL)
		__memp_file_stat_clear(mfp);
	return (0);
}

// Adds up the space one file needs in the array's single memory block: a pointer, a record and the
// name with its terminating zero byte, so that "a.db" takes 5 bytes for the name. The count must
// be supplied here, as it later fixes where the records and names begin.
static int
__memp_stat_size_file(ENV *env, MPOOLFILE *mfp, void *argp, uint32_t *countp,
    uint32_t flags)
{
	(void)flags;
	*(size_t *)argp += sizeof(DB_MPOOL_FSTAT *) + sizeof(DB_MPOOL_FSTAT) +
	    strlen(__memp_mpoolfile_name(env->mp_handle, mfp)) + 1;
	++*countp;
	return (0);
}

/* Where the next per-file record, its pointer and its name go. */
typedef struct {
	// The first three members are cursors into one block laid out as pointers, then records, then
	// names. Each file stored moves all three on, which keeps a pointer, its record and its name
	// in step.
	DB_MPOOL_FSTAT **tstruct;
	DB_MPOOL_FSTAT *tfsp;
	char *name;
	// One past the last byte of the block; the space left for names is measured against it.
	char *end;
	// Records still free out of those counted by the sizing walk. Without this limit an additional
	// file would write its pointer over the place of the closing NULL and its record over the
	// names.
	uint32_t left;
} MP_FILL_STATE;

static int
__memp_stat_fill_file(ENV *env, MPOOLFILE *mfp, void *argp, uint32_t *countp,
    uint32_t flags)
{
	MP_FILL_STATE *st;
	const char *name;
	size_t nlen;

	(void)countp;
	st = (MP_FILL_STATE *)argp;
	name = __memp_mpoolfile_name(env->mp_handle, mfp);
	nlen = strlen(name) + 1;
	/* Files that appeared (or grew a name) since the sizing walk. */
	if (st->left == 0 || nlen > (size_t)(st->end - st->name))
		return (0);
	// Only a file that is really stored uses up a slot. A skipped one leaves the array shorter
	// than counted, so readers must go by the closing NULL; a later file with a shorter name may
	// still fit.
	--st->left;

	*st->tstruct++ = st->tfsp;
	// Brings the striped counts into the statistics before they are copied, as the record would
	// otherwise lack the latest hits and misses.
	__memp_file_hits_fold(mfp);
	*st->tfsp = mfp->stat;
	// Has to follow the structure copy, which overwrites the whole record including this pointer.
	// The name is copied into the caller's block, so the result does not point into the cache.
	st->tfsp->st_file_name = st->name;
	memcpy(st->name, name, nlen);
	st->name += nlen;
	++st->tfsp;
	// Reached only once the counters are in the caller's record. A file skipped above is not
	// reset, so its counts remain for a later call.
	if (LF_ISSET(DB_STAT_RESET))
		__memp_file_stat_clear(mfp);
	return (0);
}

/*
 * __memp_stat_collect --
 *	The statistics record and the per-file array, both in application
 *	memory (either may be NULL).
 */
static int
__memp_stat_collect(ENV *env, DB_MPOOL_STAT **gspp, DB_MPOOL_FSTAT ***fspp,
    uint32_t flags)
{
	DB_MPOOL *dbmp;
	DB_MPOOL_STAT *sp, saved;
	MP_FILL_STATE st;
	MPOOL *c_mp, *mp;
	REGINFO *infop;
	size_t len;
	uint64_t nowait, wait;
	uint32_t count, dirty, i;
	int ret;

	dbmp = env->mp_handle;
	mp = MP_MPOOL0(dbmp);

	if (gspp != NULL) {
		*gspp = NULL;
		if ((ret = __os_umalloc(env, sizeof(**gspp), gspp)) != 0)
			return (ret);
		sp = *gspp;
		memset(sp, 0, sizeof(*sp));
		sp->st_cache_gbytes = mp->stat.st_cache_gbytes;
		sp->st_cache_bytes = mp->stat.st_cache_bytes;
		sp->st_page_size = mp->stat.st_page_size;
		// Read from region 0 alone and before the loop below, whose reset would clear it.
		sp->st_sync_interrupts = mp->stat.st_sync_interrupts;
		sp->st_regions = mp->nreg;
		sp->st_max_regions = mp->max_nreg;
		sp->st_region_size = (size_t)dbmp->reginfo[0].rp->size;

		if ((ret = MUTEX_LOCK(env, mp->mtx_region)) != 0)
			goto err;
		sp->st_mmap_max = mp->mmapsize;
		sp->st_open_fd_max = mp->maxopenfd;
		sp->st_write_max = mp->maxwrite;
		sp->st_write_sleep = mp->maxwrite_sleep;
		if ((ret = MUTEX_UNLOCK(env, mp->mtx_region)) != 0)
			goto err;

		for (i = 0; i < mp->nreg; ++i) {
			infop = &dbmp->reginfo[i];
			// A region that has no primary structure contributes nothing.
			if ((c_mp = (MPOOL *)infop->primary) == NULL)
				continue;
			// Must come before the reads below, which look only at the region's record and not at
			// its stripes.
			__memp_stripes_fold(c_mp);
			// These six fields hold the counts of files whose records have been freed, which were
			// added to region 0 at that point. Files that still exist are added by the file walk
			// after the loop, so the total needs both parts.
			sp->st_mapped += c_mp->stat.st_mapped;
			sp->st_hits += c_mp->stat.st_hits;
			sp->st_misses += c_mp->stat.st_misses;
			sp->st_created += c_mp->stat.st_created;
			sp->st_read_in += c_mp->stat.st_read_in;
			sp->st_written_out += c_mp->stat.st_written_out;
			sp->st_clean_evicted += c_mp->stat.st_clean_evicted;
			sp->st_dirty_evicted += c_mp->stat.st_dirty_evicted;
			sp->st_trickle_written += c_mp->stat.st_trickle_written;
			sp->st_page_count += c_mp->stat.st_page_count;
			sp->st_bucket_count += c_mp->stat.st_bucket_count;
			sp->st_searches += c_mp->stat.st_searches;
			sp->st_chain_examined += c_mp->stat.st_chain_examined;
			sp->st_allocs += c_mp->stat.st_allocs;
			sp->st_alloc_buckets += c_mp->stat.st_alloc_buckets;
			sp->st_alloc_pages += c_mp->stat.st_alloc_pages;
			// Maxima are merged by taking the larger one: two regions with longest chains of 6 and
			// 9 give 9, not 15.
			if (c_mp->stat.st_longest_chain > sp->st_longest_chain)
				sp->st_longest_chain =
				    c_mp->stat.st_longest_chain;
			if (c_mp->stat.st_alloc_max_buckets >
			    sp->st_alloc_max_buckets)
				sp->st_alloc_max_buckets =
				    c_mp->stat.st_alloc_max_buckets;
			if (c_mp->stat.st_alloc_max_pages >
			    sp->st_alloc_max_pages)
				sp->st_alloc_max_pages =
				    c_mp->stat.st_alloc_max_pages;

			__memp_region_dirty_count(infop, c_mp, &dirty);
			sp->st_dirty_count += dirty;
			// Worked out again after each region from the totals so far. Page and dirty counts are
			// read at different moments, so dirty can briefly exceed pages; without the test, 10
			// pages and 11 dirty ones would wrap to 4294967295 clean pages.
			sp->st_clean_count =
			    sp->st_page_count > sp->st_dirty_count ?
			    sp->st_page_count - sp->st_dirty_count : 0;

			__memp_stat_bucket_waits(env, infop, c_mp, sp, flags);
			(void)__mutex_set_wait_info(env,
			    c_mp->mtx_region, &wait, &nowait);
			sp->st_region_wait += wait;
			sp->st_region_nowait += nowait;

			if (LF_ISSET(DB_STAT_RESET)) {
				if (!LF_ISSET(DB_STAT_SUBSYSTEMS))
					__mutex_stats_reset(env,
					    c_mp->mtx_region);
				// Region 0's mutex guards the reset of every region's record, not the mutex of the
				// region being reset.
				if ((ret = MUTEX_LOCK(env,
				    mp->mtx_region)) != 0)
					goto err;
				// The whole record is wiped and then the fields that are no event counts are put
				// back: the cache size, the number of buckets and the current number of pages. If
				// the page count stayed at zero, the clean count computed above would be wrong in
				// later calls.
				saved = c_mp->stat;
				memset(&c_mp->stat, 0, sizeof(c_mp->stat));
				c_mp->stat.st_cache_gbytes =
				    saved.st_cache_gbytes;
				c_mp->stat.st_cache_bytes =
				    saved.st_cache_bytes;
				c_mp->stat.st_bucket_count =
				    saved.st_bucket_count;
				c_mp->stat.st_page_count = saved.st_page_count;
				if ((ret = MUTEX_UNLOCK(env,
				    mp->mtx_region)) != 0)
					goto err;
			}
		}

		/* A non-NULL counter tells the callback not to reset. */
		count = 0;
		if ((ret = __memp_file_table_walk(env, mp, __memp_stat_add_file,
		    sp, fspp == NULL ? NULL : &count, flags)) != 0)
			goto err;
	}

	if (fspp != NULL) {
		*fspp = NULL;
		len = 0;
		count = 0;
		// Flags of zero keep this walk free of side effects. The latches are released before the
		// block is allocated, so the set of files can change before the filling walk, which is why
		// that one checks its limits again.
		if ((ret = __memp_file_table_walk(env, mp,
		    __memp_stat_size_file, &len, &count, 0)) != 0)
			goto err;
		// Without files no array is allocated: the call succeeds and the caller gets NULL, not an
		// empty list.
		if (count == 0)
			return (0);
		// Room for the NULL pointer that ends the array.
		len += sizeof(DB_MPOOL_FSTAT *);
		if ((ret = __os_umalloc(env, len, fspp)) != 0)
			goto err;
		st.tstruct = *fspp;
		// For two files called "a.db" and "b.db" the block holds three pointers, two records and
		// 10 bytes of names. The names come last because characters need no alignment, whereas
		// records placed behind them would.
		st.tfsp = (DB_MPOOL_FSTAT *)(st.tstruct + count + 1);
		st.name = (char *)(st.tfsp + count);
		st.end = (char *)*fspp + len;
		st.left = count;
		ret = __memp_file_table_walk(env, mp,
		    __memp_stat_fill_file, &st, NULL, flags);
		*st.tstruct = NULL;
		// The array has already been given its end mark, but a failed walk still discards it,
		// together with the statistics record if one was made.
		if (ret != 0)
			goto err;
	}
	return (0);

err:	if (gspp != NULL && *gspp != NULL) {
		__os_ufree(env, *gspp);
		*gspp = NULL;
	}
	if (fspp != NULL && *fspp != NULL) {
		__os_ufree(env, *fspp);
		*fspp = NULL;
	}
	return (ret);
}

/* DB_ENV->memp_stat. */
int
__memp_stat_entry(DB_ENV *dbenv, DB_MPOOL_STAT **gspp,
    DB_MPOOL_FSTAT ***fspp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->mp_handle, "DB_ENV->memp_stat",
	    DB_INIT_MPOOL));
	DB_RET(__env_stat_enter(env, "DB_ENV->memp_stat", flags,
	    DB_STAT_RESET, 1, &ip, &rep));
	// The collection is evaluated as an argument, so it is finished before __env_stat_leave
	// starts, and the leave step runs after a failed collection as well.
	return (__env_stat_leave(env, ip, rep,
	    __memp_stat_collect(env, gspp, fspp, flags)));
}

/* DB_ENV->memp_stat_print. */
int
__memp_stat_print_entry(DB_ENV *dbenv, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->mp_handle,
	    "DB_ENV->memp_stat_print", DB_INIT_MPOOL));
	DB_RET(__env_stat_enter(env, "DB_ENV->memp_stat_print", flags,
	    DB_STAT_RESET | DB_STAT_EVERYTHING | DB_STAT_CACHE_DETAIL, 1, &ip,
	    &rep));
	return (__env_stat_leave(env, ip, rep,
	    __memp_stat_print_dispatch(env, flags)));
}

/*
 * __memp_stat_print_dispatch --
 *	The body of DB_ENV->memp_stat_print, also called by
 *	DB_ENV->stat_print.  A reset happens only in a plain print.
 */
int
__memp_stat_print_dispatch(ENV *env, uint32_t flags)
{
	uint32_t base;
	int ret;

	// What remains tells which kind of print is wanted. DB_STAT_RESET alone gives zero: a plain
	// print that gets the original flags and so resets. DB_STAT_EVERYTHING with DB_STAT_RESET
	// prints both parts from base, without a reset. DB_STAT_CACHE_DETAIL alone skips the
	// statistics and prints only the structures.
	base = flags & ~(uint32_t)(DB_STAT_RESET | DB_STAT_SUBSYSTEMS);
	ret = 0;
	if (base == 0 || LF_ISSET(DB_STAT_EVERYTHING)) {
		ret = __memp_print_stats(env,
		    LF_ISSET(DB_STAT_EVERYTHING) ? base : flags);
		if (base == 0 || ret != 0)
			return (ret);
	}
	if (LF_ISSET(DB_STAT_EVERYTHING | DB_STAT_CACHE_DETAIL))
		ret = __memp_print_all(env, base);
	return (ret);
}

/* __memp_print_stats: the statistics as text. */
int
__memp_print_stats(ENV *env, uint32_t flags)
{
	DB_MPOOL_FSTAT **fsp, **tfsp;
	DB_MPOOL_STAT *gsp;
	int ret;

	if ((ret = __memp_stat_collect(env, &gsp, &fsp, flags)) != 0)
		return (ret);

	if (LF_ISSET(DB_STAT_EVERYTHING))
		__db_msg(env, "Default cache region information:");
	__db_dl_size(env, "Total cache size",
	    gsp->st_cache_gbytes, 0, gsp->st_cache_bytes);
	__db_dl(env, "Number of caches", (unsigned long)gsp->st_regions);
	__db_dl(env, "Maximum number of caches",
	    (unsigned long)gsp->st_max_regions);
	__memp_dl_bytes(env, "Pool individual cache size", gsp->st_region_size);
	__memp_dl_bytes(env,
	    "Maximum memory-mapped file size", gsp->st_mmap_max);
	STAT_LONG("Maximum open file descriptors", gsp->st_open_fd_max);
	STAT_LONG("Maximum sequential buffer writes", gsp->st_write_max);
	STAT_LONG("Sleep after writing maximum sequential buffers",
	    gsp->st_write_sleep);

	__db_stat_print_rows(env, gsp, mp_stat_lines,
	    DB_STAT_NROWS(mp_stat_lines));

	// The array is NULL when the cache has no files, hence the test of fsp before its first
	// element is read.
	for (tfsp = fsp; fsp != NULL && *tfsp != NULL; ++tfsp) {
		if (LF_ISSET(DB_STAT_EVERYTHING))
			__db_msg(env, "%s", MP_STAT_SEPARATOR);
		__db_msg(env, "Pool File: %s", (*tfsp)->st_file_name);
		__db_stat_print_rows(env, *tfsp, mp_fstat_lines,
		    DB_STAT_NROWS(mp_fstat_lines));
	}

	// One call for each result is enough: the per-file records and their names lie in the same
	// block as the pointers.
	__os_ufree(env, gsp);
	if (fsp != NULL)
		__os_ufree(env, fsp);
	return (0);
}

/* One line per buffer of the hash dump. */
static void
__memp_print_bh(ENV *env, DB_MPOOL *dbmp, REGINFO *infop, const char *prefix,
    BH *bhp, const roff_t *fmap)
{
	DB_LSN lsn;
	DB_MSG_BUFFER mb;
	TXN_RECORD *td;
	int i;

	DB_MSGBUF_INIT(&mb);
	__db_msgbuf_append(env, &mb, "%s", prefix);
	// Looks for the buffer's file among those printed before. Position 0 shows as "#1", matching
	// the "File #1" line of __memp_print_file. The first unused entry ends the search, and a file
	// that is not listed is shown by its offset.
	for (i = 0; i < MP_FMAP_MAX && fmap[i] != INVALID_ROFF; ++i)
		if (fmap[i] == bhp->mfp_off)
			break;
	if (i < MP_FMAP_MAX && fmap[i] != INVALID_ROFF)
		__db_msgbuf_append(env, &mb, "%5lu, #%d, ",
		    (unsigned long)bhp->pgno, i + 1);
	else
		__db_msgbuf_append(env, &mb, "%5lu, %lu, ",
		    (unsigned long)bhp->pgno, (unsigned long)bhp->mfp_off);
	// A frozen header has no page in memory behind it, so 0/0 is printed in place of reading one.
	// For other buffers the first bytes of the page are shown as the LSN, whatever the file's LSN
	// offset is.
	if (BH_FLAG_ISSET(bhp, BH_FROZEN))
		lsn.file = lsn.offset = 0;
	else
		memcpy(&lsn, BH_BUF(bhp), sizeof(lsn));
	__db_msgbuf_append(env, &mb, "%2lu, %lu/%lu",
	    (unsigned long)BH_REFCOUNT(bhp),
	    (unsigned long)lsn.file, (unsigned long)lsn.offset);
	// Only a version that belongs to a transaction has a record here; its visible LSN follows
	// after the @ sign.
	if (bhp->td_off != INVALID_ROFF) {
		td = __txn_record_addr(env, bhp->td_off);
		__db_msgbuf_append(env, &mb, " (@%lu/%lu)",
		    (unsigned long)td->visible_lsn.file,
		    (unsigned long)td->visible_lsn.offset);
	}
	// The place is given as an offset in the region, since a region may be mapped at another
	// address in each process. For this, infop has to be the region that holds the buffer.
	__db_msgbuf_append(env, &mb, ", %#08lx, %lu",
	    (unsigned long)R_OFFSET(infop, bhp), (unsigned long)bhp->priority);
	__db_print_flags(env, &mb, BH_FLAGS(bhp), fn_bh_flags, " (", ")");
	__db_msgbuf_flush(env, &mb);
	(void)dbmp;
}

/* The hash table of one cache region, bucket by bucket. */
static int
__memp_print_hash(ENV *env, DB_MPOOL *dbmp, REGINFO *infop,
    const roff_t *fmap, uint32_t flags)
{
	BH *bhp, *vbhp;
	DB_MPOOL_BUCKET *hp;
	DB_MSG_BUFFER mb;
	MPOOL *c_mp;
	uint32_t bucket;
	int ret;

	c_mp = (MPOOL *)infop->primary;
	__db_msg(env, "BH hash table (%lu hash slots)",
	    (unsigned long)c_mp->htab_buckets);
	__db_msg(env, "bucket #: priority, I/O wait, [mutex]");
	__db_msg(env, "\tpageno, file, ref, LSN, address, priority, flags");

	hp = (DB_MPOOL_BUCKET *)R_ADDR(infop, c_mp->htab);
	// The numbers printed are local to the region. With 1000 buckets per region, bucket 5 of
	// "Cache #3" is bucket 2005 of the whole hash table.
	for (bucket = 0; bucket < c_mp->htab_buckets; ++bucket, ++hp) {
		// Shared mode lets other readers in while the chain stays as it is. The latch is held
		// until the bucket's last line is printed, so on a large cache each bucket is consistent
		// in itself but the dump as a whole is not.
		if ((ret = MUTEX_READLOCK(env, hp->mtx_hash)) != 0)
			return (ret);
		// An empty bucket prints nothing, which explains gaps in the bucket numbers.
		if ((bhp = BH_FIRST(hp)) != NULL) {
			DB_MSGBUF_INIT(&mb);
			__db_msgbuf_append(env, &mb,
			    "bucket %lu: %lu (%lu dirty)",
			    (unsigned long)bucket,
			    (unsigned long)hp->hash_io_wait,
			    (unsigned long)__atomic_load_n(
			    &hp->hash_page_dirty, __ATOMIC_ACQUIRE));
			if (hp->hash_frozen != 0)
				__db_msgbuf_append(env, &mb,
				    "(MVCC %lu/%lu/%lu) ",
				    (unsigned long)hp->hash_frozen,
				    (unsigned long)hp->hash_thawed,
				    (unsigned long)hp->hash_frozen_freed);
			__mutex_format_stats(env, &mb, hp->mtx_hash, flags);
			__db_msgbuf_flush(env, &mb);
		}
		// The chain links one buffer per page; older versions of that page hang off it and are
		// reached only through BH_OLDER. They are printed under it with the " next:" prefix.
		for (; bhp != NULL; bhp = BH_NEXT(bhp)) {
			__memp_print_bh(env, dbmp, infop, "\t", bhp, fmap);
			for (vbhp = BH_OLDER(bhp);
			    vbhp != NULL; vbhp = BH_OLDER(vbhp))
				__memp_print_bh(env,
				    dbmp, infop, " next:\t", vbhp, fmap);
		}
		if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
			return (ret);
	}
	return (0);
}

/* Walk callback of the structure dump: one MPOOLFILE. */
static int
__memp_print_file(ENV *env, MPOOLFILE *mfp, void *argp, uint32_t *countp,
    uint32_t flags)
{
	DB_MPOOL *dbmp;
	roff_t *fmap;
	uint32_t mflags;
	int ret;

	dbmp = env->mp_handle;
	fmap = (roff_t *)argp;

	__db_msg(env, "File #%d: %s", (int)*countp + 1,
	    __memp_mpoolfile_name(dbmp, mfp));
	__mutex_print_one(env, "Mutex", mfp->mutex, flags);

	if ((ret = MUTEX_LOCK(env, mfp->mutex)) != 0)
		return (ret);
	STAT_ULONG("Reference count", mfp->refcount);
	STAT_ULONG("Block count", __memp_block_count(mfp));
	STAT_ULONG("Last page number", mfp->last_pgno);
	STAT_ULONG("Original last page number", mfp->orig_last_pgno);
	STAT_ULONG("Maximum page number", mfp->maxpgno);
	STAT_LONG("Type", mfp->ftype);
	STAT_LONG("Priority", mfp->priority);
	STAT_LONG("Page's LSN offset", mfp->lsn_off);
	// Printed as a signed number, so a length with all 32 bits set appears as -1.
	STAT_LONG("Page's clear length", (int32_t)mfp->clear_len);
	// A file without an ID has no valid offset, and turning that into an address would point
	// outside the region.
	__db_fileid_print(env, mfp->fileid_off == INVALID_ROFF ? NULL :
	    (const uint8_t *)R_ADDR(MP_REG0(dbmp), mfp->fileid_off), "\tID");

	mflags = 0;
	if (mfp->deadfile)
		mflags |= MP_FAKE_DEADFILE;
	if (mfp->file_written)
		mflags |= MP_FAKE_FILEWRITTEN;
	if (mfp->no_backing_file)
		mflags |= MP_FAKE_NB;
	if (mfp->unlink_on_close)
		mflags |= MP_FAKE_UOC;
	__db_print_flags(env, NULL, mflags, fn_mpoolfile_flags, NULL, "\tFlags");

	// Offsets are taken in region 0, as the mfp_off of a buffer is, so that __memp_print_bh can
	// compare them directly. From file 201 on nothing is stored but the numbering goes on; buffers
	// of those files show the offset.
	if (*countp < MP_FMAP_MAX)
		fmap[*countp] = R_OFFSET(MP_REG0(dbmp), mfp);
	++*countp;
	return (MUTEX_UNLOCK(env, mfp->mutex));
}

/*
 * __memp_print_all --
 *	The cache's structures, its files and every hash bucket.
 */
int
__memp_print_all(ENV *env, uint32_t flags)
{
	DB_MPOOL *dbmp;
	DB_MPOOLFILE *dbmfp;
	MPOOL *mp;
	// The extra element is not filled by the file walk, so it still marks the end when all
	// MP_FMAP_MAX positions are in use.
	roff_t fmap[MP_FMAP_MAX + 1];
	unsigned long cnt;
	uint32_t fcount, j;
	int ret;

	dbmp = env->mp_handle;
	mp = MP_MPOOL0(dbmp);
	for (j = 0; j <= MP_FMAP_MAX; ++j)
		fmap[j] = INVALID_ROFF;

	// Held through the structure dump and the file walk and given back before the buckets are
	// printed, so the long hash dump does not block users of the region mutex.
	if ((ret = MUTEX_LOCK(env, mp->mtx_region)) != 0)
		return (ret);

	__env_reginfo_print(env, &dbmp->reginfo[0], "Mpool", flags);
	__db_msg(env, "%s", MP_STAT_SEPARATOR);
	__db_msg(env, "MPOOL structure:");
	__mutex_print_one(env, "MPOOL region mutex", mp->mtx_region, flags);
	__db_msg(env, "%lu/%lu\t%s", (unsigned long)mp->lsn.file,
	    (unsigned long)mp->lsn.offset, "Maximum checkpoint LSN");
	STAT_ULONG("Hash table entries", mp->htab_buckets);
	STAT_ULONG("Hash table last-checked", mp->last_checked);
	STAT_ULONG("Hash table LRU count", mp->lru_count);
	STAT_ULONG("Put counter", __memp_put_count(mp));

	__db_msg(env, "%s", MP_STAT_SEPARATOR);
	__db_msg(env, "DB_MPOOL handle information:");
	__mutex_print_one(env, "DB_MPOOL handle mutex", dbmp->mutex, flags);
	STAT_ULONG("Underlying cache regions", mp->nreg);

	__db_msg(env, "%s", MP_STAT_SEPARATOR);
	__db_msg(env, "DB_MPOOLFILE structures:");
	// These are the handles opened by this process; the MPOOLFILE structures printed next live in
	// the shared region.
	for (cnt = 0, dbmfp = dbmp->handles.tqh_first;
	    dbmfp != NULL; dbmfp = dbmfp->q.tqe_next) {
		__db_msg(env, "File #%lu: %s: per-process, %s", ++cnt,
		    __memp_handle_name(dbmfp),
		    F_ISSET(dbmfp, MP_READONLY) ? "readonly" : "read/write");
		STAT_ULONG("Reference count", dbmfp->ref);
		STAT_LONG("Pinned block reference count",
		    __memp_handle_pins(dbmfp));
		STAT_ULONG("Clear length", dbmfp->clear_len);
		__db_fileid_print(env, dbmfp->fileid, "\tID");
		STAT_ULONG("File type", dbmfp->ftype);
		STAT_ULONG("LSN offset", dbmfp->lsn_offset);
		STAT_ULONG("Max gbytes", dbmfp->gbytes);
		STAT_ULONG("Max bytes", dbmfp->bytes);
		STAT_ULONG("Cache priority", dbmfp->priority);
		STAT_HEX("mmap address", (uintptr_t)dbmfp->addr);
		STAT_ULONG("mmap length", dbmfp->len);
		__db_print_flags(env, NULL, dbmfp->config_flags,
		    fn_mpoolfile_config, NULL, "\tFlags");
		__db_fh_print(env, "File handle", dbmfp->fhp, flags);
	}

	__db_msg(env, "%s", MP_STAT_SEPARATOR);
	__db_msg(env, "MPOOLFILE structures:");
	fcount = 0;
	// Besides printing, this walk fills fmap, so it has to run before the hash dump that looks
	// file numbers up in it.
	ret = __memp_file_table_walk(env, mp, __memp_print_file, fmap,
	    &fcount, flags);
	// The mutex is released whether or not the walk succeeded, and an error of the walk is the one
	// reported.
	DB_TRET(MUTEX_UNLOCK(env, mp->mtx_region));
	if (ret != 0)
		return (ret);

	for (j = 0; j < mp->nreg; ++j) {
		__db_msg(env, "%s", MP_STAT_SEPARATOR);
		__db_msg(env, "Cache #%d:", (int)j + 1);
		// Region 0 was already described at the top through __env_reginfo_print.
		if (j > 0)
			__env_region_alloc_stats_print(&dbmp->reginfo[j], flags);
		if ((ret = __memp_print_hash(env,
		    dbmp, &dbmp->reginfo[j], fmap, flags)) != 0)
			break;
	}
	return (ret);
}
