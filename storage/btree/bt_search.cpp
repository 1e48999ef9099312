/*
 * btree/bt_search.cpp --
 *	The key search and the search stack.  A search descends from the
 *	root to the leaf (or to the level asked for) by binary search on
 *	each page and leaves on the cursor's stack the pages, slots and
 *	locks the flags ask to keep.  A search that may descend without
 *	latches first tries the optimistic descent (bt_search_opt.cpp), and
 *	joins the latched descent here at the leaf's fetch.
 *
 *	Lock coupling: a child's lock is requested while its parent is
 *	still pinned, and coupling gives the parent's lock up only once the
 *	child's is granted.  Locks are requested without waiting; a refusal
 *	makes the search give up every pin and lock, wait for that one lock
 *	alone (the saved lock), and start again at the root, where arriving
 *	at the same level it uses the lock it waited for.  Cursors that
 *	lock every level (DBC_OLD_LOG) wait for their locks instead.
 *
 *	Stack invariants: sp <= csp <= esp; the entries from sp to csp are
 *	the levels kept, the root side first; an entry the search advances
 *	onto is cleared before use, so that a release never sees a stale
 *	page or lock.
 */
#include "kdb_int.h"
#include "btree/bt_item.h"

#define	BT_MPF(dbc)	((dbc)->dbp->cache_file)

/* For assertions: the stack's pointers keep their order. */
#define	BT_STACK_SOUND(cp)						\
	((cp)->sp <= (cp)->csp && (cp)->csp <= (cp)->esp)

/* -------------------------------------------------------------------------
 * Stack operations.
 */

int
__bam_stack_grow(ENV *env, BT_CURSOR *cp)
{
	BT_STACK_ENTRY *n;
	size_t cap;

	cap = (size_t)(cp->esp - cp->sp);
	DB_RET(__os_calloc(env, cap * 2, sizeof(BT_STACK_ENTRY), &n));
	memcpy(n, cp->sp, cap * sizeof(BT_STACK_ENTRY));
	if (cp->sp != cp->stack)
		__os_free(env, cp->sp);
	cp->sp = n;
	cp->csp = n + cap;
	cp->esp = n + cap * 2;
	return (0);
}

/* The current entry, grown into when it is the end. */
static int
__bam_stack_slot(DBC *dbc, BT_STACK_ENTRY **epp)
{
	BT_CURSOR *cp;

	cp = BT_CURSOR_OF(dbc);
	DB_DEBUG_ASSERT(dbc->env, BT_STACK_SOUND(cp));
	if (cp->csp == cp->esp)
		DB_RET(__bam_stack_grow(dbc->env, cp));
	*epp = cp->csp;
	/* A slot is cleared before use: no pin or lock is overwritten. */
	DB_DEBUG_ASSERT(dbc->env, cp->csp->page == NULL);
	return (0);
}

/* Move to the next entry and clear it. */
static void
__bam_stack_advance(BT_CURSOR *cp)
{
	++cp->csp;
	if (cp->csp < cp->esp) {
		cp->csp->page = NULL;
		LOCK_INIT(cp->csp->lock);
		cp->csp->lock_mode = DB_LOCK_NG;
	}
}

int
__bam_stack_enter(DBC *dbc, PAGE *pg, uint32_t indx, DB_LOCK lock,
    db_lockmode_t mode)
{
	BT_STACK_ENTRY *e;

	DB_RET(__bam_stack_slot(dbc, &e));
	DB_DEBUG_ASSERT(dbc->env, pg != NULL);
	e->page = pg;
	e->indx = (db_indx_t)indx;
	e->entries = NUM_ENT(pg);
	e->lock = lock;
	e->lock_mode = mode;
	return (0);
}

int
__bam_stack_push(DBC *dbc, PAGE *pg, uint32_t indx, DB_LOCK lock,
    db_lockmode_t mode)
{
	DB_RET(__bam_stack_enter(dbc, pg, indx, lock, mode));
	__bam_stack_advance(BT_CURSOR_OF(dbc));
	return (0);
}

int
__bam_stack_record(DBC *dbc, PAGE *pg, uint32_t indx)
{
	BT_STACK_ENTRY *e;

	DB_RET(__bam_stack_slot(dbc, &e));
	e->page = NULL;
	e->indx = (db_indx_t)indx;
	e->entries = NUM_ENT(pg);
	LOCK_INIT(e->lock);
	e->lock_mode = DB_LOCK_NG;
	return (0);
}

static int
__bam_stack_record_push(DBC *dbc, PAGE *pg, uint32_t indx)
{
	DB_RET(__bam_stack_record(dbc, pg, indx));
	__bam_stack_advance(BT_CURSOR_OF(dbc));
	return (0);
}

void
__bam_stack_pop(BT_CURSOR *cp)
{
	DB_DEBUG_ASSERT(NULL, BT_STACK_SOUND(cp));
	if (cp->csp > cp->sp)
		--cp->csp;
}

void
__bam_stack_clear(BT_CURSOR *cp)
{
	cp->csp = cp->sp;
	cp->csp->page = NULL;
	LOCK_INIT(cp->csp->lock);
	cp->csp->lock_mode = DB_LOCK_NG;
}

int
__bam_stack_release(DBC *dbc, uint32_t flags)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *e;
	int ret;

	DB_ASSERT(NULL, dbc != NULL);
	cp = BT_CURSOR_OF(dbc);
	ret = 0;
	DB_DEBUG_ASSERT(dbc->env, BT_STACK_SOUND(cp));
	/* Root side first: a parent's page and lock go before its child's. */
	for (e = cp->sp; e <= cp->csp && e < cp->esp; ++e) {
		if (e->page != NULL) {
			if ((flags & STK_CLRDBC) && cp->page == e->page) {
				cp->page = NULL;
				LOCK_INIT(cp->lock);
			}
			DB_TRET(__memp_fput(BT_MPF(dbc), dbc->thread_info,
			    e->page, dbc->priority));
			e->page = NULL;
		}
		if (flags & STK_PGONLY)
			continue;
		if (LOCK_ISSET(e->lock)) {
			if (flags & STK_NOLOCK) {
				DB_TRET(__lock_release(dbc->env, &e->lock));
				LOCK_INIT(e->lock);
			} else
				DB_TRET(__db_pagelock_put(dbc, &e->lock));
		}
	}
	if (!(flags & STK_PGONLY))
		__bam_stack_clear(cp);
	return (ret);
}

