/*
 * db/rec/db_rec_item.cpp --
 *	Recovery of the item and overflow records: addrem, big, ovref,
 *	noop, and the old relink record.  Each compares, per page, the
 *	record's LSN with the page's (cmp_n: 0 when the page carries this
 *	change) and the page's LSN with the record's before-LSN (cmp_p: 0
 *	when the page is in the state the change was made from): redo
 *	applies at cmp_p 0, undo at cmp_n 0, anything else leaves the page
 *	alone.  A changed page gets the record's LSN on redo and the
 *	before-LSN on undo.
 *
 *	Counts and offsets come from the record and are checked against the
 *	page first: a change that does not fit is the page-format error.
 */
#include "kdb_int.h"

#define	REDO(op)	LOGREC_IS_REDO(op)
#define	UNDO(op)	LOGREC_IS_UNDO(op)

/* A page type that holds items. */
static int
__db_rec_item_page(const PAGE *p)
{
	switch (p->type) {
	case P_HASH_UNSORTED:
	case P_IBTREE:
	case P_RECNO_INTERNAL:
	case P_LBTREE:
	case P_RECNO_LEAF:
	case P_DUP_LEAF:
	case P_HASH:
		return (1);
	}
	return (0);
}

/* The before and after LSN comparisons of page p. */
#define	REC_CMP(p, before) do {						\
	cmp_n = log_compare(lsnp, &LSN(p));				\
	cmp_p = log_compare(&LSN(p), (before));				\
} while (0)

/* Checks 3 and 4 of page p against before. */
#define	REC_CHECKS(p, before) do {					\
	DB_ERR(__db_rec_check_redo(&ctx, cmp_p, &LSN(p), (before)));	\
	DB_ERR(__db_rec_check_abort(&ctx, cmp_n, &LSN(p)));		\
} while (0)

DB_REC_FN(__db_addrem_recover)
{
	DBC *dbc;
	int add, cmp_n, cmp_p;

	dbc = NULL;
	DB_REC_BEGIN(DB_ADDREM_ARGS, __db_addrem_read, &dbc);
	if ((ret = __db_rec_page_get(&ctx, argp->pgno, 0, &pagep)) != 0) {
		if (ret == DB_PAGE_NOTFOUND)
			ret = 0;
		goto done;
	}
	REC_CMP(pagep, &argp->pagelsn);
	REC_CHECKS(pagep, &argp->pagelsn);
	add = argp->opcode == DB_ITEM_ADD;
	if ((add || argp->opcode == DB_ITEM_REMOVE) &&
	    ((cmp_p == 0 && REDO(op)) || (cmp_n == 0 && UNDO(op)))) {
		if (!__db_rec_item_page(pagep)) {
			ret = __db_page_format_error(env, argp->pgno);
			goto err;
		}
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		if (add == REDO(op))
			DB_ERR(__db_item_insert_unlogged(dbc, pagep,
			    argp->indx, argp->nbytes,
			    argp->hdrdbt.size == 0 ? NULL : &argp->hdrdbt,
			    argp->dbt.size == 0 ? NULL : &argp->dbt));
		else
			DB_ERR(__db_item_delete_unlogged(dbc, pagep,
			    argp->indx, argp->nbytes));
		LSN(pagep) = REDO(op) ? *lsnp : argp->pagelsn;
	}
done:	DB_REC_END(dbc, NULL);
}

/*
 * The neighbour of an overflow page at pgno: on redo of an add (next
 * link) or of any record (previous link), and their undo.
 */
static int
__db_big_neighbour(DB_REC_CTX *ctx, DB_BIG_ARGS *argp, DB_LSN *lsnp,
    int is_prev)
{
	DB_LSN *before;
	PAGE *pagep;
	uint32_t pgno;
	int cmp_n, cmp_p, ret;

	pgno = is_prev ? argp->prev_pgno : argp->next_pgno;
	before = is_prev ? &argp->prevlsn : &argp->nextlsn;
	if (pgno == PGNO_INVALID)
		return (0);
	/*
	 * A neighbour logged without an LSN was not changed by the record
	 * (a removal names its neighbours only): leave it, or a page that
	 * recovery has just created at the file's end, its LSN still zero,
	 * would be taken for one in the logged state and stamped.
	 */
	if (IS_ZERO_LSN(*before))
		return (0);
	if ((ret = __db_rec_page_get(ctx, pgno, 0, &pagep)) != 0)
		return (ret == DB_PAGE_NOTFOUND ? 0 : ret);
	cmp_n = log_compare(lsnp, &LSN(pagep));
	cmp_p = log_compare(&LSN(pagep), before);
	if ((ret = __db_rec_check_redo(ctx, cmp_p, &LSN(pagep), before)) != 0 ||
	    (ret = __db_rec_check_abort(ctx, cmp_n, &LSN(pagep))) != 0)
		goto err;
	if (is_prev && argp->opcode != DB_BIG_ADD)
		goto err;
	if (cmp_p == 0 && REDO(ctx->op)) {
		DB_ERR(__db_rec_page_dirty(ctx, &pagep));
		if (is_prev)
			NEXT_PGNO(pagep) = argp->pgno;
		else
			PREV_PGNO(pagep) = PGNO_INVALID;
		LSN(pagep) = *lsnp;
	} else if (cmp_n == 0 && UNDO(ctx->op)) {
		DB_ERR(__db_rec_page_dirty(ctx, &pagep));
		if (is_prev)
			NEXT_PGNO(pagep) = argp->next_pgno;
		else
			PREV_PGNO(pagep) = argp->pgno;
		LSN(pagep) = *before;
	}
err:	return (__db_rec_page_put(ctx, &pagep, ret));
}

