/*
 * db/cursor/db_cam.cpp --
 *	Cursor get: the generic get, which works on a duplicate of the
 *	cursor so that a failed get leaves the cursor where it was, follows
 *	a key into its off-page duplicate tree, skips trees whose items are
 *	all deleted and copies the found items out; the get through a
 *	secondary index, which returns the primary's data; and the bodies of
 *	DB->get and DB->pget.
 *
 *	Phases of the generic get (__dbc_get_body), the first that makes the
 *	move ending the search:
 *	  in dup tree	a move inside the cursor's off-page duplicate tree
 *	  step itself	a B-tree cursor's step to the next or previous pair
 *	  work cursor	the duplicate the search runs on, flags set
 *	  search	the access method's get, into a duplicate tree
 *	  return items	the key, then the data or the bulk buffer
 *	  finish	settle the cursors, keep the page, first error wins
 */
#include "kdb_int.h"
#include "db/cursor/db_am_calls.h"

/* The isolation bits a get adds for this call only. */
static uint32_t
__dbc_get_isolation(DBC *dbc, uint32_t flags)
{
	if (F_ISSET(dbc, DBC_READ_COMMITTED | DBC_READ_UNCOMMITTED))
		return (0);
	if (flags & DB_READ_UNCOMMITTED)
		return (DBC_READ_UNCOMMITTED);
	if (flags & DB_READ_COMMITTED)
		return (DBC_READ_COMMITTED | DBC_WAS_READ_COMMITTED);
	return (0);
}

/* Codes whose working duplicate starts at the cursor's position. */
static int
__dbc_op_keeps_position(uint32_t op)
{
	switch (op) {
	case DB_CURRENT:
	case DB_GET_BOTHC:
	case DB_NEXT:
	case DB_NEXT_DUP:
	case DB_NEXT_NODUP:
	case DB_PREV:
	case DB_PREV_DUP:
	case DB_PREV_NODUP:
		return (1);
	default:
		return (0);
	}
}

/*
 * The operation on a newly entered off-page duplicate tree, and what an
 * empty tree turns the main operation into (0: DB_NOTFOUND stands).
 */
static int
__dbc_dup_tree_op(ENV *env, uint32_t op, uint32_t *dup_opp,
    uint32_t *move_onp)
{
	*move_onp = 0;
	switch (op) {
	case DB_FIRST:
	case DB_NEXT:
	case DB_NEXT_NODUP:
		*dup_opp = DB_FIRST;
		*move_onp = DB_NEXT;
		return (0);
	case DB_LAST:
	case DB_PREV:
	case DB_PREV_NODUP:
		*dup_opp = DB_LAST;
		*move_onp = DB_PREV;
		return (0);
	case DB_GET_BOTH:
	case DB_GET_BOTHC:
	case DB_GET_BOTH_RANGE:
		*dup_opp = op;
		return (0);
	case DB_SET:
	case DB_SET_RANGE:
	case DB_SET_RECNO:
		*dup_opp = DB_FIRST;
		return (0);
	default:
		return (__db_flag_unexpected(env, "__dbc_get", op));
	}
}

/* Pin the page of a cursor's position when it holds none. */
static int
__dbc_pin_position(DBC *dbc, DB_THREAD_INFO *ip)
{
	DBC_AM_STATE *cp;

	cp = dbc->internal;
	if (cp->page != NULL)
		return (0);
	return (__memp_page_get(dbc->dbp->cache_file, &cp->pgno, ip,
	    dbc->txn, 0, &cp->page));
}

/* Whether the handle's key comparison is the byte-wise default. */
static int
__dbc_default_key_compare(DB *dbp)
{
	BTREE *t;

	if (dbp->type == DB_HASH)
		return (0);
	t = (BTREE *)dbp->bt_internal;
	return (t == NULL || t->bt_compare == NULL ||
	    t->bt_compare == __bam_compare_default);
}

/*
 * Whether a DB_NEXT or DB_PREV of flags moves the cursor itself, on its
 * leaf or onto the neighbouring one, rather than through a duplicate: a
 * plain B-tree cursor outside any isolation level, with no bulk or
 * read-modify-write flag.
 */