/* -------------------------------------------------------------------------
 * The root.
 */

/* Whether the root is where a search with these flags stops. */
static int
__bam_root_stops(PAGE *h, int slevel, uint32_t flags)
{
	return ((FLD_ISSET(flags, SR_PARENT) &&
	    (uint8_t)(slevel + 1) >= h->level) || h->level == LEAF_LEVEL ||
	    (FLD_ISSET(flags, SR_START) && slevel == h->level));
}

int
__bam_fetch_root(DBC *dbc, db_pgno_t root_pgno, int slevel, uint32_t flags,
    int *stackp)
{
	BT_CURSOR *cp;
	DB_LOCK lock;
	PAGE *h;
	db_lockmode_t mode;
	db_pgno_t pgno;
	uint32_t get_mode;
	int counts, ret, stack, t_ret;

	cp = BT_CURSOR_OF(dbc);
	counts = dbc->dbtype == DB_RECNO || (cp->flags & C_RECNUM);

restart:
	h = NULL;
	LOCK_INIT(lock);
	stack = FLD_ISSET(flags, SR_STACK) && counts;
	mode = stack || FLD_ISSET(flags, SR_DEL) ||
	    (FLD_ISSET(flags, SR_NEXT) && FLD_ISSET(flags, SR_WRITE)) ?
	    DB_LOCK_WRITE : DB_LOCK_READ;
	if (mode == DB_LOCK_WRITE || (dbc->flags & DBC_OLD_LOG) || counts)
		DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, root_pgno, mode,
		    0, &lock));

	for (;;) {
		if (mode == DB_LOCK_WRITE)
			get_mode = DB_MPOOL_DIRTY;
		else if (LOCK_ISSET(lock) || !__bamc_std_locking(dbc))
			get_mode = 0;
		else
			get_mode = DB_MPOOL_NOWAIT;
		pgno = root_pgno;
		ret = __memp_page_get(BT_MPF(dbc), &pgno, dbc->thread_info,
		    dbc->txn, get_mode, &h);
		if (ret == 0)
			break;
		if (ret != DB_LOCK_NOTGRANTED || LOCK_ISSET(lock)) {
			(void)__bam_lock_release(dbc, &lock);
			return (ret);
		}
		/* The latch was busy: wait on the page lock, then fetch. */
		DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, root_pgno, mode,
		    0, &lock));
	}

	if (stack || !__bam_root_stops(h, slevel, flags))
		goto enter;
	stack = 1;
	if (counts) {
		if (mode == DB_LOCK_WRITE)
			goto enter;
		DB_ERR(__bam_lock_release(dbc, &lock));
	}
	if (h->level != LEAF_LEVEL || FLD_ISSET(flags, SR_WRITE)) {
		mode = DB_LOCK_WRITE;
		DB_ERR(__bam_lock_release(dbc, &lock));
	} else if (LOCK_ISSET(lock))
		goto enter;
	if (!__bamc_std_locking(dbc)) {
		if (mode != DB_LOCK_WRITE)
			goto enter;
		DB_ERR(__memp_make_dirty(BT_MPF(dbc), &h, dbc->thread_info,
		    dbc->txn, dbc->priority, 0));
		goto recheck;
	}
	ret = __db_pagelock_get(dbc, DB_PGLOCK_PLAIN, root_pgno, mode,
	    DB_PGLOCK_NOWAIT, &lock);
	if (ret == 0) {
		if (mode == DB_LOCK_WRITE)
			DB_ERR(__memp_make_dirty(BT_MPF(dbc), &h,
			    dbc->thread_info, dbc->txn, dbc->priority, 0));
		goto enter;
	}
	/* Refused: give the page up, wait for the lock, fetch again. */
	t_ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, h, dbc->priority);
	h = NULL;
	if (ret != DB_LOCK_NOTGRANTED && ret != DB_LOCK_DEADLOCK)
		goto err;
	if ((ret = t_ret) != 0)
		goto err;
	DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, root_pgno, mode, 0,
	    &lock));
	pgno = root_pgno;
	DB_ERR(__memp_page_get(BT_MPF(dbc), &pgno, dbc->thread_info,
	    dbc->txn, mode == DB_LOCK_WRITE ? DB_MPOOL_DIRTY : 0, &h));

recheck:
	/* Another thread may have split the root while it was released. */
	if (!__bam_root_stops(h, slevel, flags)) {
		ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority);
		h = NULL;
		DB_TRET(__bam_lock_release(dbc, &lock));
		if (ret != 0)
			return (ret);
		goto restart;
	}

enter:	/* A file's metadata may name any page as the root. */
	switch (TYPE(h)) {
	case P_IBTREE:
	case P_RECNO_INTERNAL:
	case P_LBTREE:
	case P_DUP_LEAF:
	case P_RECNO_LEAF:
		break;
	default:
		ret = __db_page_format_error(dbc->env, root_pgno);
		goto err;
	}
	DB_ERR(__bam_stack_enter(dbc, h, 0, lock, mode));
	*stackp = stack;
	return (0);

err:	if (h != NULL)
		(void)__memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority);
	(void)__bam_lock_release(dbc, &lock);
	return (ret);
}

/* -------------------------------------------------------------------------
 * The key search.
 */

