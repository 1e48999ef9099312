/*
 * btree/bt_compact_ovfl.cpp --
 *	Overflow chains during DB->compact: the pages of a chain referred to
 *	from a leaf item or from a big key of an internal page move to lower
 *	free pages, so that the free pages gather at the end of the file.
 *	The chain's first page moves through the referring item (a pgno
 *	record rewrites the reference); a chain that several items share
 *	(reference count above 1) cannot move its first page without leaving
 *	the other references on a freed page, so the item processed gets a
 *	copy of its own and the shared chain's count drops by one.  The
 *	other pages of a chain move in place, their neighbours relinked:
 *	only the first page is named from outside the chain.
 *
 *	Chain pages take no locks of their own; the write lock of the
 *	referring page covers them.  The page movers are in
 *	bt_compact_move.cpp.
 */
#include "kdb_int.h"
#include "btree/bt_compact.h"

#include <string.h>

/* The chain reference of item indx of leaf or internal page h. */
static BOVFLREF *
__bam_compact_ovfl_ref(DB *dbp, PAGE *h, uint32_t indx)
{
	BINTERNAL *bi;

	if (TYPE(h) == P_IBTREE) {
		bi = GET_BINTERNAL(dbp, h, indx);
		return (B_TYPE(bi->type) == B_OVFLREF &&
		    bi->len >= BOVFLREF_SIZE ? (BOVFLREF *)bi->data : NULL);
	}
	return (B_TYPE(GET_BLEAF(dbp, h, indx)->type) == B_OVFLREF ?
	    GET_BOVFLREF(dbp, h, indx) : NULL);
}

/* Whether the file's free list begins below pgno. */
static int
__bam_compact_free_below(DBC *dbc, db_pgno_t pgno, int *belowp)
{
	DB_META_HDR *meta;
	db_pgno_t mpgno;

	mpgno = PGNO_BASE_MD;
	DB_RET(__memp_page_get(MPF(dbc), &mpgno, dbc->thread_info, dbc->txn,
	    0, &meta));
	*belowp = meta->free != PGNO_INVALID && meta->free < pgno;
	return (__memp_fput(MPF(dbc), dbc->thread_info, meta, dbc->priority));
}

/*
 * Move overflow page *hp (writable) when a free page lies below it;
 * otherwise note that none does, leaving the free list alone (a page
 * taken and given back would count as a change and bring the step
 * back).
 */
static int
__bam_compact_ovfl_move(COMPACT_STATE *st, DBC *dbc, PAGE **hp,
    int *changedp)
{
	int below;

	DB_RET(__bam_compact_free_below(dbc, PGNO(*hp), &below));
	if (!below) {
		st->no_lower = 1;
		return (0);
	}
	return (__bam_compact_move_page(st, dbc, NULL, hp, NULL, NULL,
	    changedp));
}

/*
 * A shared chain: item indx of the writable page h gets a copy of the
 * chain of its own, written to the lowest free pages, and the shared
 * chain's count drops by one.  Nothing happens when no free page lies
 * below the chain's first page (the copy would not come lower).
 */
static int
__bam_compact_ovfl_copy(COMPACT_STATE *st, DBC *dbc, PAGE *h, uint32_t indx,
    int *changedp)
{
	BOVFLREF *bo;
	DBT item;
	db_pgno_t npgno, opgno;
	int below, ret;

	bo = __bam_compact_ovfl_ref(dbc->dbp, h, indx);
	opgno = bo->pgno;
	DB_RET(__bam_compact_free_below(dbc, opgno, &below));
	if (!below) {
		st->no_lower = 1;
		return (0);
	}
	memset(&item, 0, sizeof(item));
	item.flags = DB_DBT_MALLOC;
	DB_RET(__db_ovfl_get(dbc, &item, bo->tlen, opgno, NULL, NULL));
	*changedp = 1;
	item.flags = 0;
	DB_ERR(__db_ovfl_ref_decrement(dbc, opgno));
	DB_ERR(__db_ovfl_put(dbc, &item, &npgno));
	bo = __bam_compact_ovfl_ref(dbc->dbp, h, indx);
	ret = __bam_compact_set_ref(dbc, h, indx, (uint8_t *)&bo->pgno, opgno,
	    npgno);
err:	__os_ufree(dbc->env, item.data);
	return (ret);
}

/*
 * __bam_compact_ovfl_root --
 *	Give the first page of the chain of item indx of the writable page h
 *	a lower number: move it and rewrite the reference, or copy a shared
 *	chain.
 */
