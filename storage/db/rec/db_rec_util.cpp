/*
 * db/rec/db_rec_util.cpp --
 *	What the recovery functions of the page records share: the file of
 *	a record, page fetch and release, the LSN sequence checks, and the
 *	restoring of a logged page image.
 *
 *	A record is outside input (a damaged log, a replication peer): a
 *	page image or item whose length does not fit the page it is copied
 *	to is the page-format error, and nothing is copied.
 */
#include "kdb_int.h"

/*
 * __db_rec_file --
 *	The handle of the record's file into ctx; a file removed since the
 *	record was written sets *skipp (the record is passed over, its
 *	transaction's previous LSN handed on).
 */
int
__db_rec_file(ENV *env, const LOGREC_HEAD *hdr, int32_t fileid,
    DB_REC_CTX *ctx, DB_LSN *lsnp, db_recops op, void *info, int *skipp)
{
	int ret;

	memset(ctx, 0, sizeof(*ctx));
	ctx->env = env;
	ctx->lsn = *lsnp;
	ctx->op = op;
	ctx->ip = info == NULL ? NULL :
	    ((DB_RECTXN_TABLE *)info)->thread_info;
	*skipp = 0;
	ret = __dbreg_fileid_to_db(env, hdr->txnp, &ctx->dbp, fileid, 1);
	if (ret == DB_FILE_DELETED) {
		*lsnp = hdr->prev_lsn;
		*skipp = 1;
		return (0);
	}
	if (ret == 0 && (ctx->dbp == NULL || ctx->dbp->cache_file == NULL))
		ret = ENOENT;
	return (ret);
}

/*
 * __db_rec_page_fetch --
 *	Fetch, or with DB_MPOOL_CREATE create, a page of the record's file.
 *	A page is created no further out than one past the file's last page
 *	or, when the caller knows it, one past the last page the metadata
 *	page gives (meta_last): recovery replays changes from a checkpoint
 *	while the file on disk may already have been cut by a later change,
 *	but the metadata page bounds how far the file ever reached.  A page
 *	further out is refused: with refuse set as the page-format error (a
 *	damaged record does not grow the file), otherwise as
 *	DB_PAGE_NOTFOUND.  The metadata's bound counts only within four times
 *	the file's length (65,536 pages at least).
 */
/* The most pages a later cut can have taken off a file ending at last. */
#define	REC_CUT_MAX(last)						\
	((uint64_t)(last) * 4 + 4 > 65536 ? (uint64_t)(last) * 4 + 4 : 65536)

static int
__db_rec_page_fetch(DB_REC_CTX *ctx, uint32_t pgno, uint32_t flags,
    uint32_t meta_last, int refuse, PAGE **pagepp)
{
	DB_MPOOLFILE *mpf;
	uint32_t last, pg;
	int ret;

	*pagepp = NULL;
	mpf = ctx->dbp->cache_file;
	if ((flags & DB_MPOOL_CREATE) &&
	    mpf->get_last_pgno(mpf, &last) == 0) {
		/*
		 * The metadata page is trusted as far as a cut could have
		 * reached: a damaged one must not grow the file to billions
		 * of pages that recovery would then walk to truncate.
		 */
		if (meta_last > last &&
		    (uint64_t)meta_last - last <= REC_CUT_MAX(last))
			last = meta_last;
		if (pgno > last && pgno - last > 1)
			return (refuse ? __db_page_format_error(ctx->env,
			    pgno) : DB_PAGE_NOTFOUND);
	}
	pg = pgno;
	ret = __memp_page_get(mpf, &pg, ctx->ip, NULL, flags, pagepp);
	if (ret == 0 || ret == DB_PAGE_NOTFOUND)
		return (ret);
	return (__db_page_error(ctx->dbp, pgno, ret));
}

/*
 * __db_rec_page_get --
 *	A page of the record's file.  A page is created only at the end of
 *	the file, as the logged changes made them: a record that names one
 *	further out is damaged, and the file is not grown to it.
 */
int
__db_rec_page_get(DB_REC_CTX *ctx, uint32_t pgno, uint32_t flags,
    PAGE **pagepp)
{
	return (__db_rec_page_fetch(ctx, pgno, flags, 0, 1, pagepp));
}

/*
 * __db_rec_page_create --
 *	A page of the record's file, created when missing and within the
 *	bound of the file and its metadata page's last page; one past it
 *	returns DB_PAGE_NOTFOUND: a later change, replayed after this one,
 *	cut the file below the page.
 */
int
__db_rec_page_create(DB_REC_CTX *ctx, uint32_t pgno, uint32_t meta_last,
    PAGE **pagepp)
{
	return (__db_rec_page_fetch(ctx, pgno, DB_MPOOL_CREATE, meta_last, 0,
	    pagepp));
}

int
__db_rec_page_dirty(DB_REC_CTX *ctx, PAGE **pagepp)
{
	return (__memp_make_dirty(ctx->dbp->cache_file, pagepp, ctx->ip,
	    NULL, ctx->dbp->priority, DB_MPOOL_EDIT));
}

/* Release *pagepp when held; the first error wins. */
int
__db_rec_page_put(DB_REC_CTX *ctx, PAGE **pagepp, int ret)
{
	if (*pagepp != NULL)
		DB_TRET(__memp_fput(ctx->dbp->cache_file, ctx->ip, *pagepp,
		    ctx->dbp->priority));
	*pagepp = NULL;
	return (ret);
}