/*
 * The key search, in phases.  A search is a walk over a few steps, each
 * a function below that returns the step to take next; __bam_search_key
 * runs them:
 *
 *	BT_SEARCH_ROOT		fetch and lock the root (__bam_fetch_root),
 *				and again after a wait for a refused lock
 *	BT_SEARCH_PAGE		check the page fetched and choose its slot:
 *				the binary search, or SR_MIN / SR_MAX
 *	BT_SEARCH_MISS		no equal key at the level searched for
 *	BT_SEARCH_DESCEND	a slot chosen on an internal page: what of
 *				the page the stack keeps, and which child
 *	BT_SEARCH_LOCK		lock the child, coupled to its parent
 *	BT_SEARCH_WAIT		a child's lock refused: give everything up,
 *				wait for that lock alone, start again
 *	BT_SEARCH_FETCH		fetch the child
 *	BT_SEARCH_NEXT_PAGE	SR_NEXT: on to the page after the key's
 *	BT_SEARCH_FOUND		an equal key, or the slot of SR_MIN / SR_MAX
 *	BT_SEARCH_POSITIONS	SR_POSITIONS_ONLY done: nothing stays held
 *	BT_SEARCH_DONE, BT_SEARCH_ERR	the ends
 *
 * The search's state lives in one BT_SEARCH that the phases share.  The
 * phases a point get or put passes through (page, lock, fetch, found)
 * are inlined into the driver, so that a search makes no more calls than
 * it did as one function.
 */
typedef enum {
	BT_SEARCH_ROOT,
	BT_SEARCH_PAGE,
	BT_SEARCH_MISS,
	BT_SEARCH_DESCEND,
	BT_SEARCH_LOCK,
	BT_SEARCH_WAIT,
	BT_SEARCH_FETCH,
	BT_SEARCH_NEXT_PAGE,
	BT_SEARCH_FOUND,
	BT_SEARCH_POSITIONS,
	BT_SEARCH_DONE,
	BT_SEARCH_ERR
} bt_search_step_t;

typedef struct {
	DBC *dbc;
	BT_CURSOR *cp;
	DB *dbp;
	const DBT *key;			/* The key searched for. */
	db_pgno_t root_pgno;
	uint32_t flags;			/* SR_*; SR_NEXT becomes SR_MIN. */
	int slevel;			/* The level searched for. */
	db_recno_t *recnop;		/* Record number out, or NULL. */
	int *exactp;
	int (*func)(DB *, const DBT *, const DBT *);
	BAM_SEARCH_KEY sk;		/* The key, for the default order. */
	int bytes_order;		/* func is the default order. */
	DB_LOCK lock;			/* The lock of h (or of the child). */
	DB_LOCK saved_lock;		/* The lock waited for alone. */
	PAGE *h;			/* The page being searched. */
	PAGE *parent_h;			/* Its parent, kept pinned. */
	db_indx_t adjust;		/* Slots per item of h. */
	db_indx_t indx;			/* The slot chosen. */
	db_lockmode_t lock_mode;
	db_pgno_t pg;			/* The page number of h. */
	db_pgno_t saved_pg;		/* The page of saved_lock. */
	db_pgno_t child;		/* The child to descend to. */
	db_recno_t recno;		/* Records before the slots chosen. */
	uint32_t get_mode;		/* The cache's mode for the child. */
	uint32_t wait;			/* DB_PGLOCK_NOWAIT or 0. */
	int level;			/* The level of the child's parent. */
	int lock_all;			/* Lock every level. */
	int next;			/* The search was SR_NEXT. */
	int keep_stack;			/* Keep the child on the stack. */
	int saved_level;		/* The level of saved_lock. */
	int stack;			/* Keep h on the stack. */
	int ret;			/* The error of BT_SEARCH_ERR. */
} BT_SEARCH;

/*
 * Whether the data item of the position at indx is marked deleted.  The
 * position is one the search reached; a slot past the page's items, or an
 * item offset past the page or not aligned as items are (a damaged page),
 * sets *badp and counts as deleted, so the callers' steps over deleted
 * items still end.  The three conditions are folded into one test: this
 * runs on every point read.
 */
static inline __attribute__((always_inline)) int
__bam_pos_deleted(const PAGE *h, const db_indx_t *inp, uint32_t psize,
    uint32_t i, int *badp)
{
	uint32_t off;

	off = inp[i];
	if (__builtin_expect(((uint32_t)(i >= NUM_ENT(h)) | (off & 1) |
	    (uint32_t)(off + BLEAF_HSIZE > psize)) != 0, 0)) {
		*badp = 1;
		return (1);
	}
	return ((((const uint8_t *)h)[off + offsetof(BLEAF, type)] &
	    B_DELETED) != 0);
}

/* Whether page h is at the level the search stops at. */
static inline int
__bam_search_at_level(const BT_SEARCH *s, const PAGE *h)
{
	return (h->level == LEAF_LEVEL || (h->level == s->slevel &&
	    !FLD_ISSET(s->flags, SR_START)));
}

/*
 * Fetch and lock the root, as __bam_fetch_root leaves it on the stack,
 * and take its page and lock for the search's own; a root above the
 * level searched for is itself the answer (it stays the stack's entry).
 */
static int
__bam_search_root(BT_SEARCH *s)
{
	BT_CURSOR *cp;
	DBC *dbc;
	PAGE *h;
	int ret;

	dbc = s->dbc;
	cp = s->cp;
	DB_ERR(__bam_fetch_root(dbc, s->root_pgno, s->slevel, s->flags,
	    &s->stack));
	s->lock_mode = cp->csp->lock_mode;
	s->h = h = cp->csp->page;
	s->pg = PGNO(h);
	s->lock = cp->csp->lock;
	s->get_mode = s->lock_mode == DB_LOCK_WRITE ? DB_MPOOL_DIRTY : 0;
	s->keep_stack = s->stack;
	s->lock_all = (dbc->flags & DBC_OLD_LOG) || (cp->flags & C_RECNUM) ||
	    (s->lock_mode == DB_LOCK_WRITE && (s->stack ||
	    FLD_ISSET(s->flags, SR_NEXT | SR_DEL)));
	if (!FLD_ISSET(s->flags, SR_START) && (int)h->level < s->slevel) {
		/* The root is the answer; it is the current entry. */
		s->h = NULL;
		LOCK_INIT(s->lock);
		return (BT_SEARCH_DONE);
	}
	/* The root's page and lock are the search's now. */
	__bam_stack_clear(cp);
	return (BT_SEARCH_PAGE);

err:	s->ret = ret;
	return (BT_SEARCH_ERR);
}