int
__db_big_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	DB_BIG_ARGS *argp;
	DB_REC_CTX ctx;
	PAGE *pagep;
	uint32_t len, overhead, psize;
	int change, cmp_n, cmp_p, missing, ret, skip;

	pagep = NULL;
	missing = 0;
	DB_RET(__db_big_read(env, rec->data, rec->size, &argp));
	DB_ERR(__db_rec_file(env, &argp->hdr, argp->fileid, &ctx, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	psize = ctx.dbp->page_size;
	overhead = P_OVERHEAD(ctx.dbp);
	len = argp->dbt.size;
	if ((ret = __db_rec_page_get(&ctx, argp->pgno, 0, &pagep)) != 0) {
		if (ret != DB_PAGE_NOTFOUND)
			goto err;
		ret = 0;
		missing = 1;
		goto neighbours;
	}
	REC_CMP(pagep, &argp->pagelsn);
	REC_CHECKS(pagep, &argp->pagelsn);
	change = 0;
	if ((argp->opcode == DB_BIG_ADD && cmp_p == 0 && REDO(op)) ||
	    (argp->opcode == DB_BIG_REMOVE && cmp_n == 0 && UNDO(op))) {
		if (len > psize - overhead)
			goto format;
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		P_INIT(pagep, psize, argp->pgno, argp->prev_pgno,
		    argp->next_pgno, 0, P_OVERFLOW);
		OV_LEN(pagep) = (uint16_t)len;
		OV_REF(pagep) = 1;
		memcpy((uint8_t *)pagep + overhead, argp->dbt.data, len);
		change = 1;
	} else if ((argp->opcode == DB_BIG_ADD && cmp_n == 0 && UNDO(op)) ||
	    (argp->opcode == DB_BIG_REMOVE && cmp_p == 0 && REDO(op))) {
		/* The page's own free record gives it back. */
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		change = 1;
	} else if (argp->opcode == DB_BIG_APPEND &&
	    ((cmp_p == 0 && REDO(op)) || (cmp_n == 0 && UNDO(op)))) {
		if (TYPE(pagep) != P_OVERFLOW ||
		    (REDO(op) && (uint64_t)overhead + OV_LEN(pagep) + len >
		    psize) || (UNDO(op) && (len > OV_LEN(pagep) ||
		    (uint64_t)overhead + OV_LEN(pagep) > psize)))
			goto format;
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		if (REDO(op)) {
			memcpy((uint8_t *)pagep + overhead + OV_LEN(pagep),
			    argp->dbt.data, len);
			OV_LEN(pagep) = (uint16_t)(OV_LEN(pagep) + len);
		} else {
			OV_LEN(pagep) = (uint16_t)(OV_LEN(pagep) - len);
			memset((uint8_t *)pagep + overhead + OV_LEN(pagep), 0,
			    len);
		}
		change = 1;
	}
	if (change)
		LSN(pagep) = REDO(op) ? *lsnp : argp->pagelsn;
	DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));

neighbours:
	if (missing || argp->opcode == DB_BIG_ADD) {
		DB_ERR(__db_big_neighbour(&ctx, argp, lsnp, 1));
		DB_ERR(__db_big_neighbour(&ctx, argp, lsnp, 0));
	}
	*lsnp = argp->hdr.prev_lsn;
	goto err;

format:	ret = __db_page_format_error(env, argp->pgno);
err:	if (pagep != NULL)
		ret = __db_rec_page_put(&ctx, &pagep, ret);
	__os_free(env, argp);
	return (ret);
}

DB_REC_FN(__db_ovref_recover)
{
	int cmp_n, cmp_p;

	DB_REC_BEGIN(DB_OVREF_ARGS, __db_ovref_read, NULL);
	if ((ret = __db_rec_page_get(&ctx, argp->pgno, 0, &pagep)) != 0) {
		if (ret == DB_PAGE_NOTFOUND)
			ret = 0;
		goto done;
	}
	REC_CMP(pagep, &argp->lsn);
	DB_ERR(__db_rec_check_redo(&ctx, cmp_p, &LSN(pagep), &argp->lsn));
	if ((cmp_p == 0 && REDO(op)) || (cmp_n == 0 && UNDO(op))) {
		if (TYPE(pagep) != P_OVERFLOW) {
			ret = __db_page_format_error(env, argp->pgno);
			goto err;
		}
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		/*
		 * The count is 16 bits on the page; the adjustment is taken
		 * modulo 2^16 in unsigned arithmetic, so no record value
		 * overflows a signed int.
		 */
		if (REDO(op)) {
			OV_REF(pagep) = (uint16_t)((uint32_t)OV_REF(pagep) +
			    (uint32_t)argp->adjust);
			LSN(pagep) = *lsnp;
		} else {
			OV_REF(pagep) = (uint16_t)((uint32_t)OV_REF(pagep) -
			    (uint32_t)argp->adjust);
			LSN(pagep) = argp->lsn;
		}
	}
done:	DB_REC_END(NULL, NULL);
}

