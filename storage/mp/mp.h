/*
 * mp/mp.h --
 *	The buffer pool (the cache): its shared structures, the shared-list
 *	helpers they link through, and every internal function of the cache.
 *
 *	Files:
 *	  mp_region.cpp   cache regions: sizing, create/join, layout, the page
 *	                  hash and bucket lookup, page-in/page-out
 *	                  registration, teardown, growing by one region
 *	  mp_fmethod.cpp  DB_MPOOLFILE creation, the method table and the
 *	                  simple get/set methods, priorities, names
 *	  mp_fopen.cpp    file open and close, the MPOOLFILE record's life
 *	  mp_fget.cpp     page get
 *	  mp_optimistic.cpp reads of cached pages without latch or pin
 *	  mp_fpin.cpp     pages a cursor keeps between its calls
 *	  mp_fput.cpp     page put, the priority clock, dead threads' pins,
 *	                  dirtying and latch downgrade
 *	  mp_method.cpp   DB_ENV cache settings and the method table
 *	  mp_fileops.cpp  rename/remove, truncate, free-page lists
 *	  mp_alloc.cpp    buffer allocation and eviction
 *	  mp_bh.cpp       buffer I/O, page-in/page-out calls, buffer free
 *	  mp_mvcc.cpp     multiversion buffers: freeze and thaw
 *	  mp_sync.cpp     sync;  mp_trickle.cpp  trickle
 *	  mp_stat.cpp     statistics;  mp_resize.cpp  cache resizing
 *	  mp_interim.cpp  weak stand-ins for functions whose callers or
 *	                  owners are not in the tree yet
 *	  mp_int.h        what only these files share
 *
 *	Region offsets: every link between shared structures is a region
 *	offset (roff_t, env/env.h; R_ADDR/R_OFFSET), 0 (INVALID_ROFF) for
 *	none.  Buffers live in their own cache region; MPOOLFILEs, names,
 *	file ids, cookies, the file table and region_ids live in cache
 *	region 0.  In a private environment an offset is a plain address.
 *
 *	Lock order (never violated):
 *	  1. A buffer latch (BH mtx_buf) comes before its bucket latch
 *	     (mtx_hash): a search pins the buffer (atomic ref) and releases
 *	     the bucket latch before it waits for the buffer latch; code that
 *	     holds a buffer latch may take the bucket latch.
 *	  2. The buffer allocator only tries buffer latches, never waits.
 *	  3. A file-table bucket latch comes before an MPOOLFILE mutex.
 *	  4. A cache region's mtx_region is never held while a bucket latch
 *	     is waited for; it is taken alone or inside a bucket latch.
 *	  5. The DB_MPOOL handle mutex is taken alone.
 *
 *	Byte order: host, throughout (regions are never moved between
 *	machines).
 */
#ifndef KDB_MP_MP_H
#define KDB_MP_MP_H

#include <stddef.h>
#include <stdint.h>

typedef struct __db_mpool DB_MPOOL;
typedef struct __db_mpool_pgio DB_MPOOL_PGIO;
typedef struct __mpool MPOOL;
typedef struct __db_mpool_bucket DB_MPOOL_BUCKET;
typedef struct __bh BH;
typedef struct __bh_frozen_hdr BH_FROZEN_HDR;
typedef struct __bh_frozen_block BH_FROZEN_BLOCK;
typedef struct __mpoolfile MPOOLFILE;
typedef struct __mpsync_entry MPSYNC_ENTRY;
typedef struct __db_txn_record TXN_RECORD;	/* txn/txn.h */

#define	INVALID_ROFF	0

/* -------------------------------------------------------------------------
 * Shared lists with self-relative offsets.
 *
 * A list node is the link structure inside an element; every offset is
 * taken from the structure that holds the field, so the lists work at any
 * mapping address and in private environments alike.
 *
 *	DB_SH_HEAD	first	offset from the head to the first link,
 *				-1 when empty
 *			last	offset from the head to the last link (the
 *				last element's forward link), -1 when empty
 *	DB_SH_LINK	next	offset from this link to the next, -1 = none
 *			prev	offset from this link to the previous,
 *				-1 = none (the head is not a link)
 *
 * A version chain (DB_SH_CHAIN, BH vc) uses the same link without a head:
 * next leads to the newer version, prev to the older one.
 * ------------------------------------------------------------------------- */
typedef struct __db_sh_head {
	int64_t first;
	int64_t last;
} DB_SH_HEAD;

typedef struct __db_sh_link {
	int64_t next;
	int64_t prev;
} DB_SH_LINK;

typedef DB_SH_LINK DB_SH_CHAIN;

#define	SH_NONE		((int64_t)-1)

/*
 * The link off bytes from base.  The sum is taken on integers: an offset
 * read from a damaged region may lead anywhere, and is only checked
 * (__memp_chain_bad) once it is an address.
 */
static inline DB_SH_LINK *
__sh_at(const void *base, int64_t off)
{
	return (off == SH_NONE ? (DB_SH_LINK *)NULL :
	    (DB_SH_LINK *)((uintptr_t)base + (uintptr_t)off));
}

static inline int64_t
__sh_diff(const void *to, const void *from)
{
	return ((int64_t)((const uint8_t *)to - (const uint8_t *)from));
}

static inline void
__sh_head_init(DB_SH_HEAD *h)
{
	h->first = h->last = SH_NONE;
}

static inline void
__sh_link_init(DB_SH_LINK *l)
{
	l->next = l->prev = SH_NONE;
}

static inline int
__sh_empty(const DB_SH_HEAD *h)
{
	return (h->first == SH_NONE);
}

static inline DB_SH_LINK *
__sh_first(const DB_SH_HEAD *h)
{
	return (__sh_at(h, h->first));
}

static inline DB_SH_LINK *
__sh_last(const DB_SH_HEAD *h)
{
	return (__sh_at(h, h->last));
}

static inline DB_SH_LINK *
__sh_next(const DB_SH_LINK *l)
{
	return (__sh_at(l, l->next));
}

static inline DB_SH_LINK *
__sh_prev(const DB_SH_LINK *l)
{
	return (__sh_at(l, l->prev));
}

static inline void
__sh_insert_head(DB_SH_HEAD *h, DB_SH_LINK *l)
{
	DB_SH_LINK *f;

	l->prev = SH_NONE;
	if ((f = __sh_first(h)) == NULL) {
		l->next = SH_NONE;
		h->last = __sh_diff(l, h);
	} else {
		l->next = __sh_diff(f, l);
		f->prev = __sh_diff(l, f);
	}
	h->first = __sh_diff(l, h);
}

static inline void
__sh_insert_tail(DB_SH_HEAD *h, DB_SH_LINK *l)
{
	DB_SH_LINK *t;

	l->next = SH_NONE;
	if ((t = __sh_last(h)) == NULL) {
		l->prev = SH_NONE;
		h->first = __sh_diff(l, h);
	} else {
		l->prev = __sh_diff(t, l);
		t->next = __sh_diff(l, t);
	}
	h->last = __sh_diff(l, h);
}

/* Insert l right after a, which is on list h. */
static inline void
__sh_insert_after(DB_SH_HEAD *h, DB_SH_LINK *a, DB_SH_LINK *l)
{
	DB_SH_LINK *n;

	if ((n = __sh_next(a)) == NULL) {
		__sh_insert_tail(h, l);
		return;
	}
	l->prev = __sh_diff(a, l);
	l->next = __sh_diff(n, l);
	a->next = __sh_diff(l, a);
	n->prev = __sh_diff(l, n);
}

/* Insert l right before b, which is on list h. */
static inline void
__sh_insert_before(DB_SH_HEAD *h, DB_SH_LINK *b, DB_SH_LINK *l)
{
	DB_SH_LINK *p;

	if ((p = __sh_prev(b)) == NULL) {
		__sh_insert_head(h, l);
		return;
	}
	__sh_insert_after(h, p, l);
}

