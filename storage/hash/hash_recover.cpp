/*
 * hash/hash_recover.cpp --
 *	Recovery of the hash records: insdel, newpage, replace, splitdata
 *	and copypage on bucket pages, metagroup and groupalloc (the table's
 *	geometry), curadj and chgpg (cursor moves, acted on only when a
 *	transaction aborts, hash/hash_curadj.cpp).  Per page, the record's
 *	LSN is compared with the page's (cmp_n: 0 when the page carries
 *	this change) and the page's with the LSN the record logged for it
 *	(cmp_p: 0 when the page is in the state the change was made from):
 *	redo applies at cmp_p 0, undo at cmp_n 0,
 *	and the page then gets the record's LSN or the logged one.  Item
 *	offsets and lengths from the record are checked against the page by
 *	the page-item operations: what does not fit is the page-format
 *	error.  Each record's recovery function is its apply step inside
 *	one frame that decodes the record, finds its file and hands on the
 *	transaction's previous LSN.
 */
#include "kdb_int.h"

#define	REDO(op)	LOGREC_IS_REDO(op)
#define	UNDO(op)	LOGREC_IS_UNDO(op)

/* Which sequence checks run on a page (db/rec/db_rec.h). */
#define	HAM_CHECK_REDO		DB_REC_CHECK_SEQ
#define	HAM_CHECK_ABORT		DB_REC_CHECK_ABORT
#define	HAM_CHECK_BOTH		DB_REC_CHECK_BOTH

/*
 * __ham_rec_lsns --
 *	The LSN comparisons of page p, whose LSN before the change was
 *	*before, and the sequence checks asked for.
 */
static int
__ham_rec_lsns(DB_REC_CTX *ctx, PAGE *p, const DB_LSN *before,
    uint32_t checks, int *cmp_np, int *cmp_pp)
{
	*cmp_np = log_compare(&ctx->lsn, &LSN(p));
	*cmp_pp = log_compare(&LSN(p), before);
	if (checks & HAM_CHECK_REDO)
		DB_RET(__db_rec_check_redo(ctx, *cmp_pp, &LSN(p), before));
	if (checks & HAM_CHECK_ABORT)
		DB_RET(__db_rec_check_abort(ctx, *cmp_np, &LSN(p)));
	return (0);
}

/*
 * A bucket page (or a hole read as one) is the only page items go on.  A
 * hole that was never written (zero LSN and no type) is made the empty
 * bucket page the writer saw.
 */
static int
__ham_rec_bucket_page(DB_REC_CTX *ctx, PAGE *p, uint32_t pgno)
{
	if (TYPE(p) == P_INVALID && IS_ZERO_LSN(LSN(p)))
		__ham_page_init(ctx->dbp, p, pgno, PGNO_INVALID, PGNO_INVALID);
	if (TYPE(p) != P_HASH && TYPE(p) != P_HASH_UNSORTED)
		return (__db_page_format_error(ctx->env, PGNO(p)));
	return (0);
}

static int
__ham_insdel_apply(DB_REC_CTX *ctx, HAM_INSDEL_ARGS *argp, int old)
{
	DBC *dbc;
	PAGE *pagep;
	uint32_t action;
	int act, dtype, ktype, ret;

	(void)old;
	pagep = NULL;
	DB_RET(__db_cursor_int(ctx->dbp, ctx->ip, NULL, DBC_RECOVER, &dbc));
	DB_ERR(__db_rec_visit(ctx, argp->pgno, &argp->pagelsn,
	    HAM_CHECK_REDO, &act, &pagep));
	/* A redo of a change to a page never logged before makes it. */
	if (pagep == NULL && REDO(ctx->op) && IS_ZERO_LSN(argp->pagelsn))
		DB_ERR(__db_rec_visit(ctx, argp->pgno, &argp->pagelsn,
		    HAM_CHECK_REDO | DB_REC_CREATE, &act, &pagep));
	if (pagep == NULL || act == 0)
		goto err;
	DB_ERR(__ham_rec_bucket_page(ctx, pagep, argp->pgno));
	action = HAM_OP_ACTION(argp->opcode);
	if (action != HAM_OP_ADD_PAIR && action != HAM_OP_REMOVE_PAIR)
		goto err;
	if ((action == HAM_OP_ADD_PAIR) == (act > 0)) {
		/* An undone remove puts back the whole items it logged. */
		ktype = act < 0 || (argp->opcode & HAM_PAIR_KEY_OFFPAGE) ?
		    H_OFFPAGE : H_ONPAGE;
		dtype = (argp->opcode & HAM_PAIR_DATA_DUPSET) ? H_ONDUP :
		    act < 0 || (argp->opcode & HAM_PAIR_DATA_OFFPAGE) ?
		    H_OFFPAGE : H_ONPAGE;
		DB_ERR(__ham_pair_insert(dbc, pagep, argp->indx, &argp->key,
		    ktype, &argp->data, dtype));
	} else
		DB_ERR(__ham_pair_remove_unlogged(ctx->dbp, pagep, argp->indx));
	__db_rec_stamp(ctx, pagep, act, &argp->pagelsn);
err:	if (pagep != NULL)
		ret = __db_rec_page_put(ctx, &pagep, ret);
	DB_TRET(__dbc_close_int(dbc));
	return (ret);
}

