/*
 * lock/lock_int.h --
 *	The lock region's structures and the helpers that only the lock
 *	manager's files share.
 *
 *	Layout.  The region holds one LOCK_REGION (the first allocation of the
 *	region, where joiners find it), the conflict matrix, the object hash
 *	table, one LOCK_BUCKET_STAT per object bucket, the LOCK_PARTITION
 *	array, the locker hash table and the pools of LOCK_RECORD,
 *	LOCK_OBJECT and LOCKER_ENTRY records, all made when the region is
 *	created.  Structures name each other by region offsets (R_ADDR,
 *	R_OFFSET; plain addresses in a private environment); lists link their
 *	elements by self-relative offsets, so that every process can map the
 *	region at its own address.  Every integer is in host byte order.
 *
 *	Mutexes, in the order they are taken:
 *	  region_mutex		the region allocator, detect_policy, the
 *				default timeouts, the stat block; with one
 *				partition, everything (the "system lock")
 *	  lockers_mutex		last_id and cur_max_id, every locker's
 *				family links; with every locker stripe
 *				(LOCK_LOCKERS_LOCK), the whole locker table
 *	  locker stripe mutex	the stripe's share of the locker buckets, its
 *				lockers and free lists and the links of the
 *				lockers on them; one at a time, except under
 *				LOCK_LOCKERS_LOCK, which takes them in order
 *	  peak_mutex		stat.lockers_peak, and the moves of peak
 *				shares between stripes; taken last
 *	  (nlockers and the stripes' locker_share change atomically)
 *	  partition mutex	its buckets, their objects and lock records,
 *				its pools and counters; one at a time
 *	  waiting_objects_mutex	waiting_objects and the objects' generation,
 *				next_timeout and dd_gen
 *	need_dd is set under a partition mutex alone and taken back by the
 *	detector with one atomic exchange, so a request that sets it after a
 *	run began keeps it for the next run.
 *
 *	Lock record states (status), and what moves a record between them:
 *
 *	  FREE --get, granted--> HELD --release, last reference--> FREE
 *	  FREE --get, queued--> WAIT --promotion--> PENDING --waiter wakes-->
 *	       HELD
 *	  WAIT --detector abort, release of the record, put-object--> ABORT
 *	  WAIT --expiry pass, transaction deadline--> EXPIRED
 *	  ABORT, EXPIRED --the waiting thread frees it--> FREE
 *
 *	Invariants:
 *	  1. A lock record is in exactly one place: a partition's free_locks
 *	     (FREE), an object's holders (HELD, PENDING), an object's waiters
 *	     (WAIT, or briefly ABORT/EXPIRED), or on no object list (back link
 *	     -1) between removal and freeing.  Every record not in a pool is
 *	     on its holder's held_locks.
 *	  2. An object is in its bucket chain while it has a holder or a
 *	     waiter and goes back to its partition's pool as soon as it has
 *	     neither.  An object with waiters is on waiting_objects.
 *	  3. Bucket b belongs to partition b mod partitions.
 *	  4. A record's mutex, once it exists, is locked except while it wakes
 *	     a waiter; a record freed in a state other than HELD or EXPIRED
 *	     gives its mutex back, because its state is then unknown.
 *	  5. nlocks counts the locker's HELD records, nwritelocks those of
 *	     them in a write mode.
 *	  6. Only the thread that waits on a record frees it once it left
 *	     WAIT through ABORT, EXPIRED or PENDING: nobody else touches it.
 */
#ifndef KDB_LOCK_LOCK_INT_H
#define KDB_LOCK_LOCK_INT_H

#include "mutex/mut_fast.h"

/* -------------------------------------------------------------------------
 * Self-relative lists.
 *
 *	LK_LINK	next	offset from this link to the next link, -1 at the end
 *		prev	offset from this link to the previous link, or to the
 *			head when it is the first; -1 when on no list
 *	LK_HEAD	first	offset from the head to the first link, -1 empty
 *		last	offset from the head to the last link, -1 empty
 */
#define	LK_NONE		((int64_t)-1)

typedef struct __lk_link {
	int64_t next;
	int64_t prev;
} LK_LINK;

typedef struct __lk_head {
	int64_t first;
	int64_t last;
} LK_HEAD;

#define	LK_AT(base, off)	((void *)((intptr_t)(base) + (intptr_t)(off)))
#define	LK_DIFF(to, from)	((int64_t)((intptr_t)(to) - (intptr_t)(from)))
/* The structure that holds a link. */
#define	LK_ELEM(l, type, field)						\
	((l) == NULL ? (type *)NULL :					\
	    (type *)((uint8_t *)(l) - offsetof(type, field)))

static inline void
__lk_head_init(LK_HEAD *h)
{
	h->first = h->last = LK_NONE;
}

static inline void
__lk_link_init(LK_LINK *l)
{
	l->next = l->prev = LK_NONE;
}

static inline int
__lk_empty(const LK_HEAD *h)
{
	return (h->first == LK_NONE);
}

static inline int
__lk_on_list(const LK_LINK *l)
{
	return (l->prev != LK_NONE);
}