static int
__dbc_steps_itself(DBC *dbc, uint32_t flags)
{
	uint32_t op;

	op = flags & DB_OPFLAGS_MASK;
	return ((op == DB_NEXT || op == DB_PREV) && (flags & (DB_MULTIPLE |
	    DB_MULTIPLE_KEY | DB_RMW | DB_READ_COMMITTED |
	    DB_READ_UNCOMMITTED)) == 0 &&
	    dbc->dbtype == DB_BTREE && !F_ISSET(dbc, DBC_TRANSIENT |
	    DBC_PARTITIONED | DBC_READ_COMMITTED | DBC_READ_UNCOMMITTED));
}

static int __dbc_get_body(DBC *dbc, DBT *key, DBT *data, uint32_t flags,
    int unlatched);

/*
 * __dbc_get_scan --
 *	The get of a scan's DB_NEXT or DB_PREV: on a cursor that moves
 *	itself the unlatched step on its kept leaf is tried first
 *	(__bamc_scan_step), and the general path, when it must make the move
 *	(__dbc_get_scan_latched), does not try it again; any other cursor
 *	goes through __dbc_get_dispatch.  A cursor of a compressed tree
 *	never keeps its leaf (__bamc_keep_page), so its unlatched step gives
 *	up at once, and __dbc_get_scan_latched sends it on to its own get:
 *	a plain scan's steps within a leaf then make no test of compression.
 */
int
__dbc_get_scan(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	/*
	 * Flags of exactly DB_NEXT or DB_PREV on a B-tree first: the step
	 * tests the rest of __dbc_steps_itself, with its own tests of the
	 * cursor's flags.
	 */
	if (dbc->dbtype == DB_BTREE) {
		if (flags == DB_NEXT)
			return (__bamc_scan_next(dbc, key, data));
		if (flags == DB_PREV)
			return (__bamc_scan_prev(dbc, key, data));
	}
	return (__dbc_get_scan_other(dbc, key, data, flags));
}

int
__dbc_get_scan_other(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	if (!__dbc_steps_itself(dbc, flags))
		return (__dbc_get_dispatch(dbc, key, data, flags));
	return (__bamc_scan_step(dbc, key, data, flags));
}

int
__dbc_get_scan_latched(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	if (DB_IS_COMPRESSED(dbc->dbp))
		return (__dbc_get_dispatch(dbc, key, data, flags));
	return (__dbc_get_body(dbc, key, data, flags, 0));
}

int
__dbc_get_dispatch(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	/* A partitioned cursor chooses its partition first. */
	if (F_ISSET(dbc, DBC_PARTITIONED))
		return (__partc_get(dbc, key, data, flags));
	if (DB_IS_COMPRESSED(dbc->dbp))
		return (__bamc_compressed_get(dbc, key, data, flags));
	return (__dbc_get(dbc, key, data, flags));
}

/*
 * __dbc_get --
 *	The generic cursor get.
 */
int
__dbc_get(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	return (__dbc_get_body(dbc, key, data, flags, 1));
}

/*
 * What one generic get decides and holds, handed from phase to phase:
 * the parts of the call's flags, the working duplicate of the cursor
 * (work) and of its off-page duplicate cursor (dwork), the undo record
 * of a step the cursor made itself (in_place), and the caller's data
 * length while a too-small key buffer makes the data's length 0.
 */
typedef struct __dbc_get {
	DBC *dbc;
	DBT *key, *data;
	DBC *work, *dwork;
	BT_STEP_UNDO step_undo;
	uint32_t iso, multi, op, orig_ulen, rmw;
	int buffer_small, in_place;
} DBC_GET;

/* DB_GET_RECNO: the record number of the current position. */
static int
__dbc_get_recno_of_current(DBC_GET *g)
{
	DBC *dbc;
	int ret;

	dbc = g->dbc;
	if (g->rmw)
		F_SET(dbc, DBC_RMW);
	F_SET(dbc, g->iso);
	ret = __bamc_recno_of_current(dbc, g->data);
	F_CLR(dbc, DBC_RMW | (g->iso & ~(uint32_t)DBC_WAS_READ_COMMITTED));
	return (ret);
}

/*
 * Mark the items the search itself makes equal to what the caller gave,
 * so that they are not copied out again.
 */