DB_REC_APPLY(__ham_insdel_recover, __ham_insdel_read, __ham_insdel_apply, 0)

static int
__ham_newpage_apply(DB_REC_CTX *ctx, HAM_NEWPAGE_ARGS *argp, int old)
{
	PAGE *pagep;
	struct {
		uint32_t pgno;
		const DB_LSN *before;
	} pages[3];
	uint32_t i;
	int act, link, ret;

	(void)old;
	pagep = NULL;
	ret = 0;
	pages[0].pgno = argp->new_pgno;
	pages[0].before = &argp->pagelsn;
	pages[1].pgno = argp->prev_pgno;
	pages[1].before = &argp->prevlsn;
	pages[2].pgno = argp->next_pgno;
	pages[2].before = &argp->nextlsn;
	for (i = 0; i < 3; ++i) {
		if (i != 0 && pages[i].pgno == PGNO_INVALID)
			continue;
		DB_ERR(__db_rec_visit(ctx, pages[i].pgno, pages[i].before,
		    HAM_CHECK_BOTH, &act, &pagep));
		if (pagep == NULL)
			continue;
		if (act != 0 && (argp->opcode == HAM_OP_LINK_PAGE ||
		    argp->opcode == HAM_OP_UNLINK_PAGE)) {
			/* A link redone, or an unlink undone. */
			link = (argp->opcode == HAM_OP_LINK_PAGE) == (act > 0);
			if (i == 0 && link)
				__ham_page_init(ctx->dbp, pagep, argp->new_pgno,
				    argp->prev_pgno, argp->next_pgno);
			else if (i == 1)
				NEXT_PGNO(pagep) = link ? argp->new_pgno :
				    argp->next_pgno;
			else if (i == 2)
				PREV_PGNO(pagep) = link ? argp->new_pgno :
				    argp->prev_pgno;
			__db_rec_stamp(ctx, pagep, act, pages[i].before);
		}
		DB_ERR(__db_rec_page_put(ctx, &pagep, 0));
	}
err:	if (pagep != NULL)
		ret = __db_rec_page_put(ctx, &pagep, ret);
	return (ret);
}

DB_REC_APPLY(__ham_newpage_recover, __ham_newpage_read, __ham_newpage_apply, 0)

static int
__ham_replace_apply(DB_REC_CTX *ctx, HAM_REPLACE_ARGS *argp, int old)
{
	DBT *from, *to;
	PAGE *pagep;
	uint32_t ioff;
	int act, ret;

	(void)old;
	pagep = NULL;
	DB_ERR(__db_rec_visit(ctx, argp->pgno, &argp->pagelsn,
	    HAM_CHECK_BOTH, &act, &pagep));
	if (pagep == NULL || act == 0)
		goto err;
	DB_ERR(__ham_rec_bucket_page(ctx, pagep, argp->pgno));
	from = act > 0 ? &argp->olditem : &argp->newitem;
	to = act > 0 ? &argp->newitem : &argp->olditem;
	DB_ERR(__ham_item_patch(ctx->dbp, pagep, argp->ndx, argp->off,
	    from->size, to));
	if (argp->makedup) {
		ioff = P_INP(ctx->dbp, pagep)[argp->ndx];
		((uint8_t *)pagep)[ioff] = act > 0 ? H_ONDUP : H_ONPAGE;
	}
	__db_rec_stamp(ctx, pagep, act, &argp->pagelsn);
err:	if (pagep != NULL)
		ret = __db_rec_page_put(ctx, &pagep, ret);
	return (ret);
}