static inline LK_LINK *
__lk_first(const LK_HEAD *h)
{
	return (h->first == LK_NONE ? NULL : (LK_LINK *)LK_AT(h, h->first));
}

/*
 * The first link of a list another thread may be changing: the head is
 * read once, so a list emptied meanwhile gives NULL, never an address
 * made from LK_NONE.  The caller checks what it finds under the lock
 * that guards the list.
 */
static inline LK_LINK *
__lk_first_unlocked(const LK_HEAD *h)
{
	int64_t first;

	first = __atomic_load_n(&h->first, __ATOMIC_RELAXED);
	return (first == LK_NONE ? NULL : (LK_LINK *)LK_AT(h, first));
}

static inline LK_LINK *
__lk_last(const LK_HEAD *h)
{
	return (h->last == LK_NONE ? NULL : (LK_LINK *)LK_AT(h, h->last));
}

static inline LK_LINK *
__lk_next(const LK_LINK *l)
{
	return (l->next == LK_NONE ? NULL : (LK_LINK *)LK_AT(l, l->next));
}

static inline void
__lk_insert_head(LK_HEAD *h, LK_LINK *l)
{
	LK_LINK *f;

	if ((f = __lk_first(h)) == NULL) {
		l->next = LK_NONE;
		h->last = LK_DIFF(l, h);
	} else {
		l->next = LK_DIFF(f, l);
		f->prev = LK_DIFF(l, f);
	}
	l->prev = LK_DIFF(h, l);
	h->first = LK_DIFF(l, h);
}

static inline void
__lk_insert_tail(LK_HEAD *h, LK_LINK *l)
{
	LK_LINK *t;

	if ((t = __lk_last(h)) == NULL) {
		__lk_insert_head(h, l);
		return;
	}
	t->next = LK_DIFF(l, t);
	l->prev = LK_DIFF(t, l);
	l->next = LK_NONE;
	h->last = LK_DIFF(l, h);
}

/* Insert l right after a, which is on h. */
static inline void
__lk_insert_after(LK_HEAD *h, LK_LINK *a, LK_LINK *l)
{
	LK_LINK *n;

	if ((n = __lk_next(a)) == NULL) {
		__lk_insert_tail(h, l);
		return;
	}
	l->next = LK_DIFF(n, l);
	n->prev = LK_DIFF(l, n);
	a->next = LK_DIFF(l, a);
	l->prev = LK_DIFF(a, l);
}

/*
 * The pools of free records are stacks: a push and a pop write the head
 * and the element itself, never its neighbour, so that the request and the
 * release of a lock write no line of a record or object that they do not
 * use.  The prev offset of an element below the top of a stack may be
 * stale (it still names the head); next, first and last are exact, and an
 * element on a stack reads as on a list.  Elements leave a stack by
 * __lk_pop only.
 */
static inline void
__lk_push(LK_HEAD *h, LK_LINK *l)
{
	LK_LINK *f;

	if ((f = __lk_first(h)) == NULL) {
		l->next = LK_NONE;
		h->last = LK_DIFF(l, h);
	} else
		l->next = LK_DIFF(f, l);
	l->prev = LK_DIFF(h, l);
	h->first = LK_DIFF(l, h);
}

static inline LK_LINK *
__lk_pop(LK_HEAD *h)
{
	LK_LINK *l, *n;

	if ((l = __lk_first(h)) == NULL)
		return (NULL);
	if ((n = __lk_next(l)) == NULL)
		h->first = h->last = LK_NONE;
	else
		h->first = LK_DIFF(n, h);
	__lk_link_init(l);
	return (l);
}

static inline void
__lk_remove(LK_HEAD *h, LK_LINK *l)
{
	LK_LINK *n, *p;
	int first;

	n = __lk_next(l);
	first = h->first != LK_NONE && (LK_LINK *)LK_AT(h, h->first) == l;
	p = first ? NULL : (LK_LINK *)LK_AT(l, l->prev);
	if (first)
		h->first = n == NULL ? LK_NONE : LK_DIFF(n, h);
	else
		p->next = n == NULL ? LK_NONE : LK_DIFF(n, p);
	if (n == NULL)
		h->last = p == NULL ? LK_NONE : LK_DIFF(p, h);
	else
		n->prev = p == NULL ? LK_DIFF(h, n) : LK_DIFF(p, n);
	__lk_link_init(l);
}

/* -------------------------------------------------------------------------
 * Names printed for modes and statuses: one table each.
 */
#define	LOCK_MODE_LIST(X)						\
	X(DB_LOCK_NG,			"NG",		0)		\
	X(DB_LOCK_READ,			"READ",		0)		\
	X(DB_LOCK_WRITE,		"WRITE",	1)		\
	X(DB_LOCK_WAIT,			"WAIT",		0)		\
	X(DB_LOCK_IWRITE,		"IWRITE",	1)		\
	X(DB_LOCK_IREAD,		"IREAD",	0)		\
	X(DB_LOCK_IWR,			"IWR",		1)		\
	X(DB_LOCK_READ_UNCOMMITTED,	"READ_UNCOMMITTED", 0)		\
	X(DB_LOCK_WAS_WRITE,		"WAS_WRITE",	1)