static void
__dbc_get_mark_given(DBC_GET *g)
{
	DB *dbp;
	uint32_t op;

	dbp = g->dbc->dbp;
	op = g->op;
	if ((op == DB_SET || op == DB_GET_BOTH || op == DB_GET_BOTH_RANGE) &&
	    __dbc_default_key_compare(dbp))
		F_SET(g->key, DB_DBT_VALUE_SET);
	if (op == DB_GET_BOTH && (dbp->dup_compare == NULL ||
	    dbp->dup_compare == __bam_compare_default))
		F_SET(g->data, DB_DBT_VALUE_SET);
}

/*
 * A cursor inside a duplicate tree first tries the move there; *donep
 * set when it was made.  A transient cursor's duplicate cursor that is
 * not used is released.
 */
static int
__dbc_get_in_dup_tree(DBC_GET *g, int *donep)
{
	DBC *dbc, *opd;
	DBC_AM_STATE *cp;
	uint32_t op;
	int ret;

	dbc = g->dbc;
	cp = dbc->internal;
	op = g->op;
	if (cp->opd != NULL && (op == DB_CURRENT || op == DB_GET_BOTHC ||
	    op == DB_NEXT || op == DB_NEXT_DUP || op == DB_PREV ||
	    op == DB_PREV_DUP)) {
		if (g->rmw && dbc->am_writelock != NULL)
			DB_RET(dbc->am_writelock(dbc));
		if (F_ISSET(dbc, DBC_TRANSIENT))
			g->dwork = cp->opd;
		else
			DB_RET(__dbc_idup(cp->opd, &g->dwork, DB_POSITION));
		if ((ret = g->dwork->am_get(g->dwork,
		    g->key, g->data, op, NULL)) == 0) {
			*donep = 1;
			return (0);
		}
		if (ret != DB_NOTFOUND || (op != DB_NEXT && op != DB_PREV))
			return (ret);
		ret = __dbc_release(g->dwork);
		if (F_ISSET(dbc, DBC_TRANSIENT))
			cp->opd = NULL;
		g->dwork = NULL;
		return (ret);
	}
	if (cp->opd != NULL && F_ISSET(dbc, DBC_TRANSIENT)) {
		opd = cp->opd;
		cp->opd = NULL;
		return (__dbc_release(opd));
	}
	return (0);
}

/*
 * A step to the neighbouring pair of the same leaf, or to the nearest
 * pair of the neighbouring leaf, cannot fail once made, so the cursor
 * moves itself: no duplicate, and on the same leaf no new lock.  If
 * returning the items fails, the old position is put back when the get
 * finishes.  *donep 1: the step is made and the items are still to be
 * returned; 2: the unlatched step returned them already.
 */
static int
__dbc_get_step_itself(DBC_GET *g, int unlatched, int *donep)
{
	DBC *dbc;
	int ret;

	dbc = g->dbc;
	/* On the page the cursor keeps, first without its latch. */
	if (unlatched) {
		DB_RET(__bamc_step_unlatched(dbc, g->op, g->key, g->data,
		    &g->in_place));
		if (g->in_place) {
			*donep = 2;
			return (0);
		}
	}
	DB_RET(__bamc_step_on_page(dbc, g->op, &g->step_undo, &g->in_place));
	if (g->in_place) {
		g->work = dbc;
		*donep = 1;
		return (0);
	}
	/*
	 * The duplicate below waits for locks: the page the look latched
	 * goes back to being kept (or is put back) first.
	 */
	DB_RET(__bamc_keep_page(dbc));
	if (BT_CURSOR_OF(dbc)->page != NULL) {
		ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info,
		    BT_CURSOR_OF(dbc)->page, dbc->priority);
		BT_CURSOR_OF(dbc)->page = NULL;
		return (ret);
	}
	return (0);
}

/*
 * The cursor the search runs on, with this call's flags set: a duplicate
 * of the cursor, or the cursor itself when it is transient or
 * partitioned, or when a consumer that waits under concurrent data store
 * locking sleeps by trading the cursor's own write lock.
 */
