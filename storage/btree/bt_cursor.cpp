/*
 * btree/bt_cursor.cpp --
 *	The B-tree cursor: its state (BT_CURSOR) with set-up, reset, clone
 *	and free; the positioning primitives (take and give up a position
 *	with lock coupling, step forward, step back, the cursor search with
 *	its fast path through the last-insert hint); and the access-method
 *	get for every get code.  Put, delete and close are bt_cput.cpp.
 *
 *	States: unpositioned (pgno 0) or positioned on (pgno, indx) with
 *	lock held.  A positioning operation leaves the page pinned; the
 *	cursor layer puts it back at the end of the call, or on a primary
 *	B-tree keeps it pinned without its latch (kept) so that the next
 *	call latches the same buffer again without looking it up and, with
 *	the lock still held, without asking for the lock.  C_DELETED marks
 *	a position whose item some cursor deleted; a get that moves clears
 *	it.
 */
#include "kdb_int.h"
#include "db/cursor/db_am_calls.h"
#include "btree/bt_item.h"

#define	BT_MPF(dbc)	((dbc)->dbp->cache_file)

static int __bamc_close(DBC *dbc, db_pgno_t root_pgno, int *rmroot);
static int __bamc_check_leaf(DBC *dbc, PAGE *pg);

/* -------------------------------------------------------------------------
 * The kept page: the buffer of the position, pinned and unlatched
 * between calls.  Whatever moves the cursor meanwhile (a split, a merge,
 * compaction) changes pgno and indx only; the buffer is latched again
 * only while it is still pgno's current image, and put back otherwise.
 * A page of a read-only mapping (kept_mapped) is kept the same way with
 * nothing pinned: it is used again only while the mapping serves gets
 * and it is still pgno's page.
 */

/* Put back the kept page, if any. */
static int
__bamc_kept_drop(DBC *dbc)
{
	BT_CURSOR *cp;
	PAGE *pg;

	cp = BT_CURSOR_OF(dbc);
	if ((pg = cp->kept) == NULL)
		return (0);
	cp->kept = NULL;
	if (cp->kept_mapped) {
		cp->kept_mapped = 0;
		return (0);
	}
	return (__memp_fkept_put(BT_MPF(dbc), dbc->thread_info, pg,
	    dbc->priority));
}

/*
 * Whether the mapped page the cursor keeps may still be read as pgno's:
 * the mapping serves gets, and the page is the position's.
 */
static inline int
__bamc_kept_mapped_valid(DBC *dbc, const PAGE *pg)
{
	return (__memp_fmapped_valid(BT_MPF(dbc)) &&
	    __atomic_load_n(&PGNO(pg), __ATOMIC_RELAXED) ==
	    BT_CURSOR_OF(dbc)->pgno);
}

/*
 * Make the kept page the cursor's pinned, latched page when it is still
 * the page of the position: *takenp is 1 then; else it is put back.
 */
static int
__bamc_kept_take(DBC *dbc, int *takenp)
{
	BT_CURSOR *cp;
	PAGE *pg;
	int ret;

	*takenp = 0;
	cp = BT_CURSOR_OF(dbc);
	if ((pg = cp->kept) == NULL)
		return (0);
	if (cp->page != NULL || cp->pgno == PGNO_INVALID)
		return (__bamc_kept_drop(dbc));
	if (cp->kept_mapped)
		/* A mapped page is handed out unpinned, as a get would. */
		*takenp = __bamc_kept_mapped_valid(dbc, pg);
	else
		DB_RET(__memp_fkept_latch(BT_MPF(dbc), dbc->thread_info, pg,
		    cp->pgno, takenp));
	if (!*takenp)
		return (__bamc_kept_drop(dbc));
	cp->kept = NULL;
	cp->kept_mapped = 0;
	cp->page = pg;
	if ((ret = __bamc_check_leaf(dbc, pg)) != 0) {
		*takenp = 0;
		(void)__memp_fput(BT_MPF(dbc), dbc->thread_info, pg,
		    dbc->priority);
		cp->page = NULL;
	}
	return (ret);
}

/*
 * __bamc_keep_page --
 *	At the end of a call that leaves a cursor of a primary B-tree on its
 *	page, keep the page pinned for the next call (when the cache lets
 *	it) instead of putting it back.  Cursors of one operation (DB->get,
 *	the internal cursors of the other calls), which close at once, and
 *	cursors in duplicate trees put theirs back.
 */
int
__bamc_keep_page(DBC *dbc)
{
	BT_CURSOR *cp;
	int kept;

	cp = BT_CURSOR_OF(dbc);
	if (dbc->dbtype != DB_BTREE || cp == NULL || cp->page == NULL ||
	    cp->kept != NULL || cp->opd != NULL ||
	    (dbc->flags & (DBC_OPD | DBC_UNLISTED | DBC_RMW | DBC_TRANSIENT |
	    DBC_FOR_DB_GET)) ||
	    cp->pgno == PGNO_INVALID || PGNO(cp->page) != cp->pgno ||
	    DB_IS_COMPRESSED(dbc->dbp))
		return (0);
	/* A page of the mapping needs no pin: kept while the mapping serves. */
	if (__memp_fmapped_is(BT_MPF(dbc), cp->page)) {
		if (__memp_fmapped_valid(BT_MPF(dbc))) {
			cp->kept = cp->page;
			cp->kept_mapped = 1;
			cp->page = NULL;
		}
		return (0);
	}
	DB_RET(__memp_fkeep(BT_MPF(dbc), dbc->thread_info, cp->page, &kept));
	if (kept) {
		cp->kept = cp->page;
		cp->page = NULL;
	}
	return (0);
}

/*
 * The access method's close: the kept page first.  A cursor that holds
 * nothing (no page, kept page, lock or duplicate cursor, and no deleted
 * item to remove), as the cursor of a get served by the unlatched leaf
 * read is, only has its position forgotten.
 */
static int
__bamc_close(DBC *dbc, db_pgno_t root_pgno, int *rmroot)
{
	BT_CURSOR *cp;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	if (cp->kept == NULL && cp->page == NULL && cp->opd == NULL &&
	    !(cp->flags & C_DELETED) && !LOCK_ISSET(cp->lock)) {
		cp->lock_mode = DB_LOCK_NG;
		cp->stream_start_pgno = PGNO_INVALID;
		return (0);
	}
	ret = __bamc_kept_drop(dbc);
	/*
	 * With no item marked deleted under the cursor or its duplicate
	 * cursor (a put's cursor), there is nothing to remove: only the
	 * pages and locks go, as the close of the position would do.
	 */
	if (!(cp->flags & C_DELETED) && (cp->opd == NULL ||
	    !(BT_CURSOR_OF(cp->opd)->flags & C_DELETED))) {
		if (cp->opd != NULL)
			DB_TRET(__bamc_discard(cp->opd));
		DB_TRET(__bamc_discard(dbc));
		return (ret);
	}
	DB_TRET(__bamc_close_position(dbc, root_pgno, rmroot));
	return (ret);
}

/* -------------------------------------------------------------------------
 * State.
 */

int
__bamc_setup(DBC *dbc, DBTYPE dbtype)
{
	BT_CURSOR *cp;

	if (dbc->internal == NULL) {
		DB_RET(__os_calloc(dbc->env, 1, sizeof(BT_CURSOR) +
		    DBC_ALLOC_PAD, &cp));
		cp->key1.flags = cp->key2.flags = DB_DBT_USERMEM;
		cp->data1.flags = cp->data2.flags = DB_DBT_USERMEM;
		cp->compressed.flags = DB_DBT_USERMEM;
		cp->del_key.flags = cp->del_data.flags = DB_DBT_USERMEM;
		dbc->internal = cp;
	}
	dbc->am_bulk = __bamc_bulk_get;
	dbc->am_close = __bamc_close;
	dbc->am_destroy = __bamc_free;
	dbc->am_writelock = __bamc_upgrade_lock;
	if (dbtype == DB_BTREE) {
		dbc->am_del = __bamc_mark_deleted;
		dbc->am_get = __bamc_get;
		dbc->am_put = __bamc_put;
	} else {
		dbc->am_del = __ramc_remove;
		dbc->am_get = __ramc_get;
		dbc->am_put = __ramc_store;
	}
	return (0);
}

/*
 * Forget a cursor's position: its kept page, lock, stack and record
 * walk.  The fields that follow from the handle alone are left as they
 * are, for __bamc_reset or a cursor that already has them.
 */
static int
__bamc_clear_position(DBC *dbc, BTREE *t)
{
	BT_CURSOR *cp;

	cp = BT_CURSOR_OF(dbc);
	if (cp->kept != NULL)
		DB_RET(__bamc_kept_drop(dbc));
	if (cp->root == PGNO_INVALID)
		cp->root = t->bt_root;
	LOCK_INIT(cp->lock);
	cp->lock_mode = DB_LOCK_NG;
	if (cp->sp == NULL) {
		cp->sp = cp->stack;
		cp->esp = cp->stack + BT_STACK_INLINE;
	}
	__bam_stack_clear(cp);
	cp->prevKey = cp->prevData = NULL;
	cp->currentKey = cp->currentData = NULL;
	cp->compcursor = cp->compend = NULL;
	cp->prevcursor = cp->prev2cursor = NULL;
	__bamc_compressed_clear(cp);		/* compressed position */
	cp->recno = 0;
	cp->order = 0;
	/* A reused cursor may belong to another handle's file now. */
	cp->warm_hp = cp->ahead_hp = NULL;
	cp->warm_pgno = cp->ahead_pgno = PGNO_INVALID;
	return (0);
}

int
__bamc_reset(DBC *dbc)
{
	BT_CURSOR *cp;
	BTREE *t;
	DB *dbp;
	uint32_t hdr, minkey;

	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bamc_clear_position(dbc, t));
	hdr = F_ISSET(dbp, DB_AM_ENCRYPT) ? 38U :
	    F_ISSET(dbp, DB_AM_CHKSUM) ? 6U : 0U;
	minkey = (dbc->flags & DBC_OPD) ? 2U : t->bt_minkey;
	cp->ovflsize = BT_OVFLSIZE(dbp->page_size, hdr + SIZEOF_PAGE, minkey);
	cp->pg_overhead = (db_indx_t)P_OVERHEAD(dbp);
	cp->flags = 0;
	if ((dbc->flags & DBC_OPD) || dbc->dbtype == DB_RECNO ||
	    F_ISSET(dbp, DB_AM_RECNUM)) {
		cp->flags |= C_RECNUM;
		if (((dbc->flags & DBC_OPD) && dbc->dbtype == DB_RECNO) ||
		    F_ISSET(dbp, DB_AM_RECNUM | DB_AM_RENUMBER))
			cp->flags |= C_RENUMBER;
	}
	return (0);
}

/*
 * __bamc_reset_reused --
 *	Reset a cursor that __bamc_reset set up before on the same open
 *	handle and type, with the same DBC_OPD setting: the overflow size and
 *	the record-number flags follow from those alone, so they are kept and
 *	only the position goes.
 */
int
__bamc_reset_reused(DBC *dbc)
{
	BT_CURSOR *cp;

	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bamc_clear_position(dbc, (BTREE *)dbc->dbp->bt_internal));
	cp->flags &= C_RECNUM | C_RENUMBER;
	return (0);
}

int
__bamc_free(DBC *dbc)
{
	BT_CURSOR *cp;
	ENV *env;

	if ((cp = BT_CURSOR_OF(dbc)) == NULL)
		return (0);
	env = dbc->env;
	if (cp->sp != NULL && cp->sp != cp->stack)
		__os_free(env, cp->sp);
	__os_free(env, cp->key1.data);
	__os_free(env, cp->key2.data);
	__os_free(env, cp->data1.data);
	__os_free(env, cp->data2.data);
	__os_free(env, cp->compressed.data);
	__os_free(env, cp->del_key.data);
	__os_free(env, cp->del_data.data);
	__os_free(env, cp->rdata.data);
	__os_free(env, cp->split_images);
	__bamc_compressed_free(cp);		/* compressed position */
	__bam_opt_route_free(env, cp->opt_route);
	__os_free(env, cp);
	dbc->internal = NULL;
	return (0);
}

/*
 * A clone of a cursor takes its threshold, record number and flags, and
 * on a compressed tree its compressed position.
 */
int
__bamc_clone(DBC *orig, DBC *copy, uint32_t flags)
{
	BT_CURSOR *ocp, *ncp;

	ocp = BT_CURSOR_OF(orig);
	ncp = BT_CURSOR_OF(copy);
	ncp->ovflsize = ocp->ovflsize;
	ncp->recno = ocp->recno;
	ncp->order = ocp->order;
	ncp->flags = ocp->flags;
	return (__bamc_compressed_dup(orig, copy, flags));
}

int
__bamc_compare_positions(DBC *dbc, DBC *other, int *resultp)
{
	BT_CURSOR *bcp, *obcp;

	bcp = BT_CURSOR_OF(dbc);
	obcp = BT_CURSOR_OF(other);
	DB_ASSERT(dbc->env, bcp->pgno == obcp->pgno);
	DB_ASSERT(dbc->env, bcp->indx == obcp->indx);
	*resultp = ((bcp->flags & C_DELETED) != 0) !=
	    ((obcp->flags & C_DELETED) != 0) ? 1 : 0;
	return (0);
}