/*
 * The order of the key searched for against the item at slot indx of h,
 * a page of a type that the search compares (checked by the caller).  In
 * the default byte order an item on the page is compared here, without
 * a call: one compare per step of each page's binary search.  An
 * overflow item, another order, or an item that does not lie inside the
 * page (the page-format error) goes to __bam_compare_item.
 */
static inline __attribute__((always_inline)) int
__bam_search_compare(BT_SEARCH *s, PAGE *h, uint32_t indx, int *cmpp)
{
	const uint8_t *data;
	uint32_t len, type;

	if (s->bytes_order) {
		/* Slot 0 of an internal page sorts lowest: never read. */
		if (TYPE(h) == P_IBTREE && indx == 0) {
			*cmpp = 1;
			return (0);
		}
		if (__bam_item_locate(s->dbp, h, indx, &type, &data, &len) &&
		    B_TYPE(type) == B_ONPAGE) {
			*cmpp = __bam_search_key_compare(&s->sk, data, len);
			return (0);
		}
	}
	return (__bam_compare_item(s->dbc, s->key, h, indx, s->func, cmpp));
}

/*
 * Ask for what a put reads and writes of its leaf h, before the binary
 * search over its lim keys (slots 0, adjust, ...): every key the search
 * may compare, and for writing the bytes just below the items, where the
 * new pair goes.  The leaf of a put is seldom in the processor's cache:
 * without this each step of the search waits for its own key, one after
 * the other, and the insert for its free bytes; with it they come in
 * together.  A leaf of more keys than BT_SEARCH_PREFETCH_MAX gets none of
 * its keys asked for: the search reads a smaller share of it.  The
 * caller checked that the index array lies on the page; an offset past
 * the page is skipped, and a prefetch never faults.
 */
#define	BT_SEARCH_PREFETCH_MAX	64
/* The free bytes asked for below the items: three lines, for a pair of 120. */
#define	BT_SEARCH_PREFETCH_FREE	192

static inline void
__bam_search_prefetch(const PAGE *h, const db_indx_t *inp, uint32_t psize,
    uint32_t lim, uint32_t adjust, uint32_t index_end)
{
	uint32_t i, end, off;

	off = __atomic_load_n(&HOFFSET(h), __ATOMIC_RELAXED);
	if (off <= psize && off >= index_end + BT_SEARCH_PREFETCH_FREE) {
		__builtin_prefetch((const uint8_t *)h + off - 1, 1);
		__builtin_prefetch((const uint8_t *)h + off - 65, 1);
		__builtin_prefetch((const uint8_t *)h + off - 129, 1);
	}
	if (lim > BT_SEARCH_PREFETCH_MAX)
		return;
	/*
	 * The empty volatile statement keeps the loop: to the compiler a
	 * prefetch has no effect, and a loop of nothing else may go.
	 */
	for (i = 0, end = lim * adjust; i < end; i += adjust)
		if ((off = __atomic_load_n(&inp[i], __ATOMIC_RELAXED)) <
		    psize) {
			__builtin_prefetch((const uint8_t *)h + off, 0);
			__asm__ __volatile__("");
		}
}

/*
 * __bam_put_leaf_prefetch --
 *	The same for the leaf h of a put whose write lock was just granted,
 *	read before its get latches it, so that the keys come in while the
 *	get takes the bucket and buffer latches instead of after.  The lock
 *	keeps other transactions from changing the page, but the buffer may
 *	be evicted or reused meanwhile: what is read only chooses addresses
 *	inside h's buffer, each bounded by the page size, and the search
 *	after the latched get reads the page again.
 */
void
__bam_put_leaf_prefetch(DB *dbp, const PAGE *h)
{
	uint32_t index_end, nent;

	if (__atomic_load_n(&TYPE(h), __ATOMIC_RELAXED) != P_LBTREE)
		return;
	nent = __atomic_load_n(&NUM_ENT(h), __ATOMIC_RELAXED);
	index_end = P_OVERHEAD(dbp) + nent * (uint32_t)sizeof(db_indx_t);
	if (index_end > dbp->page_size)
		return;
	__bam_search_prefetch(h, P_INP(dbp, h), dbp->page_size, nent / 2, 2,
	    index_end);
}

/*
 * Check the page in hand, then choose its slot: the first or last for
 * SR_MIN or SR_MAX, else by binary search for the key.  An interior page
 * found empty without its lock is locked and looked at again.
 */
