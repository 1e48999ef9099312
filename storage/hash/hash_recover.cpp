/*
 * hash/hash_recover.cpp --
 *	Recovery of the hash page records: insdel, newpage, replace,
 *	splitdata and copypage.  Per page, the record's LSN is compared with the page's
 *	(cmp_n: 0 when the page carries this change) and the page's with the
 *	LSN the record logged for it (cmp_p: 0 when the page is in the state
 *	the change was made from): redo applies at cmp_p 0, undo at cmp_n 0,
 *	and the page then gets the record's LSN or the logged one.  Item
 *	offsets and lengths from the record are checked against the page by
 *	the page-item operations: what does not fit is the page-format
 *	error.
 */
#include "kdb_int.h"

#define	REDO(op)	LOGREC_IS_REDO(op)
#define	UNDO(op)	LOGREC_IS_UNDO(op)

/* Which sequence checks run on a page. */
#define	HAM_CHECK_REDO		0x1
#define	HAM_CHECK_ABORT		0x2
#define	HAM_CHECK_BOTH		(HAM_CHECK_REDO | HAM_CHECK_ABORT)

/*
 * __ham_rec_visit --
 *	Fetch page pgno, whose LSN before the change was *before, and decide:
 *	*actp 1 to redo, -1 to undo (the page then made writable), 0 to leave
 *	it.  A page that no longer exists gives *pagepp NULL and 0.
 */
static int
__ham_rec_visit(DB_REC_CTX *ctx, uint32_t pgno, const DB_LSN *before,
    uint32_t flags, uint32_t checks, int *actp, PAGE **pagepp)
{
	int cmp_n, cmp_p, ret;

	*actp = 0;
	if ((ret = __db_rec_page_get(ctx, pgno, flags, pagepp)) != 0)
		return (ret == DB_PAGE_NOTFOUND ? 0 : ret);
	cmp_n = log_compare(&ctx->lsn, &LSN(*pagepp));
	cmp_p = log_compare(&LSN(*pagepp), before);
	if ((checks & HAM_CHECK_REDO) &&
	    (ret = __db_rec_check_redo(ctx, cmp_p, &LSN(*pagepp), before)) != 0)
		return (ret);
	if ((checks & HAM_CHECK_ABORT) &&
	    (ret = __db_rec_check_abort(ctx, cmp_n, &LSN(*pagepp))) != 0)
		return (ret);
	if (cmp_p == 0 && REDO(ctx->op))
		*actp = 1;
	else if (cmp_n == 0 && UNDO(ctx->op))
		*actp = -1;
	if (*actp != 0)
		DB_RET(__db_rec_page_dirty(ctx, pagepp));
	return (0);
}

/* The page's LSN after the change was redone or undone. */
static void
__ham_rec_stamp(DB_REC_CTX *ctx, PAGE *p, int act, const DB_LSN *before)
{
	LSN(p) = act > 0 ? ctx->lsn : *before;
}

/* A bucket page (or a hole read as one) is the only page items go on. */
static int
__ham_rec_bucket_page(DB_REC_CTX *ctx, PAGE *p)
{
	if (TYPE(p) != P_HASH && TYPE(p) != P_HASH_UNSORTED)
		return (__db_page_format_error(ctx->env, PGNO(p)));
	return (0);
}