static int
__bam_compact_ovfl_root(COMPACT_STATE *st, DBC *dbc, PAGE *h, uint32_t indx,
    int *changedp)
{
	BOVFLREF *bo;
	PAGE *op;
	db_pgno_t opgno;
	int ret, t_ret;

	ret = 0;
	bo = __bam_compact_ovfl_ref(dbc->dbp, h, indx);
	opgno = bo->pgno;
	DB_RET(__memp_page_get(MPF(dbc), &opgno, dbc->thread_info, dbc->txn,
	    DB_MPOOL_DIRTY, &op));
	if (TYPE(op) != P_OVERFLOW) {
		ret = __db_page_format_error(dbc->env, opgno);
		goto err;
	}
	if (OV_REF(op) > 1) {
		ret = __memp_fput(MPF(dbc), dbc->thread_info, op,
		    dbc->priority);
		op = NULL;
		DB_RET(ret);
		return (__bam_compact_ovfl_copy(st, dbc, h, indx, changedp));
	}
	DB_ERR(__bam_compact_ovfl_move(st, dbc, &op, changedp));
	if (PGNO(op) != opgno) {
		bo = __bam_compact_ovfl_ref(dbc->dbp, h, indx);
		ret = __bam_compact_set_ref(dbc, h, indx,
		    (uint8_t *)&bo->pgno, opgno, PGNO(op));
	}
err:	if (op != NULL && (t_ret = __memp_fput(MPF(dbc), dbc->thread_info,
	    op, dbc->priority)) != 0 && ret == 0)
		ret = t_ret;
	return (ret);
}

/*
 * __bam_move_overflow_chain --
 *	Move the pages after the first of the chain at pgno that lie above
 *	the truncation point to lower free pages; each moved page's
 *	neighbours name its new place.  Shared chains move the same way.
 */
int
__bam_move_overflow_chain(COMPACT_STATE *st, DBC *dbc, db_pgno_t pgno,
    int *changedp)
{
	PAGE *h;
	db_pgno_t next;
	uint32_t flags;
	int ret;

	DB_RET(__memp_page_get(MPF(dbc), &pgno, dbc->thread_info, dbc->txn,
	    0, &h));
	for (ret = 0;;) {
		if (TYPE(h) != P_OVERFLOW) {
			ret = __db_page_format_error(dbc->env, PGNO(h));
			break;
		}
		next = NEXT_PGNO(h);
		ret = __memp_fput(MPF(dbc), dbc->thread_info, h,
		    dbc->priority);
		h = NULL;
		if (ret != 0 || next == PGNO_INVALID)
			break;
		flags = next > st->c_data->truncate_pgno ? DB_MPOOL_DIRTY : 0;
		if ((ret = __memp_page_get(MPF(dbc), &next, dbc->thread_info,
		    dbc->txn, flags, &h)) != 0)
			break;
		if (flags != 0 && TYPE(h) == P_OVERFLOW &&
		    (ret = __bam_compact_ovfl_move(st, dbc, &h, changedp)) != 0)
			break;
	}
	if (h != NULL)
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, h,
		    dbc->priority));
	return (ret);
}

/*
 * Move the chain of item indx of the writable page h: its first page
 * when it lies above the truncation point (always, when there is none),
 * then the rest.
 */
static int
__bam_compact_ovfl_item(COMPACT_STATE *st, DBC *dbc, PAGE *h, uint32_t indx,
    int *changedp)
{
	BOVFLREF *bo;

	++st->c_data->pages_examined;
	bo = __bam_compact_ovfl_ref(dbc->dbp, h, indx);
	if (bo->pgno > st->c_data->truncate_pgno)
		DB_RET(__bam_compact_ovfl_root(st, dbc, h, indx, changedp));
	bo = __bam_compact_ovfl_ref(dbc->dbp, h, indx);
	return (__bam_move_overflow_chain(st, dbc, bo->pgno, changedp));
}

/*
 * __bam_compact_move_overflow --
 *	Move the chains of the overflow items of the writable leaf pg
 *	(a key that duplicates share is seen once).
 */
int
__bam_compact_move_overflow(COMPACT_STATE *st, DBC *dbc, PAGE *pg,
    int *changedp)
{
	DB *dbp;
	uint16_t *inp;
	uint32_t i;

	dbp = dbc->dbp;
	for (i = 0; i < NUM_ENT(pg); ++i) {
		inp = P_INP(dbp, pg);
		if (TYPE(pg) == P_LBTREE && i % 2 == 0 && i >= 2 &&
		    inp[i] == inp[i - 2])
			continue;
		if (__bam_compact_ovfl_ref(dbp, pg, i) != NULL)
			DB_RET(__bam_compact_ovfl_item(st, dbc, pg, i,
			    changedp));
	}
	return (0);
}

/* Whether internal page h has a big key. */
int
__bam_compact_has_ovfl_key(DB *dbp, PAGE *h)
{
	uint32_t i;

	if (TYPE(h) != P_IBTREE)
		return (0);
	for (i = 0; i < NUM_ENT(h); ++i)
		if (__bam_compact_ovfl_ref(dbp, h, i) != NULL)
			return (1);
	return (0);
}

/*
 * __bam_move_internal_overflow --
 *	Move the chains of the big keys of the writable internal page pg.
 */
int
__bam_move_internal_overflow(COMPACT_STATE *st, DBC *dbc, PAGE *pg,
    int *changedp)
{
	uint32_t i;

	for (i = 0; i < NUM_ENT(pg); ++i)
		if (__bam_compact_ovfl_ref(dbc->dbp, pg, i) != NULL)
			DB_RET(__bam_compact_ovfl_item(st, dbc, pg, i,
			    changedp));
	return (0);
}