/* -------------------------------------------------------------------------
 * Positions.
 */

db_lockmode_t
__bamc_move_mode(DBC *dbc)
{
	if (dbc->flags & DBC_OPD)
		return (DB_LOCK_NG);
	return ((dbc->flags & DBC_RMW) ? DB_LOCK_WRITE : DB_LOCK_READ);
}

/* The step between positions: a pair on a primary B-tree leaf. */
static uint32_t
__bamc_step(DBC *dbc)
{
	return (dbc->dbtype == DB_BTREE && !(dbc->flags & DBC_OPD) ? 2U : 1U);
}

/*
 * A page a cursor stands on must be a leaf of its tree; its slots and
 * items were checked when it was read in.
 */
static int
__bamc_check_leaf(DBC *dbc, PAGE *pg)
{
	switch (TYPE(pg)) {
	case P_LBTREE:
	case P_DUP_LEAF:
	case P_RECNO_LEAF:
		return (0);
	default:
		return (__db_page_format_error(dbc->env, PGNO(pg)));
	}
}

/*
 * The buffer a step onto a neighbouring leaf reuses when the leaf is not
 * cached: that of the leaf the scan read in last (read_pgno).
 */
static inline db_pgno_t
__bamc_step_reuse(const BT_CURSOR *cp)
{
	return (cp->read_pgno);
}

/*
 * Move the cursor onto page pgno under a lock of mode (none for DB_LOCK_NG;
 * lflags for the lock request) and pin it, the page got with gflags
 * (DB_MPOOL_DIRTY for a page about to be written), checking that it is a
 * leaf when check says so.  A scan going on to the neighbouring leaf names
 * the leaf it leaves in from (PGNO_INVALID for any other move): a miss may
 * then take the buffer of read_pgno, and a page read in becomes read_pgno.
 */
static int
__bamc_acquire_in(DBC *dbc, db_pgno_t pgno, db_lockmode_t mode,
    uint32_t lflags, uint32_t gflags, int check, db_pgno_t from)
{
	BT_CURSOR *cp;
	db_pgno_t pg;
	int missed, ret, taken;

	cp = BT_CURSOR_OF(dbc);
	/* The kept page of the position, under the lock the cursor holds. */
	if (cp->kept != NULL) {
		if (pgno == cp->pgno && cp->page == NULL && (mode == DB_LOCK_NG ||
		    !__bamc_std_locking(dbc) || (LOCK_ISSET(cp->lock) &&
		    (cp->lock_mode == mode || cp->lock_mode == DB_LOCK_WRITE)))) {
			DB_RET(__bamc_kept_take(dbc, &taken));
			if (taken)
				return (0);
		} else
			DB_RET(__bamc_kept_drop(dbc));
	}
	if (pgno != cp->pgno)
		cp->pgno = PGNO_INVALID;
	if (cp->page != NULL) {
		ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
		DB_RET(ret);
	}
	if (__bamc_std_locking(dbc) && mode != DB_LOCK_NG)
		DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_COUPLE, pgno, mode,
		    lflags, &cp->lock));
	pg = pgno;
	DB_RET(__memp_page_get_reuse(BT_MPF(dbc), &pg, dbc->thread_info,
	    dbc->txn, gflags, from != PGNO_INVALID ? __bamc_step_reuse(cp) :
	    PGNO_INVALID, &missed, &cp->page));
	if (from != PGNO_INVALID && missed)
		cp->read_pgno = pgno;
	if (check && (ret = __bamc_check_leaf(dbc, cp->page)) != 0) {
		(void)__memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
		return (ret);
	}
	cp->pgno = pgno;
	if (mode != DB_LOCK_NG)
		cp->lock_mode = mode;
	return (0);
}

static int
__bamc_acquire_flags(DBC *dbc, db_pgno_t pgno, db_lockmode_t mode,
    uint32_t lflags, uint32_t gflags, int check)
{
	return (__bamc_acquire_in(dbc, pgno, mode, lflags, gflags, check,
	    PGNO_INVALID));
}

int
__bamc_acquire(DBC *dbc, db_pgno_t pgno, db_lockmode_t mode)
{
	return (__bamc_acquire_flags(dbc, pgno, mode, 0, 0, 1));
}

/* __bamc_acquire of a scan's next leaf, leaving leaf from. */
static int
__bamc_acquire_next_leaf(DBC *dbc, db_pgno_t pgno, db_pgno_t from)
{
	return (__bamc_acquire_in(dbc, pgno, __bamc_move_mode(dbc), 0, 0, 1,
	    from));
}

int
__bamc_discard(DBC *dbc)
{
	BT_CURSOR *cp;
	int ret, t_ret;

	cp = BT_CURSOR_OF(dbc);
	ret = __bamc_kept_drop(dbc);
	if (cp->page != NULL) {
		DB_TRET(__memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
		    dbc->priority));
		cp->page = NULL;
	}
	if ((t_ret = __db_pagelock_put(dbc, &cp->lock)) == 0) {
		if (!LOCK_ISSET(cp->lock))
			cp->lock_mode = DB_LOCK_NG;
	} else
		DB_TRET(t_ret);
	cp->stream_start_pgno = PGNO_INVALID;
	return (ret);
}

/* Pin the cursor's page when it is not pinned: its lock is held. */
static int
__bamc_pin(DBC *dbc)
{
	BT_CURSOR *cp;
	db_pgno_t pg;
	int ret, taken;

	cp = BT_CURSOR_OF(dbc);
	if (cp->page != NULL)
		return (0);
	DB_RET(__bamc_kept_take(dbc, &taken));
	if (taken)
		return (0);
	pg = cp->pgno;
	DB_RET(__memp_page_get(BT_MPF(dbc), &pg, dbc->thread_info, dbc->txn,
	    0, &cp->page));
	if ((ret = __bamc_check_leaf(dbc, cp->page)) != 0) {
		(void)__memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
	}
	return (ret);
}

int
__bamc_step_next(DBC *dbc, int initial_move, int deleted_ok)
{
	BT_CURSOR *cp;
	db_pgno_t next;
	uint32_t step;

	cp = BT_CURSOR_OF(dbc);
	step = __bamc_step(dbc);
	if (cp->page == NULL)
		DB_RET(__bamc_acquire(dbc, cp->pgno, __bamc_move_mode(dbc)));
	if (initial_move)
		cp->indx = (db_indx_t)(cp->indx + step);
	for (;;) {
		if (cp->indx >= NUM_ENT(cp->page)) {
			if ((next = NEXT_PGNO(cp->page)) == PGNO_INVALID)
				return (DB_NOTFOUND);
			DB_RET(__bamc_acquire_next_leaf(dbc, next,
			    PGNO(cp->page)));
			cp->indx = 0;
			continue;
		}
		if (!deleted_ok && __bamc_is_deleted(dbc, cp->page, cp->indx)) {
			cp->indx = (db_indx_t)(cp->indx + step);
			continue;
		}
		return (0);
	}
}

/*
 * __bam_page_prefetch --
 *	Ask for the head and index array and the item area of a leaf a scan
 *	reaches next or has just reached: its items lie in the order they
 *	were put, so the scan's reads would otherwise miss the cache one line
 *	at a time.  The page may be read without its latch: the bounds only
 *	choose addresses inside it.
 */
void
__bam_page_prefetch(DB *dbp, PAGE *pg)
{
	const uint8_t *p, *end, *inp_end;
	uint32_t hoff;

	end = (const uint8_t *)pg + dbp->page_size;
	hoff = __atomic_load_n(&HOFFSET(pg), __ATOMIC_RELAXED);
	inp_end = (const uint8_t *)pg + P_OVERHEAD(dbp) +
	    (uint32_t)__atomic_load_n(&NUM_ENT(pg), __ATOMIC_RELAXED) *
	    sizeof(db_indx_t);
	for (p = (const uint8_t *)pg; p < inp_end && p < end; p += 64)
		__builtin_prefetch(p);
	p = (const uint8_t *)pg + (hoff == 0 ? dbp->page_size : hoff);
	/* Eight lines a turn: the item area is most of the page. */
	for (p -= (uintptr_t)p % 64; p + 512 <= end; p += 512) {
		__builtin_prefetch(p);
		__builtin_prefetch(p + 64);
		__builtin_prefetch(p + 128);
		__builtin_prefetch(p + 192);
		__builtin_prefetch(p + 256);
		__builtin_prefetch(p + 320);
		__builtin_prefetch(p + 384);
		__builtin_prefetch(p + 448);
	}
	for (; p < end; p += 64)
		__builtin_prefetch(p);
}

/*
 * __bam_scan_prefetch --
 *	While a scan reads the item at pos (counted in its direction) of the
 *	nent items of a leaf, warm the leaf it reaches next, next: its
 *	bucket in the cache and its lock's bucket at the first item, the
 *	bucket latch and the buffer's head a third of the way through, the
 *	buffer latch and the item area at two thirds, so that each step
 *	finds the lines the one before asked for.
 */
/* Warm the lock bucket of page next's read lock. */
static inline __attribute__((always_inline)) void
__bam_scan_prefetch_lock(DBC *dbc, db_pgno_t next)
{
	DB_LOCK_ILOCK obj;
	DBT objdbt;

	obj = dbc->lock_object;
	obj.pgno = next;
	obj.type = DB_PAGE_LOCK;
	memset(&objdbt, 0, sizeof(objdbt));
	objdbt.data = &obj;
	objdbt.size = (uint32_t)sizeof(obj);
	__lock_prefetch(dbc->env, &objdbt);
}

/*
 * The first step of __bam_scan_prefetch, as a scan enters a leaf whose
 * next one is page next; locking tells whether the cursor takes page locks
 * (__bamc_std_locking).
 */
static inline __attribute__((always_inline)) void
__bam_scan_prefetch_first(DBC *dbc, db_pgno_t next, int locking)
{
	BT_CURSOR *cp;
	DB *dbp;
	DB_MPOOL_BUCKET *hp;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	/* The bucket, worked out once for the three steps. */
	hp = __memp_fprefetch_bucket(dbp->cache_file, next);
	cp->warm_hp = hp;
	cp->warm_pgno = next;
	(void)__memp_fprefetch_in(dbp->cache_file, hp, next, 0);
	if (next != PGNO_INVALID && locking)
		__bam_scan_prefetch_lock(dbc, next);
}

void
__bam_scan_prefetch(DBC *dbc, db_pgno_t next, uint32_t pos, uint32_t nent)
{
	BT_CURSOR *cp;
	DB *dbp;
	DB_MPOOL_BUCKET *hp;
	PAGE *npg;
	uint32_t third;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	third = (nent / 3) & ~1U;
	if (pos == 0) {
		__bam_scan_prefetch_first(dbc, next, __bamc_std_locking(dbc));
		return;
	}
	if (pos != third && pos != 2 * third)
		return;
	hp = next == cp->warm_pgno && next != PGNO_INVALID ? cp->warm_hp :
	    __memp_fprefetch_bucket(dbp->cache_file, next);
	if (pos == third)
		(void)__memp_fprefetch_in(dbp->cache_file, hp, next, 1);
	else if ((npg = (PAGE *)__memp_fprefetch_in(dbp->cache_file, hp, next,
	    2)) != NULL)
		__bam_page_prefetch(dbp, npg);
}

static db_indx_t __bamc_warm_next(uint32_t op, uint32_t pos, uint32_t nent);

/* Whether pair indx of a leaf is live, with on-page data. */
static int
__bamc_plain_pair(DBC *dbc, PAGE *pg, uint32_t indx)
{
	return (indx + 1 < NUM_ENT(pg) && !__bamc_is_deleted(dbc, pg, indx) &&
	    B_TYPE(GET_BLEAF(dbc->dbp, pg, indx + 1)->type) != B_DUPREF);
}

/*
 * The read lock of leaf next that a step onto it from a leaf's edge takes
 * without waiting, in *nlockp, when the cursor locks (*lockingp): 0,
 * DB_LOCK_NOTGRANTED (the general path makes the step) or an error.
 */
static inline __attribute__((always_inline)) int
__bamc_neighbour_lock(DBC *dbc, db_pgno_t next, int *lockingp,
    DB_LOCK *nlockp)
{
	LOCK_INIT(*nlockp);
	if (!(*lockingp = __bamc_std_locking(dbc)))
		return (0);
	return (__db_pagelock_try(dbc, next, DB_LOCK_READ, nlockp));
}

/*
 * Step from the first (DB_PREV) or last (DB_NEXT) pair of the cursor's
 * leaf to the nearest pair of the neighbouring leaf when that pair is
 * live, on-page data: its lock is taken without waiting, the current
 * page goes back before the next is latched (pages are never latched
 * right to left), and the lock of the page left stays held until the
 * step settles.  Anything unusual leaves the position as it was (its
 * page possibly put back) for the general path.
 */