DB_REC_APPLY(__ham_replace_recover, __ham_replace_read, __ham_replace_apply, 0)

static int
__ham_splitdata_apply(DB_REC_CTX *ctx, HAM_SPLITDATA_ARGS *argp, int old)
{
	DBC *dbc;
	PAGE *pagep;
	int act, ret;

	(void)old;
	pagep = NULL;
	DB_RET(__db_cursor_int(ctx->dbp, ctx->ip, NULL, DBC_RECOVER, &dbc));
	DB_ERR(__db_rec_visit(ctx, argp->pgno, &argp->pagelsn,
	    HAM_CHECK_BOTH, &act, &pagep));
	if (pagep == NULL && REDO(ctx->op) && IS_ZERO_LSN(argp->pagelsn))
		DB_ERR(__db_rec_visit(ctx, argp->pgno, &argp->pagelsn,
		    HAM_CHECK_BOTH | DB_REC_CREATE, &act, &pagep));
	if (pagep == NULL || act == 0)
		goto err;
	if (act > 0 && argp->opcode == HAM_OP_IMAGE_AFTER_SPLIT)
		DB_ERR(__db_rec_image_restore(ctx, pagep, &argp->pageimage,
		    NULL));
	else if (act > 0 && argp->opcode == HAM_OP_IMAGE_BEFORE_SORT)
		DB_ERR(__ham_page_sort(dbc, pagep));
	else if (act < 0 && argp->opcode == HAM_OP_IMAGE_AFTER_SPLIT)
		__ham_page_init(ctx->dbp, pagep, argp->pgno, PGNO_INVALID,
		    PGNO_INVALID);
	else if (act < 0)
		DB_ERR(__db_rec_image_restore(ctx, pagep, &argp->pageimage,
		    NULL));
	__db_rec_stamp(ctx, pagep, act, &argp->pagelsn);
err:	if (pagep != NULL)
		ret = __db_rec_page_put(ctx, &pagep, ret);
	DB_TRET(__dbc_close_int(dbc));
	return (ret);
}

DB_REC_APPLY(__ham_splitdata_recover, __ham_splitdata_read, __ham_splitdata_apply, 0)

static int
__ham_copypage_apply(DB_REC_CTX *ctx, HAM_COPYPAGE_ARGS *argp, int old)
{
	PAGE *pagep;
	int act, ret;

	(void)old;
	pagep = NULL;

	/* The bucket's first page received the copy. */
	DB_ERR(__db_rec_visit(ctx, argp->pgno, &argp->pagelsn,
	    HAM_CHECK_REDO, &act, &pagep));
	if (pagep != NULL && act != 0) {
		if (act > 0) {
			DB_ERR(__db_rec_image_restore(ctx, pagep, &argp->page,
			    NULL));
			PGNO(pagep) = argp->pgno;
			PREV_PGNO(pagep) = PGNO_INVALID;
		} else
			__ham_page_init(ctx->dbp, pagep, argp->pgno,
			    PGNO_INVALID, argp->next_pgno);
		__db_rec_stamp(ctx, pagep, act, &argp->pagelsn);
	}
	if (pagep != NULL)
		DB_ERR(__db_rec_page_put(ctx, &pagep, 0));

	/* The copied page left the chain; undo restores it, LSN and all. */
	DB_ERR(__db_rec_visit(ctx, argp->next_pgno, &argp->nextlsn,
	    HAM_CHECK_BOTH, &act, &pagep));
	if (pagep != NULL && act > 0)
		LSN(pagep) = ctx->lsn;
	else if (pagep != NULL && act < 0)
		DB_ERR(__db_rec_image_restore(ctx, pagep, &argp->page, NULL));
	if (pagep != NULL)
		DB_ERR(__db_rec_page_put(ctx, &pagep, 0));

	if (argp->nnext_pgno != PGNO_INVALID) {
		DB_ERR(__db_rec_visit(ctx, argp->nnext_pgno,
		    &argp->nnextlsn, HAM_CHECK_BOTH, &act, &pagep));
		if (pagep != NULL && act != 0) {
			PREV_PGNO(pagep) = act > 0 ? argp->pgno :
			    argp->next_pgno;
			__db_rec_stamp(ctx, pagep, act, &argp->nnextlsn);
		}
	}
err:	if (pagep != NULL)
		ret = __db_rec_page_put(ctx, &pagep, ret);
	return (ret);
}