static int
__dbc_get_work_cursor(DBC_GET *g)
{
	DBC *dbc, *work;

	dbc = g->dbc;
	if (F_ISSET(dbc, DBC_TRANSIENT | DBC_PARTITIONED) ||
	    (g->op == DB_CONSUME_WAIT && F_ISSET(dbc->env, ENV_CDB)))
		g->work = dbc;
	else {
		DB_RET(__dbc_idup(dbc, &g->work,
		    __dbc_op_keeps_position(g->op) ? DB_POSITION : 0));
		g->work->ret_pkey = dbc->ret_pkey;
		g->work->ret_key = dbc->ret_key;
		g->work->ret_data = dbc->ret_data;
	}
	work = g->work;
	if (g->rmw)
		F_SET(work, DBC_RMW);
	F_SET(work, g->iso);
	if (g->multi & DB_MULTIPLE)
		F_SET(work, DBC_MULTIPLE);
	if (g->multi & DB_MULTIPLE_KEY)
		F_SET(work, DBC_MULTIPLE_KEY);
	return (0);
}

/*
 * The access method's get on the working cursor, into the off-page
 * duplicate tree of the key it finds; a tree whose items are all
 * deleted is passed by when the operation moves on.
 */
static int
__dbc_get_search(DBC_GET *g)
{
	DBC *dbc, *opd, *work;
	db_pgno_t pgno;
	uint32_t dup_op, move_on;
	int ret;

	dbc = g->dbc;
	work = g->work;
	for (;;) {
		pgno = PGNO_INVALID;
		ret = work->am_get(work, g->key, g->data, g->op, &pgno);
		F_CLR(work, DBC_RMW | g->iso | DBC_MULTIPLE | DBC_MULTIPLE_KEY);
		if (g->iso & DBC_WAS_READ_COMMITTED)
			F_SET(dbc, DBC_WAS_READ_COMMITTED);
		if (ret != 0)
			return (ret);
		if (pgno == PGNO_INVALID)
			return (0);
		DB_RET(__dbc_dup_tree_op(dbc->env, g->op, &dup_op, &move_on));
		DB_RET(__dbc_open_offpage_dup(dbc, pgno, work->internal->opd,
		    &work->internal->opd));
		opd = work->internal->opd;
		opd->internal->parent = work;
		ret = opd->am_get(opd, g->key, g->data, dup_op, NULL);
		if (ret == DB_NOTFOUND && move_on != 0) {
			g->op = move_on;
			work->internal->opd = NULL;
			DB_RET(__dbc_release(opd));
			continue;
		}
		return (ret);
	}
}

/*
 * Copy the found key out, then the data (or fill the caller's bulk
 * buffer).  A key too large for the caller's memory still lets the data
 * report its size: the data's length is made 0 and DB_BUFFER_SMALL comes
 * back at the end.
 */
static int
__dbc_get_return_items(DBC_GET *g)
{
	DBC *dbc, *dc, *kc, *work;
	DBT *data, *key;
	PAGE *pg;
	db_pgno_t pgno;
	uint32_t indx;
	int ret;

	dbc = g->dbc;
	key = g->key;
	data = g->data;
	kc = g->work != NULL ? g->work : dbc;
	if (g->dwork != NULL)
		dc = g->dwork;
	else if (kc->internal->opd != NULL)
		dc = kc->internal->opd;
	else
		dc = kc;

	if (!F_ISSET(key, DB_DBT_VALUE_SET)) {
		DB_RET(__dbc_pin_position(kc, dbc->thread_info));
		ret = __db_return_item(kc, kc->internal->page,
		    kc->internal->indx, key, &dbc->ret_key->data,
		    &dbc->ret_key->ulen);
		if (ret == DB_BUFFER_SMALL && F_ISSET(data, DB_DBT_USERMEM)) {
			g->buffer_small = 1;
			g->orig_ulen = data->ulen;
			data->ulen = 0;
		} else if (ret != 0)
			return (ret);
	}

	if (g->multi != 0 && dbc->am_bulk != NULL) {
		if (g->work == NULL) {
			if (!F_ISSET(dbc, DBC_TRANSIENT | DBC_PARTITIONED) &&
			    ((g->multi & DB_MULTIPLE_KEY) ||
			    dbc->internal->opd != NULL)) {
				DB_RET(__dbc_idup(dbc, &g->work, DB_POSITION));
				pgno = PGNO_INVALID;
				DB_RET(g->work->am_get(g->work,
				    key, data, DB_CURRENT, &pgno));
			} else
				g->work = dbc;
			work = g->work;
			if (g->dwork != NULL && work->internal->opd != g->dwork) {
				DB_ASSERT(dbc->env, work->internal->opd == NULL);
				work->internal->opd = g->dwork;
				g->dwork->internal->parent = work;
				g->dwork = NULL;
			}
		}
		data->size = data->ulen;
		return (g->work->am_bulk(g->work, data, g->op | g->multi));
	}
	if (!F_ISSET(data, DB_DBT_VALUE_SET)) {
		DB_RET(__dbc_pin_position(dc, dbc->thread_info));
		pg = dc->internal->page;
		indx = dc->internal->indx;
		if (TYPE(pg) == P_LBTREE || TYPE(pg) == P_HASH ||
		    TYPE(pg) == P_HASH_UNSORTED)
			indx++;
		return (__db_return_item(dc, pg, indx, data,
		    &dbc->ret_data->data, &dbc->ret_data->ulen));
	}
	return (0);
}