static int
__bamc_step_across(DBC *dbc, uint32_t op, BT_STEP_UNDO *undo, int *movedp)
{
	BT_CURSOR *cp;
	DB_LOCK nlock;
	PAGE *npg;
	db_pgno_t next, pg;
	uint32_t indx;
	int locking, missed, ret;

	/* A leaf not cached may take the buffer of the one left (read_pgno). */
	cp = BT_CURSOR_OF(dbc);
	next = op == DB_NEXT ? NEXT_PGNO(cp->page) : PREV_PGNO(cp->page);
	if (next == PGNO_INVALID)
		return (0);
	if ((ret = __bamc_neighbour_lock(dbc, next, &locking, &nlock)) != 0)
		return (ret == DB_LOCK_NOTGRANTED ? 0 : ret);
	ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
	    dbc->priority);
	cp->page = NULL;
	npg = NULL;
	pg = next;
	if (ret == 0)
		ret = __memp_page_get_reuse(BT_MPF(dbc), &pg, dbc->thread_info,
		    dbc->txn, 0, __bamc_step_reuse(cp), &missed, &npg);
	if (ret != 0)
		goto refuse;
	if (missed)
		cp->read_pgno = next;
	if (TYPE(npg) != P_LBTREE || NUM_ENT(npg) < 2 ||
	    (NUM_ENT(npg) & 1) != 0 || (op == DB_NEXT ?
	    PREV_PGNO(npg) : NEXT_PGNO(npg)) != cp->pgno)
		goto refuse;
	__bam_page_prefetch(dbc->dbp, npg);
	__bam_scan_prefetch(dbc, op == DB_NEXT ? NEXT_PGNO(npg) :
	    PREV_PGNO(npg), 0, NUM_ENT(npg));
	indx = op == DB_NEXT ? 0U : (uint32_t)NUM_ENT(npg) - 2U;
	if (!__bamc_plain_pair(dbc, npg, indx))
		goto refuse;
	undo->crossed = 1;
	undo->lock = cp->lock;
	if (locking)
		cp->lock = nlock;
	cp->pgno = next;
	cp->indx = (db_indx_t)indx;
	cp->page = npg;
	cp->warm_at = __bamc_warm_next(op, 0, NUM_ENT(npg));
	*movedp = 1;
	return (0);

refuse:	if (npg != NULL)
		DB_TRET(__memp_fput(BT_MPF(dbc), dbc->thread_info, npg,
		    dbc->priority));
	if (LOCK_ISSET(nlock))
		DB_TRET(__db_pagelock_put(dbc, &nlock));
	return (ret);
}

/*
 * __bamc_step_on_page --
 *	Move a positioned cursor of a primary B-tree to the next pair
 *	(DB_NEXT) or the previous one (DB_PREV) when that pair is live,
 *	on-page data on the page the cursor stands on (the lock the cursor
 *	holds covers it, so the move needs no new lock and no copy of the
 *	cursor), or the nearest one on the neighbouring leaf.  *movedp is 1
 *	after the move, and undo tells __bamc_step_settle where it started;
 *	0 when the general path must make it (the position is unchanged, the
 *	page may stay pinned).
 */
int
__bamc_step_on_page(DBC *dbc, uint32_t op, BT_STEP_UNDO *undo, int *movedp)
{
	BT_CURSOR *cp;
	PAGE *pg;
	uint32_t indx;

	*movedp = 0;
	cp = BT_CURSOR_OF(dbc);
	undo->crossed = 0;
	if (dbc->dbtype != DB_BTREE || (dbc->flags & (DBC_OPD | DBC_RMW)) ||
	    cp->opd != NULL || cp->pgno == PGNO_INVALID ||
	    (cp->flags & (C_DELETED | C_RECNUM)))
		return (0);
	if (__bamc_std_locking(dbc) &&
	    (!LOCK_ISSET(cp->lock) || cp->lock_mode != DB_LOCK_READ))
		return (0);
	DB_RET(__bamc_pin(dbc));
	pg = cp->page;
	if (TYPE(pg) != P_LBTREE)
		return (0);
	undo->pgno = cp->pgno;
	undo->indx = cp->indx;
	if (op == DB_NEXT) {
		indx = (uint32_t)cp->indx + 2U;
		if (indx >= NUM_ENT(pg)) {
			/* Only from the last pair: the general path skips. */
			if ((uint32_t)cp->indx + 2U != NUM_ENT(pg))
				return (0);
			return (__bamc_step_across(dbc, op, undo, movedp));
		}
	} else if (cp->indx >= 2U)
		indx = (uint32_t)cp->indx - 2U;
	else if (cp->indx == 0)
		return (__bamc_step_across(dbc, op, undo, movedp));
	else
		return (0);
	if (!__bamc_plain_pair(dbc, pg, indx))
		return (0);
	cp->indx = (db_indx_t)indx;
	*movedp = 1;
	return (0);
}

/*
 * Where an item of len bytes goes in dbt without an allocation, under the
 * rules of __db_copy_to_user_dbt: the caller's buffer, or mem (the
 * cursor's reusable one) when dbt has no memory flag.  NULL when the
 * copy needs memory or a flag's own handling (the latched path then
 * returns the item).
 */
static inline __attribute__((always_inline)) uint8_t *
__bamc_room(DBT *dbt, uint32_t len, const DBT *mem)
{
	/* No flag, a scan's usual item, first: one test. */
	if (dbt->flags == 0)
		return (mem->data == NULL || mem->ulen < len ?
		    NULL : (uint8_t *)mem->data);
	if (dbt->flags & (DB_DBT_PARTIAL | DB_DBT_USERCOPY | DB_DBT_MALLOC))
		return (NULL);
	if (dbt->flags & DB_DBT_REALLOC)
		return (dbt->data == NULL || dbt->size == 0 || dbt->size < len ?
		    NULL : (uint8_t *)dbt->data);
	if (dbt->flags & DB_DBT_USERMEM)
		return (dbt->data == NULL || dbt->ulen < len ?
		    NULL : (uint8_t *)dbt->data);
	return (mem->data == NULL || mem->ulen < len ?
	    NULL : (uint8_t *)mem->data);
}

/*
 * Room for a pair's items of klen and dlen bytes in key and data, under
 * the rules of __bamc_room: 1 with *kdstp and *ddstp, else 0.  plain (a
 * constant where it is inlined) when the caller found that neither DBT
 * has a flag.
 */
static inline __attribute__((always_inline)) int
__bamc_pair_room_in(DBC *dbc, DBT *key, DBT *data, uint32_t klen,
    uint32_t dlen, uint8_t **kdstp, uint8_t **ddstp, int plain)
{
	uint8_t *ddst, *kdst;

	/* Neither with a memory flag, a scan's usual items: one test. */
	if (plain || (key->flags | data->flags) == 0) {
		kdst = (uint8_t *)dbc->ret_key->data;
		ddst = (uint8_t *)dbc->ret_data->data;
		if (kdst == NULL || dbc->ret_key->ulen < klen ||
		    ddst == NULL || dbc->ret_data->ulen < dlen)
			return (0);
	} else if ((kdst = __bamc_room(key, klen, dbc->ret_key)) == NULL ||
	    (ddst = __bamc_room(data, dlen, dbc->ret_data)) == NULL)
		return (0);
	*kdstp = kdst;
	*ddstp = ddst;
	return (1);
}

static inline __attribute__((always_inline)) int
__bamc_pair_room(DBC *dbc, DBT *key, DBT *data, uint32_t klen,
    uint32_t dlen, uint8_t **kdstp, uint8_t **ddstp)
{
	return (__bamc_pair_room_in(dbc, key, data, klen, dlen, kdstp, ddstp,
	    0));
}

/*
 * The item whose offset is slot off of a leaf of psize bytes (overhead
 * its index array's start), read once: its type, bytes and length when
 * its head and bytes lie inside the page (bt_item.h), else NULL.
 */
static inline const uint8_t *
__bamc_leaf_item(const PAGE *pg, uint32_t off, uint32_t overhead,
    uint32_t psize, uint32_t *typep, uint32_t *lenp)
{
	const BLEAF *bl;

	if ((bl = (const BLEAF *)__bam_item_head(pg, off, overhead,
	    psize)) == NULL)
		return (NULL);
	*typep = bl->type;
	*lenp = bl->len;
	return (__bam_item_fits(off, BLEAF_HSIZE, *lenp, psize) ?
	    bl->data : NULL);
}

/* Copy 16 bytes (one vector move, whatever the alignment). */
static inline __attribute__((always_inline)) void
__bamc_copy16(uint8_t *dst, const uint8_t *src)
{
	memcpy(dst, src, 16);
}

/*
 * Copy n bytes from src to dst, which do not overlap.  A scan copies every
 * pair it returns, and most items are short: up to 128 bytes the copy is
 * a few moves of 16 (or 8, 4, 1) bytes from either end, which may overlap
 * in the middle, and no call.
 */
static inline __attribute__((always_inline)) void
__bamc_copy_bytes(uint8_t *dst, const uint8_t *src, uint32_t n)
{
	if (n > 128) {
		memcpy(dst, src, n);
		return;
	}
	if (n > 16) {
		/* [0, 16 * k) and [n - 16 * k, n) for the least k that covers n. */
		__bamc_copy16(dst, src);
		if (n > 32) {
			__bamc_copy16(dst + 16, src + 16);
			if (n > 64) {
				__bamc_copy16(dst + 32, src + 32);
				__bamc_copy16(dst + 48, src + 48);
				__bamc_copy16(dst + n - 64, src + n - 64);
				__bamc_copy16(dst + n - 48, src + n - 48);
			}
			__bamc_copy16(dst + n - 32, src + n - 32);
		}
		__bamc_copy16(dst + n - 16, src + n - 16);
	} else if (n >= 8) {
		memcpy(dst, src, 8);
		memcpy(dst + n - 8, src + n - 8, 8);
	} else if (n >= 4) {
		memcpy(dst, src, 4);
		memcpy(dst + n - 4, src + n - 4, 4);
	} else if (n != 0) {
		dst[0] = src[0];
		dst[n / 2] = src[n / 2];
		dst[n - 1] = src[n - 1];
	}
}

/* How many pairs ahead of its step a scan warms the items' heads. */
#define	BT_SCAN_AHEAD	2U

/*
 * Warm the items of pair indx of pg, a leaf of nent entries whose index
 * array starts at overhead: the key's head and the data's first two lines
 * (a data item is seldom short).  The leaf's lines were asked for as the
 * scan went through the leaf before (__bam_scan_prefetch), but not all of
 * them stay in the nearest cache, and its items lie in the order they
 * were put: a step that finds its pair there saves waits in a row (the
 * key's head, the data's, then the data's bytes).  The offsets are read
 * without the latch and only choose addresses to prefetch, and a prefetch
 * never faults.  An index past either end (below 0 it wraps) warms
 * nothing.
 */
static inline __attribute__((always_inline)) void
__bamc_pair_prefetch(const PAGE *pg, uint32_t overhead, uint32_t indx,
    uint32_t nent)
{
	const uint16_t *inp;
	const uint8_t *p;

	if (indx + 1U >= nent)
		return;
	inp = (const uint16_t *)((const uint8_t *)pg + overhead);
	__builtin_prefetch((const uint8_t *)pg +
	    __atomic_load_n(&inp[indx], __ATOMIC_RELAXED));
	p = (const uint8_t *)pg +
	    __atomic_load_n(&inp[indx + 1U], __ATOMIC_RELAXED);
	__builtin_prefetch(p);
	__builtin_prefetch(p + 64);
}

/*
 * Copy pair indx of pg, a page of nent entries that no latch covers (nent
 * bounded by the page size already, overhead the start of its index
 * array), into key and data: 1 when it is a live pair of on-page items
 * inside the page and the copy needs no memory or flag handling of the
 * latched path.
 */
static inline __attribute__((always_inline)) int
__bamc_copy_pair(DBC *dbc, PAGE *pg, uint32_t overhead, uint32_t indx,
    uint32_t nent, DBT *key, DBT *data)
{
	const uint16_t *inp;
	const uint8_t *kp, *dp;
	uint8_t *kdst, *ddst;
	uint32_t dtype, klen, ktype, dlen, psize;

	if (indx + 1U >= nent)
		return (0);
	psize = dbc->dbp->page_size;
	/* P_INP(dbp, pg), with the overhead read once. */
	inp = (const uint16_t *)((const uint8_t *)pg + overhead);
	if ((kp = __bamc_leaf_item(pg, __atomic_load_n(&inp[indx],
	    __ATOMIC_RELAXED), overhead, psize, &ktype, &klen)) == NULL ||
	    (dp = __bamc_leaf_item(pg, __atomic_load_n(&inp[indx + 1U],
	    __ATOMIC_RELAXED), overhead, psize, &dtype, &dlen)) == NULL ||
	    B_TYPE(ktype) != B_ONPAGE || dtype != B_ONPAGE)
		return (0);
	if (!__bamc_pair_room(dbc, key, data, klen, dlen, &kdst, &ddst))
		return (0);
	__bamc_copy_bytes(kdst, kp, klen);
	__bamc_copy_bytes(ddst, dp, dlen);
	key->data = kdst;
	key->size = klen;
	data->data = ddst;
	data->size = dlen;
	return (1);
}

/*
 * The entry count of a leaf no latch covers (overhead the start of its
 * index array); 0 when it cannot be one.
 */
static inline __attribute__((always_inline)) uint32_t
__bamc_nent_unlatched(DB *dbp, PAGE *pg, uint32_t overhead)
{
	uint32_t nent;

	nent = __atomic_load_n(&NUM_ENT(pg), __ATOMIC_RELAXED);
	if (__atomic_load_n(&TYPE(pg), __ATOMIC_RELAXED) != P_LBTREE ||
	    overhead + 2U * nent > dbp->page_size)
		return (0);
	return (nent);
}