static inline __attribute__((always_inline)) int
__bam_search_page(BT_SEARCH *s)
{
	DBC *dbc;
	PAGE *h;
	db_indx_t base, lim;
	int cmp, ret;

	dbc = s->dbc;
	h = s->h;
	s->adjust = (db_indx_t)P_INDX_STEP(h);
	if (TYPE(h) != P_DUP_LEAF && NUM_ENT(h) == 0 &&
	    h->level != LEAF_LEVEL) {
		/*
		 * An interior page being emptied by a page removal read
		 * without its lock: lock it, then look again.  Under its
		 * lock it cannot be empty.
		 */
		if (s->lock_all) {
			s->ret = __db_page_format_error(dbc->env, s->pg);
			return (BT_SEARCH_ERR);
		}
		s->lock_all = 1;
		s->level = h->level + 1;
		s->child = s->pg;
		s->h = NULL;
		DB_ERR(__memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority));
		return (BT_SEARCH_LOCK);
	}
	if (TYPE(h) != P_IBTREE && TYPE(h) != P_LBTREE &&
	    TYPE(h) != P_DUP_LEAF && TYPE(h) != P_RECNO_LEAF) {
		s->ret = __db_page_format_error(dbc->env, s->pg);
		return (BT_SEARCH_ERR);
	}

	if (FLD_ISSET(s->flags, SR_MIN | SR_MAX)) {
		if (FLD_ISSET(s->flags, SR_MIN) || NUM_ENT(h) == 0)
			s->indx = 0;
		else
			s->indx = (db_indx_t)(NUM_ENT(h) - s->adjust);
		if (__bam_search_at_level(s, h))
			return (FLD_ISSET(s->flags, SR_NEXT) ?
			    BT_SEARCH_NEXT_PAGE : BT_SEARCH_FOUND);
		return (BT_SEARCH_DESCEND);
	}
	base = 0;
	lim = (db_indx_t)(NUM_ENT(h) / s->adjust);
	/* A put's search: its leaf is the one written next. */
	if (s->lock_mode == DB_LOCK_WRITE && TYPE(h) == P_LBTREE &&
	    P_OVERHEAD(s->dbp) + (uint64_t)NUM_ENT(h) * sizeof(db_indx_t) <=
	    s->dbp->page_size)
		__bam_search_prefetch(h, P_INP(s->dbp, h), s->dbp->page_size,
		    lim, s->adjust, P_OVERHEAD(s->dbp) +
		    NUM_ENT(h) * (uint32_t)sizeof(db_indx_t));
	for (; lim != 0; lim >>= 1) {
		s->indx = (db_indx_t)(base + ((lim >> 1) * s->adjust));
		DB_ERR(__bam_search_compare(s, h, s->indx, &cmp));
		if (cmp == 0) {
			if (__bam_search_at_level(s, h))
				return (FLD_ISSET(s->flags, SR_NEXT) ?
				    BT_SEARCH_NEXT_PAGE : BT_SEARCH_FOUND);
			return (BT_SEARCH_DESCEND);
		}
		if (cmp > 0) {
			base = (db_indx_t)(s->indx + s->adjust);
			--lim;
		}
	}
	/* No equal item: base is the first that sorts after. */
	s->indx = base;
	if (__bam_search_at_level(s, h))
		return (BT_SEARCH_MISS);
	s->indx = base > 0 ? (db_indx_t)(base - 1) : 0;
	return (BT_SEARCH_DESCEND);

err:	s->ret = ret;
	return (BT_SEARCH_ERR);
}

/*
 * No equal key at the level searched for: s->indx is the first slot that
 * sorts after it, where an insert goes.
 */
static int
__bam_search_miss(BT_SEARCH *s)
{
	BT_CURSOR *cp;
	DBC *dbc;
	int ret;

	dbc = s->dbc;
	cp = s->cp;
	*s->exactp = 0;
	if (FLD_ISSET(s->flags, SR_EXACT)) {
		s->ret = DB_NOTFOUND;
		return (BT_SEARCH_ERR);
	}
	if (FLD_ISSET(s->flags, SR_POSITIONS_ONLY)) {
		DB_ERR(__bam_stack_record(dbc, s->h, s->indx));
		return (BT_SEARCH_POSITIONS);
	}
	if (FLD_ISSET(s->flags, SR_NEXT))
		return (BT_SEARCH_NEXT_PAGE);
	if (FLD_ISSET(s->flags, SR_DEL) && cp->csp == cp->sp)
		__bam_stack_advance(cp);
	DB_ERR(__bam_stack_enter(dbc, s->h, s->indx, s->lock, s->lock_mode));
	s->h = NULL;
	LOCK_INIT(s->lock);
	return (BT_SEARCH_DONE);

err:	s->ret = ret;
	return (BT_SEARCH_ERR);
}

/*
 * A slot chosen on an internal page: its child is the next page.  What
 * of this page the search keeps follows from the flags: positions only
 * note it; a stacking search pushes it (or stops on it for SR_PARENT);
 * a delete keeps the chain of single-entry pages above the leaf, and a
 * next-page search the page it may step right from; an ordinary descent
 * keeps the page pinned until the child is fetched.
 */
static int
__bam_search_descend(BT_SEARCH *s)
{
	BINTERNAL *bi;
	BT_CURSOR *cp;
	DB *dbp;
	DBC *dbc;
	PAGE *h;
	uint32_t i;
	int ret;

	dbc = s->dbc;
	cp = s->cp;
	dbp = s->dbp;
	h = s->h;
	if (TYPE(h) != P_IBTREE || s->indx >= NUM_ENT(h)) {
		s->ret = __db_page_format_error(dbc->env, s->pg);
		return (BT_SEARCH_ERR);
	}
	if (s->recnop != NULL)
		for (i = 0; i < s->indx; ++i)
			s->recno += GET_BINTERNAL(dbp, h, i)->nrecs;
	bi = GET_BINTERNAL(dbp, h, s->indx);
	s->child = bi->pgno;
	s->level = h->level;
	if (FLD_ISSET(s->flags, SR_START) && s->level == s->slevel)
		s->stack = s->keep_stack = 1;
	if (FLD_ISSET(s->flags, SR_POSITIONS_ONLY)) {
		if (s->level == s->slevel) {
			DB_ERR(__bam_stack_record(dbc, h, s->indx));
			return (BT_SEARCH_POSITIONS);
		}
		DB_ERR(__bam_stack_record_push(dbc, h, s->indx));
		s->h = NULL;
		DB_ERR(__memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority));
		return (BT_SEARCH_FETCH);
	}
	if (s->stack) {
		if (FLD_ISSET(s->flags, SR_PARENT) && s->level == s->slevel) {
			DB_ERR(__bam_stack_enter(dbc, h, s->indx, s->lock,
			    s->lock_mode));
			s->h = NULL;
			LOCK_INIT(s->lock);
			return (BT_SEARCH_DONE);
		}
		if (FLD_ISSET(s->flags, SR_DEL) && NUM_ENT(h) > 1) {
			/* A new candidate ancestor: drop the chain. */
			__bam_stack_pop(cp);
			DB_ERR(__bam_stack_release(dbc, STK_NOLOCK));
			s->stack = s->keep_stack = 0;
			goto keep_node;
		}
		DB_ERR(__bam_stack_push(dbc, h, s->indx, s->lock,
		    s->lock_mode));
		s->h = NULL;
		LOCK_INIT(s->lock);
		s->lock_mode = DB_LOCK_WRITE;
		s->get_mode = DB_MPOOL_DIRTY;
		return (BT_SEARCH_LOCK);
	}
	s->keep_stack = (FLD_ISSET(s->flags, SR_PARENT) &&
	    (uint8_t)(s->slevel + 1) >= (uint8_t)(s->level - 1)) ||
	    s->level - 1 == LEAF_LEVEL;
	if (!FLD_ISSET(s->flags, SR_DEL | SR_NEXT)) {
		/* An ordinary descent: the parent stays pinned. */
		s->parent_h = h;
		s->h = NULL;
		return (BT_SEARCH_LOCK);
	}
	if (FLD_ISSET(s->flags, SR_DEL) && NUM_ENT(h) == 1) {
		s->stack = s->keep_stack = 1;
		s->flags |= SR_WRITE;
		__bam_stack_advance(cp);
		DB_ERR(__bam_stack_push(dbc, h, s->indx, s->lock, DB_LOCK_NG));
		s->h = NULL;
		LOCK_INIT(s->lock);
		return (BT_SEARCH_LOCK);
	}