/*
 * End a get with its result ret: settle the duplicate tree's cursor, put
 * back or keep the old position of a step the cursor made itself, keep
 * the new position's page pinned for the next call and let go of the
 * working duplicate; the first error wins.
 */
static int
__dbc_get_finish(DBC_GET *g, int ret)
{
	DBC *dbc, *opd, *work;
	int t_ret;

	dbc = g->dbc;
	work = g->work;
	F_CLR(g->key, DB_DBT_VALUE_SET);
	F_CLR(g->data, DB_DBT_VALUE_SET);
	if (g->dwork != NULL) {
		opd = dbc->internal->opd;
		if (F_ISSET(dbc->dbp, DB_AM_READ_UNCOMMITTED) && opd != NULL &&
		    (opd->dbtype == DB_BTREE || opd->dbtype == DB_RECNO) &&
		    F_ISSET(BT_CURSOR_OF(opd), C_DELETED) &&
		    dbc->am_writelock != NULL)
			DB_TRET(dbc->am_writelock(dbc));
		if (opd != NULL)
			DB_TRET(__dbc_finish_op(opd, g->dwork, ret));
	}
	if (g->buffer_small) {
		g->data->ulen = g->orig_ulen;
		if (ret == 0)
			ret = DB_BUFFER_SMALL;
	}
	if (g->in_place)
		DB_TRET(__bamc_step_settle(dbc, &g->step_undo, ret != 0));
	/*
	 * A B-tree cursor's new position keeps its page pinned for the next
	 * call; whatever else is held is put back.
	 */
	if (ret == 0 && (dbc->dbtype == DB_BTREE || dbc->dbtype == DB_RECNO) &&
	    (t_ret = __bamc_keep_page(work != NULL ? work : dbc)) != 0)
		ret = t_ret;
	if ((t_ret = __dbc_finish_op(dbc, work, ret)) != 0 &&
	    (ret == 0 || ret == DB_BUFFER_SMALL))
		ret = t_ret;
	if ((g->op == DB_CONSUME || g->op == DB_CONSUME_WAIT))
		__dbc_write_done(dbc);
	return (ret);
}

/*
 * The body of __dbc_get; unlatched 0 when the caller tried the unlatched
 * step already.  Its phases: a move inside the cursor's duplicate tree, a
 * step the cursor makes itself, or a search on a working duplicate; then
 * the items are returned and the get finishes.
 */
static int
__dbc_get_body(DBC *dbc, DBT *key, DBT *data, uint32_t flags, int unlatched)
{
	DBC_GET g;
	int done, ret;

	g.dbc = dbc;
	g.key = key;
	g.data = data;
	g.work = g.dwork = NULL;
	g.buffer_small = g.in_place = 0;
	g.orig_ulen = 0;
	g.rmw = flags & DB_RMW;
	g.iso = __dbc_get_isolation(dbc, flags);
	g.multi = flags & (DB_MULTIPLE | DB_MULTIPLE_KEY);
	g.op = flags & DB_OPFLAGS_MASK;

	if (g.op == DB_GET_RECNO)
		return (__dbc_get_recno_of_current(&g));
	if (g.op == DB_CONSUME || g.op == DB_CONSUME_WAIT)
		DB_RET(__dbc_write_access(dbc));
	__dbc_get_mark_given(&g);

	done = 0;
	ret = __dbc_get_in_dup_tree(&g, &done);
	if (ret == 0 && !done && __dbc_steps_itself(dbc, flags)) {
		ret = __dbc_get_step_itself(&g, unlatched, &done);
		if (ret == 0 && done == 2)
			return (0);
	}
	if (ret == 0 && !done)
		ret = __dbc_get_work_cursor(&g);
	if (ret == 0 && !done)
		ret = __dbc_get_search(&g);
	if (ret == 0)
		ret = __dbc_get_return_items(&g);
	return (__dbc_get_finish(&g, ret));
}