#define	LOCK_STATUS_LIST(X)						\
	X(DB_LSTAT_ABORT,	1, "ABORT")				\
	X(DB_LSTAT_EXPIRED,	2, "EXPIRED")				\
	X(DB_LSTAT_FREE,	3, "FREE")				\
	X(DB_LSTAT_HELD,	4, "HELD")				\
	X(DB_LSTAT_PENDING,	5, "PENDING")				\
	X(DB_LSTAT_WAIT,	6, "WAIT")

typedef enum {
#define	LOCK_STATUS_ENUM(name, value, text)	name = value,
	LOCK_STATUS_LIST(LOCK_STATUS_ENUM)
#undef	LOCK_STATUS_ENUM
	DB_LSTAT_MAX = 7
} db_status_t;

/* A write mode: WRITE, IWRITE, IWR or WAS_WRITE. */
#define	IS_WRITELOCK(m)							\
	((m) == DB_LOCK_WRITE || (m) == DB_LOCK_WAS_WRITE ||		\
	    (m) == DB_LOCK_IWRITE || (m) == DB_LOCK_IWR)

/* -------------------------------------------------------------------------
 * Region structures.
 */

/*
 * LOCKER_STRIPE -- one stripe of the locker table, with its own share of
 * the buckets: a locker lives in the stripe of the thread that created it
 * (__lock_my_stripe), so threads creating, finding and freeing their own
 * lockers take different mutexes and write different cache lines.  A
 * lookup by id tries the caller's stripe first, then the others.  Padded
 * to two cache lines.
 */
typedef struct __db_locker_stripe {
	db_mutex_t	mutex;
	uint32_t	pad;
	LK_HEAD		free_lockers;
	LK_HEAD		lockers;	/* Lockers in use, newest first. */
	/*
	 * The stripe's lockers (low 32 bits) and its share of the peak of
	 * lockers (high 32 bits): the shares add up to stat.lockers_peak.
	 */
	uint64_t	locker_share;
	uint64_t	last_seq;	/* create_seq of its newest locker. */
	uint8_t		pad1[72];
} LOCKER_STRIPE;
#define	LOCKER_STRIPES	16

/*
 * LOCK_REGION -- the region's primary structure.  Guards as in the file
 * comment; the table sizes, offsets, nmodes and the stat block's limits
 * are set at creation and read-only after.
 */
typedef struct __db_lockregion {
	db_mutex_t	region_mutex;
	uint32_t	need_dd;	/* A detector run is due. */
	uint32_t	detect_policy;	/* 1-9, 0 = none. */
	uint32_t	dd_gen;		/* Detector runs begun. */
	db_timespec	next_timeout;	/* Earliest pending expiry; 0 none. */
	db_mutex_t	waiting_objects_mutex;
	db_mutex_t	lockers_mutex;
	db_mutex_t	peak_mutex;
	uint32_t	pad0;
	LK_HEAD		waiting_objects;	/* Objects with waiters. */
	db_timeout_t	lock_timeout;
	db_timeout_t	txn_timeout;
	uint32_t	locker_table_size;
	uint32_t	object_table_size;
	uint32_t	partitions;
	uint32_t	pad1;
	roff_t		conflicts_off;
	roff_t		obj_off;
	roff_t		partitions_off;
	roff_t		bucket_stats_off;
	roff_t		locker_off;
	uint32_t	last_id;	/* Last locker id handed out. */
	uint32_t	cur_max_id;	/* Last id before reclamation. */
	uint32_t	nlockers;	/* Lockers not made by __lock_create_locker. */
	uint32_t	nmodes;
	DB_LOCK_STAT	stat;
	uint8_t		pad2[64];
	LOCKER_STRIPE	locker_stripes[LOCKER_STRIPES];
} LOCK_REGION;

/*
 * LOCK_PARTITION -- guarded by its own mutex.  Neighbouring buckets belong
 * to neighbouring partitions, and threads locking neighbouring pages use
 * neighbouring buckets: each partition, each bucket's statistics and each
 * bucket head (LOCK_OBJ_BUCKET) is padded to cache lines of its own.
 */
typedef struct __db_lockpart {
	db_mutex_t	mutex;
	uint32_t	pad;
	LK_HEAD		free_locks;
	LK_HEAD		free_objects;
	uint32_t	locks;
	uint32_t	locks_peak;
	uint32_t	objects;
	uint32_t	objects_peak;
	uint64_t	lock_steals;
	uint64_t	object_steals;
	uint8_t		pad1[56];
} LOCK_PARTITION;

/*
 * LOCK_BUCKET_STAT -- one per object bucket, its partition's mutex: the
 * counters of the rarer events (the counters every request changes are in
 * the bucket's head, LOCK_OBJ_BUCKET).
 */
typedef struct __db_lock_hstat {
	uint64_t	upgrades;
	uint64_t	downgrades;
	uint64_t	conflict_waits;
	uint64_t	conflict_nowaits;
	uint64_t	lock_timeouts;
	uint64_t	txn_timeouts;
	uint8_t		pad[16];
} LOCK_BUCKET_STAT;