static inline void
__sh_remove(DB_SH_HEAD *h, DB_SH_LINK *l)
{
	DB_SH_LINK *n, *p;

	n = __sh_next(l);
	p = __sh_prev(l);
	if (p == NULL)
		h->first = n == NULL ? SH_NONE : __sh_diff(n, h);
	else
		p->next = n == NULL ? SH_NONE : __sh_diff(n, p);
	if (n == NULL)
		h->last = p == NULL ? SH_NONE : __sh_diff(p, h);
	else
		n->prev = p == NULL ? SH_NONE : __sh_diff(p, n);
	__sh_link_init(l);
}

/* Version chains: next is newer, prev is older. */
#define	SH_CHAIN_HASNEXT(c)	((c)->next != SH_NONE)
#define	SH_CHAIN_HASPREV(c)	((c)->prev != SH_NONE)
#define	SH_CHAIN_SINGLETON(c)	(!SH_CHAIN_HASNEXT(c) && !SH_CHAIN_HASPREV(c))

/* Link l as the newer neighbour of a (between a and a's newer one). */
static inline void
__sh_chain_insert_after(DB_SH_CHAIN *a, DB_SH_CHAIN *l)
{
	DB_SH_CHAIN *n;

	n = __sh_at(a, a->next);
	l->prev = __sh_diff(a, l);
	l->next = n == NULL ? SH_NONE : __sh_diff(n, l);
	if (n != NULL)
		n->prev = __sh_diff(l, n);
	a->next = __sh_diff(l, a);
}

/* Take l out of its chain; its neighbours are linked to each other. */
static inline void
__sh_chain_remove(DB_SH_CHAIN *l)
{
	DB_SH_CHAIN *n, *p;

	n = __sh_at(l, l->next);
	p = __sh_at(l, l->prev);
	if (n != NULL)
		n->prev = p == NULL ? SH_NONE : __sh_diff(p, n);
	if (p != NULL)
		p->next = n == NULL ? SH_NONE : __sh_diff(n, p);
	__sh_link_init(l);
}

/*
 * Element of a link: SH_ELEM(link, BH, bucket_link).  The link is read
 * once: a reader without the bucket latch may find it changed between
 * two reads (NULL the second time).
 */
template <class T>
static inline T *
__sh_elem(DB_SH_LINK *l, size_t off)
{
	return (l == NULL ? (T *)NULL : (T *)(void *)((uintptr_t)l - off));
}
#define	SH_ELEM(l, type, field)						\
	__sh_elem<type>((l), offsetof(type, field))

/* -------------------------------------------------------------------------
 * Sizes and limits.
 */
#define	MPOOL_FILE_BUCKETS	17	/* Buckets of the file table. */
#define	MPOOL_DEFAULT_PAGESIZE	4096	/* Page size when none is set. */
#define	DB_MMAP_DEFAULT_MAX	10485760 /* Map files below 10MB. */
#define	BH_REFCOUNT_MAX		65535	/* Largest pin count of a buffer. */
#define	MPOOL_BASE_DECREMENT	0xC0000000U /* Priority-clock reset step. */
#define	MPOOL_LRU_MAX		0xFFFFFFFFU /* Priority of a buffer being
					       filled; clock overflow. */
#define	MPOOL_MUTEX_EXTRA	67	/* Mutexes besides buffers and
					   buckets (mutex estimate). */
#define	MPOOL_HASH_MULT		509	/* Page hash: file offset factor. */

/* Internal priorities (DB_MPOOLFILE priority, MPOOLFILE priority). */
#define	MPOOL_PRI_VERY_LOW	(-1)	/* Dead on release. */
#define	MPOOL_PRI_LOW		(-2)	/* Lose half the page count. */
#define	MPOOL_PRI_DEFAULT	0	/* No bonus. */
#define	MPOOL_PRI_HIGH		10	/* A tenth of the page count. */
#define	MPOOL_PRI_VERY_HIGH	1	/* The whole page count. */
#define	MPOOL_PRI_DIRTY		10	/* Dirty bonus divisor. */

/* Mask of the public DB_MPOOLFILE->open flags. */
#define	MPOOL_OPEN_FLAGS						\
	(DB_CREATE | DB_DIRECT_IO | DB_EXTENT_FILE | DB_MULTIVERSION |	\
	 DB_NOMMAP | DB_ODD_FILE_SIZE | DB_RDONLY | DB_TRUNCATE)
/* Mask of the DB_MPOOLFILE->get flags. */
#define	MPOOL_GET_FLAGS							\
	(DB_MPOOL_CREATE | DB_MPOOL_DIRTY | DB_MPOOL_EDIT |		\
	 DB_MPOOL_LAST_PAGE | DB_MPOOL_NEW)

/* Close flags of __memp_file_close (internal callers). */
#define	MP_CLOSE_DISCARD	0x1	/* Mark the record dead anyway. */
#define	DB_MPOOL_NOLOCK		0x2	/* Caller holds the record's mutex. */

/* Buffer-free flags (__memp_buffer_free). */
#define	BH_FREE_MEMORY		0x1	/* Give back latch and memory. */
#define	BH_FREE_KEEP_LATCH	0x2	/* Unlink only; caller keeps it. */
#define	BH_FREE_UNLOCKED	0x4	/* Caller holds no bucket latch. */

/* Sync kinds (__memp_sync_pages). */
#define	MPSYNC_ALLOC		0x01
#define	MPSYNC_CACHE		0x02
#define	MPSYNC_CHECKPOINT	0x04
#define	MPSYNC_FILE		0x08
#define	MPSYNC_INTERRUPTIBLE	0x10
#define	MPSYNC_QUEUE_EXTENTS	0x20
#define	MPSYNC_NO_THROTTLE	0x40
#define	MPSYNC_TRICKLE		0x80

/* __memp_file_table_walk: go on after errors. */
#define	DB_STAT_WALK_ALL	0x10

/* __memp_file_truncate flag. */
#define	MP_TRUNCATE_IN_RECOVERY	0x1

/* Environment open sets this cache switch while it creates the cache. */
#define	DB_MEMP_SUPPRESS_WRITE	DB_MEMP_NOTHROTTLE

/* -------------------------------------------------------------------------
 * DB_MPOOL_PGIO --
 *	A page-in/page-out registration; process-local.  pgio_default is set
 *	once and read without a lock; the pgio_list records and their
 *	functions change under the DB_MPOOL mutex.
 */
struct __db_mpool_pgio {
	DB_MPOOL_PGIO *next;		/* pgio_list, newest first. */
	int	 ftype;
	int	(*pgin)(DB_ENV *, db_pgno_t, void *, DBT *);
	int	(*pgout)(DB_ENV *, db_pgno_t, void *, DBT *);
	/*
	 * The checks pgin makes, on a page of a read-only mapping, which
	 * must not change: 0 with *asisp 1 when pgin would hand the page out
	 * unchanged, 0 with *asisp 0 when it would change it, else pgin's
	 * error.  NULL: pages of the type are never handed out mapped.
	 */
	int	(*pgcheck)(DB_ENV *, db_pgno_t, const void *, DBT *, int *);
};

/*
 * DB_MPOOL --
 *	The process's handle on the cache (ENV mp_handle); allocated zeroed
 *	at __memp_region_open, freed at __memp_env_teardown.
 *
 *	mutex		"DB_MPOOL handle mutex", process-private; guards
 *			handles, pgio_list, and each handle's ref/fhp sharing
 *	pgio_default	set once, read without a lock
 *	pgio_list	mutex
 *	handles		mutex
 *	env		set at open, read-only
 *	reginfo		max_nreg entries; entry i is cache region i; an entry
 *			whose id is 0 is not joined.  Entry 0 is set at open;
 *			the others are (re)joined by __memp_regions_sync,
 *			which callers run under region 0's mtx_resize or
 *			from the lookup path when region_ids changed.
 *	max_nreg	entries in reginfo (copy of region 0's max_nreg)
 */