/*
 * __db_secondary_corrupt_report --
 *	A secondary entry names a primary record that does not exist.
 */
int
__db_secondary_corrupt_report(DB *dbp)
{
	__db_err(dbp->env, DB_SECONDARY_BAD, "%s%s%s",
	    dbp->fname == NULL ? "unnamed" : dbp->fname,
	    dbp->dname == NULL ? "" : "/",
	    dbp->dname == NULL ? "" : dbp->dname);
	return (DB_SECONDARY_BAD);
}

int
__dbc_secondary_get(DBC *dbc, DBT *skey, DBT *data, uint32_t flags)
{
	DB_ASSERT(dbc->env, F_ISSET(dbc->dbp, DB_AM_SECONDARY));
	return (__dbc_pget_pp(dbc, skey, NULL, data, flags));
}

/* Moving codes: a secondary entry of an uncommitted delete is skipped. */
static int
__dbc_op_moves(uint32_t op)
{
	return (op == DB_GET_BOTHC || op == DB_NEXT || op == DB_NEXT_DUP ||
	    op == DB_NEXT_NODUP || op == DB_PREV || op == DB_PREV_DUP ||
	    op == DB_PREV_NODUP);
}

/*
 * __dbc_secondary_pget --
 *	A get through a secondary: the secondary key, the primary key, and
 *	the primary's data for it.
 */
int
__dbc_secondary_pget(DBC *dbc, DBT *skey, DBT *pkey, DBT *data,
    uint32_t flags)
{
	DB *pdbp, *sdbp;
	DBC *pdbc, *work;
	DBT nullpkey;
	ENV *env;
	uint32_t iso, op, pkey_flags, rmw;
	int exact, ret, swap, switched, uncommitted;

	sdbp = dbc->dbp;
	pdbp = sdbp->primary;
	env = dbc->env;
	switched = 0;
	if (pkey == NULL) {
		memset(&nullpkey, 0, sizeof(nullpkey));
		pkey = &nullpkey;
	}
	rmw = flags & DB_RMW;
	iso = __dbc_get_isolation(dbc, flags);
	op = flags & DB_OPFLAGS_MASK;

	if (op == DB_GET_RECNO) {
		if (rmw)
			F_SET(dbc, DBC_RMW);
		F_SET(dbc, iso);
		ret = __dbc_secondary_get_recno(dbc, pkey, data, DB_GET_RECNO);
		F_CLR(dbc, DBC_RMW | (iso & ~(uint32_t)DBC_WAS_READ_COMMITTED));
		return (ret);
	}
	if (pdbp == NULL)
		return (__db_secondary_corrupt_report(sdbp));

	pkey_flags = pkey->flags;
	if (F_ISSET(dbc, DBC_TRANSIENT | DBC_PARTITIONED))
		work = dbc;
	else
		DB_RET(__dbc_duplicate(dbc, &work,
		    __dbc_op_keeps_position(op) ? DB_POSITION : 0));
	F_SET(work, DBC_TRANSIENT | iso);
	if (rmw)
		F_SET(work, DBC_RMW);

	exact = op == DB_GET_BOTH || op == DB_GET_BOTHC ||
	    op == DB_GET_BOTH_RANGE;
	swap = __db_secondary_swaps(pdbp, sdbp);
	if (exact && swap)
		__db_recno_swap(pkey);

	for (;;) {
		work->ret_key = dbc->ret_pkey;
		work->ret_data = dbc->ret_key;
		F_CLR(pkey, DB_DBT_PARTIAL);
		ret = __dbc_get_dispatch(work, skey, pkey, op);
		pkey->flags = pkey_flags;
		if ((ret == 0 || exact) && swap)
			__db_recno_swap(pkey);
		if (ret != 0)
			break;

		if ((ret = __db_cursor_alloc(pdbp, dbc->thread_info, dbc->txn,
		    pdbp->type, PGNO_INVALID, 0, dbc->locker, &pdbc)) != 0)
			break;
		F_SET(pdbc, iso | DBC_TRANSIENT | (dbc->flags &
		    (DBC_RMW | DBC_READ_UNCOMMITTED | DBC_READ_COMMITTED)));
		if (rmw)
			F_SET(pdbc, DBC_RMW);
		uncommitted = F_ISSET(pdbc, DBC_READ_UNCOMMITTED) != 0;
		pdbc->ret_pkey = &dbc->own_pkey;
		pdbc->ret_key = &dbc->own_key;
		pdbc->ret_data = &dbc->own_data;
		if (F_ISSET(pkey, DB_DBT_MALLOC)) {
			F_CLR(pkey, DB_DBT_MALLOC);
			F_SET(pkey, DB_DBT_REALLOC);
			switched = 1;
		}
		if (F_ISSET(pkey, DB_DBT_USERCOPY)) {
			if (op == DB_GET_BOTH_RANGE)
				__dbt_userfree(env, NULL, pkey, NULL);
			ret = __dbt_usercopy(env, pkey);
		}
		if (ret == 0)
			ret = __dbc_get_dispatch(pdbc, pkey, data, DB_SET);
		DB_TRET(__dbc_release(pdbc));
		if (ret == DB_NOTFOUND) {
			if (uncommitted) {
				if (__dbc_op_moves(op))
					continue;
			} else
				ret = __db_secondary_corrupt_report(pdbp);
		}
		break;
	}

	DB_TRET(__dbc_finish_op(dbc, work, ret));
	if (switched) {
		F_CLR(pkey, DB_DBT_REALLOC);
		F_SET(pkey, DB_DBT_MALLOC);
	}
	return (ret);
}