void (*__bamc_unlatched_hook)(DBC *dbc, PAGE *pg, int copied);

/* The test hook, before (copied 0) and after (1) the reads of a page. */
static void
__bamc_hook(DBC *dbc, PAGE *pg, int copied)
{
	if (__bamc_unlatched_hook != NULL)
		__bamc_unlatched_hook(dbc, pg, copied);
}

/*
 * The warm-up of an unlatched scan runs a third of a leaf further ahead
 * than __bam_scan_prefetch's.  Entering leaf npg, the scan warms the
 * bucket latch, buffer head and page head of the leaf after npg at once
 * (that leaf's bucket was warmed a third of the way through the leaf
 * before npg); a third of the way through npg (__bamc_scan_warm_in), that
 * leaf's items and the bucket of the leaf after it, whose number the page
 * head warmed at the entry gives, so that the page walks of both overlap.
 * The page images
 * are found as __memp_fprefetch_in's step 3 finds them, without the
 * buffer latch, which this scan never takes.  All of it reads only to
 * choose addresses to prefetch, and the bucket kept for the leaf after
 * npg (ahead_hp) is worked out from the page number kept with it
 * (ahead_pgno), which must be the one npg links to: a page changed or
 * gone meanwhile costs a warm-up of the wrong lines, and the bucket a
 * step across looks in is always its page's.
 */
static inline __attribute__((always_inline)) void
__bamc_scan_warm_enter(DBC *dbc, PAGE *npg, uint32_t op, int locking)
{
	BT_CURSOR *cp;
	db_pgno_t after;

	cp = BT_CURSOR_OF(dbc);
	after = __atomic_load_n(op == DB_NEXT ? &NEXT_PGNO(npg) :
	    &PREV_PGNO(npg), __ATOMIC_RELAXED);
	if (after == PGNO_INVALID || after != cp->ahead_pgno) {
		/* Its bucket not warmed yet: __bam_scan_prefetch's first step. */
		__bam_scan_prefetch_first(dbc, after, locking);
		return;
	}
	cp->warm_hp = cp->ahead_hp;
	cp->warm_pgno = after;
	(void)__memp_fprefetch_in(dbc->dbp->cache_file, cp->warm_hp, after,
	    1);
	if (locking)
		__bam_scan_prefetch_lock(dbc, after);
}

/*
 * The pair a step from the edge of page from in direction op reaches
 * first on npg, its neighbour, read without a latch: copied into key and
 * data (__bamc_copy_pair), with *nentp and *indxp npg's entry count and
 * the pair's index, when npg is a leaf of pairs linking back to from; 0
 * else.  The pairs after it, which the steps' own warm-up
 * (__bamc_pair_at) comes too late for, are asked for.
 */
static inline __attribute__((always_inline)) int
__bamc_neighbour_pair(DBC *dbc, PAGE *npg, uint32_t op, db_pgno_t from,
    DBT *key, DBT *data, uint32_t *nentp, uint32_t *indxp)
{
	db_pgno_t back;
	uint32_t ahead, indx, nent, overhead;

	back = __atomic_load_n(op == DB_NEXT ? &PREV_PGNO(npg) :
	    &NEXT_PGNO(npg), __ATOMIC_RELAXED);
	/* Not 0: the callers tested it. */
	overhead = BT_CURSOR_OF(dbc)->pg_overhead;
	nent = __bamc_nent_unlatched(dbc->dbp, npg, overhead);
	indx = op == DB_NEXT ? 0U : nent - 2U;
	for (ahead = 1; ahead <= BT_SCAN_AHEAD; ++ahead)
		__bamc_pair_prefetch(npg, overhead, op == DB_NEXT ?
		    2U * ahead : nent - 2U - 2U * ahead, nent);
	*nentp = nent;
	*indxp = indx;
	return (nent >= 2 && (nent & 1) == 0 && back == from &&
	    __bamc_copy_pair(dbc, npg, overhead, indx, nent, key, data));
}

/*
 * Move the cursor onto pair indx of npg, page next, kept in place of the
 * page it leaves, under *nlockp, the new leaf's lock, when locking:
 * *olockp is the lock of the leaf left, which the caller gives up.
 */
static inline __attribute__((always_inline)) void
__bamc_cross_onto(DBC *dbc, PAGE *npg, db_pgno_t next, uint32_t indx,
    const DB_LOCK *nlockp, int locking, DB_LOCK *olockp)
{
	BT_CURSOR *cp;

	cp = BT_CURSOR_OF(dbc);
	*olockp = cp->lock;
	if (locking)
		cp->lock = *nlockp;
	cp->kept = npg;
	cp->pgno = next;
	cp->indx = (db_indx_t)indx;
	cp->stream_start_pgno = PGNO_INVALID;
}

/*
 * From the last pair (DB_NEXT) or the first (DB_PREV) of the kept page pg,
 * viewed through *vp, onto the nearest pair of the neighbouring leaf with
 * neither page latched: the neighbour's lock is taken without waiting and
 * its buffer kept unlatched in place of pg's (__memp_fkept_next), its pair
 * is copied into key and data, and the move stands when both views are
 * still valid (no writer came to either page: the link read from pg was
 * current) and the neighbour links back to pg.  The page left is put back and its lock
 * given up after the move.  *donep stays 0 when the latched path must
 * make the move; nothing the cursor holds has changed then.  Out of line
 * where it is used (__bamc_across_unlatched, __bamc_scan_across): it runs
 * once a leaf, and its frame would weigh on every step within one.
 */
static inline __attribute__((always_inline)) int
__bamc_across_unlatched_in(DBC *dbc, PAGE *pg, MP_OPT_VIEW *vp, uint32_t op,
    DBT *key, DBT *data, int *donep)
{
	BT_CURSOR *cp;
	DB_LOCK nlock, olock;
	MP_OPT_VIEW nview;
	PAGE *npg;
	db_pgno_t next;
	uint32_t indx, nent;
	int copied, locking, ret;

	cp = BT_CURSOR_OF(dbc);
	next = __atomic_load_n(op == DB_NEXT ? &NEXT_PGNO(pg) :
	    &PREV_PGNO(pg), __ATOMIC_RELAXED);
	if (next == PGNO_INVALID || next == cp->pgno || !__memp_opt_valid(vp))
		return (0);
	if ((ret = __bamc_neighbour_lock(dbc, next, &locking, &nlock)) != 0)
		return (ret == DB_LOCK_NOTGRANTED ? 0 : ret);
	/* The bucket the warm-up of next found, when it warmed this one. */
	if ((ret = __memp_fkept_next(BT_MPF(dbc), next == cp->warm_pgno ?
	    cp->warm_hp : NULL, next, &nview, &npg)) != 0 || npg == NULL)
		goto refuse;
	__bamc_hook(dbc, npg, 0);
	copied = __bamc_neighbour_pair(dbc, npg, op, cp->pgno, key, data,
	    &nent, &indx);
	__bamc_hook(dbc, npg, 1);
	if (!copied || !__memp_opt_valid(&nview) || !__memp_opt_valid(vp))
		goto refuse;

	__bamc_cross_onto(dbc, npg, next, indx, &nlock, locking, &olock);
	cp->warm_at = __bamc_warm_next(op, 0, nent);
	*donep = 1;
	__bamc_scan_warm_enter(dbc, npg, op, locking);
	ret = __memp_fkept_put_moved(BT_MPF(dbc), pg, dbc->priority);
	if (locking)
		DB_TRET(__db_pagelock_put(dbc, &olock));
	return (ret);

refuse:	if (npg != NULL)
		DB_TRET(__memp_fkept_put_moved(BT_MPF(dbc), npg,
		    dbc->priority));
	if (LOCK_ISSET(nlock))
		DB_TRET(__db_pagelock_put(dbc, &nlock));
	return (ret);
}

static int __attribute__((noinline))
__bamc_across_unlatched(DBC *dbc, PAGE *pg, MP_OPT_VIEW *vp, uint32_t op,
    DBT *key, DBT *data, int *donep)
{
	return (__bamc_across_unlatched_in(dbc, pg, vp, op, key, data,
	    donep));
}

/*
 * The index of the kept leaf pg (nent entries) at which a scan in the
 * direction op, now at pos (counted in that direction), next warms the
 * leaf after it: the first third of __bam_scan_prefetch's not yet passed.
 */
static db_indx_t
__bamc_warm_next(uint32_t op, uint32_t pos, uint32_t nent)
{
	uint32_t at, third;

	third = (nent / 3) & ~1U;
	if (third == 0 || pos >= 2 * third)
		return (BT_WARM_NONE);
	at = pos < third ? third : 2 * third;
	return ((db_indx_t)(op == DB_NEXT ? at : nent - 2U - at));
}

/*
 * The warm-up of the leaf after the kept leaf pg, as the unlatched step
 * reaches pair indx at the cursor's warm_at index; warm_at moves on to the
 * next.  The entry count is read again, as the hint it is here, so that
 * the step need not keep it.  On a leaf whose entry warmed the leaf after
 * it (__bamc_scan_warm_enter), the warm-up is one step a third of the way
 * through; on any other, the two steps a third and two thirds of the way
 * through are __bam_scan_prefetch's, without the buffer latch.  A position
 * the entry count moved elsewhere goes to __bam_scan_prefetch whole.  Out
 * of line in a copy for each direction (__bamc_scan_warm): it runs once or
 * twice a leaf.  0, for the step's tail call.
 */
static inline __attribute__((always_inline)) int
__bamc_scan_warm_in(DBC *dbc, PAGE *pg, uint32_t op, uint32_t indx)
{
	BT_CURSOR *cp;
	DB_MPOOL_BUCKET *hp;
	DB_MPOOLFILE *mpf;
	PAGE *npg;
	db_pgno_t next;
	uint32_t nent, pos, third;

	cp = BT_CURSOR_OF(dbc);
	nent = __atomic_load_n(&NUM_ENT(pg), __ATOMIC_RELAXED);
	pos = op == DB_NEXT ? indx : nent - 2U - indx;
	cp->warm_at = __bamc_warm_next(op, pos, nent);
	next = __atomic_load_n(op == DB_NEXT ? &NEXT_PGNO(pg) :
	    &PREV_PGNO(pg), __ATOMIC_RELAXED);
	third = (nent / 3) & ~1U;
	if (pos == 0 || (pos != third && pos != 2 * third)) {
		__bam_scan_prefetch(dbc, next, pos, nent);
		return (0);
	}
	mpf = dbc->dbp->cache_file;
	if (next != cp->warm_pgno || next == PGNO_INVALID) {
		/* Not the leaf the entry warmed: __bam_scan_prefetch's steps. */
		hp = __memp_fprefetch_bucket(mpf, next);
		if (pos == third)
			(void)__memp_fprefetch_in(mpf, hp, next, 1);
		else if ((npg = (PAGE *)__memp_fprefetch_in(mpf, hp, next,
		    3)) != NULL)
			__bam_page_prefetch(dbc->dbp, npg);
		return (0);
	}
	/*
	 * The entry into pg warmed next's buffer and page heads
	 * (__bamc_scan_warm_enter; after a latched step onto pg only next's
	 * bucket, and the buffer head is read cold here): a third of the way
	 * through, the bucket of the leaf after next and next's items, asked
	 * for together, and nothing at two thirds.
	 */
	cp->warm_at = BT_WARM_NONE;
	if ((npg = (PAGE *)__memp_fprefetch_in(mpf, cp->warm_hp, next, 3)) ==
	    NULL)
		return (0);
	cp->ahead_pgno = __atomic_load_n(op == DB_NEXT ? &NEXT_PGNO(npg) :
	    &PREV_PGNO(npg), __ATOMIC_RELAXED);
	cp->ahead_hp = __memp_fprefetch_bucket(mpf, cp->ahead_pgno);
	(void)__memp_fprefetch_in(mpf, cp->ahead_hp, cp->ahead_pgno, 0);
	/* The pair the step across reads first, ahead of the rest. */
	if ((nent = __bamc_nent_unlatched(dbc->dbp, npg, cp->pg_overhead)) !=
	    0)
		__bamc_pair_prefetch(npg, cp->pg_overhead, op == DB_NEXT ? 0U :
		    nent - 2U, nent);
	__bam_page_prefetch(dbc->dbp, npg);
	return (0);
}

/* __bamc_scan_warm_in for each direction, and either. */
static int __attribute__((noinline))
__bamc_scan_warm_next(DBC *dbc, PAGE *pg, uint32_t indx)
{
	return (__bamc_scan_warm_in(dbc, pg, DB_NEXT, indx));
}

static int __attribute__((noinline))
__bamc_scan_warm_prev(DBC *dbc, PAGE *pg, uint32_t indx)
{
	return (__bamc_scan_warm_in(dbc, pg, DB_PREV, indx));
}

static inline __attribute__((always_inline)) int
__bamc_scan_warm(DBC *dbc, PAGE *pg, uint32_t op, uint32_t indx)
{
	return (op == DB_NEXT ? __bamc_scan_warm_next(dbc, pg, indx) :
	    __bamc_scan_warm_prev(dbc, pg, indx));
}