int
__ham_insdel_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	HAM_INSDEL_ARGS *argp;
	DB_REC_CTX ctx;
	DBC *dbc;
	PAGE *pagep;
	uint32_t action;
	int act, dtype, ktype, ret, skip;

	pagep = NULL;
	dbc = NULL;
	DB_RET(__ham_insdel_read(env, rec->data, rec->size, &argp));
	DB_ERR(__db_rec_file(env, &argp->hdr, argp->fileid, &ctx, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	DB_ERR(__db_cursor_int(ctx.dbp, ctx.ip, NULL, DBC_RECOVER, &dbc));
	DB_ERR(__ham_rec_visit(&ctx, argp->pgno, &argp->pagelsn, 0,
	    HAM_CHECK_REDO, &act, &pagep));
	/* A redo of a change to a page never logged before makes it. */
	if (pagep == NULL && REDO(op) && IS_ZERO_LSN(argp->pagelsn))
		DB_ERR(__ham_rec_visit(&ctx, argp->pgno, &argp->pagelsn,
		    DB_MPOOL_CREATE, HAM_CHECK_REDO, &act, &pagep));
	if (pagep == NULL || act == 0)
		goto done;
	DB_ERR(__ham_rec_bucket_page(&ctx, pagep));
	action = HAM_OP_ACTION(argp->opcode);
	if (action != HAM_OP_ADD_PAIR && action != HAM_OP_REMOVE_PAIR)
		goto done;
	if ((action == HAM_OP_ADD_PAIR) == (act > 0)) {
		/* An undone remove puts back the whole items it logged. */
		ktype = act < 0 || (argp->opcode & HAM_PAIR_KEY_OFFPAGE) ?
		    H_OFFPAGE : H_KEYDATA;
		dtype = (argp->opcode & HAM_PAIR_DATA_DUPSET) ? H_DUPLICATE :
		    act < 0 || (argp->opcode & HAM_PAIR_DATA_OFFPAGE) ?
		    H_OFFPAGE : H_KEYDATA;
		DB_ERR(__ham_pair_insert(dbc, pagep, argp->indx, &argp->key,
		    ktype, &argp->data, dtype));
	} else
		DB_ERR(__ham_pair_remove_unlogged(ctx.dbp, pagep, argp->indx));
	__ham_rec_stamp(&ctx, pagep, act, &argp->pagelsn);
done:	*lsnp = argp->hdr.prev_lsn;
err:	if (pagep != NULL)
		ret = __db_rec_page_put(&ctx, &pagep, ret);
	if (dbc != NULL)
		DB_TRET(__dbc_close_int(dbc));
	__os_free(env, argp);
	return (ret);
}

int
__ham_newpage_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	HAM_NEWPAGE_ARGS *argp;
	DB_REC_CTX ctx;
	PAGE *pagep;
	struct {
		uint32_t pgno;
		const DB_LSN *before;
	} pages[3];
	uint32_t i;
	int act, link, ret, skip;

	pagep = NULL;
	DB_RET(__ham_newpage_read(env, rec->data, rec->size, &argp));
	DB_ERR(__db_rec_file(env, &argp->hdr, argp->fileid, &ctx, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	pages[0].pgno = argp->new_pgno;
	pages[0].before = &argp->pagelsn;
	pages[1].pgno = argp->prev_pgno;
	pages[1].before = &argp->prevlsn;
	pages[2].pgno = argp->next_pgno;
	pages[2].before = &argp->nextlsn;
	for (i = 0; i < 3; ++i) {
		if (i != 0 && pages[i].pgno == PGNO_INVALID)
			continue;
		DB_ERR(__ham_rec_visit(&ctx, pages[i].pgno, pages[i].before,
		    0, HAM_CHECK_BOTH, &act, &pagep));
		if (pagep == NULL)
			continue;
		if (act != 0 && (argp->opcode == HAM_OP_LINK_PAGE ||
		    argp->opcode == HAM_OP_UNLINK_PAGE)) {
			/* A link redone, or an unlink undone. */
			link = (argp->opcode == HAM_OP_LINK_PAGE) == (act > 0);
			if (i == 0 && link)
				__ham_page_init(ctx.dbp, pagep, argp->new_pgno,
				    argp->prev_pgno, argp->next_pgno);
			else if (i == 1)
				NEXT_PGNO(pagep) = link ? argp->new_pgno :
				    argp->next_pgno;
			else if (i == 2)
				PREV_PGNO(pagep) = link ? argp->new_pgno :
				    argp->prev_pgno;
			__ham_rec_stamp(&ctx, pagep, act, pages[i].before);
		}
		DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));
	}
	*lsnp = argp->hdr.prev_lsn;
err:	if (pagep != NULL)
		ret = __db_rec_page_put(&ctx, &pagep, ret);
	__os_free(env, argp);
	return (ret);
}

