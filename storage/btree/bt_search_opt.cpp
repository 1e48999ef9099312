/*
 * btree/bt_search_opt.cpp --
 *	The optimistic (latch-free) descent of a key search, and the plain
 *	DB->get built on it.  Works with btree/bt_search.cpp, whose latched
 *	descent takes over at the leaf's fetch (__bam_opt_search_leaf) or
 *	does the whole search when the descent here cannot, and with
 *	mp/mp_optimistic.cpp, which gives the views of cached pages read
 *	here without their latches.
 *
 *	A plain key search reads the internal pages above the leaf without
 *	their latches, pins or locks (the latched descent locks none of them
 *	either): each through a view of the cache, the parent's view kept
 *	until the child's is taken and the parent checked, so the parent
 *	still named the child when the child's version was read.  The leaf's
 *	lock is requested, without waiting, while the view of its parent is
 *	held, and the parent is checked once the lock is granted, as the
 *	latched descent holds the parent while it locks the child; the leaf
 *	is then fetched and latched as before.  A page that changed or looks
 *	damaged starts the descent again, and after BT_OPT_TRIES the latched
 *	descent does the search; a page not cached or a lock refused hands
 *	the search to the latched descent at once.
 *
 *	Only where the leaf's lock covers the step from its parent (standard
 *	locking, a cursor that locks, a read lock that conflicts with the
 *	writer's), for B-tree searches without record counts that stop at the
 *	leaf and keep no stack, in the default key order: a comparison
 *	function of the application is never handed bytes no latch covers.
 */
#include "kdb_int.h"
#include "btree/bt_item.h"

#define	BT_MPF(dbc)	((dbc)->dbp->cache_file)
#define	BT_OPT_TRIES	3
#define	BT_OPT_AGAIN	(-1)	/* A page changed: try again. */
#define	BT_OPT_LATCHED	(-2)	/* Only the latched descent can search. */

/*
 * One page's binary search as its compares see it: the page, its index
 * (the caller has checked that nent slots lie inside the page) and the
 * index's offset, the size of a compared item's head, and the bounds
 * of an item's offset: half the highest an item's length and type may be
 * read at (above the index's offset), the end an item's head and bytes
 * may reach, less the head, and the highest whose head is followed by
 * eight bytes of the page.
 */
typedef struct {
	const uint8_t *page;
	const db_indx_t *inp;
	uint32_t overhead, hsize, head_half, bytes_end, word_max;
} BT_OPT_PAGE;

/* Every page overhead is even (see __bam_opt_compare). */
static_assert(SIZEOF_PAGE % 2 == 0 && DB_CRYPTO_OVERHEAD % 2 == 0,
    "even page overheads");

/*
 * The bounds of pages of dbp whose compared items have heads of hsize
 * bytes: they follow from the handle alone, so a descent works them out
 * once for all its internal pages (__bam_opt_page_set names each page).
 */
static inline void
__bam_opt_page_bounds(BT_OPT_PAGE *pf, DB *dbp, uint32_t hsize)
{
	pf->overhead = P_OVERHEAD(dbp);
	pf->hsize = hsize;
	/* A page is larger than its header and an item's head. */
	pf->head_half = (dbp->page_size - pf->overhead - BLEAF_HSIZE) >> 1;
	pf->bytes_end = dbp->page_size - hsize;
	pf->word_max = pf->bytes_end - 8;
}

static inline void
__bam_opt_page_set(BT_OPT_PAGE *pf, PAGE *h)
{
	pf->page = (const uint8_t *)h;
	pf->inp = (const db_indx_t *)(pf->page + pf->overhead);
}

static inline void
__bam_opt_page_init(BT_OPT_PAGE *pf, DB *dbp, PAGE *h, uint32_t hsize)
{
	__bam_opt_page_bounds(pf, dbp, hsize);
	__bam_opt_page_set(pf, h);
}

/*
 * The order of sk against an item the search's first word does not
 * order, out of line: the steps of a search keep their registers.
 */
static __attribute__((noinline)) int
__bam_opt_compare_bytes(const BAM_SEARCH_KEY *sk, const uint8_t *b,
    uint32_t blen)
{
	return (__bam_search_key_compare(sk, b, blen));
}

static_assert(offsetof(BINTERNAL, len) == offsetof(BLEAF, len) &&
    offsetof(BINTERNAL, type) == offsetof(BLEAF, type) &&
    offsetof(BINTERNAL, data) == BINTERNAL_HSIZE &&
    offsetof(BLEAF, data) == BLEAF_HSIZE, "item heads as searches read them");

/*
 * The default order of the key sk against the key at slot indx of the
 * page pf searches, a slot of its binary search (below the nent the
 * caller checked, and never slot 0 of an internal page, which sorts
 * lowest): 0 and *cmpp, or 1 when the item is not an on-page key inside
 * the page.  The slot and the item's
 * head are read once each and bounded by the page as __bam_item_locate
 * does (an offset below the index's wraps above the bound): the page is
 * read without its latch.  long_key is whether sk has eight bytes or
 * more (a constant where the search is inlined): an item is then
 * compared by its first word, and a shorter one as one word where the
 * page holds eight bytes after its head.
 */
static inline __attribute__((always_inline)) int
__bam_opt_compare(const BT_OPT_PAGE *pf, const BAM_SEARCH_KEY *sk,
    uint64_t key_head, uint32_t indx, int long_key, int *cmpp)
{
	const uint8_t *head;
	uint64_t y;
	uint32_t len, off, rel;

	off = pf->inp[indx];
	/*
	 * An odd offset or one outside the page's items: the overhead is
	 * even, so rotating off - overhead right by one moves an odd
	 * difference's low bit to the top, and one compare tests both (an
	 * even difference is at most the highest offset when its half is at
	 * most that offset's half).
	 */
	rel = off - pf->overhead;
	if (((rel >> 1) | (rel << 31)) > pf->head_half)
		return (1);
	head = pf->page + off;
	/* Internal and leaf item heads both start with length and type. */
	if (B_TYPE(((const BLEAF *)head)->type) != B_ONPAGE)
		return (1);
	len = ((const BLEAF *)head)->len;
	/* Eight bytes after the head lie inside the page, so the item does. */
	if (long_key && len < 8 && off <= pf->word_max) {
		*cmpp = __bam_search_key_short(sk, head + pf->hsize, len);
		return (0);
	}
	if (off + len > pf->bytes_end)
		return (1);
	if (long_key && len >= 8 &&
	    (y = __bam_bytes_be64(head + pf->hsize)) != key_head) {
		*cmpp = key_head < y ? -1 : 1;
		return (0);
	}
	*cmpp = __bam_opt_compare_bytes(sk, head + pf->hsize, len);
	return (0);
}

/*
 * One page's binary search for sk over its nent slots, stride slots a
 * step: 0 with *cmpp 0 and *indxp the equal key's slot, or *cmpp nonzero
 * and *indxp the first slot that sorts after sk (nent when none does);
 * 1 when a compared item is not an on-page key inside the page.
 */
static inline __attribute__((always_inline)) int
__bam_opt_search(const BT_OPT_PAGE *pf, const BAM_SEARCH_KEY *sk,
    uint32_t nent, uint32_t stride, int long_key, uint32_t *indxp,
    int *cmpp)
{
	uint64_t key_head;
	uint32_t base, indx, lim;
	int cmp;

	key_head = sk->head;
	/*
	 * Slot 0 of an internal page sorts lowest whatever it holds, so the
	 * search starts above it (the caller checked nent is not 0).
	 */
	base = stride == 1 ? 1 : 0;
	for (lim = (nent - base) / stride; lim != 0; lim >>= 1) {
		indx = base + (lim >> 1) * stride;
		/*
		 * On a leaf, the probed key's data item is asked for with
		 * the compare: the key that matches is one of the probes,
		 * and its data, read right after the search, would miss
		 * once more.  Its offset is read unlatched, and a prefetch
		 * never faults.
		 */
		if (stride == 2) {
			__builtin_prefetch(pf->page + pf->inp[indx + 1]);
			__builtin_prefetch(pf->page + pf->inp[indx + 1] + 64);
		}
		if (__bam_opt_compare(pf, sk, key_head, indx, long_key,
		    &cmp) != 0)
			return (1);
		if (cmp == 0) {
			*cmpp = 0;
			*indxp = indx;
			return (0);
		}
		if (cmp > 0) {
			base = indx + stride;
			--lim;
		}
	}
	*cmpp = 1;
	*indxp = base;
	return (0);
}

/* Called with each page a view reads, before the read; tests set it. */
void (*__bam_opt_hook)(DBC *dbc, PAGE *h);

/*
 * Whether page h, read through a view, is an internal page whose nent
 * slots (its count as the caller read it, once: the page may change
 * under the view) lie inside the page; overhead is the handle's page
 * overhead.
 */
static inline int
__bam_opt_internal_ok(DB *dbp, PAGE *h, uint32_t nent, uint32_t overhead)
{
	return (TYPE(h) == P_IBTREE && nent != 0 &&
	    overhead + (uint64_t)nent * sizeof(db_indx_t) <= dbp->page_size);
}

/*
 * The child an internal page names for key (pf holds the bounds of
 * internal pages): *childp and the page's level, or BT_OPT_AGAIN when
 * the page does not read as an internal page whose index lies inside it.
 */