keep_node:
	if (cp->csp->page != NULL) {
		if (FLD_ISSET(s->flags, SR_NEXT) &&
		    s->indx == NUM_ENT(h) - 1)
			__bam_stack_advance(cp);
		else
			DB_ERR(__bam_stack_release(dbc, STK_NOLOCK));
	}
	DB_ERR(__bam_stack_enter(dbc, h, s->indx, s->lock, s->lock_mode));
	s->h = NULL;
	LOCK_INIT(s->lock);
	return (BT_SEARCH_LOCK);

err:	s->ret = ret;
	return (BT_SEARCH_ERR);
}

/*
 * Lock the child named by s->child, coupled to its parent: the lock
 * waited for before a restart is used where the search meets its level
 * again; else the levels that take locks ask without waiting, and a
 * refusal goes to BT_SEARCH_WAIT.
 */
static inline __attribute__((always_inline)) int
__bam_search_lock(BT_SEARCH *s)
{
	DBC *dbc;
	int ret, t_ret;

	dbc = s->dbc;
	if (s->keep_stack && FLD_ISSET(s->flags, SR_WRITE)) {
		s->lock_mode = DB_LOCK_WRITE;
		s->get_mode = DB_MPOOL_DIRTY;
		s->lock_all = 1;
	}
	if (s->level - 1 == s->saved_level) {
		DB_ERR(__bam_lock_release(dbc, &s->lock));
		s->lock = s->saved_lock;
		LOCK_INIT(s->saved_lock);
		s->saved_level = BT_NO_LEVEL;
		if (s->child == s->saved_pg) {
			s->stack = s->keep_stack;
			return (BT_SEARCH_FETCH);
		}
	}
	if (s->lock_all || s->level - 1 == LEAF_LEVEL) {
		ret = __db_pagelock_get(dbc, DB_PGLOCK_COUPLE_ALWAYS,
		    s->child, s->lock_mode, s->wait, &s->lock);
		if (ret != 0) {
			if (FLD_ISSET(s->flags, SR_DEL | SR_NEXT) && !s->stack)
				__bam_stack_advance(s->cp);
			t_ret = __bam_lock_release(dbc, &s->lock);
			DB_TRET(__bam_lock_release(dbc, &s->saved_lock));
			if ((ret != DB_LOCK_NOTGRANTED &&
			    ret != DB_LOCK_DEADLOCK) || s->wait == 0)
				goto err;
			if (t_ret != 0) {
				ret = t_ret;
				goto err;
			}
			return (BT_SEARCH_WAIT);
		}
	}
	s->stack = s->keep_stack;
	return (BT_SEARCH_FETCH);

err:	s->ret = ret;
	return (BT_SEARCH_ERR);
}

/*
 * The child's lock was refused: give every pin and lock up, wait for
 * that lock alone (it is kept, as saved_lock, for when the search comes
 * back to its level), and start again at the root.  A child that
 * changed level or was freed meanwhile is not waited for again.
 */
static int
__bam_search_wait(BT_SEARCH *s)
{
	DBC *dbc;
	PAGE *h;
	int ret;

	dbc = s->dbc;
	if (s->parent_h != NULL) {
		h = s->parent_h;
		s->parent_h = NULL;
		DB_ERR(__memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority));
	}
	__bam_stack_pop(s->cp);
	DB_ERR(__bam_stack_release(dbc, STK_NOLOCK));
	DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, s->child, s->lock_mode,
	    0, &s->saved_lock));
	s->pg = s->child;
	ret = __memp_page_get(BT_MPF(dbc), &s->pg, dbc->thread_info,
	    dbc->txn, 0, &s->h);
	if (ret == 0 && s->h->level == s->level - 1)
		s->saved_pg = s->child;
	else if (ret == 0 || ret == DB_PAGE_NOTFOUND) {
		DB_ERR(__bam_lock_release(dbc, &s->saved_lock));
		s->saved_pg = s->root_pgno;
	} else
		goto err;
	/* A child freed meanwhile was never pinned. */
	if (s->h != NULL) {
		h = s->h;
		s->h = NULL;
		DB_ERR(__memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority));
	}
	if (s->next) {
		s->flags &= ~(uint32_t)SR_MIN;
		s->flags |= SR_NEXT;
	}
	s->saved_level = s->level - 1;
	return (BT_SEARCH_ROOT);

err:	s->ret = ret;
	return (BT_SEARCH_ERR);
}