struct __db_mpool {
	db_mutex_t mutex;
	DB_MPOOL_PGIO *pgio_default;
	DB_MPOOL_PGIO *pgio_list;
	struct {
		DB_MPOOLFILE *tqh_first;
		DB_MPOOLFILE **tqh_last;
	} handles;
	ENV	*env;
	REGINFO	*reginfo;
	uint32_t max_nreg;
	/*
	 * This handle's number among the cache handles the process opened,
	 * which the buffer allocator's claims of buckets carry
	 * (mp_alloc.cpp): a claim left by a thread in a cache closed since
	 * is not taken for one of a cache at the same address.
	 */
	uint64_t claim_epoch;
};

/*
 * MPOOL --
 *	The header at the start of each cache region, the region's primary
 *	object.  Fields marked (0) are kept only in cache region 0.
 *
 *	mtx_region	the region's allocation mutex; region 0's guards
 *			the cache-wide settings (mmapsize, maxopenfd,
 *			maxwrite, maxwrite_sleep, lsn) and region 0's
 *			allocations (a handle's pin_count is an atomic
 *			counter of the process)
 *	mtx_resize (0)	serialises resizes (nreg, total_buckets,
 *			region_ids writes)
 *	lsn (0)		mtx_region
 *	max_nreg (0)	set at creation, read-only
 *	mmapsize, maxopenfd, maxwrite, maxwrite_sleep (0)	mtx_region
 *	nreg, total_buckets, region_ids (0)	written under mtx_resize,
 *			read without a lock (readers re-check: see
 *			__memp_bucket_lookup)
 *	file_table (0)	set at creation; each bucket has its own latch
 *	htab, htab_buckets	set at creation, read-only
 *	last_checked	moved by the allocator's atomic compare-and-swap
 *			(__memp_next_bucket), without a lock, a run of
 *			buckets at a time
 *	lru_reset_bucket	mtx_region (allocator)
 *	lru_count	advanced without a lock by a release that moves a
 *			buffer back ahead of the clock (need not be exact)
 *	stripes		the counters every get, put and buffer allocation
 *			bumps (searches, chain lengths, puts, allocations,
 *			evictions): each thread adds, with
 *			relaxed atomics, to a stripe of its own cache
 *			line; readers fold them into stat or sum them
 *	stat		plain additions; see the field's owner
 *	memp_flags (0)	read and written without a lock
 *	frozen_free, frozen_alloc	mtx_region
 */
/*
 * MPOOL_STRIPE --
 *	The counters bumped by every page get and put, written by the
 *	threads that chose its index (__memp_stripe).  Two cache lines
 *	long: the region gives no 64-byte alignment, and the stride of 128
 *	keeps the fields of neighbouring stripes off each other's line.
 */
#define	MPOOL_STRIPES	8
typedef struct __mpool_stripe {
	uint64_t searches;
	uint64_t chain_examined;
	uint32_t longest_chain;
	uint32_t put_counter;
	int32_t	 kept;		/* buffers kept pinned by idle cursors, +/- */
	uint32_t pad0;
	/* Each buffer allocation's counts (stat's fields of the same name). */
	uint64_t allocs;
	uint64_t alloc_buckets;
	uint64_t alloc_pages;
	uint64_t clean_evicted;
	uint64_t dirty_evicted;
	uint8_t	 pad[56];
} MPOOL_STRIPE;

struct __mpool {
	db_mutex_t mtx_region;
	db_mutex_t mtx_resize;
	DB_LSN	 lsn;
	uint32_t max_nreg;
	uint32_t pad0;
	size_t	 mmapsize;
	int32_t	 maxopenfd;
	int32_t	 maxwrite;
	uint32_t maxwrite_sleep;
	uint32_t nreg;
	uint32_t total_buckets;
	uint32_t pad1;
	roff_t	 region_ids;		/* (0) u32[max_nreg] */
	roff_t	 file_table;		/* (0) DB_MPOOL_BUCKET[17] */
	roff_t	 htab;			/* DB_MPOOL_BUCKET[htab_buckets] */
	uint32_t htab_buckets;
	/*
	 * Set, under mtx_region, when the region allocator had no room for
	 * a buffer; cleared, under mtx_region, when any of the region's
	 * memory is freed.  While set, a buffer allocation goes straight
	 * to the eviction scan without the region's mutex: a cache larger
	 * than its tree's hot part would otherwise make every miss of every
	 * thread queue on that mutex for an attempt bound to fail.  It
	 * changes seldom and is read by every allocation, so it sits with
	 * the fields every get reads.
	 */
	uint32_t alloc_full;
	/*
	 * The fields above are read on every page get; those below are
	 * written by every release and search.  Keep them on different
	 * cache lines.
	 */
	uint8_t	 pad_hot[64];
	uint32_t last_checked;
	uint32_t lru_count;
	uint32_t lru_reset_bucket;
	uint32_t memp_flags;
	DB_MPOOL_STAT stat;
	MPOOL_STRIPE stripes[MPOOL_STRIPES];
	DB_SH_HEAD frozen_free;		/* BH_FROZEN_HDRs not in use */
	DB_SH_HEAD frozen_alloc;	/* BH_FROZEN_BLOCKs */
};

/*
 * DB_MPOOL_BUCKET --
 *	One hash bucket (also the element of the 17-entry file table).
 *
 *	mtx_hash	the latch: "mpool hash bucket", shared/exclusive
 *			("mpool file bucket", exclusive, in the file table);
 *			set at creation
 *	hash_bucket	newest version of each page (or the MPOOLFILEs in
 *			the file table); changes with mtx_hash exclusive
 *	hash_page_dirty	atomic; dirty buffers of the bucket
 *	hash_io_wait, hash_frozen, hash_thawed, hash_frozen_freed
 *			statistics, plain additions under mtx_hash
 *	old_reader	oldest snapshot reader's LSN as last seen; written
 *			under mtx_hash (shared is enough: a stale value only
 *			delays reclaiming a version)
 *	opt_seq		atomic; odd while hash_bucket changes, advanced
 *			around each change (MP_BUCKET_CHANGE_BEGIN/END),
 *			so a reader that walked the chain without the latch
 *			and finds the same even count afterwards saw no
 *			change (mp_optimistic.cpp)
 */
struct __db_mpool_bucket {
	db_mutex_t mtx_hash;
	uint32_t hash_page_dirty;
	DB_SH_HEAD hash_bucket;
	uint32_t hash_io_wait;
	uint32_t hash_frozen;
	uint32_t hash_thawed;
	uint32_t hash_frozen_freed;
	DB_LSN	 old_reader;
	uint32_t opt_seq;
};

/* Around every change of a bucket's chain, made under mtx_hash exclusive. */
#define	MP_BUCKET_CHANGE_BEGIN(hp)					\
	(void)__atomic_fetch_add(&(hp)->opt_seq, 1, __ATOMIC_ACQ_REL)
#define	MP_BUCKET_CHANGE_END(hp)					\
	(void)__atomic_fetch_add(&(hp)->opt_seq, 1, __ATOMIC_RELEASE)