/*
 * LOCK_OBJ_BUCKET -- one bucket of the object table and the counters that
 * every request and release in it changes; its partition's mutex.  They
 * share the chain's cache line, which the request reads anyway, so that a
 * lock and its release write no line of statistics of their own.
 *
 * seq is odd while an object is being linked into the chain and goes up by
 * two for every object linked: a reader that finds it even and the chain
 * empty, reads something the bucket's locks guard, and then finds seq
 * unchanged, read it while no lock of the bucket was held
 * (__lock_prefetch_unheld and lock.h).  Written under the partition
 * mutex, read without it.
 */
typedef struct __db_lock_obj_bucket {
	LK_HEAD		head;
	uint64_t	requests;
	uint64_t	releases;
	uint32_t	locks;
	uint32_t	locks_peak;
	uint32_t	objects;
	uint32_t	objects_peak;
	uint32_t	hash_len;
	uint32_t	pad;
	uint64_t	seq;
} LOCK_OBJ_BUCKET;
#define	LOCK_OBJ_HEAD(lt, b)	(&(lt)->object_table[b].head)

#define	LOCK_INLINE_KEY	28

/*
 * LOCK_OBJECT -- one locked object; its partition's mutex, except
 * generation, which also changes under waiting_objects_mutex.
 */
typedef struct __db_lockobj {
	uint32_t	bucket;
	uint32_t	generation;
	uint32_t	key_size;
	uint32_t	part;		/* The bucket's partition. */
	int64_t		key_off;	/* Self-relative: the key bytes. */
	LK_LINK		links;		/* Bucket chain or free_objects. */
	LK_LINK		waiting_links;	/* waiting_objects. */
	LK_HEAD		waiters;
	LK_HEAD		holders;
	uint8_t		inline_key[LOCK_INLINE_KEY];
	uint32_t	pad2;
} LOCK_OBJECT;

#define	LOCK_OBJ_KEY(o)	((uint8_t *)LK_AT((o), (o)->key_off))

/*
 * LOCK_RECORD -- one lock; its object's partition mutex (the free pool's
 * partition while free).  mutex is the one its waiting thread sleeps on.
 */
typedef struct __db_lock {
	db_mutex_t	mutex;
	uint32_t	pad;
	roff_t		holder;		/* The owning locker. */
	uint32_t	generation;	/* Bumped at every final release. */
	uint32_t	part;		/* The partition of bucket, once taken. */
	LK_LINK		links;		/* holders, waiters or free_locks. */
	LK_LINK		locker_links;	/* Owner's held_locks. */
	uint32_t	ref_count;
	uint32_t	mode;
	int64_t		object;		/* Self-relative: the LOCK_OBJECT. */
	uint32_t	bucket;
	uint32_t	status;
} LOCK_RECORD;

#define	LOCK_RECORD_OBJ(lp)	((LOCK_OBJECT *)LK_AT((lp), (lp)->object))

/*
 * LOCKER_ENTRY -- one locker.  Links, the family and the counts of ids:
 * lockers_mutex; held_locks, nlocks and nwritelocks: the partition mutex of
 * the record being added or removed (a locker is used by one thread at a
 * time); timeouts and expiries: region_mutex or the system lock.
 */
struct __db_locker {
	uint32_t	id;
	int32_t		pid;
	uint32_t	tid;
	uint32_t	dd_index;	/* Detector's entry, (uint32_t)-1 none. */
	uint32_t	nlocks;
	uint32_t	nwritelocks;
	roff_t		master;		/* Top-level locker, 0 at top. */
	roff_t		parent;		/* 0 at top level. */
	LK_HEAD		children;	/* Every descendant, on a master. */
	LK_LINK		sibling_links;	/* master's children. */
	LK_LINK		links;		/* Bucket chain or free_lockers. */
	LK_LINK		all_links;	/* lockers. */
	LK_HEAD		held_locks;	/* Newest first. */
	db_timespec	lock_expiry;
	db_timespec	txn_expiry;
	db_timeout_t	lock_timeout;
	uint64_t	create_seq;	/* Monotonic time of its creation, ns. */
	uint32_t	stripe;		/* Its LOCKER_STRIPE. */
	uint32_t	pad;
#define	LOCKER_WAS_WRITTEN	0x1
#define	LOCKER_IN_ABORT		0x2
#define	LOCKER_OWN_TIMEOUT	0x4
#define	LOCKER_IN_NLOCKERS	0x8	/* Counted in nlockers. */
	uint32_t	flags;
};
typedef struct __db_locker LOCKER_ENTRY;

/*
 * LOCK_TABLE -- a process's handle; set at open, read-only after.  It keeps
 * its own copies of the table sizes with the multipliers of __lock_mod, so
 * that a request finds its bucket and partition without a division.
 */
struct __db_locktab {
	ENV		*env;
	REGINFO		reginfo;
	uint8_t		*conflicts;
	LOCK_PARTITION	*partition_array;
	LOCK_BUCKET_STAT *bucket_stats;
	LOCK_OBJ_BUCKET	*object_table;
	LK_HEAD		*locker_table;
	uint64_t	bucket_magic;	/* __lock_mod_magic(nbuckets). */
	uint64_t	part_magic;	/* __lock_mod_magic(npartitions). */
	uint32_t	nbuckets;	/* region->object_table_size. */
	uint32_t	npartitions;	/* region->partitions. */
};
typedef struct __db_locktab LOCK_TABLE;