/*
 * __bamc_pair_at --
 *	Where the pair of a DB_NEXT or DB_PREV step within the kept leaf pg
 *	lies, read without its latch: BT_PAIR_AT with *pair its index, its
 *	items' offsets (even, their heads inside the page) and lengths, both
 *	items on the page; BT_PAIR_ACROSS from the page's edge, where the step
 *	goes on to the neighbouring leaf; BT_PAIR_REFUSED when the latched
 *	path must make the move.  A cursor without its page overhead, and a
 *	page that cannot be a leaf (it counts 0 entries), are refused.
 */
#define	BT_PAIR_AT	0
#define	BT_PAIR_ACROSS	1
#define	BT_PAIR_REFUSED	2
typedef struct {
	uint32_t indx, koff, doff, klen, dlen;
} BT_PAIR;

static inline __attribute__((always_inline)) int
__bamc_pair_at(DB *dbp, BT_CURSOR *cp, PAGE *pg, uint32_t op,
    uint32_t psize, BT_PAIR *pair)
{
	const uint16_t *inp;
	uint32_t doff, indx, koff, nent, overhead;

	if ((overhead = cp->pg_overhead) == 0)
		return (BT_PAIR_REFUSED);
	nent = __bamc_nent_unlatched(dbp, pg, overhead);
	if (op == DB_NEXT) {
		indx = (uint32_t)cp->indx + 2U;
		/* Past the last pair: one test for both ends of a step. */
		if (indx + 1U >= nent)
			return (indx == nent ? BT_PAIR_ACROSS : BT_PAIR_REFUSED);
	} else if (cp->indx >= 2U) {
		indx = (uint32_t)cp->indx - 2U;
		if (indx + 1U >= nent)
			return (BT_PAIR_REFUSED);
	} else if (cp->indx == 0 && nent != 0)
		return (BT_PAIR_ACROSS);
	else
		return (BT_PAIR_REFUSED);
	inp = (const uint16_t *)((const uint8_t *)pg + overhead);
	koff = __atomic_load_n(&inp[indx], __ATOMIC_RELAXED);
	doff = __atomic_load_n(&inp[indx + 1U], __ATOMIC_RELAXED);
	__bamc_pair_prefetch(pg, overhead, op == DB_NEXT ?
	    indx + 2U * BT_SCAN_AHEAD : indx - 2U * BT_SCAN_AHEAD, nent);
	/*
	 * An odd offset is never an item, and its 16-bit length unaligned;
	 * both heads inside the page, the higher one tested.
	 */
	if (((koff | doff) & 1U) != 0 ||
	    (koff > doff ? koff : doff) + BLEAF_HSIZE > psize)
		return (BT_PAIR_REFUSED);
	/* Both items on the page. */
	if (B_TYPE(((const BLEAF *)((const uint8_t *)pg + koff))->type) !=
	    B_ONPAGE ||
	    ((const BLEAF *)((const uint8_t *)pg + doff))->type != B_ONPAGE)
		return (BT_PAIR_REFUSED);
	pair->indx = indx;
	pair->koff = koff;
	pair->doff = doff;
	pair->klen = ((const BLEAF *)((const uint8_t *)pg + koff))->len;
	pair->dlen = ((const BLEAF *)((const uint8_t *)pg + doff))->len;
	return (BT_PAIR_AT);
}

/*
 * __bamc_pair_copy, __bamc_pair_copy_in --
 *	Copy the pair's items (__bamc_pair_at), their lengths checked
 *	against the page, into key's and data's room (*kdstp, *ddstp): 1,
 *	else 0 with nothing returned, for the latched path.  plain as for
 *	__bamc_pair_room_in.
 */
static inline __attribute__((always_inline)) int
__bamc_pair_copy_in(DBC *dbc, PAGE *pg, uint32_t psize, const BT_PAIR *pair,
    DBT *key, DBT *data, uint8_t **kdstp, uint8_t **ddstp, int plain)
{
	uint8_t *ddst, *kdst;

	if (!__bam_item_fits(pair->koff, BLEAF_HSIZE, pair->klen, psize) ||
	    !__bam_item_fits(pair->doff, BLEAF_HSIZE, pair->dlen, psize) ||
	    !__bamc_pair_room_in(dbc, key, data, pair->klen, pair->dlen, &kdst,
	    &ddst, plain))
		return (0);
	__bamc_copy_bytes(kdst,
	    ((const BLEAF *)((const uint8_t *)pg + pair->koff))->data,
	    pair->klen);
	__bamc_copy_bytes(ddst,
	    ((const BLEAF *)((const uint8_t *)pg + pair->doff))->data,
	    pair->dlen);
	*kdstp = kdst;
	*ddstp = ddst;
	return (1);
}

static inline __attribute__((always_inline)) int
__bamc_pair_copy(DBC *dbc, PAGE *pg, uint32_t psize, const BT_PAIR *pair,
    DBT *key, DBT *data, uint8_t **kdstp, uint8_t **ddstp)
{
	return (__bamc_pair_copy_in(dbc, pg, psize, pair, key, data, kdstp,
	    ddstp, 0));
}

/* -------------------------------------------------------------------------
 * The unlatched step on a kept page of a read-only mapping (kept_mapped).
 * Such a page has no buffer and no version: it does not change while the
 * mapping serves gets, so the step reads it as the cached step reads a
 * kept buffer and checks the mapping's flag where that step checks the
 * buffer's version (__memp_fmapped_valid).  Locks are as for the cached
 * step: the read lock the cursor holds covers the leaf, and a step onto
 * the neighbouring leaf takes that leaf's lock without waiting and gives
 * up the old one after the move.
 */

/*
 * The warm-up of a mapped scan: entering a leaf, the head of the leaf
 * after it (__bamc_mapped_enter); a third of the way through, that
 * leaf's index array and items (__bamc_mapped_warm), whose bounds the
 * head now in the cache gives.  The addresses are in the mapping and
 * only prefetched, but the head is read, so it is read only while the
 * mapping serves gets.
 */
static inline __attribute__((always_inline)) void
__bamc_mapped_enter(DBC *dbc, PAGE *npg, uint32_t op, uint32_t nent,
    int locking)
{
	const void *apg;
	db_pgno_t after;

	BT_CURSOR_OF(dbc)->warm_at = __bamc_warm_next(op, 0, nent);
	after = op == DB_NEXT ? NEXT_PGNO(npg) : PREV_PGNO(npg);
	if ((apg = __memp_fmapped_addr(BT_MPF(dbc), after)) == NULL)
		return;
	__builtin_prefetch(apg);
	if (locking)
		__bam_scan_prefetch_lock(dbc, after);
}

static int __attribute__((noinline))
__bamc_mapped_warm(DBC *dbc, PAGE *pg, uint32_t op)
{
	const void *npg;

	BT_CURSOR_OF(dbc)->warm_at = BT_WARM_NONE;
	if ((npg = __memp_fmapped_addr(BT_MPF(dbc), op == DB_NEXT ?
	    NEXT_PGNO(pg) : PREV_PGNO(pg))) != NULL &&
	    __memp_fmapped_valid(BT_MPF(dbc)))
		__bam_page_prefetch(dbc->dbp, (PAGE *)npg);
	return (0);
}

/*
 * From the last pair (DB_NEXT) or the first (DB_PREV) of the kept mapped
 * leaf pg onto the nearest pair of the neighbouring leaf, as
 * __bamc_across_unlatched_in does for a kept buffer: the neighbour is a
 * page of the mapping as a get would hand it out (__memp_fmapped_get),
 * and the move stands when its pair was copied, it links back to pg and
 * the mapping still serves gets.  *donep stays 0, with nothing the
 * cursor holds changed, when the latched path must make the move.
 */
static int __attribute__((noinline))
__bamc_mapped_across(DBC *dbc, PAGE *pg, uint32_t op, DBT *key, DBT *data,
    int *donep)
{
	BT_CURSOR *cp;
	DB_LOCK nlock, olock;
	PAGE *npg;
	db_pgno_t next;
	uint32_t indx, nent;
	int copied, locking, ret;

	cp = BT_CURSOR_OF(dbc);
	nent = indx = 0;
	next = op == DB_NEXT ? NEXT_PGNO(pg) : PREV_PGNO(pg);
	if (next == PGNO_INVALID || next == cp->pgno)
		return (0);
	if ((ret = __bamc_neighbour_lock(dbc, next, &locking, &nlock)) != 0)
		return (ret == DB_LOCK_NOTGRANTED ? 0 : ret);
	if ((ret = __memp_fmapped_get(BT_MPF(dbc), next, &npg)) != 0 ||
	    npg == NULL)
		goto refuse;
	__bamc_hook(dbc, npg, 0);
	copied = PGNO(npg) == next && __bamc_neighbour_pair(dbc, npg, op,
	    cp->pgno, key, data, &nent, &indx);
	__bamc_hook(dbc, npg, 1);
	if (!copied || !__memp_fmapped_valid(BT_MPF(dbc)))
		goto refuse;

	__bamc_cross_onto(dbc, npg, next, indx, &nlock, locking, &olock);
	*donep = 1;
	__bamc_mapped_enter(dbc, npg, op, nent, locking);
	if (locking)
		ret = __db_pagelock_put(dbc, &olock);
	return (ret);

refuse:	if (LOCK_ISSET(nlock))
		DB_TRET(__db_pagelock_put(dbc, &nlock));
	return (ret);
}

/*
 * The step of __bamc_step_unlatched on the kept leaf pg once the cursor
 * and its lock passed that function's checks: read through *vp, the view
 * of a kept buffer, or with vp NULL as a page of the mapping, whose flag
 * is then checked where the view would be; *donep as there.  Inline: vp's
 * test folds in each caller.
 */
static inline __attribute__((always_inline)) int
__bamc_kept_step(DBC *dbc, PAGE *pg, MP_OPT_VIEW *vp, uint32_t op,
    DBT *key, DBT *data, int *donep)
{
	BT_CURSOR *cp;
	MP_OPT_VIEW aview;
	uint8_t *ddst, *kdst;
	BT_PAIR pair;
	uint32_t psize;
	int where;

	cp = BT_CURSOR_OF(dbc);
	__bamc_hook(dbc, pg, 0);
	psize = dbc->dbp->page_size;
	where = __bamc_pair_at(dbc->dbp, cp, pg, op, psize, &pair);
	if (where == BT_PAIR_ACROSS) {
		__bamc_hook(dbc, pg, 1);
		if (vp == NULL)
			return (__bamc_mapped_across(dbc, pg, op, key, data,
			    donep));
		/* A copy: the view of the steps within the page stays unaddressed. */
		aview = *vp;
		return (__bamc_across_unlatched(dbc, pg, &aview, op, key, data,
		    donep));
	}
	if (where != BT_PAIR_AT ||
	    !__bamc_pair_copy(dbc, pg, psize, &pair, key, data, &kdst, &ddst)) {
		__bamc_hook(dbc, pg, 1);
		return (0);
	}
	__bamc_hook(dbc, pg, 1);
	if (!(vp == NULL ? __memp_fmapped_valid(BT_MPF(dbc)) :
	    __memp_opt_valid(vp)))
		return (0);
	key->data = kdst;
	key->size = pair.klen;
	data->data = ddst;
	data->size = pair.dlen;
	cp->indx = (db_indx_t)pair.indx;
	*donep = 1;
	/* The entry count read again, as the hint it is here. */
	if (pair.indx == cp->warm_at)
		return (vp == NULL ? __bamc_mapped_warm(dbc, pg, op) :
		    __bamc_scan_warm(dbc, pg, op, pair.indx));
	return (0);
}

/* The step on the kept mapped leaf; inline in a copy for each direction. */
static inline __attribute__((always_inline)) int
__bamc_mapped_step_in(DBC *dbc, uint32_t op, DBT *key, DBT *data,
    int *donep)
{
	PAGE *pg;

	*donep = 0;
	pg = BT_CURSOR_OF(dbc)->kept;
	if (!__bamc_kept_mapped_valid(dbc, pg))
		return (0);
	return (__bamc_kept_step(dbc, pg, NULL, op, key, data, donep));
}

static int __attribute__((noinline))
__bamc_mapped_step_next(DBC *dbc, DBT *key, DBT *data, int *donep)
{
	return (__bamc_mapped_step_in(dbc, DB_NEXT, key, data, donep));
}

static int __attribute__((noinline))
__bamc_mapped_step_prev(DBC *dbc, DBT *key, DBT *data, int *donep)
{
	return (__bamc_mapped_step_in(dbc, DB_PREV, key, data, donep));
}

static inline int
__bamc_mapped_step(DBC *dbc, uint32_t op, DBT *key, DBT *data, int *donep)
{
	return (op == DB_NEXT ? __bamc_mapped_step_next(dbc, key, data, donep) :
	    __bamc_mapped_step_prev(dbc, key, data, donep));
}

/*
 * A scan's step on the kept mapped leaf, else the latched move: a tail
 * call of the scan's step (__bamc_scan_step_in), out of line so that the
 * step on a kept buffer keeps its registers.
 */
static int __attribute__((noinline))
__bamc_scan_mapped(DBC *dbc, DBT *key, DBT *data, uint32_t op)
{
	int done, ret;

	if ((ret = __bamc_mapped_step(dbc, op, key, data, &done)) != 0 ||
	    done)
		return (ret);
	return (__dbc_get_scan_latched(dbc, key, data, op));
}