/*
 * BH --
 *	A buffer header, 80 bytes, immediately followed by the page image
 *	(buf, 8-byte aligned, BH_BUF).  Page addresses handed out point at
 *	the image.
 *
 *	mtx_buf		buffer latch, "mpool buffer", shared/exclusive;
 *			readers hold it shared, a writer exclusive
 *	ref		atomic pin count (BH_REFCOUNT); a pin keeps the
 *			buffer from being freed or reused
 *	flags		changed by the exclusive latch holder, or under the
 *			bucket latch exclusive for BH_DIRTY/BH_DIRTY_CREATE
 *			changes made by a writer that holds the buffer
 *			latch; BH_EXCLUSIVE only by the exclusive holder;
 *			read with atomic loads where no latch is held
 *	priority	written by the thread releasing the last pin (latch
 *			still held), by the allocator and by the clock reset
 *			under the bucket latch
 *	bucket_link	bucket chain: mtx_hash exclusive
 *	pgno, mfp_off, bucket, region	set when the buffer is given to a
 *			page under mtx_hash exclusive, read-only after
 *	td_off		owner transaction record (transaction-region
 *			offset), set once under the exclusive latch
 *	vc		version chain: mtx_hash exclusive
 */
struct __bh {
	db_mutex_t mtx_buf;
	uint32_t ref;
#define	BH_CALLPGIN	0x001	/* Printed only. */
#define	BH_DIRTY	0x002	/* Page differs from the file. */
#define	BH_DIRTY_CREATE	0x004	/* Created in the cache and dirty. */
#define	BH_DISCARD	0x008	/* Printed only. */
#define	BH_EXCLUSIVE	0x010	/* Latch held exclusively by a writer. */
#define	BH_FREED	0x020	/* Page freed while the buffer stayed. */
#define	BH_FROZEN	0x040	/* Image lies in a freezer file. */
#define	BH_TRASH	0x080	/* Image not valid. */
#define	BH_THAWED	0x100	/* Frozen header whose image was thawed. */
	uint16_t flags;
	uint16_t pad0;
	uint32_t priority;
	DB_SH_LINK bucket_link;
	db_pgno_t pgno;
	uint32_t bucket;
	roff_t	 mfp_off;
	uint32_t region;
	uint32_t opt_version;	/* BH_OPT_BUMP: readers without the latch. */
	roff_t	 td_off;
	DB_SH_CHAIN vc;
	/* The page image (buf) follows: BH_BUF. */
};

#define	BH_HDR_SIZE		sizeof(BH)
#define	BH_BUF(bhp)		((uint8_t *)(bhp) + sizeof(BH))
#define	BH_REFCOUNT(bhp)	__atomic_load_n(&(bhp)->ref, __ATOMIC_ACQUIRE)
#define	BH_OF_PAGE(pgaddr)	((BH *)(void *)((uint8_t *)(pgaddr) -	\
				    sizeof(BH)))
#define	BH_FLAGS(bhp)		__atomic_load_n(&(bhp)->flags, __ATOMIC_ACQUIRE)
/*
 * The version word readers without the latch check (mp_optimistic.cpp):
 * advanced each time BH_EXCLUSIVE is set, after the flag, so a reader
 * that found the flag clear and then the same version after its reads
 * saw no writer: one there at the start shows the flag, one that came
 * later moved the version.
 */
#define	BH_OPT_BUMP(bhp)						\
	(void)__atomic_fetch_add(&(bhp)->opt_version, 1, __ATOMIC_ACQ_REL)
#define	BH_FLAG_SET(bhp, f)						\
	((void)__atomic_fetch_or(&(bhp)->flags, (uint16_t)(f),		\
	    __ATOMIC_ACQ_REL), ((f) & BH_EXCLUSIVE) ? BH_OPT_BUMP(bhp) :	\
	    (void)0)
#define	BH_FLAG_CLR(bhp, f)						\
	(void)__atomic_fetch_and(&(bhp)->flags, (uint16_t)~(f),	\
	    __ATOMIC_ACQ_REL)
#define	BH_FLAG_ISSET(bhp, f)	((BH_FLAGS(bhp) & (f)) != 0)

/* Version chain neighbours of a buffer; NULL when none. */
#define	BH_NEWER(bhp)		SH_ELEM(__sh_at(&(bhp)->vc, (bhp)->vc.next), BH, vc)
#define	BH_OLDER(bhp)		SH_ELEM(__sh_at(&(bhp)->vc, (bhp)->vc.prev), BH, vc)

/* Buffers of a bucket chain. */
#define	BH_FIRST(hp)	SH_ELEM(__sh_first(&(hp)->hash_bucket), BH, bucket_link)
#define	BH_NEXT(bhp)	SH_ELEM(__sh_next(&(bhp)->bucket_link), BH, bucket_link)

/*
 * BH_FROZEN_HDR --
 *	A frozen version: a copy of the buffer's BH (with BH_FROZEN) and the
 *	slot of its image in the bucket's freezer file; 96 bytes.  Headers
 *	not in use wait on the region's frozen_free list, linked through
 *	their bucket_link.
 */
struct __bh_frozen_hdr {
	BH	 h;
	db_pgno_t spgno;
	uint8_t	 pad[12];
};

/* A block of frozen headers on frozen_alloc: a link, then headers. */
struct __bh_frozen_block {
	DB_SH_LINK link;
	BH_FROZEN_HDR hdr[1];
};

/* Freezer files: one per bucket and page size, in the home. */
#define	MPOOL_FREEZER_NAME	"__db.freezer.%lu.%lu.%luK"
#define	MPOOL_FREEZER_MAGIC	0x6102002

/*
 * MPOOLFILE --
 *	The shared record of one file in the cache, in cache region 0,
 *	chained in its file-table bucket through q.
 *
 *	mutex		"mpoolfile handle"; guards refcount,
 *			last_flushed_pgno, maxpgno, deadfile,
 *			multiversion, flags, priority, free_*
 *	block_count	atomic (__memp_block_count, __memp_block_count_add,
 *			__memp_block_count_drop); it reaches 0 only under
 *			mutex, where the record's discard is decided
 *	last_pgno	written under mutex (or by the page layer's
 *			serialised callers) with a release store; a get of
 *			a page already in the file reads it with an acquire
 *			load and no mutex
 *	q, bucket	the file-table bucket latch
 *	name_off, fileid_off, pgcookie_*, ftype, lsn_off, clear_len
 *			set at creation (the find path may update ftype,
 *			lsn_off and clear_len under the bucket latch);
 *			name_off changes only in rename under the bucket
 *			latch
 *	file_written, no_backing_file, unlink_on_close	plain ints written
 *			by the setters (mutex where stated) and read
 *			without a lock (set / not set only)
 *	stat		plain additions; the hits, misses and read-ins of
 *			page get and its pages from a mapping are in
 *			hit_stripes (see MPOOL_STRIPE,
 *			__memp_file_count) until folded in
 *	free_*		the file's users serialise their calls (the
 *			free-page list functions take no latch)
 */
struct __mpoolfile {
	db_mutex_t mutex;
	uint32_t refcount;
	uint32_t block_count;
	db_pgno_t last_pgno;
	db_pgno_t last_flushed_pgno;
	db_pgno_t orig_last_pgno;
	db_pgno_t maxpgno;
	uint32_t pad0;
	roff_t	 name_off;
	DB_SH_LINK q;
	int32_t	 free_ref;
	uint32_t free_cnt;
	size_t	 free_size;
	roff_t	 free_list;
	int32_t	 deadfile;
	uint32_t bucket;
	int32_t	 ftype;
	int32_t	 priority;
	int32_t	 file_written;
	int32_t	 no_backing_file;
	int32_t	 unlink_on_close;
	int32_t	 multiversion;
	/* stat is written by every get; keep it off the lines read. */
	uint8_t	 pad_hot[64];
	DB_MPOOL_FSTAT stat;
	uint64_t hit_stripes[MPOOL_STRIPES * 8];	/* one line each */
	int32_t	 lsn_off;
	uint32_t clear_len;
	roff_t	 fileid_off;
	uint32_t pgcookie_len;
	uint32_t pad1;
	roff_t	 pgcookie_off;
#define	MP_CAN_MMAP		0x001	/* File may be mapped. */
#define	MP_DIRECT		0x002	/* Direct I/O. */
#define	MP_DURABILITY_UNKNOWN	0x004	/* Settled by the next open. */
#define	MP_EXTENT		0x008	/* Queue extent file. */
#define	MP_FAKE_DEADFILE	0x010	/* Printed from deadfile. */
#define	MP_FAKE_FILEWRITTEN	0x020	/* Printed from file_written. */
#define	MP_FAKE_NB		0x040	/* Printed from no_backing_file. */
#define	MP_FAKE_UOC		0x080	/* Printed from unlink_on_close. */
#define	MP_NOT_DURABLE		0x100	/* Changes are not logged. */
#define	MP_TEMP			0x200	/* Temporary file without a name. */
	uint32_t flags;
};