static int
__bam_opt_child(DB *dbp, BT_OPT_PAGE *pf, PAGE *h, const BAM_SEARCH_KEY *sk,
    db_pgno_t *childp, uint32_t *levelp)
{
	BINTERNAL *bi;
	uint32_t indx, nent, off;
	int cmp;

	nent = NUM_ENT(h);
	*levelp = h->level;
	if (*levelp <= LEAF_LEVEL ||
	    !__bam_opt_internal_ok(dbp, h, nent, pf->overhead))
		return (BT_OPT_AGAIN);
	__bam_opt_page_set(pf, h);
	if (sk->size >= 8 ?
	    __bam_opt_search(pf, sk, nent, 1, 1, &indx, &cmp) :
	    __bam_opt_search(pf, sk, nent, 1, 0, &indx, &cmp))
		return (BT_OPT_AGAIN);
	/* No equal key: the slot before the first that sorts after. */
	if (cmp != 0)
		indx = indx > 0 ? indx - 1 : 0;
	off = pf->inp[indx];
	if (off < pf->overhead || off + BINTERNAL_HSIZE > dbp->page_size)
		return (BT_OPT_AGAIN);
	bi = (BINTERNAL *)((uint8_t *)h + off);
	*childp = bi->pgno;
	return (0);
}

/*
 * Publish mine in *slotp where it still holds expected: mine, or, when
 * another thread published first, what that thread published (mine is
 * freed).  The tables of a handle that its threads make on first use.
 */