/*
 * __bamc_step_unlatched, __bamc_step_unlatched_at --
 *	DB_NEXT or DB_PREV to the neighbouring pair of the page the cursor
 *	keeps, read without latching it: the pair's key and data (both
 *	on-page, the pair live) are copied into key and data and the copy
 *	stands when the buffer's version says no writer came meanwhile.
 *	From the page's edge the step goes on to the neighbouring leaf, kept
 *	unlatched as well (__bamc_across_unlatched).  *donep is 1 then, the
 *	cursor moved and its page kept; 0 when the latched path must make the
 *	move (nothing changed but the bytes and sizes of key and data, which
 *	that path writes again).  The lock the cursor holds covers the page,
 *	as for __bamc_step_on_page, and keeps other threads' writes (and
 *	their adjustments of this cursor) off it; without locking the move is
 *	always latched.
 *
 *	Of the pair's items only what keeps the reads inside the page (and
 *	their heads aligned) is checked: what was read is used only when the
 *	view is still valid, and then it was read from the page's current
 *	image, consistent as every image in the cache is.  The step runs for
 *	nearly every pair of a scan, so the work done once a leaf (the step
 *	across, the warm-up of the leaf after it) is out of line.
 */
static inline __attribute__((always_inline)) int
__bamc_step_unlatched_at(DBC *dbc, uint32_t op, DBT *key, DBT *data,
    int *donep)
{
	BT_CURSOR *cp;
	ENV *env;
	MP_OPT_VIEW view;
	PAGE *pg;

	*donep = 0;
	cp = BT_CURSOR_OF(dbc);
	env = dbc->env;
	if ((pg = cp->kept) == NULL || cp->page != NULL ||
	    (dbc->flags & (DBC_OPD | DBC_RMW)) || cp->opd != NULL ||
	    (cp->flags & (C_DELETED | C_RECNUM)) ||
	    dbc->dbtype != DB_BTREE || env->lk_handle == NULL)
		return (0);
	/* __bamc_std_locking, with DBC_OPD and no lock region ruled out. */
	if (!F_ISSET(env, ENV_CDB) &&
	    (!LOCK_ISSET(cp->lock) || cp->lock_mode != DB_LOCK_READ))
		return (0);
	if (cp->kept_mapped)
		return (__bamc_mapped_step(dbc, op, key, data, donep));
	view.seq = 0;		/* Unused: the view walks no chain. */
	if (!__memp_fkept_view(pg, cp->pgno, &view))
		return (0);
	return (__bamc_kept_step(dbc, pg, &view, op, key, data, donep));
}

int
__bamc_step_unlatched(DBC *dbc, uint32_t op, DBT *key, DBT *data,
    int *donep)
{
	return (__bamc_step_unlatched_at(dbc, op, key, data, donep));
}

/*
 * The step from the kept leaf pg's edge onto the neighbouring leaf, pg
 * viewed at version (__bamc_across_unlatched), else the latched move.
 * Out of line in a copy for each direction, into which the step across
 * is inlined: the view stays in registers and the direction's tests fold.
 */
static inline __attribute__((always_inline)) int
__bamc_scan_across(DBC *dbc, DBT *key, DBT *data, uint32_t op, PAGE *pg,
    uint32_t version)
{
	MP_OPT_VIEW view;
	int done, ret;

	view.hp = NULL;
	view.bhp = BH_OF_PAGE(pg);
	view.version = version;
	view.seq = 0;
	done = 0;
	if ((ret = __bamc_across_unlatched_in(dbc, pg, &view, op, key, data,
	    &done)) != 0 || done)
		return (ret);
	return (__dbc_get_scan_latched(dbc, key, data, op));
}

/* __bamc_scan_across for each direction, out of line: once a leaf. */
static int __attribute__((noinline))
__bamc_scan_across_next(DBC *dbc, DBT *key, DBT *data, PAGE *pg,
    uint32_t version)
{
	return (__bamc_scan_across(dbc, key, data, DB_NEXT, pg, version));
}

static int __attribute__((noinline))
__bamc_scan_across_prev(DBC *dbc, DBT *key, DBT *data, PAGE *pg,
    uint32_t version)
{
	return (__bamc_scan_across(dbc, key, data, DB_PREV, pg, version));
}

/*
 * The end of the step within a leaf, the pair copied: when no writer came
 * to the page meanwhile, return it and move the cursor onto it; else the
 * latched move.
 */
static inline __attribute__((always_inline)) int
__bamc_scan_settle(DBC *dbc, DBT *key, DBT *data, uint32_t op, PAGE *pg,
    uint32_t version, uint8_t *kdst, uint32_t klen, uint8_t *ddst,
    uint32_t dlen, uint32_t indx)
{
	BT_CURSOR *cp;
	BH *bhp;

	/* __memp_opt_valid of a view that walked no chain. */
	bhp = BH_OF_PAGE(pg);
	__atomic_thread_fence(__ATOMIC_ACQUIRE);
	if (__atomic_load_n(&bhp->opt_version, __ATOMIC_ACQUIRE) != version ||
	    BH_FLAG_ISSET(bhp, BH_EXCLUSIVE))
		return (__dbc_get_scan_latched(dbc, key, data, op));
	key->data = kdst;
	key->size = klen;
	data->data = ddst;
	data->size = dlen;
	cp = BT_CURSOR_OF(dbc);
	cp->indx = (db_indx_t)indx;
	if (indx == cp->warm_at)
		return (__bamc_scan_warm(dbc, pg, op, indx));
	return (0);
}

/*
 * The copy and the end of the step for a pair with an item over 128 bytes,
 * whose items' offsets in the kept leaf are offs (the key's in the low 16
 * bits), at index and version vi (the version in the low 32 bits): the
 * lengths are read again, and checked again, as no latch holds them.  Few
 * arguments, so that the step itself keeps its registers.
 */
static int __attribute__((noinline))
__bamc_scan_long(DBC *dbc, DBT *key, DBT *data, uint32_t op, uint32_t offs,
    uint64_t vi)
{
	BT_PAIR pair;
	PAGE *pg;
	uint8_t *ddst, *kdst;

	pg = BT_CURSOR_OF(dbc)->kept;
	pair.koff = offs & 0xffff;
	pair.doff = offs >> 16;
	pair.klen = ((const BLEAF *)((const uint8_t *)pg + pair.koff))->len;
	pair.dlen = ((const BLEAF *)((const uint8_t *)pg + pair.doff))->len;
	if (!__bamc_pair_copy(dbc, pg, dbc->dbp->page_size, &pair, key, data,
	    &kdst, &ddst)) {
		__bamc_hook(dbc, pg, 1);
		return (__dbc_get_scan_latched(dbc, key, data, op));
	}
	__bamc_hook(dbc, pg, 1);
	return (__bamc_scan_settle(dbc, key, data, op, pg, (uint32_t)vi, kdst,
	    pair.klen, ddst, pair.dlen, (uint32_t)(vi >> 32)));
}

/* Run the test hook (hooked only): a constant where it is inlined. */
#define	BT_SCAN_HOOK(hooked, dbc, pg, copied) do {			\
	if (hooked)							\
		__bamc_hook(dbc, pg, copied);				\
} while (0)

/*
 * __bamc_scan_step_in --
 *	The step of __bamc_step_unlatched within the kept leaf, for a scan's
 *	get whose flags are exactly op (DB_NEXT or DB_PREV), else the latched
 *	move; hooked when the test hook is set, plain when the caller found
 *	that neither key nor data has a flag.  op, hooked and plain are
 *	constants where it is inlined.  The step runs for nearly every pair
 *	of a scan, so whatever is not the step within a leaf (the step
 *	across, the warm-up, a long item's copy, the latched move) is a call
 *	in tail position with few arguments, and the get's flags need no
 *	register: the checks up to the view save no registers, and the rest
 *	few.
 */
static inline __attribute__((always_inline)) int
__bamc_scan_step_in(DBC *dbc, DBT *key, DBT *data, uint32_t op, int hooked,
    int plain)
{
	BT_CURSOR *cp;
	BH *bhp;
	PAGE *pg;
	uint8_t *ddst, *kdst;
	BT_PAIR pair;
	uint32_t psize, version;
	int where;

	cp = BT_CURSOR_OF(dbc);
	/* A cursor __dbc_steps_itself rules out goes back to the general get. */
	if (dbc->flags & (DBC_OPD | DBC_RMW | DBC_TRANSIENT | DBC_PARTITIONED |
	    DBC_READ_COMMITTED | DBC_READ_UNCOMMITTED))
		return (dbc->flags & (DBC_TRANSIENT | DBC_PARTITIONED |
		    DBC_READ_COMMITTED | DBC_READ_UNCOMMITTED) ?
		    __dbc_get_scan_other(dbc, key, data, op) :
		    __dbc_get_scan_latched(dbc, key, data, op));
	if ((pg = cp->kept) == NULL ||
	    ((uintptr_t)cp->page | (uintptr_t)cp->opd) != 0 ||
	    (cp->flags & (C_DELETED | C_RECNUM)))
		return (__dbc_get_scan_latched(dbc, key, data, op));
	/*
	 * __bamc_std_locking, with DBC_OPD ruled out: a read lock held, which
	 * only a lock region grants and never in CDB, first; else CDB's
	 * cursor, which holds no page locks.
	 */
	if ((!LOCK_ISSET(cp->lock) || cp->lock_mode != DB_LOCK_READ) &&
	    (dbc->env->lk_handle == NULL || !F_ISSET(dbc->env, ENV_CDB)))
		return (__dbc_get_scan_latched(dbc, key, data, op));
	if (cp->kept_mapped)
		return (__bamc_scan_mapped(dbc, key, data, op));
	/* __memp_fkept_view. */
	bhp = BH_OF_PAGE(pg);
	version = __atomic_load_n(&bhp->opt_version, __ATOMIC_ACQUIRE);
	if (bhp->pgno != cp->pgno || BH_FLAG_ISSET(bhp, BH_EXCLUSIVE |
	    BH_FREED | BH_TRASH | BH_FROZEN | BH_THAWED) ||
	    BH_NEWER(bhp) != NULL)
		return (__dbc_get_scan_latched(dbc, key, data, op));
	BT_SCAN_HOOK(hooked, dbc, pg, 0);
	psize = dbc->dbp->page_size;
	if ((where = __bamc_pair_at(dbc->dbp, cp, pg, op, psize, &pair)) !=
	    BT_PAIR_AT) {
		if (where == BT_PAIR_ACROSS)
			goto across;
		goto refuse;
	}
	/* A copy that calls memcpy would make every step save registers. */
	if (pair.klen > 128 || pair.dlen > 128)
		return (__bamc_scan_long(dbc, key, data, op,
		    pair.koff | pair.doff << 16,
		    version | (uint64_t)pair.indx << 32));
	if (!__bamc_pair_copy_in(dbc, pg, psize, &pair, key, data, &kdst,
	    &ddst, plain))
		goto refuse;
	BT_SCAN_HOOK(hooked, dbc, pg, 1);
	return (__bamc_scan_settle(dbc, key, data, op, pg, version, kdst,
	    pair.klen, ddst, pair.dlen, pair.indx));

refuse:	BT_SCAN_HOOK(hooked, dbc, pg, 1);
	return (__dbc_get_scan_latched(dbc, key, data, op));
across:	BT_SCAN_HOOK(hooked, dbc, pg, 1);
	return (op == DB_NEXT ?
	    __bamc_scan_across_next(dbc, key, data, pg, version) :
	    __bamc_scan_across_prev(dbc, key, data, pg, version));
}

/* The step with the test hook set, which it calls as the others do. */
static int __attribute__((noinline))
__bamc_scan_hooked(DBC *dbc, DBT *key, DBT *data, uint32_t op)
{
	return (op == DB_NEXT ?
	    __bamc_scan_step_in(dbc, key, data, DB_NEXT, 1, 0) :
	    __bamc_scan_step_in(dbc, key, data, DB_PREV, 1, 0));
}

/*
 * __bamc_scan_next, __bamc_scan_prev, __bamc_scan_step --
 *	The get of a scan's DB_NEXT, DB_PREV, or either with other flags
 *	(__bamc_scan_step), on a cursor of a B-tree (__dbc_get_scan, which
 *	has ruled out any other access method and made the choice among
 *	the three): for a cursor that moves itself (__dbc_steps_itself), the
 *	step, else __dbc_get_scan_other.  __bamc_scan_step is the unlatched
 *	step of __bamc_step_unlatched, else the latched move, for any flags.
 */
int
__bamc_scan_next(DBC *dbc, DBT *key, DBT *data)
{
	if (__bamc_unlatched_hook != NULL)
		return (__bamc_scan_hooked(dbc, key, data, DB_NEXT));
	return (__bamc_scan_step_in(dbc, key, data, DB_NEXT, 0, 0));
}

int
__bamc_scan_prev(DBC *dbc, DBT *key, DBT *data)
{
	if (__bamc_unlatched_hook != NULL)
		return (__bamc_scan_hooked(dbc, key, data, DB_PREV));
	return (__bamc_scan_step_in(dbc, key, data, DB_PREV, 0, 0));
}