/* Fetch the child, then give up its parent's pin. */
static inline __attribute__((always_inline)) int
__bam_search_fetch(BT_SEARCH *s)
{
	DBC *dbc;
	PAGE *h;
	int ret;

	dbc = s->dbc;
	s->pg = s->child;
	DB_ERR(__memp_page_get(BT_MPF(dbc), &s->pg, dbc->thread_info,
	    dbc->txn, s->get_mode, &s->h));
	if (s->parent_h != NULL) {
		h = s->parent_h;
		s->parent_h = NULL;
		DB_ERR(__memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority));
	}
	if (s->h->level != s->level - 1) {
		s->ret = __db_page_format_error(dbc->env, s->pg);
		return (BT_SEARCH_ERR);
	}
	return (BT_SEARCH_PAGE);

err:	s->ret = ret;
	return (BT_SEARCH_ERR);
}

/*
 * SR_NEXT: the page after the key's, the first leaf of the next subtree
 * right of the smallest one kept on the stack (its root at cp->sp).
 */
static int
__bam_search_next_page(BT_SEARCH *s)
{
	BT_CURSOR *cp;
	DBC *dbc;
	PAGE *h, *sp_page;
	int ret;

	dbc = s->dbc;
	cp = s->cp;
	if (s->pg == s->root_pgno || cp->sp->page == NULL) {
		s->ret = DB_NOTFOUND;
		return (BT_SEARCH_ERR);
	}
	s->indx = (db_indx_t)(cp->sp->indx + 1);
	if (s->indx == NUM_ENT(cp->sp->page)) {
		__bam_stack_advance(cp);
		s->ret = DB_NOTFOUND;
		return (BT_SEARCH_ERR);
	}
	s->flags &= ~(uint32_t)SR_NEXT;
	s->flags |= SR_MIN;
	s->stack = s->keep_stack = 1;
	if (FLD_ISSET(s->flags, SR_BOTH)) {
		__bam_stack_advance(cp);
		DB_ERR(__bam_stack_push(dbc, s->h, s->indx, s->lock,
		    s->lock_mode));
		s->h = NULL;
		LOCK_INIT(s->lock);
		sp_page = cp->sp->page;
		s->child = GET_BINTERNAL(s->dbp, sp_page, s->indx)->pgno;
		s->level = sp_page->level;
		return (BT_SEARCH_LOCK);
	}
	DB_ERR(__bam_lock_release(dbc, &s->lock));
	h = s->h;
	s->h = NULL;
	DB_ERR(__memp_fput(BT_MPF(dbc), dbc->thread_info, h, dbc->priority));
	s->h = cp->sp->page;
	s->lock = cp->sp->lock;
	s->pg = PGNO(s->h);
	cp->sp->page = NULL;
	LOCK_INIT(cp->sp->lock);
	DB_ERR(__bam_stack_release(dbc, STK_NOLOCK));
	return (BT_SEARCH_DESCEND);

err:	s->ret = ret;
	return (BT_SEARCH_ERR);
}

/*
 * An equal key, or the slot of SR_MIN or SR_MAX: move to the first or
 * last of its duplicates as the flags ask, past deleted ones for
 * SR_DELNO (counting the record number on the way), and enter it.
 */
static inline __attribute__((always_inline)) int
__bam_search_found(BT_SEARCH *s)
{
	BT_CURSOR *cp;
	DB *dbp;
	DBC *dbc;
	PAGE *h;
	const db_indx_t *inp;
	db_indx_t adjust, deloff, indx;
	uint32_t i, psize;
	int bad, del, ret;

	dbc = s->dbc;
	cp = s->cp;
	dbp = s->dbp;
	h = s->h;
	adjust = s->adjust;
	indx = s->indx;
	*s->exactp = 1;
	if (TYPE(h) == P_LBTREE && NUM_ENT(h) > 2) {
		if (FLD_ISSET(s->flags, SR_DUPLAST))
			while (indx < NUM_ENT(h) - 2 &&
			    IS_DUPLICATE(dbc, h, indx, indx + 2))
				indx += 2;
		else if (FLD_ISSET(s->flags, SR_DUPFIRST))
			while (indx > 0 &&
			    IS_DUPLICATE(dbc, h, indx, indx - 2))
				indx -= 2;
	}
	if (FLD_ISSET(s->flags, SR_DELNO) && NUM_ENT(h) != 0) {
		deloff = TYPE(h) == P_LBTREE ? 1 : 0;
		inp = P_INP(dbp, h);
		psize = dbp->page_size;
		bad = 0;
		/* Each position is read once: del is indx's state. */
		del = __bam_pos_deleted(h, inp, psize, indx + deloff, &bad);
		if (FLD_ISSET(s->flags, SR_DUPLAST))
			while (del && indx > 0 &&
			    IS_DUPLICATE(dbc, h, indx, indx - adjust)) {
				indx -= adjust;
				del = __bam_pos_deleted(h, inp, psize,
				    indx + deloff, &bad);
			}
		else
			while (del && indx < NUM_ENT(h) - adjust &&
			    IS_DUPLICATE(dbc, h, indx, indx + adjust)) {
				indx += adjust;
				del = __bam_pos_deleted(h, inp, psize,
				    indx + deloff, &bad);
			}
		s->indx = indx;
		if (del || bad) {
			s->ret = bad ? __db_page_format_error(dbc->env, s->pg) :
			    DB_NOTFOUND;
			return (BT_SEARCH_ERR);
		}
		if (s->recnop != NULL && TYPE(h) == P_LBTREE) {
			for (i = 0; i < indx; i += P_INDX_STEP(h))
				if (!__bam_pos_deleted(h, inp, psize, i + 1,
				    &bad))
					++s->recno;
			if (bad) {
				s->ret = __db_page_format_error(dbc->env,
				    s->pg);
				return (BT_SEARCH_ERR);
			}
			*s->recnop = s->recno + 1;
		}
	}
	s->indx = indx;
	if (FLD_ISSET(s->flags, SR_POSITIONS_ONLY)) {
		DB_ERR(__bam_stack_record(dbc, h, indx));
		return (BT_SEARCH_POSITIONS);
	}
	if (FLD_ISSET(s->flags, SR_DEL) && cp->csp == cp->sp)
		__bam_stack_advance(cp);
	DB_ERR(__bam_stack_enter(dbc, h, indx, s->lock, s->lock_mode));
	s->h = NULL;
	LOCK_INIT(s->lock);
	return (BT_SEARCH_DONE);

err:	s->ret = ret;
	return (BT_SEARCH_ERR);
}