DB_REC_APPLY(__ham_copypage_recover, __ham_copypage_read, __ham_copypage_apply, 0)

/*
 * __ham_rec_group_page --
 *	The page a growth record names: present, or (redo only) made, but
 *	never further out than just past the file's end, so that a damaged
 *	record does not grow the file.  DB_PAGE_NOTFOUND when it is not
 *	there and may not be made.
 */
static int
__ham_rec_group_page(DB_REC_CTX *ctx, uint32_t first, uint32_t pgno,
    PAGE **pagepp)
{
	DB_MPOOLFILE *mpf;
	uint32_t last, pg;
	int ret;

	*pagepp = NULL;
	mpf = ctx->dbp->cache_file;
	pg = pgno;
	ret = __memp_page_get(mpf, &pg, ctx->ip, NULL, 0, pagepp);
	if (ret != DB_PAGE_NOTFOUND || !REDO(ctx->op))
		return (ret);
	if (mpf->get_last_pgno(mpf, &last) == 0 && first > last + 1)
		return (__db_page_format_error(ctx->env, pgno));
	pg = pgno;
	return (__memp_page_get(mpf, &pg, ctx->ip, NULL, DB_MPOOL_CREATE,
	    pagepp));
}

/*
 * __ham_metagroup_apply --
 *	Bucket bucket + 1 was added: its page (or the last page of the new
 *	group of bucket + 1 pages beginning at pgno) made, the meta page's
 *	bucket count and masks moved, spares set for a new group, and the
 *	file's last page raised to it.  An undo of a new group gives its
 *	pages back by truncating the file.  The old form (old: a log of
 *	version 8) carries no last page number: it only raises it, never
 *	truncates, runs no abort check on the meta page and never clears
 *	spares.
 */