int
__bamc_scan_step(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	int done, ret;

	if ((ret = __bamc_step_unlatched_at(dbc, flags & DB_OPFLAGS_MASK,
	    key, data, &done)) != 0 || done)
		return (ret);
	return (__dbc_get_scan_latched(dbc, key, data, flags));
}

/* Items with a flag: out of line, so that the step keeps its registers. */
static int __attribute__((noinline))
__bamc_get_flagged(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	if (!__dbc_plain_dbt(key) || !__dbc_plain_dbt(data))
		return (__dbc_get_pp(dbc, key, data, flags));
	return (flags == DB_NEXT ? __bamc_scan_next(dbc, key, data) :
	    __bamc_scan_prev(dbc, key, data));
}

/*
 * __bamc_get_pp --
 *	DBcursor->get of a B-tree cursor (__dbc_iface_init_get).  A scan's
 *	DB_NEXT or DB_PREV with plain items (__dbc_plain_dbt), where the
 *	environment tracks no threads and has not panicked, passes every
 *	check of __dbc_get_pp and is the step __dbc_get_scan would choose,
 *	which is made here: for items with no flag, the commonest, with the
 *	step inlined, so that their flags are tested once and the step needs
 *	no call of its own.  Any other get, and every get while the test hook
 *	is set, is __dbc_get_pp's.
 */
int
__bamc_get_pp(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	ENV *env;

	env = dbc->env;
	if ((flags != DB_NEXT && flags != DB_PREV) || key == NULL ||
	    data == NULL || env->thr_hashtab != NULL ||
	    __env_panic_isset(env) || __bamc_unlatched_hook != NULL)
		return (__dbc_get_pp(dbc, key, data, flags));
	if ((key->flags | data->flags) != 0)
		return (__bamc_get_flagged(dbc, key, data, flags));
	return (flags == DB_NEXT ?
	    __bamc_scan_step_in(dbc, key, data, DB_NEXT, 0, 1) :
	    __bamc_scan_step_in(dbc, key, data, DB_PREV, 0, 1));
}

/*
 * __bamc_step_settle --
 *	After an in-place step: when returning the items failed the cursor
 *	goes back where it was, else a step to the neighbouring leaf gives
 *	up the lock of the page it left.
 */
int
__bamc_step_settle(DBC *dbc, BT_STEP_UNDO *undo, int failed)
{
	BT_CURSOR *cp;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	if (!undo->crossed) {
		if (failed)
			cp->indx = undo->indx;
		return (0);
	}
	undo->crossed = 0;
	cp->stream_start_pgno = PGNO_INVALID;
	if (!failed)
		return (__db_pagelock_put(dbc, &undo->lock));
	ret = 0;
	if (cp->page != NULL) {
		ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
	}
	if (__bamc_std_locking(dbc))
		DB_TRET(__db_pagelock_put(dbc, &cp->lock));
	cp->lock = undo->lock;
	cp->pgno = undo->pgno;
	cp->indx = undo->indx;
	return (ret);
}

int
__bamc_step_prev(DBC *dbc)
{
	BT_CURSOR *cp;
	db_pgno_t prev;
	uint32_t step;

	cp = BT_CURSOR_OF(dbc);
	step = __bamc_step(dbc);
	if (cp->page == NULL)
		DB_RET(__bamc_acquire(dbc, cp->pgno, __bamc_move_mode(dbc)));
	for (;;) {
		if (cp->indx == 0) {
			if ((prev = PREV_PGNO(cp->page)) == PGNO_INVALID)
				return (DB_NOTFOUND);
			DB_RET(__bamc_acquire_next_leaf(dbc, prev,
			    PGNO(cp->page)));
			cp->indx = NUM_ENT(cp->page);
			if (cp->indx == 0)
				continue;
		}
		if (cp->indx < step)
			return (__db_page_format_error(dbc->env, cp->pgno));
		cp->indx = (db_indx_t)(cp->indx - step);
		if (__bamc_is_deleted(dbc, cp->page, cp->indx))
			continue;
		return (0);
	}
}

/* -------------------------------------------------------------------------
 * The cursor search.
 */

/* Reset the stack to the one entry of the cursor's position. */
static int
__bamc_stack_one(DBC *dbc, uint32_t indx)
{
	BT_CURSOR *cp;

	cp = BT_CURSOR_OF(dbc);
	__bam_stack_clear(cp);
	return (__bam_stack_enter(dbc, cp->page, indx, cp->lock,
	    cp->lock_mode));
}

/*
 * __bamc_fast_search --
 *	Try to answer a search from the candidate leaf without a descent:
 *	*hitp is 1 on a hit (the stack holds the position), 0 on a miss
 *	(nothing is held, the full search follows).  put: the search is a
 *	put's, which writes the leaf it finds.
 */
static int
__bamc_fast_search(DBC *dbc, db_pgno_t cand, const DBT *key, uint32_t sflags,
    int bulk, int put, int *exactp, int *hitp)
{
	BT_CURSOR *cp;
	BTREE *t;
	DB *dbp;
	PAGE *h;
	db_indx_t base, indx, lim;
	uint32_t gflags;
	int cmp, ret;

	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	cp = BT_CURSOR_OF(dbc);
	*hitp = 0;
	/*
	 * The hint may name any page by now: its type is checked below.  A
	 * put's leaf is got for writing at once (no latch upgrade after);
	 * in a multiversion file that would make the transaction a copy of
	 * a page a miss then leaves, so there the put upgrades as before.
	 */
	gflags = put && !BT_MPF(dbc)->mfp->multiversion ? DB_MPOOL_DIRTY : 0;
	ret = __bamc_acquire_flags(dbc, cand, DB_LOCK_WRITE, DB_PGLOCK_NOWAIT,
	    gflags, 0);
	if (ret == DB_LOCK_DEADLOCK || ret == DB_LOCK_NOTGRANTED ||
	    ret == DB_PAGE_NOTFOUND)
		ret = 0;
	else if (ret != 0)
		goto miss;
	if ((h = cp->page) == NULL)
		goto miss;
	if (TYPE(h) != P_LBTREE || NUM_ENT(h) == 0 || (NUM_ENT(h) & 1) != 0)
		goto miss;
	if (F_ISSET(dbp, DB_AM_SUBDB) &&
	    (LSN(h).file != t->bt_lpgno_lsn.file ||
	    LSN(h).offset != t->bt_lpgno_lsn.offset))
		goto miss;

	*exactp = 0;
	if (NEXT_PGNO(h) == PGNO_INVALID) {
		indx = (db_indx_t)(NUM_ENT(h) - 2);
		if ((ret = __bam_compare_item(dbc, key, h, indx,
		    t->bt_compare, &cmp)) != 0)
			goto miss;
		if (cmp > 0)
			indx = NUM_ENT(h);
		if (cmp >= 0) {
			*exactp = cmp == 0;
			goto hit;
		}
	}
	if (PREV_PGNO(h) == PGNO_INVALID) {
		indx = 0;
		if ((ret = __bam_compare_item(dbc, key, h, indx,
		    t->bt_compare, &cmp)) != 0)
			goto miss;
		if (cmp <= 0) {
			*exactp = cmp == 0;
			goto hit;
		}
	}
	if (!bulk)
		goto miss;
	base = 0;
	for (lim = (db_indx_t)(NUM_ENT(h) / 2); lim != 0; lim >>= 1) {
		indx = (db_indx_t)(base + 2 * (lim >> 1));
		if ((ret = __bam_compare_item(dbc, key, h, indx,
		    t->bt_compare, &cmp)) != 0)
			goto miss;
		if (cmp == 0) {
			*exactp = 1;
			goto hit;
		}
		if (cmp > 0) {
			base = (db_indx_t)(indx + 2);
			--lim;
		}
	}
	indx = base;
	if (base == 0 || base >= NUM_ENT(h))
		goto miss;
	if (FLD_ISSET(sflags, SR_EXACT))
		return (DB_NOTFOUND);

hit:	if (*exactp) {
		if (FLD_ISSET(sflags, SR_DUPFIRST))
			while (indx > 0 && IS_DUPLICATE(dbc, h, indx, indx - 2))
				indx -= 2;
		else if (FLD_ISSET(sflags, SR_DUPLAST))
			while (indx < NUM_ENT(h) - 2 &&
			    IS_DUPLICATE(dbc, h, indx, indx + 2))
				indx += 2;
	}
	DB_RET(__bamc_stack_one(dbc, indx));
	*hitp = 1;
	return (0);

miss:	DB_TRET(__bamc_discard(dbc));
	cp->pgno = PGNO_INVALID;
	if (LOCK_ISSET(cp->lock)) {
		DB_TRET(__lock_release(dbc->env, &cp->lock));
		LOCK_INIT(cp->lock);
		cp->lock_mode = DB_LOCK_NG;
	}
	return (ret);
}

int
__bamc_search(DBC *dbc, db_pgno_t root_pgno, const DBT *key, uint32_t op,
    int *exactp)
{
	BT_CURSOR *cp;
	BTREE *t;
	DB *dbp;
	db_pgno_t cand;
	db_recno_t recno;
	uint32_t find, r, sflags;
	int bulk, fast, hit;

	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	cp = BT_CURSOR_OF(dbc);
	*exactp = 0;
	bulk = (dbc->flags & DBC_BULK) && cp->pgno != PGNO_INVALID;
	cand = cp->pgno;
	DB_RET(__bamc_discard(dbc));

	r = (dbc->flags & DBC_RMW) ? SR_WRITE : SR_READ;
	find = (dbc->flags & DBC_RMW) ? SR_FIND_WR : SR_FIND;
	fast = 0;
	switch (op) {
	case DB_FIRST:
		sflags = r | SR_MIN;
		break;
	case DB_LAST:
		sflags = r | SR_MAX;
		break;
	case DB_SET_RANGE:
		sflags = r | SR_DUPFIRST;
		break;
	case DB_GET_BOTH_RANGE:
		sflags = find;
		break;
	case DB_SET:
	case DB_GET_BOTH:
		sflags = find | SR_EXACT;
		fast = bulk;
		break;
	case DB_SET_RECNO:
		DB_RET(__ram_recno_from_key(dbc, key, &recno, 0));
		DB_RET(__bam_search_recno(dbc, &recno, find | SR_EXACT, 1,
		    exactp));
		goto position;
	case DB_KEYFIRST:
	case DB_NOOVERWRITE:
		sflags = SR_KEYFIRST;
		fast = 1;
		break;
	case DB_KEYLAST:
	case DB_NODUPDATA:
	case DB_OVERWRITE_DUP:
		sflags = SR_KEYLAST;
		fast = 1;
		break;
	default:
		__db_errx(dbc->env, "%s: Unknown flag: %#x", "__bamc_search",
		    (unsigned)op);
		return (EINVAL);
	}

	if (fast) {
		if (!bulk)
			cand = (dbc->flags & (DBC_OPD | DBC_SEARCH_LATCHED)) ?
			    PGNO_INVALID : t->bt_lpgno;
		if (cand != PGNO_INVALID) {
			DB_RET(__bamc_fast_search(dbc, cand, key, sflags,
			    bulk, op != DB_SET && op != DB_GET_BOTH, exactp,
			    &hit));
			if (hit)
				goto position;
		}
	}
	DB_RET(__bam_search_key(dbc, root_pgno, key, sflags, 1, NULL, exactp));

position:
	cp->page = cp->csp->page;
	cp->pgno = PGNO(cp->page);
	cp->indx = cp->csp->indx;
	cp->lock = cp->csp->lock;
	cp->lock_mode = cp->csp->lock_mode;
	if ((op == DB_FIRST || op == DB_LAST) &&
	    (NUM_ENT(cp->page) == 0 ||
	    __bamc_is_deleted(dbc, cp->page, cp->indx)))
		DB_RET(op == DB_FIRST ? __bamc_step_next(dbc, 0, 0) :
		    __bamc_step_prev(dbc));
	return (0);
}

/* -------------------------------------------------------------------------
 * Duplicates.
 */

int
__bamc_dup_root(DBC *dbc, db_pgno_t *pgnop)
{
	BT_CURSOR *cp;
	PAGE *pg;
	const uint8_t *ref;
	uint32_t len, type;

	cp = BT_CURSOR_OF(dbc);
	pg = cp->page;
	if (pg == NULL || TYPE(pg) != P_LBTREE ||
	    (uint32_t)cp->indx + 1 >= NUM_ENT(pg))
		return (0);
	/*
	 * The reference is read by bytes from inside the page: a damaged
	 * offset can point anywhere, or at a place not aligned as the
	 * reference's page number is.
	 */
	if (!__bam_item_locate(dbc->dbp, pg, (uint32_t)cp->indx + 1, &type,
	    &ref, &len) || B_TYPE(type) != B_DUPREF)
		return (0);
	memcpy(pgnop, ref + offsetof(BOVFLREF, pgno), sizeof(*pgnop));
	return (1);
}

/* Whether the data item of the position is an off-page duplicate tree. */
static int
__bamc_on_dupref(DBC *dbc)
{
	db_pgno_t pgno;

	return (__bamc_dup_root(dbc, &pgno));
}