/*
 * a mod d with one multiplication in place of a division, exact for every
 * 32-bit a and d > 0: m = 2^64 / d rounded up, so the low 64 bits of m * a
 * are the fraction a / d, and that fraction times d is the remainder.  The
 * table sizes are a prime and ten times the processors, which a mask cannot
 * serve; d = 1 gives m = 0 and the remainder 0.
 */
static inline uint64_t
__lock_mod_magic(uint32_t d)
{
	return (UINT64_MAX / d + 1);
}

static inline uint32_t
__lock_mod(uint32_t a, uint64_t m, uint32_t d)
{
	return ((uint32_t)(((unsigned __int128)(m * a) * d) >> 64));
}

/*
 * The hash of a lock object: a 28-byte page/record/handle object mixes its
 * page number with bytes 8-11 of its file id; anything else takes the
 * FNV-style hash of the hash access method.  Inline: every request hashes.
 */
static inline uint32_t
__lock_hash_bytes(const uint8_t *k, uint32_t size)
{
	uint32_t a, b;

	if (size == sizeof(DB_LOCK_ILOCK)) {
		/* Bytes 0-3 XOR bytes 12-15, byte 0 lowest: two loads. */
		memcpy(&a, k, sizeof(a));
		memcpy(&b, k + 12, sizeof(b));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
		return (__builtin_bswap32(a ^ b));
#else
		return (a ^ b);
#endif
	}
	return (__ham_func5(NULL, k, size));
}

static inline uint32_t
__lock_object_hash(const DBT *obj)
{
	return (__lock_hash_bytes((const uint8_t *)obj->data, obj->size));
}

#define	LOCK_REGION_OF(lt)	((LOCK_REGION *)(lt)->reginfo.primary)
#define	LOCK_PART_OF(lt, b)						\
	__lock_mod((b), (lt)->part_magic, (lt)->npartitions)
/* The object bucket of a hash value. */
#define	LOCK_BUCKET_OF(lt, hash)					\
	__lock_mod((hash), (lt)->bucket_magic, (lt)->nbuckets)

/* Conflict of a held mode with a requested one. */
#define	LOCK_CONFLICTS(lt, region, held, req)				\
	((lt)->conflicts[(held) * (region)->nmodes + (req)])

/* Time values: set, cleared, compared. */
#define	LOCK_TIME_ISSET(t)	((t)->tv_sec != 0 || (t)->tv_nsec != 0)
#define	LOCK_TIME_CLEAR(t)	((t)->tv_sec = 0, (t)->tv_nsec = 0)
#define	LOCK_TIME_EQUAL(a, b)						\
	((a)->tv_sec == (b)->tv_sec && (a)->tv_nsec == (b)->tv_nsec)
#define	LOCK_TIME_GREATER(a, b)						\
	((a)->tv_sec > (b)->tv_sec ||					\
	    ((a)->tv_sec == (b)->tv_sec && (a)->tv_nsec > (b)->tv_nsec))

/*
 * The system lock (region_mutex with one partition, nothing otherwise) and
 * the partition mutex of a bucket (nothing with one partition).  Each
 * evaluates to 0 or DB_RUNRECOVERY.
 */
#define	LOCK_SYSTEM_LOCK(lt, region)					\
	((region)->partitions == 1 ?					\
	    MUTEX_LOCK((lt)->env, (region)->region_mutex) : 0)
#define	LOCK_SYSTEM_UNLOCK(lt, region)					\
	((region)->partitions == 1 ?					\
	    MUTEX_UNLOCK((lt)->env, (region)->region_mutex) : 0)
/* The partition mutex of a bucket, MUTEX_INVALID with one partition. */
#define	LOCK_PART_MUTEX(lt, region, b)					\
	((region)->partitions > 1 ?					\
	    (lt)->partition_array[LOCK_PART_OF(lt, b)].mutex : MUTEX_INVALID)
/*
 * Every request and release takes one of these, so their uncontended take
 * and release are inline (mutex/mut_fast.h).
 */
#define	LOCK_PART_LOCK(lt, region, b)					\
	((region)->partitions > 1 ? __mutex_lock_inline((lt)->env,	\
	    (lt)->partition_array[LOCK_PART_OF(lt, b)].mutex) : 0)
#define	LOCK_PART_UNLOCK(lt, region, b)					\
	((region)->partitions > 1 ? __mutex_unlock_inline((lt)->env,	\
	    (lt)->partition_array[LOCK_PART_OF(lt, b)].mutex) : 0)
#define	LOCK_LOCKERS_LOCK(lt, region)	__lock_lockers_lock_all(lt, region)
/*
 * For assertions: the caller holds the system lock, or the partition mutex
 * of bucket b (each true when there is nothing to hold).
 */