static int
__ham_metagroup_apply(DB_REC_CTX *ctx, HAM_METAGROUP_ARGS *argp, int old)
{
	HASH_METAPAGE *meta;
	PAGE *pagep, *mmp;
	uint32_t last, nb, p, s;
	int cmp_n, cmp_p, grows, m_cmp_n, m_cmp_p, mm_cmp_n, mm_cmp_p;
	int ret;

	pagep = mmp = NULL;
	meta = NULL;
	nb = argp->bucket + 1;
	grows = nb != 0 && (nb & argp->bucket) == 0;
	s = __db_ceil_log2(nb) + 1;
	p = argp->newalloc ? argp->pgno + argp->bucket : argp->pgno;
	/* A record the writer cannot have made is damage. */
	if (nb == 0 || s >= NCACHED || p < argp->pgno || (!old &&
	    argp->newalloc && argp->pgno != argp->last_pgno + 1)) {
		ret = __db_page_format_error(ctx->env, argp->pgno);
		goto err;
	}

	/* The bucket page, or the group's last page. */
	ret = __ham_rec_group_page(ctx, argp->pgno, p, &pagep);
	if (ret == ENOSPC || (ret == DB_PAGE_NOTFOUND && UNDO(ctx->op))) {
		if (ret == ENOSPC)
			p = 0;
		ret = 0;
	} else if (ret != 0)
		goto err;
	if (pagep != NULL) {
		DB_ERR(__ham_rec_lsns(ctx, pagep, &argp->pagelsn,
		    HAM_CHECK_REDO, &cmp_n, &cmp_p));
		if (cmp_p == 0 && REDO(ctx->op)) {
			DB_ERR(__db_rec_page_dirty(ctx, &pagep));
			if (TYPE(pagep) == P_INVALID || argp->newalloc)
				__ham_page_init(ctx->dbp, pagep, p,
				    PGNO_INVALID, PGNO_INVALID);
			LSN(pagep) = ctx->lsn;
		} else if (cmp_n == 0 && UNDO(ctx->op)) {
			if (argp->newalloc && !old) {
				DB_ERR(__memp_fput(ctx->dbp->cache_file,
				    ctx->ip, pagep, DB_PRIORITY_VERY_LOW));
				pagep = NULL;
				DB_ERR(__memp_file_truncate(
				    ctx->dbp->cache_file, ctx->ip, NULL,
				    argp->pgno, MP_TRUNCATE_IN_RECOVERY));
			} else {
				DB_ERR(__db_rec_page_dirty(ctx, &pagep));
				LSN(pagep) = argp->pagelsn;
			}
		}
		DB_ERR(__db_rec_page_put(ctx, &pagep, 0));
	}

	/*
	 * The hash meta page.  A subdatabase's, allocated behind the
	 * file's end, may never have reached the disk: its undo is gone
	 * with it, page 0 is still set back.
	 */
	ret = __db_rec_page_get(ctx, argp->mpgno, 0, &pagep);
	if (ret == DB_PAGE_NOTFOUND && UNDO(ctx->op)) {
		m_cmp_n = m_cmp_p = 1;
		if (argp->mmpgno != argp->mpgno)
			goto keeper;
		ret = 0;
		goto err;
	}
	DB_ERR(ret);
	meta = (HASH_METAPAGE *)pagep;
	DB_ERR(__ham_rec_lsns(ctx, pagep, &argp->metalsn,
	    old ? HAM_CHECK_REDO : HAM_CHECK_BOTH, &m_cmp_n, &m_cmp_p));
	DB_ERR(__db_rec_page_dirty(ctx, &pagep));
	meta = (HASH_METAPAGE *)pagep;
	if (m_cmp_p == 0 && REDO(ctx->op)) {
		meta->max_bucket = nb;
		if (grows) {
			meta->low_mask = meta->high_mask;
			meta->high_mask = nb | meta->low_mask;
		}
		LSN(pagep) = ctx->lsn;
	} else if (m_cmp_n == 0 && UNDO(ctx->op)) {
		meta->max_bucket = argp->bucket;
		if (grows) {
			meta->high_mask = argp->bucket;
			meta->low_mask = meta->high_mask >> 1;
		}
		LSN(pagep) = argp->metalsn;
	}
	if (argp->newalloc && grows && p != 0 && (REDO(ctx->op) || old) &&
	    meta->spares[s] == 0)
		meta->spares[s] = argp->pgno - nb;
	if (argp->newalloc && grows && m_cmp_n == 0 && UNDO(ctx->op) && !old)
		meta->spares[s] = 0;

	/* The page that keeps the file's last page number. */
keeper:	ret = 0;
	if (argp->mmpgno == argp->mpgno) {
		mmp = pagep;
		mm_cmp_n = m_cmp_n;
		mm_cmp_p = m_cmp_p;
	} else {
		/* A keeper that cannot be read is an error, on undo too. */
		DB_ERR(__db_rec_page_get(ctx, argp->mmpgno, 0, &mmp));
		DB_ERR(__ham_rec_lsns(ctx, mmp, &argp->mmetalsn, 0,
		    &mm_cmp_n, &mm_cmp_p));
		DB_ERR(__db_rec_page_dirty(ctx, &mmp));
		if (mm_cmp_p == 0 && REDO(ctx->op))
			LSN(mmp) = ctx->lsn;
		else if (mm_cmp_n == 0 && UNDO(ctx->op))
			LSN(mmp) = argp->mmetalsn;
	}
	last = ((DB_META_HDR *)mmp)->last_pgno;
	if (mm_cmp_n == 0 && UNDO(ctx->op) && !old)
		((DB_META_HDR *)mmp)->last_pgno = argp->last_pgno;
	else if ((REDO(ctx->op) || old) && last < p)
		((DB_META_HDR *)mmp)->last_pgno = p;
	(void)mm_cmp_p;
	if (mmp != pagep)
		DB_ERR(__db_rec_page_put(ctx, &mmp, 0));
	mmp = NULL;
err:	if (mmp != NULL && mmp != pagep)
		ret = __db_rec_page_put(ctx, &mmp, ret);
	if (pagep != NULL)
		ret = __db_rec_page_put(ctx, &pagep, ret);
	return (ret);
}