int
__bamc_find_data(DBC *dbc, DBT *data, uint32_t op)
{
	BT_CURSOR *cp;
	DB *dbp;
	PAGE *h;
	db_indx_t base, first, end, lim, indx;
	int cmp;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	h = cp->page;
	if (dbp->dup_compare == NULL) {
		for (;;) {
			if (!__bamc_is_deleted(dbc, h, cp->indx)) {
				DB_RET(__bam_compare_item(dbc, data, h,
				    cp->indx + 1U, __bam_compare_default, &cmp));
				if (cmp == 0)
					return (0);
			}
			if ((uint32_t)cp->indx + 2 >= NUM_ENT(h) ||
			    !IS_DUPLICATE(dbc, h, cp->indx, cp->indx + 2))
				return (DB_NOTFOUND);
			cp->indx = (db_indx_t)(cp->indx + 2);
		}
	}

	cmp = 1;
	first = cp->indx;
	for (end = first; end < NUM_ENT(h) &&
	    IS_DUPLICATE(dbc, h, first, end); end = (db_indx_t)(end + 2))
		;
	if (end == first + 2) {
		DB_RET(__bam_compare_item(dbc, data, h, first + 1U,
		    dbp->dup_compare, &cmp));
		if (cmp == 0 || (cmp < 0 && op == DB_GET_BOTH_RANGE))
			return (0);
		cp->indx = end;
		return (DB_NOTFOUND);
	}
	base = first;
	for (lim = (db_indx_t)((end - first) / 2); lim != 0; lim >>= 1) {
		indx = (db_indx_t)(base + 2 * (lim >> 1));
		DB_RET(__bam_compare_item(dbc, data, h, indx + 1U,
		    dbp->dup_compare, &cmp));
		if (cmp == 0) {
			cp->indx = indx;
			if (!__bamc_is_deleted(dbc, h, indx))
				return (0);
			break;
		}
		if (cmp > 0) {
			base = (db_indx_t)(indx + 2);
			--lim;
		}
	}
	if (op == DB_GET_BOTH)
		return (DB_NOTFOUND);
	if (cmp != 0)
		cp->indx = base;
	while (cp->indx < end && __bamc_is_deleted(dbc, h, cp->indx))
		cp->indx = (db_indx_t)(cp->indx + 2);
	return (cp->indx < end ? 0 : DB_NOTFOUND);
}

int
__bamc_get_both_onward(DBC *dbc, DBT *data)
{
	BT_CURSOR *cp;
	DB *dbp;
	int cmp, exact, ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bamc_pin(dbc));
	if (dbc->flags & DBC_OPD) {
		DB_RET(__bam_compare_item(dbc, data, cp->page, cp->indx,
		    dbp->dup_compare == NULL ?
		    __bam_compare_default : dbp->dup_compare, &cmp));
		if (cmp <= 0)
			return (DB_NOTFOUND);
		ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
		DB_RET(ret);
		return (__bamc_search(dbc, PGNO_INVALID, data, DB_GET_BOTH,
		    &exact));
	}
	if ((uint32_t)cp->indx + 2 >= NUM_ENT(cp->page) ||
	    !IS_DUPLICATE(dbc, cp->page, cp->indx, cp->indx + 2))
		return (DB_NOTFOUND);
	cp->indx = (db_indx_t)(cp->indx + 2);
	return (__bamc_find_data(dbc, data, DB_GET_BOTH));
}

/*
 * The floor codes serve compressed cursors, which are not built; they
 * work on trees whose duplicates are on their pages.
 */
int
__bamc_prev_into_dups(DBC *dbc)
{
	DB_RET(__bamc_step_prev(dbc));
	if (__bamc_on_dupref(dbc)) {
		__db_errx(dbc->env, "%s: off-page duplicates are not supported",
		    "__bamc_prev_into_dups");
		return (EINVAL);
	}
	return (0);
}

int
__bamc_get_floor(DBC *dbc, DBT *key, DBT *data)
{
	BT_CURSOR *cp;
	BTREE *t;
	int cmp, exact, ret;

	cp = BT_CURSOR_OF(dbc);
	t = (BTREE *)dbc->dbp->bt_internal;
	ret = __bamc_search(dbc, PGNO_INVALID, key, DB_SET_RANGE, &exact);
	if (ret == DB_NOTFOUND)
		goto last;
	DB_RET(ret);
	if (cp->indx >= NUM_ENT(cp->page) ||
	    __bamc_is_deleted(dbc, cp->page, cp->indx)) {
		if ((ret = __bamc_step_next(dbc, 0, 0)) == DB_NOTFOUND)
			goto last;
		DB_RET(ret);
		DB_RET(__bam_compare_item(dbc, key, cp->page, cp->indx,
		    t->bt_compare, &cmp));
		exact = cmp == 0;
	}
	if (!exact)
		return (__bamc_prev_into_dups(dbc));
	if (__bamc_on_dupref(dbc))
		return (__bamc_prev_into_dups(dbc));
	if (data == NULL)
		return (0);
	ret = __bamc_find_data(dbc, data, DB_GET_BOTH_RANGE);
	if (ret == DB_NOTFOUND)
		return (__bamc_prev_into_dups(dbc));
	DB_RET(ret);
	DB_RET(__bam_compare_item(dbc, data, cp->page, cp->indx + 1U,
	    dbc->dbp->dup_compare == NULL ? __bam_compare_default :
	    dbc->dbp->dup_compare, &cmp));
	return (cmp == 0 ? 0 : __bamc_prev_into_dups(dbc));

last:	return (__bamc_search(dbc, PGNO_INVALID, NULL, DB_LAST, &exact));
}

int
__bamc_dup_count(DBC *dbc, db_recno_t *countp)
{
	BT_CURSOR *cp, *ocp;
	DB *dbp;
	PAGE *h;
	db_pgno_t pg;
	db_indx_t indx, top;
	db_recno_t n;
	int ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	n = 0;
	if (cp->opd == NULL) {
		DB_ASSERT(dbc->env, cp->page == NULL);
		DB_RET(__bamc_pin(dbc));
		h = cp->page;
		for (indx = cp->indx; indx > 0 &&
		    IS_DUPLICATE(dbc, h, indx, indx - 2);
		    indx = (db_indx_t)(indx - 2))
			;
		for (top = indx; top < NUM_ENT(h) &&
		    IS_DUPLICATE(dbc, h, indx, top); top = (db_indx_t)(top + 2))
			if (!__bamc_is_deleted(dbc, h, top))
				++n;
	} else {
		ocp = BT_CURSOR_OF(cp->opd);
		pg = ocp->root;
		DB_RET(__memp_page_get(BT_MPF(dbc), &pg, dbc->thread_info,
		    dbc->txn, 0, &cp->page));
		h = cp->page;
		switch (TYPE(h)) {
		case P_DUP_LEAF:
			for (top = 0; top < NUM_ENT(h); ++top)
				if (!(GET_BLEAF(dbp, h, top)->type & B_DELETED))
					++n;
			break;
		case P_IBTREE:
		case P_RECNO_INTERNAL:
			n = PREV_PGNO(h);
			break;
		default:
			n = TYPE(h) == P_LBTREE ?
			    NUM_ENT(h) / 2U : NUM_ENT(h);
			break;
		}
	}
	ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
	    dbc->priority);
	cp->page = NULL;
	DB_RET(ret);
	*countp = n;
	return (0);
}

int
__bamc_recno_of_current(DBC *dbc, DBT *data)
{
	BT_CURSOR *cp;
	DBT key;
	db_recno_t recno;
	int exact, ret;

	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bamc_pin(dbc));
	memset(&key, 0, sizeof(key));
	ret = __db_return_item(dbc, cp->page, cp->indx, &key,
	    &dbc->own_key.data, &dbc->own_key.ulen);
	DB_TRET(__memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
	    dbc->priority));
	cp->page = NULL;
	DB_RET(ret);
	recno = 0;
	DB_RET(__bam_search_key(dbc, PGNO_INVALID, &key,
	    (dbc->flags & DBC_RMW) ? SR_FIND_WR : SR_FIND, 1, &recno, &exact));
	ret = __db_copy_to_user_dbt(dbc->env, data, &recno, sizeof(recno),
	    &dbc->own_data.data, &dbc->own_data.ulen);
	DB_TRET(__bam_stack_release(dbc, 0));
	return (ret);
}

/* -------------------------------------------------------------------------
 * The access-method get.
 */

/* Whether the position is a duplicate of the start position. */
static int
__bamc_dup_of_start(DBC *dbc, db_pgno_t spgno, db_indx_t sindx)
{
	BT_CURSOR *cp;

	if (dbc->flags & DBC_OPD)
		return (1);
	cp = BT_CURSOR_OF(dbc);
	return (cp->pgno == spgno && cp->indx < NUM_ENT(cp->page) &&
	    sindx < NUM_ENT(cp->page) &&
	    IS_DUPLICATE(dbc, cp->page, sindx, cp->indx));
}

int
__bamc_get(DBC *dbc, DBT *key, DBT *data, uint32_t op, db_pgno_t *pgnop)
{
	BT_CURSOR *cp;
	db_pgno_t spgno;
	db_indx_t sindx;
	int exact, newkey, ret;

	cp = BT_CURSOR_OF(dbc);
	spgno = cp->pgno;
	sindx = cp->indx;
	newkey = 0;
	ret = 0;
	switch (op) {
	case DB_CURRENT:
		if (cp->flags & C_DELETED) {
			ret = DB_KEYEMPTY;
			break;
		}
		ret = __bamc_pin(dbc);
		break;
	case DB_FIRST:
	case DB_LAST:
		newkey = 1;
		ret = __bamc_search(dbc, PGNO_INVALID, NULL, op, &exact);
		break;
	case DB_NEXT:
	case DB_PREV:
		newkey = 1;
		if (cp->pgno == PGNO_INVALID)
			ret = __bamc_search(dbc, PGNO_INVALID, NULL,
			    op == DB_NEXT ? DB_FIRST : DB_LAST, &exact);
		else
			ret = op == DB_NEXT ? __bamc_step_next(dbc, 1, 0) :
			    __bamc_step_prev(dbc);
		break;
	case DB_NEXT_DUP:
	case DB_PREV_DUP:
		ret = op == DB_NEXT_DUP ? __bamc_step_next(dbc, 1, 0) :
		    __bamc_step_prev(dbc);
		if (ret == 0 && !__bamc_dup_of_start(dbc, spgno, sindx))
			ret = DB_NOTFOUND;
		break;
	case DB_NEXT_NODUP:
	case DB_PREV_NODUP:
		newkey = 1;
		if (cp->pgno == PGNO_INVALID) {
			ret = __bamc_search(dbc, PGNO_INVALID, NULL,
			    op == DB_NEXT_NODUP ? DB_FIRST : DB_LAST, &exact);
			break;
		}
		do {
			ret = op == DB_NEXT_NODUP ?
			    __bamc_step_next(dbc, 1, 0) : __bamc_step_prev(dbc);
		} while (ret == 0 && __bamc_dup_of_start(dbc, spgno, sindx));
		break;
	case DB_SET:
	case DB_SET_RECNO:
		newkey = 1;
		ret = __bamc_search(dbc, PGNO_INVALID, key, op, &exact);
		break;
	case DB_SET_RANGE:
		newkey = 1;
		if ((ret = __bamc_search(dbc, PGNO_INVALID, key, op,
		    &exact)) != 0)
			break;
		if (cp->indx >= NUM_ENT(cp->page) ||
		    __bamc_is_deleted(dbc, cp->page, cp->indx))
			ret = __bamc_step_next(dbc, 0, 0);
		break;
	case DB_GET_BOTH:
	case DB_GET_BOTH_RANGE:
		newkey = 1;
		if (dbc->flags & DBC_OPD) {
			if ((ret = __bamc_search(dbc, PGNO_INVALID, data, op,
			    &exact)) != 0)
				break;
			if (op == DB_GET_BOTH) {
				if (!exact)
					ret = DB_NOTFOUND;
				break;
			}
			if (cp->indx >= NUM_ENT(cp->page) ||
			    __bamc_is_deleted(dbc, cp->page, cp->indx))
				ret = __bamc_step_next(dbc, 1, 0);
			break;
		}
		if ((ret = __bamc_search(dbc, PGNO_INVALID, key, op,
		    &exact)) != 0)
			return (ret);
		if (!exact) {
			ret = DB_NOTFOUND;
			break;
		}
		if (pgnop != NULL && __bamc_on_dupref(dbc))
			break;
		ret = __bamc_find_data(dbc, data, op);
		break;
	case DB_GET_BOTH_ONWARD:
		ret = __bamc_get_both_onward(dbc, data);
		break;
	case DB_SET_FLOOR:
		ret = __bamc_get_floor(dbc, key, NULL);
		break;
	case DB_GET_BOTH_FLOOR:
		ret = __bamc_get_floor(dbc, key, data);
		break;
	default:
		__db_errx(dbc->env, "%s: Unknown flag: %#x", "__bamc_get",
		    (unsigned)op);
		return (EINVAL);
	}
	if (ret == 0 && newkey && pgnop != NULL)
		(void)__bamc_dup_root(dbc, pgnop);
	if ((cp->flags & C_DELETED) &&
	    (cp->pgno != spgno || cp->indx != sindx))
		cp->flags &= ~(uint32_t)C_DELETED;
	return (ret);
}