DB_REC_FN(__db_noop_recover)
{
	int cmp_n, cmp_p;

	DB_REC_BEGIN(DB_NOOP_ARGS, __db_noop_read, NULL);
	if ((ret = __db_rec_page_get(&ctx, argp->pgno, 0, &pagep)) != 0) {
		if (ret == DB_PAGE_NOTFOUND)
			ret = 0;
		goto done;
	}
	REC_CMP(pagep, &argp->prevlsn);
	REC_CHECKS(pagep, &argp->prevlsn);
	if (cmp_p == 0 && REDO(op)) {
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		LSN(pagep) = *lsnp;
	} else if (cmp_n == 0 && UNDO(op)) {
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		LSN(pagep) = argp->prevlsn;
	}
done:	DB_REC_END(NULL, NULL);
}

/* Relink opcodes of the old record. */
#define	DB_RELINK_ADD		5
#define	DB_RELINK_REMOVE	6

/*
 * One page of an old relink record: on redo of a remove or undo of an
 * add its link becomes other, on undo of a remove or redo of an add
 * the record's page.
 */
static int
__db_relink_42_link(DB_REC_CTX *ctx, DB_RELINK_42_ARGS *argp, DB_LSN *lsnp,
    uint32_t pgno, const DB_LSN *before, uint32_t other, int set_prev)
{
	PAGE *pagep;
	int cmp_n, cmp_p, remove, ret;

	if ((ret = __db_rec_page_get(ctx, pgno, 0, &pagep)) != 0) {
		if (ret == DB_PAGE_NOTFOUND && !REDO(ctx->op))
			ret = 0;
		else if (ret == DB_PAGE_NOTFOUND)
			ret = __db_page_format_error(ctx->env, pgno);
		return (ret);
	}
	cmp_n = log_compare(lsnp, &LSN(pagep));
	cmp_p = log_compare(&LSN(pagep), before);
	DB_ERR(__db_rec_check_redo(ctx, cmp_p, &LSN(pagep), before));
	remove = argp->opcode == DB_RELINK_REMOVE;
	if ((cmp_p == 0 && REDO(ctx->op)) || (cmp_n == 0 && UNDO(ctx->op))) {
		DB_ERR(__db_rec_page_dirty(ctx, &pagep));
		if (set_prev)
			PREV_PGNO(pagep) = remove == REDO(ctx->op) ?
			    other : argp->pgno;
		else
			NEXT_PGNO(pagep) = remove == REDO(ctx->op) ?
			    other : argp->pgno;
		LSN(pagep) = REDO(ctx->op) ? *lsnp : *before;
	}
err:	return (__db_rec_page_put(ctx, &pagep, ret));
}

DB_REC_FN(__db_relink_42_recover)
{
	int cmp_n, cmp_p;

	DB_REC_BEGIN(DB_RELINK_42_ARGS, __db_relink_42_read, NULL);
	if (argp->opcode == DB_RELINK_REMOVE) {
		if ((ret = __db_rec_page_get(&ctx, argp->pgno, 0,
		    &pagep)) != 0) {
			if (ret != DB_PAGE_NOTFOUND)
				goto err;
			ret = REDO(op) ?
			    __db_page_format_error(env, argp->pgno) : 0;
			if (ret != 0)
				goto err;
		} else {
			REC_CMP(pagep, &argp->lsn);
			DB_ERR(__db_rec_check_redo(&ctx, cmp_p, &LSN(pagep),
			    &argp->lsn));
			if (cmp_p == 0 && REDO(op)) {
				DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
				LSN(pagep) = *lsnp;
			} else if (cmp_n == 0 && UNDO(op)) {
				DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
				NEXT_PGNO(pagep) = argp->next;
				PREV_PGNO(pagep) = argp->prev;
				LSN(pagep) = argp->lsn;
			}
			DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));
		}
	}
	if (argp->next != PGNO_INVALID)
		DB_ERR(__db_relink_42_link(&ctx, argp, lsnp, argp->next,
		    &argp->lsn_next, argp->prev, 1));
	if (argp->opcode == DB_RELINK_REMOVE && argp->prev != PGNO_INVALID)
		DB_ERR(__db_relink_42_link(&ctx, argp, lsnp, argp->prev,
		    &argp->lsn_prev, argp->next, 0));
	DB_REC_END(NULL, NULL);
}