#define	LOCK_SYSTEM_HELD(lt, region)					\
	((region)->partitions != 1 ||					\
	    MUTEX_IS_OWNED((lt)->env, (region)->region_mutex))
#define	LOCK_PART_HELD(lt, region, b)					\
	MUTEX_IS_OWNED((lt)->env, LOCK_PART_MUTEX(lt, region, b))
#define	LOCK_LOCKERS_UNLOCK(lt, region)	__lock_lockers_unlock_all(lt, region)

/* The bucket of a locker id in stripe s, and a locker's own stripe. */
#define	LOCKER_BUCKET(lt, region, s, id)				\
	(&(lt)->locker_table[(s) * ((region)->locker_table_size /	\
	    LOCKER_STRIPES) + (id) % ((region)->locker_table_size /	\
	    LOCKER_STRIPES)])
#define	LOCKER_STRIPE_OF(region, lk)					\
	(&(region)->locker_stripes[(lk)->stripe])

#define	LOCKER_ADDR(lt, off)	((DB_LOCKER *)R_ADDR(&(lt)->reginfo, off))
#define	LOCKER_OFF(lt, lk)	R_OFFSET(&(lt)->reginfo, lk)
#define	LOCK_RECORD_ADDR(lt, off) ((LOCK_RECORD *)R_ADDR(&(lt)->reginfo, off))

#ifdef __cplusplus
extern "C" {
#endif

/* lock_region.cpp */
uint32_t __lock_stored_object_hash(const LOCK_OBJECT *obj);
int	__lock_steal_lock_record(DB_LOCKTAB *lt, uint32_t own);
int	__lock_steal_object(DB_LOCKTAB *lt, uint32_t own);

/* lock_locker.cpp */
uint32_t __lock_locker_table_size(uint32_t max_lockers);
uint32_t __lock_my_stripe(void);
uint32_t __lock_locker_count(LOCK_REGION *region);
void	__lock_locker_peak_reset(DB_LOCKTAB *lt, LOCK_REGION *region);
int	__lock_lockers_lock_all(DB_LOCKTAB *lt, LOCK_REGION *region);
int	__lock_lockers_unlock_all(DB_LOCKTAB *lt, LOCK_REGION *region);
DB_LOCKER *__lock_lockers_first(DB_LOCKTAB *lt, LOCK_REGION *region);
DB_LOCKER *__lock_lockers_next(DB_LOCKTAB *lt, LOCK_REGION *region,
	    DB_LOCKER *lk);
int	__lock_free_locker_record(DB_LOCKTAB *lt, LOCK_REGION *region,
	    DB_LOCKER *locker);
int	__lock_holder_is_ancestor(DB_LOCKTAB *lt, roff_t holder,
	    DB_LOCKER *locker);
int	__lock_apply_timeout(ENV *env, DB_LOCKER *locker,
	    db_timeout_t timeout, uint32_t kind);
int	__lock_note_expiry(DB_LOCKTAB *lt, const db_timespec *tp);

/* lock.cpp */
int	__lock_release_record(DB_LOCKTAB *lt, LOCK_RECORD *lp,
	    uint32_t bucket, uint32_t flags);
int	__lock_promote_waiters(DB_LOCKTAB *lt, LOCK_OBJECT *obj,
	    int *changedp, uint32_t flags);
int	__lock_unlink_waiter(DB_LOCKTAB *lt, LOCK_OBJECT *obj,
	    LOCK_RECORD *lp, uint32_t status);
int	__lock_inherit_to_parent(DB_LOCKTAB *lt, DB_LOCKER *locker,
	    uint32_t flags);
int	__lock_trade_owner(ENV *env, DB_LOCK *lock, DB_LOCKER *new_locker);

/* lock_stat.cpp */
const char *__lock_mode_short_name(uint32_t mode);
const char *__lock_status_name(uint32_t status);
void	__lock_print_lock(DB_LOCKTAB *lt, DB_MSG_BUFFER *mbp,
	    LOCK_RECORD *lp, int page_form);
int	__lock_print_held(DB_LOCKTAB *lt, DB_MSG_BUFFER *mbp,
	    DB_LOCKER *lk);
int	__lock_fileid_names(ENV *env, const uint8_t *fileid,
	    const char **fnamep, const char **dnamep);

#ifdef __cplusplus
}
#endif

/* -------------------------------------------------------------------------
 * The object lookup and the record pools, which every request and release
 * goes through: inline, so that a lock and its release make no call below
 * the request itself.  The caller holds the bucket's partition mutex.
 */

/*
 * __lock_object_take --
 *	Take op, the head of the partition's pool of free objects, for the
 *	key of obj (copied to key, inline or allocated): counted, with no
 *	holders or waiters, at the head of its bucket's chain.  The caller
 *	holds the partition mutex and keeps the bucket's chain length.
 */