int
__ham_replace_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	HAM_REPLACE_ARGS *argp;
	DB_REC_CTX ctx;
	DBT *from, *to;
	PAGE *pagep;
	uint32_t ioff;
	int act, ret, skip;

	pagep = NULL;
	DB_RET(__ham_replace_read(env, rec->data, rec->size, &argp));
	DB_ERR(__db_rec_file(env, &argp->hdr, argp->fileid, &ctx, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	DB_ERR(__ham_rec_visit(&ctx, argp->pgno, &argp->pagelsn, 0,
	    HAM_CHECK_BOTH, &act, &pagep));
	if (pagep == NULL || act == 0)
		goto done;
	DB_ERR(__ham_rec_bucket_page(&ctx, pagep));
	from = act > 0 ? &argp->olditem : &argp->newitem;
	to = act > 0 ? &argp->newitem : &argp->olditem;
	DB_ERR(__ham_item_patch(ctx.dbp, pagep, argp->ndx, argp->off,
	    from->size, to));
	if (argp->makedup) {
		ioff = P_INP(ctx.dbp, pagep)[argp->ndx];
		((uint8_t *)pagep)[ioff] = act > 0 ? H_DUPLICATE : H_KEYDATA;
	}
	__ham_rec_stamp(&ctx, pagep, act, &argp->pagelsn);
done:	*lsnp = argp->hdr.prev_lsn;
err:	if (pagep != NULL)
		ret = __db_rec_page_put(&ctx, &pagep, ret);
	__os_free(env, argp);
	return (ret);
}

int
__ham_splitdata_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	HAM_SPLITDATA_ARGS *argp;
	DB_REC_CTX ctx;
	DBC *dbc;
	PAGE *pagep;
	int act, ret, skip;

	pagep = NULL;
	dbc = NULL;
	DB_RET(__ham_splitdata_read(env, rec->data, rec->size, &argp));
	DB_ERR(__db_rec_file(env, &argp->hdr, argp->fileid, &ctx, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	DB_ERR(__db_cursor_int(ctx.dbp, ctx.ip, NULL, DBC_RECOVER, &dbc));
	DB_ERR(__ham_rec_visit(&ctx, argp->pgno, &argp->pagelsn, 0,
	    HAM_CHECK_BOTH, &act, &pagep));
	if (pagep == NULL && REDO(op) && IS_ZERO_LSN(argp->pagelsn))
		DB_ERR(__ham_rec_visit(&ctx, argp->pgno, &argp->pagelsn,
		    DB_MPOOL_CREATE, HAM_CHECK_BOTH, &act, &pagep));
	if (pagep == NULL || act == 0)
		goto done;
	if (act > 0 && argp->opcode == HAM_OP_IMAGE_AFTER_SPLIT)
		DB_ERR(__db_rec_image_restore(&ctx, pagep, &argp->pageimage,
		    NULL));
	else if (act > 0 && argp->opcode == HAM_OP_IMAGE_BEFORE_SORT)
		DB_ERR(__ham_page_sort(dbc, pagep));
	else if (act < 0 && argp->opcode == HAM_OP_IMAGE_AFTER_SPLIT)
		__ham_page_init(ctx.dbp, pagep, argp->pgno, PGNO_INVALID,
		    PGNO_INVALID);
	else if (act < 0)
		DB_ERR(__db_rec_image_restore(&ctx, pagep, &argp->pageimage,
		    NULL));
	__ham_rec_stamp(&ctx, pagep, act, &argp->pagelsn);
done:	*lsnp = argp->hdr.prev_lsn;
err:	if (pagep != NULL)
		ret = __db_rec_page_put(&ctx, &pagep, ret);
	if (dbc != NULL)
		DB_TRET(__dbc_close_int(dbc));
	__os_free(env, argp);
	return (ret);
}

int
__ham_copypage_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	HAM_COPYPAGE_ARGS *argp;
	DB_REC_CTX ctx;
	PAGE *pagep;
	int act, ret, skip;

	pagep = NULL;
	DB_RET(__ham_copypage_read(env, rec->data, rec->size, &argp));
	DB_ERR(__db_rec_file(env, &argp->hdr, argp->fileid, &ctx, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;

	/* The bucket's first page received the copy. */
	DB_ERR(__ham_rec_visit(&ctx, argp->pgno, &argp->pagelsn, 0,
	    HAM_CHECK_REDO, &act, &pagep));
	if (pagep != NULL && act != 0) {
		if (act > 0) {
			DB_ERR(__db_rec_image_restore(&ctx, pagep, &argp->page,
			    NULL));
			PGNO(pagep) = argp->pgno;
			PREV_PGNO(pagep) = PGNO_INVALID;
		} else
			__ham_page_init(ctx.dbp, pagep, argp->pgno,
			    PGNO_INVALID, argp->next_pgno);
		__ham_rec_stamp(&ctx, pagep, act, &argp->pagelsn);
	}
	if (pagep != NULL)
		DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));

	/* The copied page left the chain; undo restores it, LSN and all. */
	DB_ERR(__ham_rec_visit(&ctx, argp->next_pgno, &argp->nextlsn, 0,
	    HAM_CHECK_BOTH, &act, &pagep));
	if (pagep != NULL && act > 0)
		LSN(pagep) = ctx.lsn;
	else if (pagep != NULL && act < 0)
		DB_ERR(__db_rec_image_restore(&ctx, pagep, &argp->page, NULL));
	if (pagep != NULL)
		DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));

	if (argp->nnext_pgno != PGNO_INVALID) {
		DB_ERR(__ham_rec_visit(&ctx, argp->nnext_pgno,
		    &argp->nnextlsn, 0, HAM_CHECK_BOTH, &act, &pagep));
		if (pagep != NULL && act != 0) {
			PREV_PGNO(pagep) = act > 0 ? argp->pgno :
			    argp->next_pgno;
			__ham_rec_stamp(&ctx, pagep, act, &argp->nnextlsn);
		}
	}
	*lsnp = argp->hdr.prev_lsn;
err:	if (pagep != NULL)
		ret = __db_rec_page_put(&ctx, &pagep, ret);
	__os_free(env, argp);
	return (ret);
}

/*
 * __ham_register_recovery --
 *	Enter the hash recovery functions in the dispatch table.
 */
int
__ham_register_recovery(ENV *env, DB_RECOVERY_TABLE *table)
{
	static const DB_RECOVERY_ENTRY list[] = {
		{ __ham_insdel_recover, DB___ham_insdel },
		{ __ham_newpage_recover, DB___ham_newpage },
		{ __ham_splitdata_recover, DB___ham_splitdata },
		{ __ham_replace_recover, DB___ham_replace },
		{ __ham_copypage_recover, DB___ham_copypage },
	};

	return (__db_add_recovery_list(env, table, list,
	    sizeof(list) / sizeof(list[0])));
}