/* The file's count of buffers in the cache, read without its mutex. */
static inline uint32_t
__memp_block_count(MPOOLFILE *mfp)
{
	return (__atomic_load_n(&mfp->block_count, __ATOMIC_ACQUIRE));
}

/*
 * One buffer fewer of the file in the cache, when others remain: false
 * (nothing done) when this would be the last, which the caller drops
 * under the file's mutex.
 */
static inline int
__memp_block_count_drop(MPOOLFILE *mfp)
{
	uint32_t n;

	n = __atomic_load_n(&mfp->block_count, __ATOMIC_ACQUIRE);
	while (n > 1)
		if (__atomic_compare_exchange_n(&mfp->block_count, &n, n - 1,
		    1, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
			return (1);
	return (0);
}

/* One more buffer of the file in the cache. */
static inline void
__memp_block_count_add(MPOOLFILE *mfp)
{
	(void)__atomic_add_fetch(&mfp->block_count, 1, __ATOMIC_ACQ_REL);
}

#define	MFP_PAGESIZE(mfp)	((mfp)->stat.st_page_size)

/*
 * The counts of a file that every get may add to, each thread in its
 * stripe's line of hit_stripes: a shared count written by every miss of
 * every thread would move the line holding the page size, which every
 * get reads, from processor to processor.
 */
#define	MP_FCOUNT_HITS		0
#define	MP_FCOUNT_MISSES	1
#define	MP_FCOUNT_READ_IN	2
#define	MP_FCOUNT_MAPPED	3

static inline void
__memp_file_count(MPOOLFILE *mfp, uint32_t stripe, uint32_t which)
{
	(void)__atomic_add_fetch(&mfp->hit_stripes[
	    (stripe % MPOOL_STRIPES) * 8 + which], 1, __ATOMIC_RELAXED);
}

/* An entry of a sync's work list (process memory). */
struct __mpsync_entry {
	DB_MPOOL_BUCKET *track_hp;
	roff_t	 track_off;
	db_pgno_t track_pgno;
	uint32_t track_reg;	/* The cache region of track_hp. */
};

/* -------------------------------------------------------------------------
 * Address helpers.
 */

/* Region 0 and its header. */
#define	MP_REG0(dbmp)		(&(dbmp)->reginfo[0])
#define	MP_MPOOL0(dbmp)		((MPOOL *)(dbmp)->reginfo[0].primary)
/* The MPOOLFILE of a region-0 offset, and back. */
#define	MP_MFP(dbmp, off)	((MPOOLFILE *)R_ADDR(MP_REG0(dbmp), off))
#define	MP_MFP_OFF(dbmp, mfp)	R_OFFSET(MP_REG0(dbmp), mfp)
/* A region's bucket array. */
#define	MP_HTAB(infop)							\
	((DB_MPOOL_BUCKET *)R_ADDR(infop, ((MPOOL *)(infop)->primary)->htab))
/* The region-0 file table. */
#define	MP_FILE_TABLE(dbmp)						\
	((DB_MPOOL_BUCKET *)R_ADDR(MP_REG0(dbmp), MP_MPOOL0(dbmp)->file_table))

/*
 * The page hash of (MPOOLFILE offset, pgno), in 32-bit unsigned
 * arithmetic on the low 32 bits of the offset.
 */
static inline uint32_t
__memp_page_hash(roff_t mf_off, db_pgno_t pgno)
{
	return ((pgno << 8) ^ pgno ^ ((uint32_t)mf_off * MPOOL_HASH_MULT));
}

/*
 * The smallest 2^k - 1 (k at least 1) that is at least n: every bit up to
 * n's highest.  Every page look-up asks for it, so it takes no loop.
 */
static inline uint32_t
__memp_hash_mask(uint32_t n)
{
	return (n <= 1 ? 1U : UINT32_MAX >> __builtin_clz(n));
}

/* Linear hashing: the global bucket of a hash value for total buckets. */
static inline uint32_t
__memp_bucket_of(uint32_t hash, uint32_t total)
{
	uint32_t mask, b;

	mask = __memp_hash_mask(total);
	b = hash & mask;
	if (b >= total)
		b = hash & (mask >> 1);
	return (b);
}

#ifdef __cplusplus
extern "C" {
#endif

/* -------------------------------------------------------------------------
 * Cache regions (mp_region.cpp).
 */
int	__memp_env_defaults(DB_ENV *dbenv);
void	__memp_env_free_config(DB_ENV *dbenv);
uint32_t __memp_region_count_max(ENV *env);
uint32_t __memp_mutex_count_estimate(ENV *env);
int	__memp_region_open(ENV *env, int create_ok);
int	__memp_env_teardown(ENV *env);
int	__memp_pgio_register(ENV *env, int ftype,
	    int (*pgin)(DB_ENV *, db_pgno_t, void *, DBT *),
	    int (*pgout)(DB_ENV *, db_pgno_t, void *, DBT *),
	    int (*pgcheck)(DB_ENV *, db_pgno_t, const void *, DBT *, int *));

/* -------------------------------------------------------------------------
 * File handles (mp_fmethod.cpp).
 */
int	__memp_file_handle_create(ENV *env, DB_MPOOLFILE **dbmfpp);

/* -------------------------------------------------------------------------
 * File open and close (mp_fopen.cpp).
 */
int	__memp_file_open(DB_MPOOLFILE *dbmfp, MPOOLFILE *mfp,
	    const char *path, const char **dirp, uint32_t flags, int mode,
	    size_t pagesize);
int	__memp_file_close(DB_MPOOLFILE *dbmfp, uint32_t flags);

/* -------------------------------------------------------------------------
 * Page get (mp_fget.cpp), put, dirtying, downgrade (mp_fput.cpp).
 */
int	__memp_page_get(DB_MPOOLFILE *dbmfp, db_pgno_t *pgnoaddr,
	    DB_THREAD_INFO *ip, DB_TXN *txn, uint32_t flags, void *addrp);
/*
 * The same for a scan that left page reuse: a miss takes its buffer first;
 * *missedp (when not NULL) says whether the page was read from the file.
 */
int	__memp_page_get_reuse(DB_MPOOLFILE *dbmfp, db_pgno_t *pgnoaddr,
	    DB_THREAD_INFO *ip, DB_TXN *txn, uint32_t flags, db_pgno_t reuse,
	    int *missedp, void *addrp);
int	__memp_fput(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, void *pgaddr,
	    DB_CACHE_PRIORITY priority);
int	__memp_unpin_buffers(ENV *env, DB_THREAD_INFO *ip);
/*
 * __memp_make_dirty never gives back the caller's page: whatever it
 * returns, the caller holds *addrp pinned (the page it passed, or the
 * writable version on success) and ends the hold with __memp_fput.
 */
int	__memp_make_dirty(DB_MPOOLFILE *dbmfp, void *addrp,
	    DB_THREAD_INFO *ip, DB_TXN *txn, DB_CACHE_PRIORITY priority,
	    uint32_t flags);
int	__memp_downgrade_shared(DB_MPOOLFILE *dbmfp, void *pgaddr);

/*
 * Pages of a handle's read-only mapping that a reader holds past the get
 * that handed them out (a cursor's kept leaf, bt_cursor.cpp).  Nothing is
 * pinned or latched: while the file's record keeps MP_CAN_MMAP no writer
 * has the file open, so the mapped pages do not change, and a writer's
 * open clears the flag before the writer can change a page.  A reader
 * that finds the flag still set after reading a mapped page
 * (__memp_fmapped_valid) read the page as the file holds it; else it
 * reads the page again through a get, which then uses the cache.
 */
static inline int
__memp_fmapped_is(const DB_MPOOLFILE *dbmfp, const void *pgaddr)
{
	return (dbmfp->addr != NULL &&
	    (const uint8_t *)pgaddr >= (const uint8_t *)dbmfp->addr &&
	    (const uint8_t *)pgaddr < (const uint8_t *)dbmfp->addr +
	    dbmfp->len);
}

static inline int
__memp_fmapped_valid(const DB_MPOOLFILE *dbmfp)
{
	/* The page reads above stay above the flag's load. */
	__atomic_thread_fence(__ATOMIC_ACQUIRE);
	return ((__atomic_load_n(&dbmfp->mfp->flags, __ATOMIC_ACQUIRE) &
	    MP_CAN_MMAP) != 0);
}

/*
 * The address of page pgno in the handle's mapping, for a prefetch only
 * (nothing says the page is still served from the mapping), or NULL
 * outside the mapping and for page 0, the number no link names.
 */
static inline const void *
__memp_fmapped_addr(const DB_MPOOLFILE *dbmfp, db_pgno_t pgno)
{
	uint64_t off;

	off = (uint64_t)pgno * MFP_PAGESIZE(dbmfp->mfp);
	if (dbmfp->addr == NULL || pgno == 0 ||
	    off + MFP_PAGESIZE(dbmfp->mfp) > (uint64_t)dbmfp->len)
		return (NULL);
	return ((const uint8_t *)dbmfp->addr + off);
}

/*
 * Page pgno of the mapping as a plain get would hand it out (checked the
 * first time, counted as a page from the mapping), or *addrp NULL where a
 * get would use the cache; an error is the one the get would give.
 */
int	__memp_fmapped_get(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, void *addrp);

/*
 * The buffers the calling thread holds latched from page gets until their
 * puts (or until a cursor keeps them unlatched), counted in debug builds
 * only: a lock request must not wait while the count is above 0, since
 * the latch holds up every thread that needs the page, the lock's holder
 * among them, where the deadlock detector cannot see it.  A put by
 * another thread than the get's never takes the count below 0.
 */
#ifndef NDEBUG
extern __thread uint32_t __memp_thread_latched
    __attribute__((tls_model("initial-exec")));
static inline void
__memp_latched_add(int32_t n)
{
	if (n > 0 || __memp_thread_latched >= (uint32_t)-n)
		__memp_thread_latched += (uint32_t)n;
	else
		__memp_thread_latched = 0;
}
static inline uint32_t
__memp_latched_count(void)
{
	return (__memp_thread_latched);
}
#else
static inline void
__memp_latched_add(int32_t n)
{
	(void)n;
}
static inline uint32_t
__memp_latched_count(void)
{
	return (0);
}
#endif

/*
 * A page a cursor keeps pinned between its calls, unlatched
 * (mp_fpin.cpp).
 */
int	__memp_fkeep(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, void *pgaddr,
	    int *keptp);
int	__memp_fkept_latch(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip,
	    void *pgaddr, db_pgno_t pgno, int *latchedp);
int	__memp_fkept_put(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip,
	    void *pgaddr, DB_CACHE_PRIORITY priority);
/*
 * Keep a cached page's buffer and take its view (MP_OPT_VIEW below),
 * never latching it.
 */
struct __mp_opt_view;
int	__memp_fkept_get(DB_MPOOLFILE *dbmfp, db_pgno_t pgno,
	    struct __mp_opt_view *vp, void *addrp);
/*
 * The same for a caller that keeps a buffer of the handle already and
 * gives one of the two back at once, with __memp_fkept_put_moved.
 */
int	__memp_fkept_next(DB_MPOOLFILE *dbmfp, DB_MPOOL_BUCKET *hp,
	    db_pgno_t pgno, struct __mp_opt_view *vp, void *addrp);
int	__memp_fkept_put_moved(DB_MPOOLFILE *dbmfp, void *pgaddr,
	    DB_CACHE_PRIORITY priority);
/* Warm the lines a get of pgno will read, in steps 0, 1 and 2 (or 3). */
void	*__memp_fprefetch(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, int step);
/* The same with pgno's bucket worked out once for the three steps. */
DB_MPOOL_BUCKET *__memp_fprefetch_bucket(DB_MPOOLFILE *dbmfp,
	    db_pgno_t pgno);
void	*__memp_fprefetch_in(DB_MPOOLFILE *dbmfp,
	    DB_MPOOL_BUCKET *hp, db_pgno_t pgno, int step);

/* -------------------------------------------------------------------------
 * Reads of cached pages without their latch or a pin (mp_optimistic.cpp).
 * __memp_opt_get finds a cached page, walking its bucket's chain without
 * the latch where the cache's regions are mapped files (else holding the
 * bucket shared, so the buffer stays in the cache, until
 * __memp_opt_release); __memp_opt_valid says whether no writer latched
 * the buffer, and no chain change moved it, since the get.  A caller
 * bounds every read of the page by the page size and uses what it read
 * only once the view is valid.
 */
typedef struct __mp_opt_view {
	/*
	 * The bucket latched shared, or NULL; with its low bit set, the
	 * bucket walked without its latch, seq its count at the walk.
	 */
	DB_MPOOL_BUCKET *hp;
	BH *bhp;
	uint32_t version;
	uint32_t seq;
} MP_OPT_VIEW;

#define	MP_OPT_WALKED(hp)						\
	((DB_MPOOL_BUCKET *)((uintptr_t)(hp) | 1))
#define	MP_OPT_BUCKET(hp)						\
	((DB_MPOOL_BUCKET *)((uintptr_t)(hp) & ~(uintptr_t)1))
#define	MP_OPT_IS_WALKED(hp)	(((uintptr_t)(hp) & 1) != 0)

/*
 * Whether pages of dbmfp may be read through a view.  Inline: every
 * plain get asks.
 */
static inline int
__memp_opt_usable(DB_MPOOLFILE *dbmfp)
{
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;

	mfp = dbmfp->mfp;
	dbmp = dbmfp->env->mp_handle;
	return (mfp != NULL && dbmfp->addr == NULL &&
	    MP_MPOOL0(dbmp)->max_nreg == 1 &&
	    __atomic_load_n(&mfp->multiversion, __ATOMIC_ACQUIRE) == 0 &&
	    mfp->deadfile == 0);
}
int	__memp_opt_get(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, MP_OPT_VIEW *vp,
	    void *addrp);
/*
 * The same with the page's bucket (__memp_opt_bucket, NULL in a cache
 * views do not read) worked out once for its prefetch and its get.
 */
DB_MPOOL_BUCKET *__memp_opt_bucket(DB_MPOOLFILE *dbmfp, db_pgno_t pgno);
int	__memp_opt_get_in(DB_MPOOLFILE *dbmfp, DB_MPOOL_BUCKET *hp,
	    db_pgno_t pgno, MP_OPT_VIEW *vp, void *addrp);

/*
 * Whether no writer latched the view's buffer since its get, and, for a
 * chain walked unlatched, no change of the chain moved it.  Inline: a
 * scan checks a view for every pair it returns.
 */
static inline int
__memp_opt_valid(const MP_OPT_VIEW *vp)
{
	/* The page reads above stay above the version's load. */
	__atomic_thread_fence(__ATOMIC_ACQUIRE);
	return (__atomic_load_n(&vp->bhp->opt_version, __ATOMIC_ACQUIRE) ==
	    vp->version && !BH_FLAG_ISSET(vp->bhp, BH_EXCLUSIVE) &&
	    (!MP_OPT_IS_WALKED(vp->hp) || __atomic_load_n(
	    &MP_OPT_BUCKET(vp->hp)->opt_seq, __ATOMIC_ACQUIRE) == vp->seq));
}

/*
 * A view of the kept buffer at pgaddr (__memp_fkeep) without its latch: 1
 * when it is still the current image of page pgno and no writer holds it,
 * 0 when the caller must latch it.  What is read of the page meanwhile is
 * sound only if __memp_opt_valid(vp) holds afterwards; the view holds
 * nothing and needs no release.
 */
static inline int
__memp_fkept_view(void *pgaddr, db_pgno_t pgno, MP_OPT_VIEW *vp)
{
	BH *bhp;

	bhp = BH_OF_PAGE(pgaddr);
	vp->hp = NULL;
	vp->bhp = bhp;
	vp->version = __atomic_load_n(&bhp->opt_version, __ATOMIC_ACQUIRE);
	return (bhp->pgno == pgno && !BH_FLAG_ISSET(bhp, BH_EXCLUSIVE |
	    BH_FREED | BH_TRASH | BH_FROZEN | BH_THAWED) &&
	    BH_NEWER(bhp) == NULL);
}
int	__memp_opt_release_latch(DB_MPOOLFILE *dbmfp, MP_OPT_VIEW *vp);

/*
 * Give the view's bucket back, when it holds its latch.  Inline: most
 * views hold none, and a search gives one back for every page it reads.
 */
static inline int
__memp_opt_release(DB_MPOOLFILE *dbmfp, MP_OPT_VIEW *vp)
{
	if (vp->hp == NULL || MP_OPT_IS_WALKED(vp->hp)) {
		vp->hp = NULL;
		return (0);
	}
	return (__memp_opt_release_latch(dbmfp, vp));
}
uint32_t __memp_opt_version(const void *pgaddr);

/*
 * Upper pages a handle keeps (mp_optimistic.cpp): __memp_opt_kept gives a
 * view of page pgno through the handle's kept buffer when one of its
 * set's slots holds that page, else through __memp_opt_get, and says
 * whether the page may be kept; __memp_opt_keep_page keeps it, called
 * with no view held.  __memp_opt_kept_drop puts the kept buffers back,
 * once no thread reads through the handle (its close).  Page pgno may be
 * kept in the MP_OPT_KEPT_WAYS slots of set pgno % MP_OPT_KEPT_SETS.
 */
#define	MP_OPT_KEPT_WAYS	4
#define	MP_OPT_KEPT_SETS						\
	(DB_MPOOLFILE_OPT_KEPT / MP_OPT_KEPT_WAYS)
int	__memp_opt_kept(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, MP_OPT_VIEW *vp,
	    void *addrp, int *keepp);
int	__memp_opt_keep_page(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip,
	    db_pgno_t pgno);
int	__memp_opt_kept_drop(DB_MPOOLFILE *dbmfp);
void	*__memp_opt_kept_page(DB_MPOOLFILE *dbmfp, db_pgno_t pgno);
/*
 * Warming what a later view reads first, hints only: of upper page pgno
 * (its kept buffer), and of any page in steps 0 and 1 (mp_optimistic.cpp).
 */
void	__memp_opt_prefetch(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, int step);
void	__memp_opt_prefetch_chain(DB_MPOOLFILE *dbmfp, DB_MPOOL_BUCKET *hp);

/*
 * The per-page steps of a search's views, inline: every level of every
 * search takes them.
 */
/*
 * Take a view of bhp when it holds a plain current image no writer
 * holds: its version is read before its flags, so a writer that latches
 * it later moves the version the view keeps.  The hit is counted in the
 * stripe __memp_stripe names.
 */
static inline __attribute__((always_inline)) int
__memp_opt_take(DB_MPOOLFILE *dbmfp, BH *bhp, MP_OPT_VIEW *vp, void *addrp)
{
	vp->version = __atomic_load_n(&bhp->opt_version, __ATOMIC_ACQUIRE);
	if (BH_FLAG_ISSET(bhp, BH_EXCLUSIVE | BH_FREED | BH_FROZEN |
	    BH_TRASH | BH_THAWED) || BH_NEWER(bhp) != NULL ||
	    BH_OLDER(bhp) != NULL)
		return (0);
	__memp_file_count(dbmfp->mfp, __os_thread_ordinal(), MP_FCOUNT_HITS);
	vp->bhp = bhp;
	*(void **)addrp = BH_BUF(bhp);
	return (1);
}

/*
 * Warm a buffer's header and the head of its image (the page header and
 * the start of the item index), the first lines a view's reader needs,
 * so their misses overlap.  bhp may be stale or NULL: a prefetch never
 * faults.
 */
static inline void
__memp_opt_prefetch_bh(BH *bhp)
{
	if (bhp == NULL)
		return;
	__builtin_prefetch(bhp);
	__builtin_prefetch(BH_BUF(bhp));
	__builtin_prefetch(BH_BUF(bhp) + 64);
	__builtin_prefetch(BH_BUF(bhp) + 128);
}

/*
 * A buffer's hint, as a caller that notes where it found a page keeps it
 * in four bytes: the buffer's offset in the cache's first region in
 * 8-byte units, 0 for a buffer out of that reach (no buffer lies at the
 * region's start).  __memp_opt_hint_buffer gives the address back, only
 * for a prefetch: the buffer may hold another page by then, or be gone
 * from a private cache.
 */
static inline uint32_t
__memp_opt_hint_of(DB_MPOOLFILE *dbmfp, const BH *bhp)
{
	uintptr_t off;

	off = (uintptr_t)bhp -
	    (uintptr_t)MP_REG0(dbmfp->env->mp_handle)->addr;
	return (off % 8 == 0 && off / 8 <= UINT32_MAX ? (uint32_t)(off / 8) :
	    0);
}

static inline BH *
__memp_opt_hint_buffer(DB_MPOOLFILE *dbmfp, uint32_t hint)
{
	return (hint == 0 ? NULL : (BH *)((uintptr_t)MP_REG0(
	    dbmfp->env->mp_handle)->addr + (uintptr_t)hint * 8));
}

/*
 * The lines of a page image past the three __memp_opt_prefetch_bh warms,
 * as a hint's caller notes them: lines are counted from the 64-byte line
 * that holds the image's first byte, and bit j of a line mask stands for
 * line line0 + j (MP_OPT_LINES of them fit a mask), line0 being at least
 * MP_OPT_LINE0.
 */
#define	MP_OPT_LINE0	3
#define	MP_OPT_LINES	64

/* The line holding p in the image at page. */
static inline uint32_t
__memp_opt_line_of(const void *page, const void *p)
{
	return ((uint32_t)(((uintptr_t)p >> 6) - ((uintptr_t)page >> 6)));
}

/*
 * Warm what __memp_opt_prefetch_bh warms of the buffer a hint names, and
 * the lines of mask from line line0 in its image, whatever the hint (0
 * names the region's start), line0 and the mask: a prefetch never faults.
 * On x86-64 the prefetches are written out, since GCC 12 drops a group of
 * four __builtin_prefetch calls whose address comes from memory loads;
 * elsewhere the builtin asks for them.
 */
#if defined(__x86_64__)
#define	MP_OPT_PREFETCH(a)						\
	__asm__ volatile("prefetcht0 (%0)" : : "r"(a))
#else
#define	MP_OPT_PREFETCH(a)	__builtin_prefetch((const void *)(a))
#endif
static inline void
__memp_opt_prefetch_hint(DB_MPOOLFILE *dbmfp, uint32_t hint, uint32_t line0,
    uint64_t mask)
{
	uintptr_t a, first;

	a = (uintptr_t)MP_REG0(dbmfp->env->mp_handle)->addr +
	    (uintptr_t)hint * 8;
	MP_OPT_PREFETCH(a);
	MP_OPT_PREFETCH(a + sizeof(BH));
	MP_OPT_PREFETCH(a + sizeof(BH) + 64);
	MP_OPT_PREFETCH(a + sizeof(BH) + 128);
	first = ((a + sizeof(BH)) & ~(uintptr_t)63) + 64 * (uintptr_t)line0;
	for (; mask != 0; mask &= mask - 1)
		MP_OPT_PREFETCH(first + 64 * (uintptr_t)__builtin_ctzll(mask));
}

/* The hash buckets of the cache's regions, all told. */
static inline uint32_t
__memp_opt_buckets(DB_MPOOLFILE *dbmfp)
{
	MPOOL *c_mp;

	c_mp = (MPOOL *)MP_REG0(dbmfp->env->mp_handle)->primary;
	return (__atomic_load_n(&c_mp->total_buckets, __ATOMIC_RELAXED));
}

/* The buffers the cache holds. */
static inline uint32_t
__memp_opt_buffers(DB_MPOOLFILE *dbmfp)
{
	MPOOL *c_mp;

	c_mp = (MPOOL *)MP_REG0(dbmfp->env->mp_handle)->primary;
	return (__atomic_load_n(&c_mp->stat.st_page_count, __ATOMIC_RELAXED));
}

/*
 * The slot of page pgno's set that its look-ups try way-th (0 first):
 * each page of a set starts at a way of its own, so that the pages of a
 * set that is not full are mostly found at their first try.
 */
static_assert(DB_MPOOLFILE_OPT_KEPT % MP_OPT_KEPT_WAYS == 0,
    "the kept table holds whole sets");

static inline void **
__memp_opt_kept_slot(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, uint32_t way)
{
	return (&dbmfp->opt_kept[(pgno % MP_OPT_KEPT_SETS) * MP_OPT_KEPT_WAYS +
	    (pgno / MP_OPT_KEPT_SETS + way) % MP_OPT_KEPT_WAYS]);
}

/*
 * The buffer the handle keeps for page pgno, or NULL, with *emptyp 1 when
 * a slot of its set is empty (the page may be kept there).  The reference
 * keeps a kept buffer's page number from changing.
 */
static inline BH *
__memp_opt_kept_lookup(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, int *emptyp)
{
	BH *bhp;
	uint32_t way;

	for (way = 0; way < MP_OPT_KEPT_WAYS; ++way) {
		bhp = (BH *)__atomic_load_n(
		    __memp_opt_kept_slot(dbmfp, pgno, way), __ATOMIC_ACQUIRE);
		if (bhp == NULL) {
			*emptyp = 1;
			return (NULL);
		}
		if (bhp->pgno == pgno) {
			*emptyp = 0;
			return (bhp);
		}
	}
	*emptyp = 0;
	return (NULL);
}

/*
 * __memp_opt_kept_at --
 *	__memp_opt_kept with the buffer __memp_opt_kept_prefetch found kept
 *	for pgno, or NULL to look it up: a kept buffer stays the page's until
 *	the handle closes, so it needs no second look-up.
 */
static inline __attribute__((always_inline)) int
__memp_opt_kept_at(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, void *kept,
    MP_OPT_VIEW *vp, void *addrp, int *keepp)
{
	BH *bhp;
	uint32_t refused;
	int empty;

	if ((bhp = (BH *)kept) != NULL)
		empty = 0;
	else
		bhp = __memp_opt_kept_lookup(dbmfp, pgno, &empty);
	*keepp = empty && ((refused = __atomic_load_n(
	    &dbmfp->opt_kept_refused, __ATOMIC_RELAXED)) == 0 ||
	    __memp_opt_buffers(dbmfp) / 2 >= refused);
	if (bhp != NULL) {
		vp->hp = NULL;
		if (__memp_opt_take(dbmfp, bhp, vp, addrp))
			return (0);
	}
	return (__memp_opt_get(dbmfp, pgno, vp, addrp));
}

/*
 * __memp_opt_kept_prefetch --
 *	Warm what a view of upper page pgno reads first: the buffer the
 *	handle keeps for it, returned for __memp_opt_kept_at, or the page's
 *	bucket when it keeps none (NULL).
 */
static inline void *
__memp_opt_kept_prefetch(DB_MPOOLFILE *dbmfp, db_pgno_t pgno)
{
	BH *bhp;
	int empty;

	/* A kept buffer stays in the cache until the handle closes. */
	if ((bhp = __memp_opt_kept_lookup(dbmfp, pgno, &empty)) != NULL)
		__memp_opt_prefetch_bh(bhp);
	else
		__memp_opt_prefetch(dbmfp, pgno, 0);
	return (bhp);
}

/* -------------------------------------------------------------------------
 * Settings, rename/remove, truncate, free-page lists (mp_method.cpp,
 * mp_fileops.cpp).
 */
void	__memp_dbenv_methods(DB_ENV *dbenv);
int	__memp_rename_or_remove(ENV *env, const uint8_t *fileid,
	    const char *newname, const char *fullold, const char *fullnew,
	    int inmem);
int	__memp_file_truncate(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip,
	    DB_TXN *txn, db_pgno_t pgno, uint32_t flags);
void	__memp_last_pgno_set(DB_MPOOLFILE *dbmfp, db_pgno_t pgno);

/* -------------------------------------------------------------------------
 * Sync and trickle (mp_sync.cpp, mp_trickle.cpp).
 */
int	__memp_file_sync_entry(DB_MPOOLFILE *dbmfp);
int	__memp_file_flush(DB_MPOOLFILE *dbmfp);
/* The handle's open file (DB->fd); a temporary file is synced first. */
int	__memp_file_handle_get(DB_MPOOLFILE *dbmfp, DB_FH **fhpp);
int	__memp_sync_pages(ENV *env, DB_MPOOLFILE *dbmfp, uint32_t trickle_max,
	    uint32_t flags, uint32_t *wrote_totalp, int *interruptedp);

/* -------------------------------------------------------------------------
 * Statistics (mp_stat.cpp).
 */
/*
 * The free-page list a file keeps in the cache (mp_fileops.cpp); the page
 * allocator of the database layer reads and extends it.
 */
int	__memp_free_pages_alloc(DB_MPOOLFILE *dbmfp, uint32_t count,
	    db_pgno_t **listp);
int	__memp_free_pages_release(DB_MPOOLFILE *dbmfp);
int	__memp_free_pages_get(DB_MPOOLFILE *dbmfp, uint32_t *countp,
	    db_pgno_t **listp);
int	__memp_free_pages_extend(DB_MPOOLFILE *dbmfp, uint32_t count,
	    db_pgno_t **listp);

int	__memp_print_stats(ENV *env, uint32_t flags);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(BH) == 80, "BH is 80 bytes");
static_assert(sizeof(BH) % 8 == 0, "page image 8-byte aligned");
static_assert(sizeof(BH_FROZEN_HDR) == 96, "frozen header is 96 bytes");
static_assert(sizeof(BH_FROZEN_BLOCK) == 112, "frozen block is 112 bytes");
#endif

#endif /* !KDB_MP_MP_H */