/* Return a record number of 0 into item. */
static int
__dbc_zero_recno(DBC *dbc, DBT *item, DBT *buf)
{
	db_recno_t zero;

	zero = 0;
	return (__db_copy_to_user_dbt(dbc->env, item, &zero, sizeof(zero),
	    &buf->data, &buf->ulen));
}

/*
 * __dbc_secondary_get_recno --
 *	DB_GET_RECNO on a secondary: the primary's record number in data and
 *	the secondary's in pkey (0 where a tree keeps none).
 */
int
__dbc_secondary_get_recno(DBC *dbc, DBT *pkey, DBT *data, uint32_t flags)
{
	DB *pdbp, *sdbp;
	DBC *pdbc;
	DBT discard, lookup, primary_key;
	ENV *env;
	uint32_t rmw;
	int ret;

	sdbp = dbc->dbp;
	pdbp = sdbp->primary;
	env = dbc->env;
	rmw = flags & DB_RMW;
	ret = 0;

	if (pdbp != NULL && F_ISSET(pdbp, DB_AM_RECNUM)) {
		memset(&discard, 0, sizeof(discard));
		discard.flags = DB_DBT_PARTIAL | DB_DBT_USERMEM;
		memset(&primary_key, 0, sizeof(primary_key));
		primary_key.flags = DB_DBT_MALLOC;
		DB_RET(__dbc_get_dispatch(dbc, &discard, &primary_key,
		    DB_CURRENT | rmw));
		if ((ret = __db_cursor_alloc(pdbp, dbc->thread_info, dbc->txn,
		    pdbp->type, PGNO_INVALID, 0, dbc->locker, &pdbc)) == 0) {
			pdbc->ret_pkey = &dbc->own_pkey;
			pdbc->ret_key = &dbc->own_key;
			pdbc->ret_data = &dbc->own_data;
			memset(&discard, 0, sizeof(discard));
			discard.flags = DB_DBT_PARTIAL | DB_DBT_USERMEM;
			/* A copy: the get may return the key into it. */
			lookup = primary_key;
			lookup.flags = 0;
			if ((ret = __dbc_get_dispatch(pdbc, &lookup,
			    &discard, DB_SET | rmw)) == 0)
				ret = __dbc_get_dispatch(pdbc, &discard, data,
				    DB_GET_RECNO | rmw);
			DB_TRET(__dbc_release(pdbc));
		}
		__os_ufree(env, primary_key.data);
		if (ret != 0)
			return (ret);
	} else
		DB_RET(__dbc_zero_recno(dbc, data, dbc->ret_key));

	if (F_ISSET(sdbp, DB_AM_RECNUM)) {
		memset(&discard, 0, sizeof(discard));
		discard.flags = DB_DBT_PARTIAL | DB_DBT_USERMEM;
		return (__dbc_get_dispatch(dbc, &discard, pkey, flags));
	}
	return (__dbc_zero_recno(dbc, pkey, dbc->ret_data));
}