/* A page that logging never saw, outside a replication client. */
static int
__db_rec_exempt(const DB_LSN *pagelsn)
{
	return (IS_ZERO_LSN(*pagelsn) || IS_NOT_LOGGED_LSN(*pagelsn));
}

/*
 * __db_rec_check_redo --
 *	On redo a page older than the state the record was made from means
 *	the log and the file disagree.
 */
int
__db_rec_check_redo(DB_REC_CTX *ctx, int cmp_p, const DB_LSN *pagelsn,
    const DB_LSN *before)
{
	if (LOGREC_IS_REDO(ctx->op) && cmp_p < 0 && !__db_rec_exempt(pagelsn))
		return (__db_lsn_sequence_error(ctx->env, pagelsn, before));
	return (0);
}

/* An abort must find its change on the page. */
int
__db_rec_check_abort(DB_REC_CTX *ctx, int cmp_n, const DB_LSN *pagelsn)
{
	if (ctx->op == DB_TXN_ABORT && cmp_n != 0 &&
	    !__db_rec_exempt(pagelsn))
		return (__db_lsn_sequence_error(ctx->env, pagelsn,
		    &ctx->lsn));
	return (0);
}

/*
 * __db_rec_image_restore --
 *	Copy a logged page image (little-endian in the log: a big-endian
 *	host converts it in the record's buffer first) over the start of
 *	the page and, when data is given, the item bytes at the image's
 *	hf_offset; both must fit.
 */
int
__db_rec_image_restore(DB_REC_CTX *ctx, PAGE *pagep, DBT *header,
    DBT *data)
{
	uint32_t psize;
	uint16_t hoff;

	psize = ctx->dbp->page_size;
	if (header->size < SIZEOF_PAGE || header->size > psize)
		return (__db_page_format_error(ctx->env, PGNO(pagep)));
	if (__db_isbigendian())
		DB_RET(__db_swap_logged_page(ctx->dbp,
		    (uint8_t *)header->data, header->size, data, 1));
	if (data != NULL && data->size != 0) {
		memcpy(&hoff, (const uint8_t *)header->data + 22, 2);
		if (hoff < header->size || (uint64_t)hoff + data->size > psize)
			return (__db_page_format_error(ctx->env,
			    PGNO(pagep)));
	}
	memcpy(pagep, header->data, header->size);
	if (data != NULL && data->size != 0)
		memcpy((uint8_t *)pagep + HOFFSET(pagep), data->data,
		    data->size);
	return (0);
}

/*
 * __db_rec_end --
 *	Release what a recovery function holds besides its pages: the copy
 *	buf, the recovery cursor and the decoded record.  The first error
 *	wins.
 */
int
__db_rec_end(ENV *env, DBC *dbc, void *buf, void *argp, int ret)
{
	if (buf != NULL)
		__os_free(env, buf);
	if (dbc != NULL)
		DB_TRET(__dbc_close_int(dbc));
	__os_free(env, argp);
	return (ret);
}

/*
 * __db_rec_visit --
 *	Fetch page pgno (made when missing with DB_REC_CREATE), whose LSN
 *	before the change was *before, run the checks and decide: *actp 1 to
 *	redo, -1 to undo (the page made writable unless DB_REC_NO_DIRTY), 0
 *	to leave it.  A page the file does not have gives *pagepp NULL and
 *	0; a page still held when an error is returned is the caller's to
 *	put back.
 */
int
__db_rec_visit(DB_REC_CTX *ctx, uint32_t pgno, const DB_LSN *before,
    uint32_t how, int *actp, PAGE **pagepp)
{
	int cmp_n, cmp_p, ret, undo;

	*actp = 0;
	if ((ret = __db_rec_page_get(ctx, pgno,
	    (how & DB_REC_CREATE) ? DB_MPOOL_CREATE : 0, pagepp)) != 0)
		return (ret == DB_PAGE_NOTFOUND ? 0 : ret);
	cmp_n = log_compare(&ctx->lsn, &LSN(*pagepp));
	cmp_p = log_compare(&LSN(*pagepp), before);
	if ((how & DB_REC_CHECK_SEQ) &&
	    (ret = __db_rec_check_redo(ctx, cmp_p, &LSN(*pagepp), before)) != 0)
		return (ret);
	if ((how & DB_REC_CHECK_ABORT) &&
	    (ret = __db_rec_check_abort(ctx, cmp_n, &LSN(*pagepp))) != 0)
		return (ret);
	undo = (how & DB_REC_UNDO_ANY) ? !LOGREC_IS_REDO(ctx->op) :
	    LOGREC_IS_UNDO(ctx->op);
	if (cmp_p == 0 && LOGREC_IS_REDO(ctx->op))
		*actp = 1;
	else if (cmp_n == 0 && undo)
		*actp = -1;
	if (*actp != 0 && !(how & DB_REC_NO_DIRTY))
		DB_RET(__db_rec_page_dirty(ctx, pagepp));
	return (0);
}

/* The page's LSN after the change was redone or undone. */
void
__db_rec_stamp(DB_REC_CTX *ctx, PAGE *p, int act, const DB_LSN *before)
{
	LSN(p) = act > 0 ? ctx->lsn : *before;
}