/*
 * Set up a search; where the optimistic descent may search, run it, and
 * on its success join the latched descent at the leaf's fetch.
 */
static inline __attribute__((always_inline)) int
__bam_search_start(BT_SEARCH *s)
{
	DBC *dbc;
	DB *dbp;
	int opt_found, ret;

	dbc = s->dbc;
	dbp = s->dbp;
	s->h = s->parent_h = NULL;
	LOCK_INIT(s->lock);
	LOCK_INIT(s->saved_lock);
	__bam_stack_clear(s->cp);
	s->next = FLD_ISSET(s->flags, SR_NEXT) != 0;
	s->wait = (dbc->flags & DBC_OLD_LOG) ? 0 : DB_PGLOCK_NOWAIT;
	if (s->root_pgno == PGNO_INVALID)
		s->root_pgno = s->cp->root;
	s->saved_pg = s->root_pgno;
	s->saved_level = BT_NO_LEVEL;
	s->recno = 0;
	s->indx = 0;
	*s->exactp = 0;
	if (dbc->flags & DBC_OPD)
		s->func = dbp->dup_compare == NULL ?
		    __bam_compare_default : dbp->dup_compare;
	else
		s->func = ((BTREE *)dbp->bt_internal)->bt_compare;
	/* A search for the first or last slot may have no key. */
	s->bytes_order = s->func == __bam_compare_default && s->key != NULL;
	if (s->bytes_order)
		__bam_search_key_init(&s->sk, s->key);

	if (!__bam_opt_usable(dbc, s->flags, s->slevel, s->recnop, s->func))
		return (BT_SEARCH_ROOT);
	s->lock_mode = FLD_ISSET(s->flags, SR_WRITE) ?
	    DB_LOCK_WRITE : DB_LOCK_READ;
	DB_ERR(__bam_opt_search_leaf(dbc, s->root_pgno, s->key, s->lock_mode,
	    &s->child, &s->lock, &opt_found));
	if (!opt_found)
		return (BT_SEARCH_ROOT);
	s->get_mode = s->lock_mode == DB_LOCK_WRITE ? DB_MPOOL_DIRTY : 0;
	s->level = LEAF_LEVEL + 1;
	s->stack = s->keep_stack = 1;
	s->lock_all = s->lock_mode == DB_LOCK_WRITE;
	return (BT_SEARCH_FETCH);

err:	s->ret = ret;
	return (BT_SEARCH_ERR);
}

/*
 * __bam_search_key --
 *	Search from root_pgno (the cursor's root when PGNO_INVALID) for key
 *	to the level slevel, as flags (SR_*) ask, leaving on the cursor's
 *	stack what they ask to keep; *exactp is whether the key was found,
 *	and *recnop, when given, its record number.
 */
int
__bam_search_key(DBC *dbc, db_pgno_t root_pgno, const DBT *key,
    uint32_t flags, int slevel, db_recno_t *recnop, int *exactp)
{
	BT_SEARCH s;
	int ret, step;

	s.dbc = dbc;
	s.cp = BT_CURSOR_OF(dbc);
	s.dbp = dbc->dbp;
	s.key = key;
	s.root_pgno = root_pgno;
	s.flags = flags;
	s.slevel = slevel;
	s.recnop = recnop;
	s.exactp = exactp;
	s.ret = 0;
	for (step = __bam_search_start(&s);;)
		switch (step) {
		case BT_SEARCH_ROOT:
			step = __bam_search_root(&s);
			break;
		case BT_SEARCH_PAGE:
			step = __bam_search_page(&s);
			break;
		case BT_SEARCH_MISS:
			step = __bam_search_miss(&s);
			break;
		case BT_SEARCH_DESCEND:
			step = __bam_search_descend(&s);
			break;
		case BT_SEARCH_LOCK:
			step = __bam_search_lock(&s);
			break;
		case BT_SEARCH_WAIT:
			step = __bam_search_wait(&s);
			break;
		case BT_SEARCH_FETCH:
			step = __bam_search_fetch(&s);
			break;
		case BT_SEARCH_NEXT_PAGE:
			step = __bam_search_next_page(&s);
			break;
		case BT_SEARCH_FOUND:
			step = __bam_search_found(&s);
			break;
		case BT_SEARCH_POSITIONS:
			/* Positions only: nothing stays pinned or locked. */
			ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, s.h,
			    dbc->priority);
			s.h = NULL;
			DB_TRET(__bam_lock_release(dbc, &s.lock));
			if (ret != 0) {
				s.ret = ret;
				step = BT_SEARCH_ERR;
				break;
			}
			step = BT_SEARCH_DONE;
			break;
		case BT_SEARCH_DONE:
			return (__bam_lock_release(dbc, &s.saved_lock));
		default:
			goto err;
		}

err:	if (s.h != NULL)
		(void)__memp_fput(BT_MPF(dbc), dbc->thread_info, s.h,
		    dbc->priority);
	if (s.parent_h != NULL)
		(void)__memp_fput(BT_MPF(dbc), dbc->thread_info, s.parent_h,
		    dbc->priority);
	if (LOCK_ISSET(s.lock))
		(void)__db_pagelock_put(dbc, &s.lock);
	(void)__bam_lock_release(dbc, &s.saved_lock);
	(void)__bam_stack_release(dbc, 0);
	return (s.ret);
}