/*
 * __db_isolation_to_cursor --
 *	Move a get's isolation flag (DB_READ_UNCOMMITTED, else
 *	DB_READ_COMMITTED) from its flags to its cursor's: 1 when there was
 *	one.
 */
static inline int
__db_isolation_to_cursor(uint32_t *flagsp, uint32_t *cflagsp)
{
	if (*flagsp & DB_READ_UNCOMMITTED) {
		*cflagsp |= DB_READ_UNCOMMITTED;
		*flagsp &= ~(uint32_t)DB_READ_UNCOMMITTED;
		return (1);
	}
	if (*flagsp & DB_READ_COMMITTED) {
		*cflagsp |= DB_READ_COMMITTED;
		*flagsp &= ~(uint32_t)DB_READ_COMMITTED;
		return (1);
	}
	return (0);
}

/*
 * __db_get_record --
 *	The body of DB->get.
 */
int
__db_get_record(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBT *key,
    DBT *data, uint32_t flags)
{
	DBC *dbc;
	uint32_t cflags, op;
	int cached, done, ret;

	/* A plain get outside a transaction mostly reuses a cached cursor. */
	dbc = NULL;
	if (flags == 0 && txn == NULL)
		DB_RET(__db_cursor_get_cached(dbp, ip, &dbc));
	if ((cached = dbc != NULL) == 0) {
		cflags = DB_CURSOR_TRANSIENT;
		op = flags & DB_OPFLAGS_MASK;
		if (op != DB_CONSUME && op != DB_CONSUME_WAIT)
			cflags |= DBC_ALLOC_OPCACHE;
		if (!__db_isolation_to_cursor(&flags, &cflags) &&
		    (op == DB_CONSUME || op == DB_CONSUME_WAIT))
			cflags |= DB_WRITELOCK;
		DB_RET(__db_cursor_open(dbp, ip, txn, &dbc, cflags));
	}
	F_SET(dbc, DBC_FOR_DB_GET);
	dbc->ret_pkey = &dbp->ret_pkey;
	dbc->ret_key = &dbp->ret_key;
	dbc->ret_data = &dbp->ret_data;
	/* A plain B-tree lookup may read its leaf without latching it. */
	done = 0;
	ret = flags == 0 && dbc->dbtype == DB_BTREE ?
	    __bam_opt_get(dbc, key, data, &done) : 0;
	/* A cached cursor the unlatched read served never moved. */
	if (done && cached) {
		DB_TRET(__db_opcache_give_clean(dbp, dbc));
		return (ret);
	}
	if (!done) {
		if ((flags & ~(uint32_t)(DB_MULTIPLE | DB_RMW)) == 0)
			flags |= DB_SET;
		ret = __dbc_get_dispatch(dbc, key, data, flags);
	}
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/*
 * __db_pget_record --
 *	The body of DB->pget.
 */
int
__db_pget_record(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBT *skey,
    DBT *pkey, DBT *data, uint32_t flags)
{
	DBC *dbc;
	uint32_t cflags;
	int ret;

	cflags = DB_CURSOR_TRANSIENT;
	(void)__db_isolation_to_cursor(&flags, &cflags);
	DB_RET(__db_cursor_open(dbp, ip, txn, &dbc, cflags));
	dbc->ret_pkey = &dbp->ret_pkey;
	dbc->ret_key = pkey == NULL ? &dbc->own_key : &dbp->ret_key;
	dbc->ret_data = &dbp->ret_data;
	if ((flags & ~(uint32_t)DB_RMW) == 0)
		flags |= DB_SET;
	ret = __dbc_secondary_pget(dbc, skey, pkey, data, flags);
	DB_TRET(__dbc_release(dbc));
	return (ret);
}