DB_REC_APPLY(__ham_metagroup_recover, __ham_metagroup_read, __ham_metagroup_apply, 0)

DB_REC_APPLY(__ham_metagroup_42_recover, __ham_metagroup_42_read, __ham_metagroup_apply, 1)

/*
 * __ham_groupalloc_apply --
 *	Pages start_pgno .. start_pgno + num - 1 were taken at the end of
 *	the file for the first buckets of a new database: the last of them
 *	is made an empty bucket page and page 0's last page number raised to
 *	it; an undo truncates the group away when this record made it.  A
 *	page 0 that cannot be read is an error, on undo too.  The old form
 *	(old: a log of version 8) cannot be undone.
 */
static int
__ham_groupalloc_apply(DB_REC_CTX *ctx, HAM_GROUPALLOC_ARGS *argp, int old)
{
	PAGE *mp, *lp;
	uint32_t last;
	int cmp_n, cmp_p, ret, skip;

	mp = lp = NULL;
	last = argp->start_pgno + argp->num - 1;
	if (argp->num == 0 || argp->start_pgno == 0 ||
	    last < argp->start_pgno) {
		ret = __db_page_format_error(ctx->env, argp->start_pgno);
		goto err;
	}
	DB_ERR(__db_rec_page_get(ctx, PGNO_BASE_MD, 0, &mp));
	DB_ERR(__ham_rec_lsns(ctx, mp, &argp->meta_lsn,
	    old ? HAM_CHECK_REDO : HAM_CHECK_BOTH, &cmp_n, &cmp_p));
	if (UNDO(ctx->op) && old) {
		__db_errx(ctx->env, "Cannot replicate prepared transactions "
		    "from master running release 4.2.");
		ret = __env_panic(ctx->env, EINVAL);
		goto err;
	}
	if (UNDO(ctx->op)) {
		ret = __ham_rec_group_page(ctx, argp->start_pgno, last, &lp);
		if (ret == DB_PAGE_NOTFOUND)
			ret = 0;
		DB_ERR(ret);
		if (lp != NULL) {
			/* Only this record's own page says it made the group. */
			skip = log_compare(&LSN(lp), &ctx->lsn) != 0;
			ret = __memp_fput(ctx->dbp->cache_file, ctx->ip, lp,
			    DB_PRIORITY_VERY_LOW);
			lp = NULL;
			DB_ERR(ret);
			if (!skip)
				DB_ERR(__memp_file_truncate(
				    ctx->dbp->cache_file, ctx->ip, NULL,
				    argp->start_pgno,
				    MP_TRUNCATE_IN_RECOVERY));
		}
		if (cmp_n == 0) {
			DB_ERR(__db_rec_page_dirty(ctx, &mp));
			((DB_META_HDR *)mp)->last_pgno = argp->last_pgno;
			LSN(mp) = argp->meta_lsn;
		}
	} else {
		DB_ERR(__ham_rec_group_page(ctx, argp->start_pgno, last, &lp));
		if (NUM_ENT(lp) == 0 && IS_ZERO_LSN(LSN(lp))) {
			DB_ERR(__db_rec_page_dirty(ctx, &lp));
			__ham_page_init(ctx->dbp, lp, last, PGNO_INVALID,
			    PGNO_INVALID);
			LSN(lp) = ctx->lsn;
		}
		DB_ERR(__db_rec_page_put(ctx, &lp, 0));
		if (cmp_p == 0 || ((DB_META_HDR *)mp)->last_pgno < last)
			DB_ERR(__db_rec_page_dirty(ctx, &mp));
		if (cmp_p == 0)
			LSN(mp) = ctx->lsn;
		if (((DB_META_HDR *)mp)->last_pgno < last)
			((DB_META_HDR *)mp)->last_pgno = last;
	}
err:	if (lp != NULL)
		ret = __db_rec_page_put(ctx, &lp, ret);
	if (mp != NULL)
		ret = __db_rec_page_put(ctx, &mp, ret);
	return (ret);
}