template <class T>
static T *
__bam_opt_publish(ENV *env, T **slotp, T *expected, T *mine)
{
	if (__atomic_compare_exchange_n(slotp, &expected, mine, 0,
	    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
		return (mine);
	__os_free(env, mine);
	return (expected);
}

/*
 * The leaf buffer hints (BT_OPT_HINTS, btree.h).  A leaf is seldom cached
 * in the processor's caches, and its look-up misses twice in a row: its
 * bucket, then the buffer the bucket's chain names.  The buffer a plain
 * get last found the leaf in, noted in a table small enough to stay
 * warm, lets both misses start together as soon as the parent names the
 * leaf.  A hint is only an address to prefetch (a prefetch never faults,
 * even of a buffer gone from a private cache, and changes nothing): the
 * look-up still walks the bucket's chain, so a stale hint costs a wasted
 * prefetch and never an answer.
 *
 * The keys' lines come next, once the buffer's index has come in and
 * been read, a second miss in a row that the binary search waits on.
 * The hint also notes which lines of the image held the keys the search
 * compares first, and the index slots that name them, so that they are
 * asked for with the buffer: a leaf that has not changed since keeps its
 * keys where they were.  A slot's fields are one line of the table.
 */
static BT_OPT_HINTS *
__bam_opt_hints(DB *dbp)
{
	BTREE *t;
	BT_OPT_HINTS *hints;
	uint32_t buckets, slots;

	t = (BTREE *)dbp->bt_internal;
	if ((hints = __atomic_load_n(&t->bt_opt_hint, __ATOMIC_ACQUIRE)) !=
	    NULL)
		return (hints);
	/* A cache has about 2.5 buffers a bucket at most. */
	buckets = __memp_opt_buckets(dbp->cache_file);
	for (slots = BT_OPT_HINTS_MIN;
	    slots < BT_OPT_HINTS_MAX && slots / 2 < buckets; slots *= 2)
		;
	/* No table (no memory) only means no hints. */
	if (__os_calloc(dbp->env, 1, sizeof(BT_OPT_HINTS) + 64 +
	    slots * sizeof(BT_OPT_HINT), &hints) != 0)
		return (NULL);
	hints->mask = slots - 1;
	/* Slots on line boundaries: no slot spans two lines. */
	hints->slot = (BT_OPT_HINT *)(void *)(((uintptr_t)(hints + 1) + 63) &
	    ~(uintptr_t)63);
	return (__bam_opt_publish<BT_OPT_HINTS>(dbp->env, &t->bt_opt_hint,
	    NULL, hints));
}

/* Store v in *p unless it holds v: a read-mostly tree's hints are read. */
template <class T>
static inline void
__bam_opt_hint_store(T *p, T v)
{
	if (__atomic_load_n(p, __ATOMIC_RELAXED) != v)
		__atomic_store_n(p, v, __ATOMIC_RELAXED);
}

/* A page's lines count in a hint's 16-bit line0. */
static_assert(65536 / 64 <= UINT16_MAX, "a hint's first line");

/*
 * Note buffer (bhp's hint), at version, as where the leaf of slot was
 * found, the lines its search reads first in the lines of mask from
 * line0.
 */
static inline void
__bam_opt_hint_set(BT_OPT_HINT *slot, uint32_t buffer, uint32_t version,
    uint32_t line0, uint64_t lines)
{
	__bam_opt_hint_store(&slot->buffer, buffer);
	__bam_opt_hint_store(&slot->line0, (uint16_t)line0);
	__bam_opt_hint_store(&slot->version, (uint16_t)version);
	__bam_opt_hint_store(&slot->lines, lines);
}

/*
 * The first lines the leaf's lock request and its cache look-up read,
 * warmed as soon as the parent names the leaf, so their misses overlap
 * the checks of the parent: the leaf's bucket, kept for the look-up, and
 * the buffer and page head its hint slot names (a get's, or NULL).  The
 * lock request names the same object; a read that may take no lock
 * (unheldp) notes where the lock's bucket is.
 */
static DB_MPOOL_BUCKET *
__bam_opt_prefetch_leaf(DBC *dbc, db_pgno_t pgno, const BT_OPT_HINT *slot,
    DB_LOCK_UNHELD *unheldp)
{
	DB_MPOOL_BUCKET *hp;

	dbc->lock_object.pgno = pgno;
	dbc->lock_object.type = DB_PAGE_LOCK;
	if (unheldp != NULL)
		__lock_prefetch_unheld(dbc->env, &dbc->lock_item, unheldp);
	else
		__lock_prefetch(dbc->env, &dbc->lock_item);
	if ((hp = __memp_opt_bucket(BT_MPF(dbc), pgno)) != NULL)
		__builtin_prefetch(hp);
	if (slot != NULL)
		__memp_opt_prefetch_hint(BT_MPF(dbc),
		    __atomic_load_n(&slot->buffer, __ATOMIC_RELAXED),
		    __atomic_load_n(&slot->line0, __ATOMIC_RELAXED),
		    __atomic_load_n(&slot->lines, __ATOMIC_RELAXED));
	return (hp);
}

/*
 * A plain get's route (BT_OPT_ROUTE): the entries of the root's children
 * in one sorted array, so that a get finds the page two levels below the
 * root with one search of memory that stays warm, instead of reading the
 * root and a child through their views.  Built by the cursor from views
 * of the buffers the handle keeps for those pages (a kept buffer stays
 * the page's until the handle closes), with each page's version and LSN
 * as they were read.
 *
 * Why a get may follow it: when the root and the child the route takes
 * the key through still show the versions and LSNs noted (no writer has
 * latched either since: every latch moves a version), the two pages hold
 * what the route was built from, so a descent would take the same steps.
 * Their views are checked again once the page the route names has its
 * view taken, as a descent checks a parent.  The route orders keys by
 * their first eight bytes (big-endian, padded with zeros), which, when
 * the heads differ, is the default order; a key whose head equals an
 * entry's descends from the root, and a route is only built when the
 * entries' heads rise strictly.
 *
 * A stale route is rebuilt after BT_ROUTE_STALE_WAIT gets; a build that
 * fails (a tree of fewer than four levels, pages not kept, heads that
 * repeat) is tried again after a wait that doubles up to
 * BT_ROUTE_WAIT_MAX gets.
 */
#define	BT_ROUTE_PAGES		32	/* The root and its children. */
#define	BT_ROUTE_MAX		4096	/* Entries. */
#define	BT_ROUTE_STALE_WAIT	256
#define	BT_ROUTE_WAIT_MIN	256
#define	BT_ROUTE_WAIT_MAX	65536

typedef struct {
	BH	*bhp;			/* The kept buffer. */
	uint32_t version;		/* Its version when read. */
	DB_LSN	 lsn;			/* The page's LSN then. */
} BT_ROUTE_PAGE;

struct __bt_opt_route {
	db_pgno_t root;			/* Built from; PGNO_INVALID: none. */
	uint32_t level;			/* The level of the pages it names. */
	uint32_t n;			/* Entries; 0 while unbuilt. */
	uint32_t cap;			/* Room for entries. */
	uint32_t wait;			/* Gets until the next build. */
	uint32_t backoff;		/* The wait after a failed build. */
	BT_ROUTE_PAGE page[BT_ROUTE_PAGES];
	uint64_t *head;			/* Each entry's key head (0: lowest). */
	db_pgno_t *child;		/* The page each entry names. */
	uint8_t *from;			/* The page[] slot holding each entry. */
};
typedef struct __bt_opt_route BT_OPT_ROUTE;

void
__bam_opt_route_free(ENV *env, BT_OPT_ROUTE *rt)
{
	if (rt == NULL)
		return;
	__os_free(env, rt->head);
	__os_free(env, rt->child);
	__os_free(env, rt->from);
	__os_free(env, rt);
}

/*
 * Where the route or the root names the leaves' parents (a tree of four
 * levels, or of three), copies of those parents' entries that the
 * handle's plain gets share (BT_OPT_COPIES, the
 * handle's bt_opt_copies, made with its first copy and freed as the
 * handle closes): a get that read a parent through a view of its kept
 * buffer copies the parent's key heads and child pages, with the buffer,
 * its version and the page's LSN, into a copy in slot pgno & mask or the
 * slot beside it (pgno & mask ^ 1); a later get whose parent still shows
 * that version and LSN takes its leaf from the copy, which packs the
 * heads the page spreads, and reads no line of the page but its head.  A
 * copy that still holds is never taken over by another parent.
 *
 * Every word of a copy is read and written as an atomic of its own under
 * the copy's sequence word, odd while a get writes the copy: a reader
 * uses what it read only when the word was even before and unchanged
 * after.  A copy is written with no entries counted; they are counted
 * once the writer's view of the parent was checked after the copy, by a
 * second turn of the word from where the writer left it, so that a copy
 * another get wrote meanwhile is never counted.  The buffer a copy names
 * is always one the handle keeps, so whatever a reader reads of a copy
 * being written, the buffer it looks at is a buffer.  A copy holds as
 * many entries as an internal page can; all of a handle's copies take at
 * most BT_COPIES_BYTES.
 */
#define	BT_COPIES_BYTES		(8 << 20)
#define	BT_COPIES_SLOTS		65536	/* Most slots of a table. */

typedef struct {
	uint64_t seq;			/* Odd while a get writes the copy. */
	BH	*bhp;			/* The parent's kept buffer. */
	uint32_t version;		/* Its version when copied. */
	DB_LSN	 lsn;			/* The parent's LSN then. */
	db_pgno_t pgno;			/* The parent's page number. */
	uint32_t n;			/* Entries counted; 0: none to use. */
	/* cap key heads (slot 0's unused), then cap BT_COPY_ENTRYs. */
} BT_OPT_COPY;

/*
 * An entry's child page, and the hint of that leaf (BT_OPT_HINT) that the
 * gets through the copy read and write in place of the handle's table
 * slot: it comes in with the child, where the table's slot is one more
 * miss after it.  The hint is kept outside the copy's sequence word, as
 * the table's is: a hint is only ever an address to prefetch, so one
 * left from an earlier page the copy held costs a wasted prefetch.
 */
typedef struct {
	BT_OPT_HINT hint;
	db_pgno_t child;
	uint32_t unused;
} BT_COPY_ENTRY;

struct __bt_opt_copies {
	uint32_t mask;			/* Slots - 1. */
	uint32_t cap;			/* Entries a copy holds. */
	uint32_t copies;		/* Copies made. */
	uint32_t copies_max;		/* Copies BT_COPIES_BYTES holds. */
	BT_OPT_COPY **slot;		/* The slots, after this header. */
	struct __bt_opt_copies *older;	/* The table this one replaced. */
};
typedef struct __bt_opt_copies BT_OPT_COPIES;

#define	BT_COPY_HEAD(c)		((uint64_t *)(void *)((c) + 1))
#define	BT_COPY_ENT(tab, c)						\
	((BT_COPY_ENTRY *)(void *)(BT_COPY_HEAD(c) + (tab)->cap))
#define	BT_LOAD(p)		__atomic_load_n(p, __ATOMIC_RELAXED)
#define	BT_STORE(p, v)		__atomic_store_n(p, v, __ATOMIC_RELAXED)

void
__bam_opt_copies_free(ENV *env, BT_OPT_COPIES *tab)
{
	BT_OPT_COPIES *older;
	uint32_t i;

	for (; tab != NULL; tab = older) {
		older = tab->older;
		for (i = 0; i <= tab->mask; ++i)
			__os_free(env, tab->slot[i]);
		__os_free(env, tab);
	}
}

/* The first eight bytes of p (len of them), big-endian, zero-padded. */
static inline uint64_t
__bam_route_head(const uint8_t *p, uint32_t len)
{
	uint8_t b[8];

	if (len >= 8)
		return (__bam_bytes_be64(p));
	memset(b, 0, sizeof(b));
	memcpy(b, p, len);
	return (__bam_bytes_be64(b));
}

/*
 * A view of a page the route was built from, when it still shows the
 * version and LSN the route noted.
 */
static inline int
__bam_route_view(DB_MPOOLFILE *mpf, const BT_ROUTE_PAGE *rp, MP_OPT_VIEW *vp)
{
	PAGE *h;

	vp->hp = NULL;
	vp->bhp = NULL;
	if (!__memp_opt_take(mpf, rp->bhp, vp, &h))
		return (0);
	if (vp->version == rp->version && LSN(h).file == rp->lsn.file &&
	    LSN(h).offset == rp->lsn.offset)
		return (1);
	vp->bhp = NULL;
	return (0);
}

#define	BT_ROUTE_TIE	1	/* The key's head is an entry's. */
#define	BT_ROUTE_STALE	2	/* A page it was built from changed. */

/*
 * The last of n entries, sorted by their heads above entry 0 (which sorts
 * lowest), whose head is below key_head, in *ep: 0, or BT_ROUTE_TIE.
 * Each head is read as an atomic, as a copy another get may be writing
 * is read.  next, when not NULL, is the array of the entries' items of
 * stride bytes each that the caller reads next: the lines of those the
 * last steps leave are asked for as the steps begin.
 */
static inline int
__bam_route_search(const uint64_t *head, uint32_t n, uint64_t key_head,
    const uint8_t *next, uint32_t stride, uint32_t *ep)
{
	const uint8_t *last, *p;
	uint32_t base, e, lim;

	/* The first entry above entry 0 whose head is not below the key's. */
	base = 1;
	for (lim = n - 1; lim != 0; lim >>= 1) {
		/* Four lines of items or fewer, from entry base - 1. */
		if (next != NULL && lim * stride <= 256) {
			last = next + (base + lim) * stride - 1;
			for (p = next + (base - 1) * stride; p < last; p += 64)
				__builtin_prefetch(p);
			__builtin_prefetch(last);
			next = NULL;
		}
		e = base + (lim >> 1);
		if (BT_LOAD(&head[e]) < key_head) {
			base = e + 1;
			--lim;
		}
	}
	if (base < n && BT_LOAD(&head[base]) == key_head)
		return (BT_ROUTE_TIE);
	*ep = base - 1;
	return (0);
}

/*
 * The entry of the route for a key of head key_head in *ep, with a view
 * of the root in *rootvp and one of the child holding the entry in
 * *parentvp: 0, BT_ROUTE_TIE or BT_ROUTE_STALE.
 */
static inline int
__bam_route_find(DB_MPOOLFILE *mpf, const BT_OPT_ROUTE *rt,
    uint64_t key_head, uint32_t *ep, MP_OPT_VIEW *rootvp,
    MP_OPT_VIEW *parentvp)
{
	uint32_t e;

	if (__bam_route_search(rt->head, rt->n, key_head,
	    (const uint8_t *)rt->child, sizeof(db_pgno_t), &e) != 0)
		return (BT_ROUTE_TIE);
	*ep = e;
	if (!__bam_route_view(mpf, &rt->page[0], rootvp))
		return (BT_ROUTE_STALE);
	if (!__bam_route_view(mpf, &rt->page[rt->from[e]], parentvp)) {
		rootvp->bhp = NULL;
		return (BT_ROUTE_STALE);
	}
	return (0);
}

/*
 * The key head and child of slot indx of internal page h, read through a
 * view: 0 when the slot holds no on-page key inside the page.  Slot 0's
 * key is not read (it sorts lowest).
 */
static int
__bam_route_item(DB *dbp, PAGE *h, uint32_t indx, uint64_t *headp,
    db_pgno_t *childp)
{
	BINTERNAL *bi;
	uint32_t off, overhead;

	overhead = P_OVERHEAD(dbp);
	off = P_INP(dbp, h)[indx];
	if (off < overhead || off + BINTERNAL_HSIZE > dbp->page_size)
		return (0);
	bi = (BINTERNAL *)((uint8_t *)h + off);
	if (indx != 0) {
		if (B_TYPE(bi->type) != B_ONPAGE ||
		    off + BINTERNAL_HSIZE + bi->len > dbp->page_size)
			return (0);
		*headp = __bam_route_head(bi->data, bi->len);
	} else
		*headp = 0;
	*childp = bi->pgno;
	return (1);
}

/* Bytes of one copy in tab. */
static inline size_t
__bam_copy_bytes(uint32_t cap)
{
	return (sizeof(BT_OPT_COPY) +
	    (size_t)cap * (sizeof(uint64_t) + sizeof(BT_COPY_ENTRY)));
}

/*
 * The handle's copies, with four slots or more for each of parents
 * leaves' parents: made when there are none, or when the tree has grown
 * past the table's slots, in place of the table, which stays until the
 * handle closes (a get may still read it), so the tables take at most
 * about twice what the last takes.  NULL when there is no memory for the
 * first.
 */
static BT_OPT_COPIES *
__bam_opt_copies(DB *dbp, uint32_t parents)
{
	BTREE *t;
	BT_OPT_COPIES *cur, *tab;
	uint32_t cap, slots;

	t = (BTREE *)dbp->bt_internal;
	cur = __atomic_load_n(&t->bt_opt_copies, __ATOMIC_ACQUIRE);
	if (cur != NULL && cur->mask + 1 >= 4 * parents)
		return (cur);
	/* The most entries of an internal page: items of empty keys. */
	cap = (dbp->page_size - P_OVERHEAD(dbp)) /
	    (sizeof(db_indx_t) + BINTERNAL_HSIZE) + 1;
	for (slots = 64; slots < 4 * parents && slots < BT_COPIES_SLOTS;
	    slots *= 2)
		;
	if (cur != NULL && slots <= cur->mask + 1)
		return (cur);
	if (__os_calloc(dbp->env, 1, sizeof(BT_OPT_COPIES) +
	    slots * sizeof(BT_OPT_COPY *), &tab) != 0)
		return (cur);
	tab->mask = slots - 1;
	tab->cap = cap;
	tab->copies_max = (uint32_t)(BT_COPIES_BYTES / __bam_copy_bytes(cap));
	tab->slot = (BT_OPT_COPY **)(void *)(tab + 1);
	tab->older = cur;
	return (__bam_opt_publish(dbp->env, &t->bt_opt_copies, cur, tab));
}

/*
 * The leaf that the copy of leaves' parent pgno names for a key of head
 * key_head, with a view of the parent in *vp and the leaf's hint slot in
 * the copy in *slotp: 0, BT_ROUTE_TIE, or BT_ROUTE_STALE when there is no
 * copy of the parent to use.
 */
static inline int
__bam_copy_child(DB_MPOOLFILE *mpf, const BT_OPT_COPIES *tab,
    db_pgno_t pgno, uint64_t key_head, MP_OPT_VIEW *vp, db_pgno_t *childp,
    BT_OPT_HINT **slotp)
{
	BT_COPY_ENTRY *ent;
	BT_OPT_COPY *c;
	BT_ROUTE_PAGE page;
	db_pgno_t child;
	uint64_t seq;
	uint32_t e, n;

	if (((c = __atomic_load_n(&tab->slot[pgno & tab->mask],
	    __ATOMIC_ACQUIRE)) == NULL || BT_LOAD(&c->pgno) != pgno) &&
	    ((c = __atomic_load_n(&tab->slot[(pgno & tab->mask) ^ 1],
	    __ATOMIC_ACQUIRE)) == NULL || BT_LOAD(&c->pgno) != pgno))
		return (BT_ROUTE_STALE);
	seq = __atomic_load_n(&c->seq, __ATOMIC_ACQUIRE);
	n = BT_LOAD(&c->n);
	if ((seq & 1) != 0 || n == 0 || n > tab->cap ||
	    BT_LOAD(&c->pgno) != pgno ||
	    (page.bhp = BT_LOAD(&c->bhp)) == NULL)
		return (BT_ROUTE_STALE);
	page.version = BT_LOAD(&c->version);
	page.lsn.file = BT_LOAD(&c->lsn.file);
	page.lsn.offset = BT_LOAD(&c->lsn.offset);
	if (!__bam_route_view(mpf, &page, vp))
		return (BT_ROUTE_STALE);
	ent = BT_COPY_ENT(tab, c);
	if (__bam_route_search(BT_COPY_HEAD(c), n, key_head,
	    (const uint8_t *)ent, sizeof(*ent), &e) != 0) {
		vp->bhp = NULL;
		return (BT_ROUTE_TIE);
	}
	child = BT_LOAD(&ent[e].child);
	/* The copy's reads stay above the word's second load. */
	__atomic_thread_fence(__ATOMIC_ACQUIRE);
	if (BT_LOAD(&c->seq) != seq) {
		vp->bhp = NULL;
		return (BT_ROUTE_STALE);
	}
	*childp = child;
	*slotp = &ent[e].hint;
	return (0);
}

/*
 * Copy leaves' parent h, page pgno, read through view vp of its kept
 * buffer, into its slot's copy, its entries not yet counted: the copy,
 * with the word it was left at in *seqp and its entries in *np for
 * __bam_copy_count once vp is checked; or NULL when no copy was made.
 */
static BT_OPT_COPY *
__bam_copy_fill(DBC *dbc, uint32_t parents, db_pgno_t pgno,
    const MP_OPT_VIEW *vp, PAGE *h, uint64_t *seqp, uint32_t *np)
{
	BH *bhp;
	BT_OPT_COPIES *tab;
	BT_COPY_ENTRY *ent;
	BT_OPT_COPY *c, *mine, **slotp, **sp;
	DB *dbp;
	uint64_t *head, prev, seq, y;
	db_pgno_t cpgno;
	uint32_t j, k, nent;
	int ok;

	dbp = dbc->dbp;
	if ((tab = __bam_opt_copies(dbp, parents)) == NULL ||
	    (nent = NUM_ENT(h)) > tab->cap ||
	    __memp_opt_kept_page(BT_MPF(dbc), pgno) != BH_BUF(vp->bhp))
		return (NULL);
	/* The parent's copy; else an empty slot; else a stale copy. */
	slotp = NULL;
	for (k = 0; k < 2 && slotp == NULL; ++k) {
		sp = &tab->slot[(pgno & tab->mask) ^ k];
		if ((c = __atomic_load_n(sp, __ATOMIC_ACQUIRE)) != NULL &&
		    BT_LOAD(&c->pgno) == pgno)
			slotp = sp;
	}
	for (k = 0; k < 2 && slotp == NULL; ++k) {
		sp = &tab->slot[(pgno & tab->mask) ^ k];
		if ((c = __atomic_load_n(sp, __ATOMIC_ACQUIRE)) == NULL ||
		    BT_LOAD(&c->n) == 0 || (bhp = BT_LOAD(&c->bhp)) == NULL ||
		    __atomic_load_n(&bhp->opt_version, __ATOMIC_ACQUIRE) !=
		    BT_LOAD(&c->version))
			slotp = sp;
	}
	if (slotp == NULL)
		return (NULL);
	if ((c = __atomic_load_n(slotp, __ATOMIC_ACQUIRE)) == NULL) {
		if (__atomic_add_fetch(&tab->copies, 1, __ATOMIC_RELAXED) >
		    tab->copies_max || __os_calloc(dbc->env, 1,
		    __bam_copy_bytes(tab->cap), &c) != 0) {
			(void)__atomic_sub_fetch(&tab->copies, 1,
			    __ATOMIC_RELAXED);
			return (NULL);
		}
		mine = c;
		if ((c = __bam_opt_publish<BT_OPT_COPY>(dbc->env, slotp, NULL,
		    mine)) != mine)
			(void)__atomic_sub_fetch(&tab->copies, 1,
			    __ATOMIC_RELAXED);
	}
	seq = __atomic_load_n(&c->seq, __ATOMIC_ACQUIRE);
	if ((seq & 1) != 0)
		return (NULL);
	if (!__atomic_compare_exchange_n(&c->seq, &seq, seq + 1, 0,
	    __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
		return (NULL);
	BT_STORE(&c->n, 0);
	BT_STORE(&c->pgno, pgno);
	BT_STORE(&c->bhp, vp->bhp);
	BT_STORE(&c->version, vp->version);
	BT_STORE(&c->lsn.file, LSN(h).file);
	BT_STORE(&c->lsn.offset, LSN(h).offset);
	head = BT_COPY_HEAD(c);
	ent = BT_COPY_ENT(tab, c);
	ok = 1;
	for (prev = 0, j = 0; j < nent; ++j) {
		if (!__bam_route_item(dbp, h, j, &y, &cpgno) ||
		    (j >= 2 && y <= prev)) {
			ok = 0;
			break;
		}
		BT_STORE(&head[j], y);
		BT_STORE(&ent[j].child, cpgno);
		prev = y;
	}
	__atomic_store_n(&c->seq, seq + 2, __ATOMIC_RELEASE);
	if (!ok)
		return (NULL);
	*seqp = seq + 2;
	*np = nent;
	return (c);
}

/* Count the entries of copy c, when no get wrote it since seq. */
static void
__bam_copy_count(BT_OPT_COPY *c, uint64_t seq, uint32_t n)
{
	if (!__atomic_compare_exchange_n(&c->seq, &seq, seq + 1, 0,
	    __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
		return;
	BT_STORE(&c->n, n);
	__atomic_store_n(&c->seq, seq + 2, __ATOMIC_RELEASE);
}

/* Room for n entries in the route. */
static int
__bam_route_room(ENV *env, BT_OPT_ROUTE *rt, uint32_t n)
{
	uint32_t cap;

	if (n <= rt->cap)
		return (0);
	for (cap = rt->cap == 0 ? 512 : rt->cap; cap < n; cap *= 2)
		;
	DB_RET(__os_realloc(env, cap * sizeof(uint64_t), &rt->head));
	DB_RET(__os_realloc(env, cap * sizeof(db_pgno_t), &rt->child));
	DB_RET(__os_realloc(env, cap, &rt->from));
	rt->cap = cap;
	return (0);
}

/* An internal page of level, read through a view, whose nent slots fit. */
static int
__bam_route_page_ok(DB *dbp, PAGE *h, uint32_t nent, uint32_t level)
{
	return (h->level == level &&
	    __bam_opt_internal_ok(dbp, h, nent, P_OVERHEAD(dbp)));
}

/*
 * Build rt from the root and its children: 1 when built, 0 when the tree
 * or its pages do not allow one now.  Every page is read through a view
 * of its kept buffer and checked after its entries are read; the root's
 * view is checked last, so it named every child while each was read.
 */
static int
__bam_route_build(DBC *dbc, db_pgno_t root_pgno, BT_OPT_ROUTE *rt,
    db_pgno_t *unkept, uint32_t *nunkeptp)
{
	BH *bhp;
	DB *dbp;
	DB_MPOOLFILE *mpf;
	MP_OPT_VIEW cv, rv;
	PAGE *ch, *h;
	db_pgno_t cpgno, gpgno;
	uint64_t head, sep;
	uint32_t cn, e, i, j, level, n, nent;
	int empty;

	dbp = dbc->dbp;
	mpf = BT_MPF(dbc);
	rt->n = 0;
	rt->root = PGNO_INVALID;
	if ((bhp = __memp_opt_kept_lookup(mpf, root_pgno, &empty)) == NULL)
		return (0);
	rv.hp = NULL;
	if (!__memp_opt_take(mpf, bhp, &rv, &h))
		return (0);
	rt->page[0].bhp = bhp;
	rt->page[0].version = rv.version;
	rt->page[0].lsn = LSN(h);
	level = h->level;
	nent = NUM_ENT(h);
	if (!__bam_route_page_ok(dbp, h, nent, level) ||
	    level < LEAF_LEVEL + 3 || nent >= BT_ROUTE_PAGES)
		return (0);
	for (n = 0, i = 0; i < nent; ++i) {
		if (!__bam_route_item(dbp, h, i, &sep, &cpgno))
			return (0);
		if ((bhp = __memp_opt_kept_lookup(mpf, cpgno, &empty)) == NULL) {
			/* Kept once no view is held, when its set has room. */
			if (!empty)
				return (0);
			unkept[(*nunkeptp)++] = cpgno;
			continue;
		}
		if (*nunkeptp != 0)
			continue;
		cv.hp = NULL;
		if (!__memp_opt_take(mpf, bhp, &cv, &ch))
			return (0);
		rt->page[i + 1].bhp = bhp;
		rt->page[i + 1].version = cv.version;
		rt->page[i + 1].lsn = LSN(ch);
		cn = NUM_ENT(ch);
		if (!__bam_route_page_ok(dbp, ch, cn, level - 1) ||
		    n + cn > BT_ROUTE_MAX ||
		    __bam_route_room(dbc->env, rt, n + cn) != 0)
			return (0);
		for (j = 0; j < cn; ++j, ++n) {
			if (!__bam_route_item(dbp, ch, j, &head, &gpgno))
				return (0);
			/* A child's slot 0 covers the keys from its separator. */
			rt->head[n] = j == 0 ? sep : head;
			rt->child[n] = gpgno;
			rt->from[n] = (uint8_t)(i + 1);
		}
		if (!__memp_opt_valid(&cv))
			return (0);
	}
	if (*nunkeptp != 0 || !__memp_opt_valid(&rv))
		return (0);
	for (e = 2; e < n; ++e)
		if (rt->head[e] <= rt->head[e - 1])
			return (0);
	rt->level = level - 2;
	rt->root = root_pgno;
	rt->n = n;
	return (1);
}

/*
 * After a get: build the cursor's route when it has none that serves and
 * its wait is over.
 */
static void
__bam_route_tend(DBC *dbc, db_pgno_t root_pgno)
{
	BT_CURSOR *cp;
	BT_OPT_ROUTE *rt;
	db_pgno_t unkept[BT_ROUTE_PAGES];
	uint32_t i, nunkept;

	cp = BT_CURSOR_OF(dbc);
	if ((rt = cp->opt_route) == NULL) {
		if (__os_calloc(dbc->env, 1, sizeof(BT_OPT_ROUTE), &rt) != 0)
			return;
		rt->backoff = BT_ROUTE_WAIT_MIN;
		cp->opt_route = rt;
	} else if (rt->n != 0)
		return;
	else if (rt->wait != 0) {
		--rt->wait;
		return;
	}
	nunkept = 0;
	if (__bam_route_build(dbc, root_pgno, rt, unkept, &nunkept)) {
		rt->backoff = BT_ROUTE_WAIT_MIN;
		return;
	}
	/* Children no descent has kept yet: kept now, built at the next get. */
	for (i = 0; i < nunkept; ++i)
		if (__memp_opt_keep_page(BT_MPF(dbc), dbc->thread_info,
		    unkept[i]) != 0 ||
		    __memp_opt_kept_page(BT_MPF(dbc), unkept[i]) == NULL)
			break;
	if (nunkept != 0 && i == nunkept)
		return;
	rt->wait = rt->backoff;
	if (rt->backoff < BT_ROUTE_WAIT_MAX)
		rt->backoff *= 2;
}

/* The head a route and the copies order key sk by. */
static inline uint64_t
__bam_opt_key_head(const BAM_SEARCH_KEY *sk)
{
	return (sk->size >= 8 ? sk->head :
	    __bam_route_head(sk->data, sk->size));
}

/*
 * The leaf the handle's copy of leaves' parent pgno names for a key of
 * head key_head, its first lines asked for: 0 with the leaf in *childp,
 * its hint slot in *slotp (the copy's, with hints; else NULL) and a view
 * of the parent in *vp, which the caller checks once it has checked the
 * page that named the parent; BT_ROUTE_TIE, or BT_ROUTE_STALE when no
 * copy serves.
 */
static inline int
__bam_opt_copy_leaf(DBC *dbc, db_pgno_t pgno, uint64_t key_head,
    BT_OPT_HINTS *hints, DB_LOCK_UNHELD *unheldp, MP_OPT_VIEW *vp,
    db_pgno_t *childp, BT_OPT_HINT **slotp, DB_MPOOL_BUCKET **leaf_hpp)
{
	BT_OPT_COPIES *copies;
	int ret;

	if ((copies = __atomic_load_n(&((BTREE *)dbc->dbp->bt_internal)->
	    bt_opt_copies, __ATOMIC_ACQUIRE)) == NULL)
		return (BT_ROUTE_STALE);
	if ((ret = __bam_copy_child(BT_MPF(dbc), copies, pgno, key_head, vp,
	    childp, slotp)) == 0) {
		if (hints == NULL)
			*slotp = NULL;
		*leaf_hpp = __bam_opt_prefetch_leaf(dbc, *childp, *slotp,
		    unheldp);
	}
	return (ret);
}

/* The leaf's slot in the handle's table of hints, or NULL. */
static inline BT_OPT_HINT *
__bam_opt_hint_slot(BT_OPT_HINTS *hints, db_pgno_t pgno)
{
	return (hints == NULL ? NULL : &hints->slot[pgno & hints->mask]);
}

/* Most pages of one descent noted for the handle to keep. */
#define	BT_OPT_KEEP	8

/*
 * One optimistic descent from the root to the leaf's parent: 0 with the
 * leaf's page number, its bucket (or NULL), its hint slot in *slotp (with
 * hints: the handle's table's, or the parent's copy's) and its lock,
 * BT_OPT_AGAIN,
 * BT_OPT_LATCHED (a page not cached, a root that is the leaf), or an
 * error; the pages read that the handle may keep are noted in keep,
 * *nkeepp of them.
 *
 * With unheldp, a read lock the caller would give back right after its
 * read may be left untaken: when no lock of the leaf's bucket is held,
 * 0 comes with no lock and unheldp's seqp set, for the caller to check
 * with __lock_unheld_end after its read; else seqp is NULL and the lock
 * is taken as without unheldp.
 */
static int
__bam_opt_descend_views(DBC *dbc, db_pgno_t root_pgno,
    const BAM_SEARCH_KEY *sk, db_lockmode_t mode, db_pgno_t *leafp,
    DB_MPOOL_BUCKET **leaf_hpp, DB_LOCK *lockp, BT_OPT_HINTS *hints,
    BT_OPT_HINT **slotp, DB_LOCK_UNHELD *unheldp, BT_OPT_ROUTE *rt,
    db_pgno_t *keep, int *nkeepp)
{
	BT_OPT_PAGE pf;
	DB *dbp;
	DB_MPOOLFILE *mpf;
	BT_OPT_COPY *fill;
	MP_OPT_VIEW copy, grand, parent, view;
	PAGE *h;
	db_pgno_t child, pgno;
	uint64_t fill_seq, key_head;
	uint32_t e, expect, fill_n, level, parents;
	int may_keep, ret, routed, t_ret, tie;
	void *kept;

	dbp = dbc->dbp;
	mpf = BT_MPF(dbc);
	__bam_opt_page_bounds(&pf, dbp, BINTERNAL_HSIZE);
	kept = NULL;
	key_head = 0;
	grand.hp = parent.hp = NULL;
	grand.bhp = parent.bhp = NULL;
	grand.version = grand.seq = 0;
	expect = 0;
	*leaf_hpp = NULL;
	*slotp = NULL;
	child = PGNO_INVALID;
	pgno = root_pgno;
	fill = NULL;
	fill_seq = 0;
	fill_n = 0;
	e = parents = 0;
	routed = tie = 0;
	/*
	 * Past the root and its child by the route, where it serves: the
	 * two views stand for the parent's, checked below with it.
	 */
	if (rt != NULL && rt->n != 0 && rt->root == root_pgno) {
		key_head = __bam_opt_key_head(sk);
		if ((ret = __bam_route_find(mpf, rt, key_head, &e, &grand,
		    &parent)) == 0) {
			pgno = rt->child[e];
			expect = rt->level;
			routed = 1;
		} else if (ret == BT_ROUTE_STALE) {
			rt->n = 0;
			rt->wait = BT_ROUTE_STALE_WAIT;
		}
	}
	/*
	 * And past the leaf's parent by its copy, where that serves: the
	 * root and the parent's parent named the parent while its version
	 * was read.
	 */
	if (routed && expect == LEAF_LEVEL + 1) {
		if ((ret = __bam_opt_copy_leaf(dbc, pgno, key_head, hints,
		    unheldp, &view, &child, slotp, leaf_hpp)) == 0) {
			ret = __memp_opt_valid(&parent) &&
			    __memp_opt_valid(&grand) ? 0 : BT_OPT_AGAIN;
			parent.bhp = grand.bhp = NULL;
			if (ret != 0)
				return (ret);
			goto leaf;
		}
		tie = ret == BT_ROUTE_TIE;
	}
	if (routed)
		kept = __memp_opt_kept_prefetch(mpf, pgno);
	for (;;) {
		/*
		 * Through a buffer the handle keeps, where it keeps one (as
		 * the warming of the page found it, below the root).
		 */
		ret = __memp_opt_kept_at(mpf, pgno, kept, &view, &h,
		    &may_keep);
		if (may_keep && *nkeepp < BT_OPT_KEEP)
			keep[(*nkeepp)++] = pgno;
		if (ret != 0) {
			if (ret == DB_PAGE_NOTFOUND)
				ret = BT_OPT_LATCHED;
			break;
		}
		if (__bam_opt_hook != NULL)
			__bam_opt_hook(dbc, h);
		ret = __bam_opt_child(dbp, &pf, h, sk, &child, &level);
		/*
		 * The leaves' parent the route named, copied for later gets
		 * when its copy did not serve for being missing or stale.
		 */
		if (!tie && ret == 0 && level == LEAF_LEVEL + 1 &&
		    view.hp == NULL && (routed ? pgno == rt->child[e] :
		    parents != 0))
			fill = __bam_copy_fill(dbc, routed ? rt->n : parents,
			    pgno, &view, h, &fill_seq, &fill_n);
		/* The child's first lines come in while this page is checked. */
		if (ret == 0 && level == LEAF_LEVEL + 1) {
			*slotp = __bam_opt_hint_slot(hints, child);
			*leaf_hpp = __bam_opt_prefetch_leaf(dbc, child,
			    *slotp, unheldp);
		}
		else if (ret == 0)
			kept = __memp_opt_kept_prefetch(mpf, child);
		if (ret == BT_OPT_AGAIN && level == LEAF_LEVEL)
			ret = BT_OPT_LATCHED;
		/* The parent named this page while its version was read. */
		if (parent.bhp != NULL) {
			if (ret == 0 && !__memp_opt_valid(&parent))
				ret = BT_OPT_AGAIN;
			DB_TRET(__memp_opt_release(mpf, &parent));
			parent.bhp = NULL;
		}
		/* And the root named the parent, on the route. */
		if (grand.bhp != NULL) {
			if (ret == 0 && !__memp_opt_valid(&grand))
				ret = BT_OPT_AGAIN;
			grand.bhp = NULL;
		}
		if (ret == 0 && ((expect != 0 && level != expect) ||
		    !__memp_opt_valid(&view)))
			ret = BT_OPT_AGAIN;
		if (ret != 0) {
			DB_TRET(__memp_opt_release(mpf, &view));
			return (ret);
		}
		if (level == LEAF_LEVEL + 1)
			break;
		/*
		 * A plain get's root just above the leaves' parents (a tree
		 * of three levels): past the parent by its copy, as on the
		 * route; the root is checked once the parent's version is
		 * read, so it named the parent then.  Else the parent, copied
		 * below.  Only gets note hints; other searches (a put's, a
		 * cursor's) neither use nor make copies, as off the route.
		 */
		if (level == LEAF_LEVEL + 2 && pgno == root_pgno &&
		    hints != NULL) {
			parents = NUM_ENT(h);
			key_head = __bam_opt_key_head(sk);
			if ((ret = __bam_opt_copy_leaf(dbc, child, key_head,
			    hints, unheldp, &copy, &pgno, slotp,
			    leaf_hpp)) == 0) {
				ret = __memp_opt_valid(&view) ? 0 :
				    BT_OPT_AGAIN;
				DB_TRET(__memp_opt_release(mpf, &view));
				if (ret != 0)
					return (ret);
				view = copy;
				child = pgno;
				goto leaf;
			}
			tie = ret == BT_ROUTE_TIE;
			ret = 0;
		}
		parent = view;
		expect = level - 1;
		pgno = child;
	}
	if (ret != 0) {
		DB_TRET(__memp_opt_release(mpf, &parent));
		return (ret);
	}

	/*
	 * The leaf's lock, granted while its parent still names it; the
	 * lines of the leaf's look-up come in meanwhile.  Or no lock, when
	 * none of the leaf's bucket is held while the parent names it (the
	 * leaf's prefetch above found the bucket).  A search that fetches
	 * the leaf latched afterwards (no hints: a put's or a cursor's, in
	 * any cache) also warms the bucket latch's word, which its get
	 * takes first; its buffer latch's word and a put's keys follow once
	 * the lock is granted (__bam_opt_search_leaf), when the buffer has
	 * come in.
	 */
leaf:	if (hints == NULL && unheldp == NULL)
		(void)__memp_fprefetch_in(mpf, *leaf_hpp, child, 1);
	else
		__memp_opt_prefetch_chain(mpf, *leaf_hpp);
	if (unheldp != NULL && __lock_unheld_begin(unheldp)) {
		LOCK_INIT(*lockp);
		ret = 0;
	} else {
		if (unheldp != NULL)
			unheldp->seqp = NULL;
		ret = __db_pagelock_try(dbc, child, mode, lockp);
	}
	if (ret == 0 && !__memp_opt_valid(&view)) {
		(void)__bam_lock_release(dbc, lockp);
		ret = BT_OPT_AGAIN;
	} else if (ret == DB_LOCK_NOTGRANTED)
		ret = BT_OPT_LATCHED;
	/* The copy was made under a view that held to the end. */
	if (ret == 0 && fill != NULL)
		__bam_copy_count(fill, fill_seq, fill_n);
	if ((t_ret = __memp_opt_release(mpf, &view)) != 0 && ret == 0) {
		(void)__bam_lock_release(dbc, lockp);
		ret = t_ret;
	}
	*leafp = child;
	return (ret);
}

/*
 * An optimistic descent (__bam_opt_descend_views); then, with no view
 * held, the handle keeps the pages it may keep for later searches.  A
 * writer's descent keeps none: a load changes the upper levels as it
 * goes, and pages kept then would hold the handle's places from the
 * pages of the tree its readers find.
 */
static int
__bam_opt_descend(DBC *dbc, db_pgno_t root_pgno, const BAM_SEARCH_KEY *sk,
    db_lockmode_t mode, db_pgno_t *leafp, DB_MPOOL_BUCKET **leaf_hpp,
    DB_LOCK *lockp, BT_OPT_HINTS *hints, BT_OPT_HINT **slotp,
    DB_LOCK_UNHELD *unheldp, BT_OPT_ROUTE *rt)
{
	db_pgno_t keep[BT_OPT_KEEP];
	int i, nkeep, ret, t_ret;

	nkeep = 0;
	ret = __bam_opt_descend_views(dbc, root_pgno, sk, mode, leafp,
	    leaf_hpp, lockp, hints, slotp, unheldp, rt, keep, &nkeep);
	if (mode == DB_LOCK_WRITE)
		nkeep = 0;
	for (i = 0; i < nkeep; ++i)
		if ((t_ret = __memp_opt_keep_page(BT_MPF(dbc),
		    dbc->thread_info, keep[i])) != 0) {
			if (ret == 0)
				(void)__bam_lock_release(dbc, lockp);
			if (ret == 0 || ret == BT_OPT_AGAIN ||
			    ret == BT_OPT_LATCHED)
				ret = t_ret;
			break;
		}
	return (ret);
}

/*
 * The leaf read of a plain DB->get.
 *
 *	A lookup in a tree without duplicates, record numbers, prefix
 *	compression or an index association, whose data goes to memory the
 *	caller names or the library allocates, reads its leaf without the
 *	latch as well: under the leaf's read lock (got by the optimistic
 *	descent), through a view of the leaf, the key searched for and the
 *	data item copied to the cursor's own buffer; the copy is returned
 *	once the view is still valid, so it is the item as a latched read
 *	would have found it.  A lookup inside a transaction keeps the lock
 *	for the transaction, as the latched read does; one outside gives it
 *	back.  The lock stops every writer that changes
 *	the leaf's items under the transaction rules; the version check stops
 *	the rest (a page written out in place, a page format check).  A
 *	lookup outside a transaction, whose lock would go right after the
 *	read, takes none when no lock of the leaf's lock bucket is held
 *	(__lock_unheld_begin) and keeps the read when still none was granted
 *	after it (__lock_unheld_end): the read is then one that the lock,
 *	granted at once, would have let through.  When one was, it reads
 *	again under the lock.  An
 *	item that is not on the page (an overflow item), marked deleted, or
 *	a leaf not cached, busy or changed hands the get to the cursor path.
 */

/*
 * Ask for the lines a leaf's binary search (pf, nent slots the caller
 * checked lie inside the page) compares in its first BT_OPT_PROBE_DEPTH
 * steps, whatever the key: the slots of the top of its tree of compares,
 * and the keys they name.  A leaf is seldom cached, and the compares
 * would otherwise miss one after the other, each probe's slot known only
 * once the compare before it is done.  Only those keys: a search of an
 * 8 KB leaf of some 44 pairs compares 5 or 6 keys, and asking for all 44
 * lines spends the processor's outstanding misses on lines no step reads
 * (the steps past BT_OPT_PROBE_DEPTH wait on their lines).  The hint
 * notes the same lines, the ones a later get wants first.  The offsets
 * are read unlatched and may be stale: a prefetch is a hint that never
 * faults, and the search bounds every offset it uses.  *line0p and
 * *linesp get the lines past the first MP_OPT_LINE0 that were asked for,
 * as a leaf's hint notes them: a window from the lowest
 * (BT_OPT_PROBE_DEPTH, btree.h).
 */
static inline __attribute__((always_inline)) void
__bam_opt_prefetch_probes(const BT_OPT_PAGE *pf, uint32_t nent,
    uint32_t *line0p, uint64_t *linesp)
{
	uint32_t base[1U << (BT_OPT_PROBE_DEPTH - 1)];
	uint32_t lim[1U << (BT_OPT_PROBE_DEPTH - 1)];
	uint32_t line[2 * ((1U << BT_OPT_PROBE_DEPTH) - 1)];
	uint32_t d, i, indx, k, l, line0, n, nline;
	uint64_t lines;

	/* The tree of __bam_opt_search with stride 2, one level a turn. */
	n = 1;
	base[0] = 0;
	lim[0] = nent / 2;
	nline = 0;
	for (d = 0; d < BT_OPT_PROBE_DEPTH; ++d) {
		/* From the last node: node k's children go to 2k and 2k + 1. */
		for (k = n; k-- > 0;) {
			if (lim[k] == 0) {
				if (d + 1 < BT_OPT_PROBE_DEPTH)
					lim[2 * k] = lim[2 * k + 1] = 0;
				continue;
			}
			indx = base[k] + (lim[k] >> 1) * 2;
			__builtin_prefetch(pf->page + pf->inp[indx]);
			line[nline++] = __memp_opt_line_of(pf->page,
			    pf->page + pf->inp[indx]);
			line[nline++] = __memp_opt_line_of(pf->page,
			    &pf->inp[indx]);
			if (d + 1 < BT_OPT_PROBE_DEPTH) {
				base[2 * k + 1] = indx + 2;
				lim[2 * k + 1] = (lim[k] - 1) >> 1;
				base[2 * k] = base[k];
				lim[2 * k] = lim[k] >> 1;
			}
		}
		n *= 2;
	}
	line0 = UINT32_MAX;
	for (i = 0; i < nline; ++i)
		if (line[i] >= MP_OPT_LINE0 && line[i] < line0)
			line0 = line[i];
	lines = 0;
	for (i = 0; i < nline; ++i)
		if ((l = line[i] - line0) < MP_OPT_LINES)
			lines |= (uint64_t)1 << l;
	*line0p = lines == 0 ? MP_OPT_LINE0 : line0;
	*linesp = lines;
}

/*
 * Whether DB->get's lookup of data may read its leaf without a latch, as
 * the pages of the tree are read (__bam_opt_search_usable).
 */
static int
__bam_opt_get_usable(DBC *dbc, const DBT *data)
{
	DB *dbp;

	dbp = dbc->dbp;
	return (dbc->am_get == __bamc_get &&
	    !(dbp->flags & (DB_AM_DUP |
	    DB_AM_DUPSORT | DB_AM_SECONDARY | DB_AM_COMPRESS |
	    DB_AM_RECNUM | DB_AM_READ_UNCOMMITTED)) &&
	    !(dbc->flags & (DBC_RMW | DBC_READ_COMMITTED)) &&
	    !(data->flags & ~(uint32_t)(DB_DBT_USERMEM | DB_DBT_MALLOC |
	    DB_DBT_REALLOC)) &&
	    __bam_opt_search_usable(dbc, SR_FIND | SR_EXACT, LEAF_LEVEL, NULL,
	    ((BTREE *)dbp->bt_internal)->bt_compare));
}

/*
 * The search of leaf h for key sk, the data item copied to the cursor's
 * buffer: 0 with its length in *lenp, DB_NOTFOUND, or BT_OPT_AGAIN when
 * the page does not read as a leaf of this tree or the item is one the
 * copy cannot return (not on the page, marked deleted).  With probe,
 * *line0p and *linesp get the lines asked for first
 * (__bam_opt_prefetch_probes); without, none are asked for (the leaf's
 * hint had them asked for already) and *linesp is 0.
 * Every offset read is bounded, so h may be a view that changes
 * meanwhile.
 */
static inline __attribute__((always_inline)) int
__bam_opt_leaf_search(DBC *dbc, PAGE *h, const BAM_SEARCH_KEY *sk,
    int probe, uint32_t *lenp, uint32_t *line0p, uint64_t *linesp)
{
	DB *dbp;
	BT_OPT_PAGE pf;
	const uint8_t *bytes;
	uint32_t indx, len, nent, type;
	int cmp;

	dbp = dbc->dbp;
	*linesp = 0;
	*line0p = MP_OPT_LINE0;
	nent = NUM_ENT(h);
	if (TYPE(h) != P_LBTREE || h->level != LEAF_LEVEL || nent % 2 != 0 ||
	    P_OVERHEAD(dbp) + (uint64_t)nent * sizeof(db_indx_t) >
	    dbp->page_size)
		return (BT_OPT_AGAIN);
	__bam_opt_page_init(&pf, dbp, h, BLEAF_HSIZE);
	if (probe)
		__bam_opt_prefetch_probes(&pf, nent, line0p, linesp);
	if (sk->size >= 8 ?
	    __bam_opt_search(&pf, sk, nent, 2, 1, &indx, &cmp) :
	    __bam_opt_search(&pf, sk, nent, 2, 0, &indx, &cmp))
		return (BT_OPT_AGAIN);
	if (cmp != 0)
		return (DB_NOTFOUND);
	if (!__bam_item_unlatched(dbp, h, indx + 1U, &type, &bytes, &len) ||
	    type != B_ONPAGE)
		/* Not on the page, marked deleted, or a damaged read. */
		return (BT_OPT_AGAIN);
	/* At most a page: the buffer holds one. */
	memcpy(dbc->own_data.data, bytes, len);
	*lenp = len;
	return (0);
}

/*
 * The leaf read of a get whose leaf the cache holds no readable view of
 * (not cached, being read in, or latched): the page got as the cursor
 * path gets it, latched shared (reading it in when it is not cached), and
 * searched under the latch, so that a miss costs one read of the page
 * and not a second descent through the cursor path.  The caller holds
 * what makes the leaf its own as for the view's read (the leaf's lock,
 * or an unheld window it checks afterwards).  A page that does not read
 * as such a leaf, an item the copy cannot return, or a failure of the
 * get hands the get to the cursor path (BT_OPT_LATCHED), which reports
 * what it finds.
 */
static int __attribute__((noinline))
__bam_opt_leaf_fetch(DBC *dbc, db_pgno_t pgno, const BAM_SEARCH_KEY *sk,
    uint32_t *lenp)
{
	DB_MPOOLFILE *mpf;
	PAGE *h;
	uint64_t lines;
	uint32_t line0;
	int ret;

	mpf = BT_MPF(dbc);
	if (__memp_page_get(mpf, &pgno, dbc->thread_info, dbc->txn, 0,
	    &h) != 0)
		return (BT_OPT_LATCHED);
	ret = __bam_opt_leaf_search(dbc, h, sk, 1, lenp, &line0, &lines);
	if (ret == BT_OPT_AGAIN)
		ret = BT_OPT_LATCHED;
	if (__memp_fput(mpf, dbc->thread_info, h, dbc->priority) != 0)
		return (DB_RUNRECOVERY);
	return (ret);
}

/*
 * One read of the leaf at pgno (in bucket hp, or NULL) for key, noting
 * its buffer in hints (or none): 0 with the data item's length in *lenp
 * (its bytes in the cursor's buffer), DB_NOTFOUND, BT_OPT_AGAIN or
 * BT_OPT_LATCHED.
 */
static int
__bam_opt_leaf_read(DBC *dbc, db_pgno_t pgno, DB_MPOOL_BUCKET *hp,
    BT_OPT_HINTS *hints, BT_OPT_HINT *slot, const BAM_SEARCH_KEY *sk,
    uint32_t *lenp)
{
	BT_OPT_HINT *table;
	DB_MPOOLFILE *mpf;
	MP_OPT_VIEW view;
	PAGE *h;
	uint64_t lines;
	uint32_t buffer, line0;
	int current, ret;

	mpf = BT_MPF(dbc);
	if ((ret = __memp_opt_get_in(mpf, hp, pgno, &view, &h)) != 0)
		return (ret == DB_PAGE_NOTFOUND ?
		    __bam_opt_leaf_fetch(dbc, pgno, sk, lenp) : BT_OPT_LATCHED);
	if (__bam_opt_hook != NULL)
		__bam_opt_hook(dbc, h);
	/*
	 * A hint that names this buffer at this version had the search's
	 * first lines asked for with the buffer, and notes them still.
	 */
	buffer = 0;
	current = 0;
	if (slot != NULL) {
		buffer = __memp_opt_hint_of(mpf, view.bhp);
		current = buffer != 0 && BT_LOAD(&slot->buffer) == buffer &&
		    BT_LOAD(&slot->version) == (uint16_t)view.version;
	}
	ret = __bam_opt_leaf_search(dbc, h, sk, !current, lenp, &line0,
	    &lines);
	/*
	 * The handle's table notes every leaf's hint, also those a copy's
	 * slot holds: gets that reach the leaf another way (a key whose
	 * head is a separator's) find it there.  Its slot is written only
	 * when it differs, off the search's path.
	 */
	table = __bam_opt_hint_slot(hints, pgno);
	if (slot == NULL)
		;
	else if (lines != 0) {
		__bam_opt_hint_set(slot, buffer, view.version, line0, lines);
		if (table != slot)
			__bam_opt_hint_set(table, buffer, view.version, line0,
			    lines);
	} else if (current && table != slot)
		__bam_opt_hint_set(table, buffer, view.version,
		    BT_LOAD(&slot->line0), BT_LOAD(&slot->lines));
	if (!__memp_opt_valid(&view))
		ret = BT_OPT_AGAIN;
	else if (ret == BT_OPT_AGAIN)
		/* A page that reads as damaged while unchanged. */
		ret = BT_OPT_LATCHED;
	if (__memp_opt_release(mpf, &view) != 0)
		return (DB_RUNRECOVERY);
	return (ret);
}

/*
 * Whether the leaf's read lock of a DB->get may be left untaken when no
 * lock of its bucket is held: outside a transaction (the lock would go
 * right after the read, so nothing the lock manager keeps for a locker
 * differs), with locks being granted, and not while recovery or
 * replication changes pages.
 */
static int
__bam_opt_get_unheld_usable(DBC *dbc)
{
	ENV *env;

	env = dbc->env;
	return (dbc->txn == NULL &&
	    !F_ISSET(env->dbenv, DB_ENV_NOLOCKING) &&
	    !LOCK_IN_RECOVERY(env) && !__rep_is_replicated(env));
}

/*
 * The data item of len bytes in the cursor's buffer, returned into data
 * as __db_copy_to_user_dbt fills it.
 */
static int
__bam_opt_get_return(DBC *dbc, DBT *data, uint32_t len)
{
	if (data->flags == DB_DBT_USERMEM) {
		data->size = len;
		if (len == 0)
			return (0);
		if (data->data == NULL || data->ulen < len)
			return (DB_BUFFER_SMALL);
		memcpy(data->data, dbc->own_data.data, len);
		return (0);
	}
	return (__db_copy_to_user_dbt(dbc->env, data, dbc->own_data.data, len,
	    &dbc->ret_data->data, &dbc->ret_data->ulen));
}

/*
 * The lookup of a plain get in a tree read through the handle's
 * read-only mapping (MP_CAN_MMAP still set: no writer has the file
 * open, so no page of it changes).  The descent reads each page as a get
 * would hand it out (__memp_fmapped_get: checked the first time), with
 * no view, pin or latch, each page's level one below its parent's, so
 * that a damaged file cannot send it round (nor make it go deeper than
 * the root's level); the leaf's read lock is
 * taken without waiting, or left untaken as a view's read leaves it
 * (__lock_unheld_begin), and the leaf searched as a view is.  What was
 * read stands when the mapping still serves gets afterwards.  *donep 1
 * with 0 and the item's length in *lenp, DB_NOTFOUND or an error; *donep
 * 0, nothing held, when the cursor path must do the get (a page not
 * mapped or failing its check, a lock refused, an item not on the page,
 * anything unusual).
 */
static int
__bam_mapped_lookup(DBC *dbc, const BAM_SEARCH_KEY *sk, uint32_t *lenp,
    int *donep)
{
	BT_OPT_PAGE pf;
	DB *dbp;
	DB_LOCK lock;
	DB_LOCK_UNHELD unheld, *unheldp;
	DB_MPOOLFILE *mpf;
	PAGE *h;
	db_pgno_t pgno;
	uint64_t lines;
	uint32_t expect, level, line0;
	int ret, t_ret, unlocked;

	dbp = dbc->dbp;
	mpf = BT_MPF(dbc);
	unheldp = NULL;
	__bam_opt_page_bounds(&pf, dbp, BINTERNAL_HSIZE);
	pgno = BT_CURSOR_OF(dbc)->root;
	for (expect = 0;;) {
		if (__memp_fmapped_get(mpf, pgno, &h) != 0 || h == NULL)
			return (0);
		if (__bam_opt_hook != NULL)
			__bam_opt_hook(dbc, h);
		if (TYPE(h) == P_LBTREE && expect <= LEAF_LEVEL)
			break;
		if (__bam_opt_child(dbp, &pf, h, sk, &pgno, &level) != 0 ||
		    (expect != 0 && level != expect))
			return (0);
		expect = level - 1;
		/* The leaf's first lines and its lock's come in meanwhile. */
		if (expect == LEAF_LEVEL) {
			__builtin_prefetch(__memp_fmapped_addr(mpf, pgno));
			dbc->lock_object.pgno = pgno;
			dbc->lock_object.type = DB_PAGE_LOCK;
			unheldp = __bam_opt_get_unheld_usable(dbc) ?
			    &unheld : NULL;
			if (unheldp != NULL)
				__lock_prefetch_unheld(dbc->env,
				    &dbc->lock_item, unheldp);
		}
	}
	if (expect == 0) {
		/* The root is the leaf. */
		dbc->lock_object.pgno = pgno;
		dbc->lock_object.type = DB_PAGE_LOCK;
		unheldp = __bam_opt_get_unheld_usable(dbc) ? &unheld : NULL;
		if (unheldp != NULL)
			__lock_prefetch_unheld(dbc->env, &dbc->lock_item,
			    unheldp);
	}
	LOCK_INIT(lock);
	if (!(unlocked = unheldp != NULL && __lock_unheld_begin(unheldp)) &&
	    (ret = __db_pagelock_try(dbc, pgno, DB_LOCK_READ, &lock)) != 0) {
		*donep = ret != DB_LOCK_NOTGRANTED;
		return (*donep ? ret : 0);
	}
	/* The leaf is the one its parent named under the lock. */
	ret = !__memp_fmapped_valid(mpf) ? BT_OPT_LATCHED :
	    __bam_opt_leaf_search(dbc, h, sk, 1, lenp, &line0, &lines);
	if ((ret == 0 || ret == DB_NOTFOUND) && (!__memp_fmapped_valid(mpf) ||
	    (unlocked && !__lock_unheld_end(unheldp))))
		ret = BT_OPT_LATCHED;
	/* A transaction keeps the lock of what it read. */
	t_ret = ret == 0 || ret == DB_NOTFOUND ?
	    __db_pagelock_put(dbc, &lock) : __bam_lock_release(dbc, &lock);
	*donep = t_ret != 0 || ret == 0 || ret == DB_NOTFOUND;
	return (t_ret != 0 ? t_ret : *donep ? ret : 0);
}

/*
 * __bam_opt_get --
 *	DB->get of key's data through views of the tree's pages, or pages
 *	of its read-only mapping: *donep 1 with the get's result, or 0
 *	(nothing held, nothing returned) when the cursor path must do it.
 */
int
__bam_opt_get(DBC *dbc, const DBT *key, DBT *data, int *donep)
{
	BAM_SEARCH_KEY sk;
	DB *dbp;
	DB_LOCK lock;
	DB_LOCK_UNHELD unheld, *unheldp;
	DB_MPOOL_BUCKET *leaf_hp;
	db_pgno_t leaf;
	uint32_t i, len;
	BT_OPT_HINT *slot;
	BT_OPT_HINTS *hints;
	int ret, t_ret;

	*donep = 0;
	dbp = dbc->dbp;
	if (!__bam_opt_get_usable(dbc, data))
		return (0);
	/* The copy's buffer holds a page; without one the cursor path reads. */
	if (dbc->own_data.ulen < dbp->page_size) {
		if (__os_realloc(dbc->env, dbp->page_size,
		    &dbc->own_data.data) != 0)
			return (0);
		dbc->own_data.ulen = dbp->page_size;
	}
	if (BT_MPF(dbc)->addr != NULL) {
		if (!__memp_fmapped_valid(BT_MPF(dbc)))
			return (0);
		__bam_search_key_init(&sk, key);
		if ((ret = __bam_mapped_lookup(dbc, &sk, &len, donep)) != 0 ||
		    !*donep)
			return (ret);
		return (__bam_opt_get_return(dbc, data, len));
	}
	if (!__memp_opt_usable(BT_MPF(dbc)))
		return (0);
	LOCK_INIT(lock);
	len = 0;
	unheldp = __bam_opt_get_unheld_usable(dbc) ? &unheld : NULL;
	hints = __bam_opt_hints(dbp);
	__bam_search_key_init(&sk, key);
	for (i = 0; i < BT_OPT_TRIES; ++i) {
		if ((ret = __bam_opt_descend(dbc, BT_CURSOR_OF(dbc)->root, &sk,
		    DB_LOCK_READ, &leaf, &leaf_hp, &lock, hints, &slot,
		    unheldp, BT_CURSOR_OF(dbc)->opt_route)) != 0)
			;
		else if (unheldp != NULL && unheld.seqp != NULL) {
			/* No lock: kept when none was granted meanwhile. */
			ret = __bam_opt_leaf_read(dbc, leaf, leaf_hp, hints,
			    slot, &sk, &len);
			if ((ret == 0 || ret == DB_NOTFOUND) &&
			    !__lock_unheld_end(&unheld)) {
				/* Again, under the lock. */
				unheldp = NULL;
				ret = BT_OPT_AGAIN;
			}
		} else {
			ret = __bam_opt_leaf_read(dbc, leaf, leaf_hp, hints,
			    slot, &sk, &len);
			/* A transaction keeps the lock of what it read. */
			t_ret = ret == 0 || ret == DB_NOTFOUND ?
			    __db_pagelock_put(dbc, &lock) :
			    __bam_lock_release(dbc, &lock);
			if (t_ret != 0)
				ret = t_ret;
		}
		if (ret != BT_OPT_AGAIN)
			break;
	}
	if (ret == 0 || ret == DB_NOTFOUND)
		__bam_route_tend(dbc, BT_CURSOR_OF(dbc)->root);
	if (ret == BT_OPT_AGAIN || ret == BT_OPT_LATCHED)
		return (0);
	*donep = 1;
	if (ret != 0)
		return (ret);
	return (__bam_opt_get_return(dbc, data, len));
}

/*
 * __bam_opt_search_leaf --
 *	The optimistic descent of a key search for key to its leaf: 0 with
 *	*foundp 1, *leafp the leaf and *lockp its lock in mode (granted,
 *	the leaf neither fetched nor pinned), or 0 with *foundp 0 and
 *	nothing held when only the latched descent can search; else an
 *	error, nothing held.  The caller has checked __bam_opt_usable.
 */
int
__bam_opt_search_leaf(DBC *dbc, db_pgno_t root_pgno, const DBT *key,
    db_lockmode_t mode, db_pgno_t *leafp, DB_LOCK *lockp, int *foundp)
{
	BAM_SEARCH_KEY sk;
	BT_OPT_HINT *slot;
	DB_MPOOL_BUCKET *leaf_hp;
	PAGE *pg;
	uint32_t i;
	int ret;

	*foundp = 0;
	ret = BT_OPT_AGAIN;
	__bam_search_key_init(&sk, key);
	for (i = 0; i < BT_OPT_TRIES; ++i)
		if ((ret = __bam_opt_descend(dbc, root_pgno, &sk, mode, leafp,
		    &leaf_hp, lockp, NULL, &slot, NULL, NULL)) != BT_OPT_AGAIN)
			break;
	if (ret == 0) {
		/*
		 * The leaf's get latches its buffer next, and a put searches
		 * its keys: both are warmed from the buffer the bucket names,
		 * read unlatched.  Only where buffers stay in the cache's
		 * mapping: a private cache gives a freed buffer back to the
		 * heap, which such a read could then reach.
		 */
		if (!F_ISSET(dbc->env, ENV_PRIVATE) &&
		    (pg = (PAGE *)__memp_fprefetch_in(BT_MPF(dbc), leaf_hp,
		    *leafp, 2)) != NULL && mode == DB_LOCK_WRITE)
			__bam_put_leaf_prefetch(dbc->dbp, pg);
		*foundp = 1;
		return (0);
	}
	LOCK_INIT(*lockp);
	return (ret == BT_OPT_AGAIN || ret == BT_OPT_LATCHED ? 0 : ret);
}