static inline __attribute__((always_inline)) void
__lock_object_take(LOCK_PARTITION *part, LOCK_OBJ_BUCKET *bs,
    LOCK_OBJECT *op, uint8_t *key, const DBT *obj, uint32_t bucket,
    uint32_t npart)
{
	uint64_t seq;

	/* A page or record lock's object, of a size known here, or any. */
	if (obj->size == sizeof(DB_LOCK_ILOCK))
		memcpy(key, obj->data, sizeof(DB_LOCK_ILOCK));
	else
		memcpy(key, obj->data, obj->size);
	(void)__lk_pop(&part->free_objects);
	if (++bs->objects > bs->objects_peak)
		bs->objects_peak = bs->objects;
	if (++part->objects > part->objects_peak)
		part->objects_peak = part->objects;
	op->bucket = bucket;
	op->part = npart;
	__lk_head_init(&op->waiters);
	__lk_head_init(&op->holders);
	__lk_link_init(&op->waiting_links);
	op->key_size = obj->size;
	op->key_off = LK_DIFF(key, op);
	/*
	 * The chain gains an object: seq odd first, so that a reader that
	 * found the chain empty sees the change, even once it is linked.
	 */
	seq = bs->seq;
	__atomic_store_n(&bs->seq, seq + 1, __ATOMIC_RELAXED);
	__atomic_thread_fence(__ATOMIC_RELEASE);
	__lk_insert_head(&bs->head, &op->links);
	__atomic_store_n(&bs->seq, seq + 2, __ATOMIC_RELEASE);
}

/*
 * __lock_find_object --
 *	The object of a key in its bucket, made from the partition's pool when
 *	create is set.  The caller holds the bucket's partition mutex.
 *	__lock_find_object_in is given the bucket's partition, npart, which a
 *	request has found already.
 */
static inline __attribute__((always_inline)) int
__lock_find_object_in(DB_LOCKTAB *lt, const DBT *obj, uint32_t bucket,
    uint32_t npart, int create, LOCK_OBJECT **objp)
{
	ENV *env;
	LOCK_REGION *region;
	LOCK_PARTITION *part;
	LOCK_OBJ_BUCKET *bs;
	LOCK_OBJECT *op;
	LK_LINK *l;
	uint32_t count;
	uint8_t *key;
	int ret;

	env = lt->env;
	region = LOCK_REGION_OF(lt);
	bs = &lt->object_table[bucket];
	part = &lt->partition_array[npart];
	*objp = NULL;
	ret = 0;
	/* Invariant 3: the bucket is its partition's, whose mutex is held. */
	DB_DEBUG_ASSERT(env, npart == LOCK_PART_OF(lt, bucket));
	DB_DEBUG_ASSERT(env, LOCK_PART_HELD(lt, region, bucket));

retry:	count = 0;
	for (l = __lk_first(LOCK_OBJ_HEAD(lt, bucket));
	    l != NULL; l = __lk_next(l)) {
		++count;
		op = LK_ELEM(l, LOCK_OBJECT, links);
		if (op->key_size == obj->size &&
		    memcmp(obj->data, LOCK_OBJ_KEY(op), obj->size) == 0) {
			*objp = op;
			goto done;
		}
	}
	if (!create)
		goto done;

	if ((l = __lk_first(&part->free_objects)) == NULL) {
		if ((ret = __lock_steal_object(lt, npart)) != 0)
			return (ret);
		goto retry;
	}
	op = LK_ELEM(l, LOCK_OBJECT, links);

	if (obj->size <= LOCK_INLINE_KEY)
		key = op->inline_key;
	else {
		if (region->partitions > 1 &&
		    (ret = MUTEX_LOCK(env, region->region_mutex)) != 0)
			return (ret);
		ret = __env_region_alloc(&lt->reginfo, obj->size, &key);
		if (region->partitions > 1 &&
		    MUTEX_UNLOCK(env, region->region_mutex) != 0)
			return (DB_RUNRECOVERY);
		if (ret != 0) {
			__db_errx(env, "No space for lock object storage");
			return (ret);
		}
	}
	__lock_object_take(part, bs, op, key, obj, bucket, npart);
	++count;
	*objp = op;

done:	if (count > bs->hash_len)
		bs->hash_len = count;
	return (ret);
}

static inline int
__lock_find_object(DB_LOCKTAB *lt, const DBT *obj, uint32_t bucket,
    int create, LOCK_OBJECT **objp)
{
	return (__lock_find_object_in(lt, obj, bucket,
	    LOCK_PART_OF(lt, bucket), create, objp));
}

/*
 * __lock_free_object --
 *	Return an object that has neither holders nor waiters to its pool.
 *	The caller holds its partition mutex.
 */
static inline __attribute__((always_inline)) void
__lock_free_object(DB_LOCKTAB *lt, LOCK_OBJECT *op)
{
	ENV *env;
	LOCK_REGION *region;
	LOCK_PARTITION *part;

	env = lt->env;
	region = LOCK_REGION_OF(lt);
	part = &lt->partition_array[op->part];
	/* Invariant 2: only an object nobody holds or waits for goes back. */
	DB_DEBUG_ASSERT(env, __lk_empty(&op->holders) &&
	    __lk_empty(&op->waiters));
	DB_DEBUG_ASSERT(env, op->part == LOCK_PART_OF(lt, op->bucket) &&
	    LOCK_PART_HELD(lt, region, op->bucket));

	/* A reader that finds the chain empty sees what its locks guarded. */
	__atomic_thread_fence(__ATOMIC_RELEASE);
	__lk_remove(LOCK_OBJ_HEAD(lt, op->bucket), &op->links);
	if (op->key_size > LOCK_INLINE_KEY) {
		if (region->partitions > 1)
			(void)MUTEX_LOCK(env, region->region_mutex);
		__env_region_free(&lt->reginfo, LOCK_OBJ_KEY(op));
		if (region->partitions > 1)
			(void)MUTEX_UNLOCK(env, region->region_mutex);
	}
	op->key_size = 0;
	op->key_off = 0;
	__lk_push(&part->free_objects, &op->links);
	++op->generation;
	--part->objects;
	--lt->object_table[op->bucket].objects;
}