DB_REC_APPLY(__ham_groupalloc_recover, __ham_groupalloc_read, __ham_groupalloc_apply, 0)

DB_REC_APPLY(__ham_groupalloc_42_recover, __ham_groupalloc_42_read, __ham_groupalloc_apply, 1)

/*
 * __ham_curadj_recover --
 *	Cursors of another transaction that a child transaction's change
 *	adjusted: when the child aborts, the opposite change is played on
 *	them from the same position (a removal undone as an insert that
 *	brings back the cursors of that delete order, an insert as a
 *	removal).  No other pass touches a cursor.
 */
int
__ham_curadj_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	DB_REC_CTX ctx;
	DBC *dbc;
	HAM_CURADJ_ARGS *argp;
	uint32_t inverse;
	int ret, skip;

	dbc = NULL;
	DB_RET(__ham_curadj_read(env, rec->data, rec->size, &argp));
	ret = 0;
	if (op != DB_TXN_ABORT)
		goto done;
	switch (argp->add) {
	case HAM_ADJ_REMOVE:
		inverse = HAM_ADJ_INSERT;
		break;
	case HAM_ADJ_INSERT:
		inverse = HAM_ADJ_REMOVE;
		break;
	case HAM_ADJ_GROW:
		inverse = HAM_ADJ_SHRINK;
		break;
	case HAM_ADJ_SHRINK:
		inverse = HAM_ADJ_GROW;
		break;
	default:
		__db_errx(env, "Invalid flag in __ham_curadj_recover");
		ret = EINVAL;
		goto err;
	}
	DB_ERR(__db_rec_file(env, &argp->hdr, argp->fileid, &ctx, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	DB_ERR(__db_cursor_int(ctx.dbp, ctx.ip, NULL, DBC_RECOVER, &dbc));
	/*
	 * The opposite change made from where the change was made, by a
	 * cursor standing there with the logged delete order, deleted when
	 * the change was a removal.  The recovery cursor logs nothing.
	 */
	DB_ERR(__ham_adjust_at(dbc, NULL, argp->pgno, argp->indx,
	    argp->dup_off, argp->order, argp->add == HAM_ADJ_REMOVE, argp->len,
	    inverse, argp->is_dup != 0, NULL, NULL));
done:	*lsnp = argp->hdr.prev_lsn;
err:	if (dbc != NULL)
		DB_TRET(__dbc_close_int(dbc));
	__os_free(env, argp);
	return (ret);
}

/*
 * __ham_chgpg_recover --
 *	Cursors of another transaction that a child transaction moved to
 *	another page or slot: an abort moves them back.
 */
int
__ham_chgpg_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	DB_REC_CTX ctx;
	HAM_CHGPG_ARGS *argp;
	int ret, skip;

	DB_RET(__ham_chgpg_read(env, rec->data, rec->size, &argp));
	ret = 0;
	if (op == DB_TXN_ABORT) {
		DB_ERR(__db_rec_file(env, &argp->hdr, argp->fileid, &ctx,
		    lsnp, op, info, &skip));
		if (skip)
			goto err;
		DB_ERR(__ham_chgpg_undo(ctx.dbp, argp));
	}
	*lsnp = argp->hdr.prev_lsn;
err:	__os_free(env, argp);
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
		{ __ham_metagroup_recover, DB___ham_metagroup },
		{ __ham_groupalloc_recover, DB___ham_groupalloc },
		{ __ham_curadj_recover, DB___ham_curadj },
		{ __ham_chgpg_recover, DB___ham_chgpg },
	};

	return (DB_ADD_RECOVERY_LIST(env, table, list));
}

/*
 * __ham_register_recovery_old --
 *	Over the current entries, the functions of the older record forms
 *	of a log of format version log_version.
 */
int
__ham_register_recovery_old(ENV *env, DB_RECOVERY_TABLE *table,
    uint32_t log_version)
{
	if (log_version != 8)
		return (0);
	DB_RET(__db_add_recovery_int(env, table, __ham_metagroup_42_recover,
	    DB___ham_metagroup));
	return (__db_add_recovery_int(env, table, __ham_groupalloc_42_recover,
	    DB___ham_groupalloc));
}