/*
 * __lock_take_record --
 *	Take a lock record from the pool of the bucket's partition, npart.
 *	DB_LOCK_NOTGRANTED is never returned; an empty pool steals: on success
 *	the partition mutex has been given up and the caller must start over
 *	(EAGAIN).
 */
static inline __attribute__((always_inline)) int
__lock_take_record(DB_LOCKTAB *lt, uint32_t bucket, uint32_t npart,
    LOCK_RECORD **lpp)
{
	LOCK_PARTITION *part;
	LOCK_OBJ_BUCKET *bs;
	LK_LINK *l;
	int ret;

	part = &lt->partition_array[npart];
	*lpp = NULL;
	if ((l = __lk_pop(&part->free_locks)) == NULL) {
		if ((ret = __lock_steal_lock_record(lt, npart)) != 0)
			return (ret);
		return (EAGAIN);
	}
	bs = &lt->object_table[bucket];
	if (++bs->locks > bs->locks_peak)
		bs->locks_peak = bs->locks;
	if (++part->locks > part->locks_peak)
		part->locks_peak = part->locks;
	*lpp = LK_ELEM(l, LOCK_RECORD, links);
	(*lpp)->part = npart;
	return (0);
}

/*
 * __lock_free_record --
 *	LOCK_FREE_UNLINK takes the record off its owner's list (adjusting the
 *	owner's counts for a held record); LOCK_FREE_RECORD returns it to the
 *	pool of its bucket's partition.  The caller holds that partition's
 *	mutex.
 */
static inline __attribute__((always_inline)) int
__lock_free_record(DB_LOCKTAB *lt, LOCK_RECORD *lp, DB_LOCKER *owner,
    uint32_t flags)
{
	LOCK_PARTITION *part;
	int ret;

	ret = 0;
	DB_DEBUG_ASSERT(lt->env, lt->npartitions == 1 || MUTEX_IS_OWNED(
	    lt->env, lt->partition_array[lp->part].mutex));
	if (LF_ISSET(LOCK_FREE_UNLINK) && owner != NULL &&
	    __lk_on_list(&lp->locker_links)) {
		__lk_remove(&owner->held_locks, &lp->locker_links);
		if (lp->status == DB_LSTAT_HELD) {
			DB_DEBUG_ASSERT(lt->env, owner->nlocks != 0 &&
			    (!IS_WRITELOCK(lp->mode) ||
			    owner->nwritelocks != 0));
			--owner->nlocks;
			if (IS_WRITELOCK(lp->mode))
				--owner->nwritelocks;
		}
	}
	if (LF_ISSET(LOCK_FREE_RECORD)) {
		if (lp->mutex != MUTEX_INVALID &&
		    lp->status != DB_LSTAT_HELD &&
		    lp->status != DB_LSTAT_EXPIRED)
			ret = __mutex_free(lt->env, &lp->mutex);
		lp->status = DB_LSTAT_FREE;
		lp->holder = 0;
		part = &lt->partition_array[lp->part];
		__lk_push(&part->free_locks, &lp->links);
		--part->locks;
		--lt->object_table[lp->bucket].locks;
	}
	return (ret);
}

/*
 * __lock_handle_record --
 *	The record a caller's handle names, when the handle is still valid:
 *	it must name a record inside the region that is held and carries the
 *	handle's generation.  The caller holds the partition mutex of the
 *	handle's bucket.  EINVAL for an empty, damaged or stale handle.
 */
static inline int
__lock_handle_record(DB_LOCKTAB *lt, const DB_LOCK *lock, LOCK_RECORD **lpp)
{
	LOCK_RECORD *lp;

	*lpp = NULL;
	if (!LOCK_ISSET(*lock) ||
	    lock->bucket >= LOCK_REGION_OF(lt)->object_table_size ||
	    !__env_roff_valid(&lt->reginfo, lock->off, sizeof(LOCK_RECORD)))
		return (EINVAL);
	lp = LOCK_RECORD_ADDR(lt, lock->off);
	if (lp->generation != lock->generation || lp->bucket != lock->bucket ||
	    lp->status != DB_LSTAT_HELD)
		return (EINVAL);
	DB_DEBUG_ASSERT(lt->env,
	    LOCK_PART_HELD(lt, LOCK_REGION_OF(lt), lock->bucket));
	*lpp = lp;
	return (0);
}

#endif /* !KDB_LOCK_LOCK_INT_H */
