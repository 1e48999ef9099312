/*
 * db/rec/db_rec_alloc.cpp --
 *	Recovery of the page allocation and free-list records: pg_alloc,
 *	pg_free, pg_freedata, pg_init, pg_trunc and the old forms.  Besides
 *	the pages they restore the metadata page's free-list head and last
 *	page, cut the file when a page at its end is given back, and, when
 *	an abort runs while compaction keeps the sorted free list in the
 *	buffer pool, put that list back as it was.  The LSN rules are those
 *	of the item records (db/rec/db_rec_item.cpp).
 *
 *	Page numbers come from the record: page 0 given as a data page, or
 *	an image that does not fit its page is the page-format error.  A
 *	page to be created is bounded by the file and its metadata page:
 *	replay from a checkpoint can meet a file that a later truncation
 *	already cut on disk (the cut reaches the file at once, the pages
 *	before it only when written), so a page up to one past the
 *	metadata page's last page is created again, one further out is
 *	left alone (a later change cut the file below it), and a record
 *	never grows the file beyond what the metadata page gives.
 */
#include "kdb_int.h"

#define	REDO(op)	LOGREC_IS_REDO(op)
#define	UNDO(op)	LOGREC_IS_UNDO(op)

#define	META(p)		((DB_META_HDR *)(void *)(p))

static int
__db_rec_truncate(DB_REC_CTX *ctx, uint32_t pgno)
{
	return (__memp_file_truncate(ctx->dbp->cache_file, ctx->ip, NULL,
	    pgno, MP_TRUNCATE_IN_RECOVERY));
}

/*
 * __db_rec_put_truncate --
 *	Put back *pagepp, page pgno, and end the file before it.
 */
static int
__db_rec_put_truncate(DB_REC_CTX *ctx, PAGE **pagepp, uint32_t pgno)
{
	int ret;

	ret = __memp_fput(ctx->dbp->cache_file, ctx->ip, *pagepp,
	    DB_PRIORITY_VERY_LOW);
	*pagepp = NULL;
	return (ret != 0 ? ret : __db_rec_truncate(ctx, pgno));
}

/*
 * __db_rec_meta_last --
 *	The last page the file's metadata page gives: from meta when the
 *	caller holds it (it is never fetched twice), else read and released.
 */
static int
__db_rec_meta_last(DB_REC_CTX *ctx, PAGE *meta, uint32_t *lastp)
{
	PAGE *pagep;
	int ret;

	*lastp = 0;
	if (meta != NULL) {
		*lastp = META(meta)->last_pgno;
		return (0);
	}
	if ((ret = __db_rec_page_get(ctx, PGNO_BASE_MD, 0, &pagep)) != 0)
		return (ret == DB_PAGE_NOTFOUND ? 0 : ret);
	*lastp = META(pagep)->last_pgno;
	return (__db_rec_page_put(ctx, &pagep, 0));
}

/* The sorted free list of the file, when the buffer pool keeps one. */
static uint32_t *
__db_rec_sorted(DB_REC_CTX *ctx, uint32_t *np)
{
	uint32_t *list;

	if (__memp_free_pages_get(ctx->dbp->cache_file, np, &list) != 0)
		return (NULL);
	return (list);
}

/* The LSN in the first 8 bytes of a logged page image. */
static int
__db_rec_image_lsn(DB_REC_CTX *ctx, uint32_t pgno, const DBT *header,
    DB_LSN *lsnp)
{
	if (header->size < SIZEOF_PAGE)
		return (__db_page_format_error(ctx->env, pgno));
	lsnp->file = __logrec_get32((const uint8_t *)header->data);
	lsnp->offset = __logrec_get32((const uint8_t *)header->data + 4);
	return (0);
}

static int
__db_rec_old_release(ENV *env)
{
	__db_errx(env, "Cannot replicate prepared transactions from master "
	    "running release 4.2 ");
	return (__env_panic(env, EINVAL));
}

static int
__db_pg_alloc_common(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info, int old)
{
	PAGE *meta;
	uint32_t *list, meta_last, n, psize;
	int cmp_n, cmp_p, created;

	meta = NULL;
	created = 0;
	DB_REC_BEGIN(DB_PG_ALLOC_ARGS,
	    old ? __db_pg_alloc_42_read : __db_pg_alloc_read, NULL);
	psize = ctx.dbp->page_size;
	if (argp->pgno == PGNO_BASE_MD || argp->ptype >= P_PAGETYPE_MAX) {
		ret = __db_page_format_error(env, argp->pgno);
		goto err;
	}

	/* The metadata page. */
	if ((ret = __db_rec_page_get(&ctx, PGNO_BASE_MD, 0, &meta)) != 0) {
		if (UNDO(op)) {
			ret = 0;
			goto done;
		}
		if (ret == DB_PAGE_NOTFOUND)
			ret = __db_page_format_error(env, PGNO_BASE_MD);
		goto err;
	}
	/* The file's end before this record: the page is at most one past. */
	meta_last = META(meta)->last_pgno;
	cmp_n = log_compare(lsnp, &LSN(meta));
	cmp_p = log_compare(&LSN(meta), &argp->meta_lsn);
	DB_ERR(__db_rec_check_redo(&ctx, cmp_p, &LSN(meta), &argp->meta_lsn));
	DB_ERR(__db_rec_check_abort(&ctx, cmp_n, &LSN(meta)));
	if (cmp_p == 0 && REDO(op)) {
		DB_ERR(__db_rec_page_dirty(&ctx, &meta));
		LSN(meta) = *lsnp;
		META(meta)->free = argp->next;
		if (argp->pgno > META(meta)->last_pgno)
			META(meta)->last_pgno = argp->pgno;
	} else if (cmp_n == 0 && UNDO(op)) {
		if (old) {
			ret = __db_rec_old_release(env);
			goto err;
		}
		DB_ERR(__db_rec_page_dirty(&ctx, &meta));
		LSN(meta) = argp->meta_lsn;
		if (!IS_ZERO_LSN(argp->page_lsn))
			META(meta)->free = argp->pgno;
		META(meta)->last_pgno = argp->last_pgno;
	}
	if (!old && op == DB_TXN_ABORT && !IS_ZERO_LSN(argp->page_lsn) &&
	    (list = __db_rec_sorted(&ctx, &n)) != NULL) {
		DB_ERR(__memp_free_pages_extend(ctx.dbp->cache_file, n + 1,
		    &list));
		memmove(list + 1, list, n * sizeof(uint32_t));
		list[0] = argp->pgno;
	}

	/*
	 * The page; a redo may extend the file by this one page.  Past the
	 * end the metadata page gives, a later change cut it off.
	 */
	if ((ret = __db_rec_page_get(&ctx, argp->pgno, 0, &pagep)) != 0) {
		if (ret != DB_PAGE_NOTFOUND)
			goto err;
		ret = 0;
		if (UNDO(op) && !old)
			goto undo_extend;
		if ((ret = __db_rec_page_create(&ctx, argp->pgno, meta_last,
		    &pagep)) == DB_PAGE_NOTFOUND) {
			ret = 0;
			goto done;
		}
		if (ret != 0)
			goto err;
		created = 1;
	}
	cmp_n = log_compare(lsnp, &LSN(pagep));
	cmp_p = log_compare(&LSN(pagep), &argp->page_lsn);
	if (IS_ZERO_LSN(LSN(pagep)) || (old && IS_ZERO_LSN(argp->page_lsn) &&
	    LSN(pagep).file == 1 && LSN(pagep).offset == 0))
		cmp_p = 0;
	DB_ERR(__db_rec_check_redo(&ctx, cmp_p, &LSN(pagep),
	    &argp->page_lsn));
	if (cmp_p == 0 && REDO(op)) {
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		P_INIT(pagep, psize, argp->pgno, 0, 0,
		    argp->ptype == P_LBTREE || argp->ptype == P_RECNO_LEAF ||
		    argp->ptype == P_DUP_LEAF ? LEAF_LEVEL : 0, argp->ptype);
		LSN(pagep) = *lsnp;
	} else if ((cmp_n == 0 || created) && UNDO(op)) {
		if (old && IS_ZERO_LSN(argp->page_lsn)) {
			ret = __db_rec_old_release(env);
			goto err;
		}
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		P_INIT(pagep, psize, argp->pgno, 0, argp->next, 0, P_INVALID);
		LSN(pagep) = argp->page_lsn;
	}

undo_extend:
	/* An undone extension leaves the file. */
	if (!old && UNDO(op) && IS_ZERO_LSN(argp->page_lsn) &&
	    (pagep == NULL || IS_ZERO_LSN(LSN(pagep)))) {
		if (pagep != NULL) {
			ret = __memp_fput(ctx.dbp->cache_file, ctx.ip, pagep,
			    DB_PRIORITY_VERY_LOW);
			pagep = NULL;
			if (ret != 0)
				goto err;
		}
		if (META(meta)->last_pgno <= argp->pgno)
			DB_ERR(__db_rec_truncate(&ctx, argp->pgno));
	}
done:	DB_REC_END(NULL, NULL, &meta);
}

DB_REC_VIA(__db_pg_alloc_recover, __db_pg_alloc_common, 0)

DB_REC_VIA(__db_pg_alloc_42_recover, __db_pg_alloc_common, 1)

/*
 * __db_pg_free_rec_common --
 *	pg_free and pg_freedata (with its item bytes), and their old forms
 *	(old: no truncation, no sorted list, the page always created).
 */
static int
__db_pg_free_rec_common(DB_REC_CTX *ctx, DB_PG_FREEDATA_ARGS *argp,
    DB_LSN *lsnp, int has_data, int old)
{
	DB_LSN hlsn;
	ENV *env;
	PAGE *changed, *pagep;
	uint32_t *list, meta_last, n, pos, psize;
	db_recops op;
	int cmp_n, cmp_p, is_meta, ret;

	env = ctx->env;
	op = ctx->op;
	changed = pagep = NULL;
	psize = ctx->dbp->page_size;
	is_meta = argp->meta_pgno == PGNO_BASE_MD;
	/* The changed page is held while the freed one is changed. */
	if (argp->pgno == PGNO_BASE_MD || argp->pgno == argp->meta_pgno ||
	    (!old && argp->pgno > argp->last_pgno))
		return (__db_page_format_error(env, argp->pgno));
	DB_RET(__db_rec_image_lsn(ctx, argp->pgno, &argp->header, &hlsn));

	/* The page whose link changed: the metadata or the previous page. */
	if ((ret = __db_rec_page_get(ctx, argp->meta_pgno, 0,
	    &changed)) != 0) {
		if (ret != DB_PAGE_NOTFOUND)
			goto err;
		if (is_meta) {
			ret = __db_page_format_error(env, PGNO_BASE_MD);
			goto err;
		}
		ret = 0;
	}
	if (changed != NULL) {
		cmp_n = log_compare(lsnp, &LSN(changed));
		cmp_p = log_compare(&LSN(changed), &argp->meta_lsn);
		DB_ERR(__db_rec_check_redo(ctx, cmp_p, &LSN(changed),
		    &argp->meta_lsn));
		DB_ERR(__db_rec_check_abort(ctx, cmp_n, &LSN(changed)));
		if (cmp_p == 0 && REDO(op)) {
			DB_ERR(__db_rec_page_dirty(ctx, &changed));
			if (old) {
				if (is_meta) {
					META(changed)->free = argp->pgno;
					if (META(changed)->last_pgno <
					    argp->pgno)
						META(changed)->last_pgno =
						    argp->pgno;
				} else
					NEXT_PGNO(changed) = argp->pgno;
			} else if (is_meta && argp->pgno == argp->last_pgno)
				META(changed)->last_pgno = argp->pgno - 1;
			else if (is_meta)
				META(changed)->free = argp->pgno;
			else
				NEXT_PGNO(changed) = argp->pgno;
			LSN(changed) = *lsnp;
		} else if (cmp_n == 0 && UNDO(op)) {
			DB_ERR(__db_rec_page_dirty(ctx, &changed));
			if (is_meta) {
				if (META(changed)->last_pgno < argp->pgno)
					META(changed)->last_pgno = argp->pgno;
				META(changed)->free = argp->next;
			} else
				NEXT_PGNO(changed) = argp->next;
			LSN(changed) = argp->meta_lsn;
		}
	}

	/* The freed page. */
	if (!old && (REDO(op) || (is_meta && changed != NULL &&
	    META(changed)->last_pgno < argp->pgno))) {
		if ((ret = __db_rec_page_get(ctx, argp->pgno, 0,
		    &pagep)) != 0) {
			if (ret != DB_PAGE_NOTFOUND)
				goto err;
			ret = 0;
			if (REDO(op) && is_meta && changed != NULL &&
			    META(changed)->last_pgno <= argp->pgno)
				ret = __db_rec_truncate(ctx, argp->pgno);
			goto err;
		}
	} else {
		DB_ERR(__db_rec_meta_last(ctx, is_meta ? changed : NULL,
		    &meta_last));
		if ((ret = __db_rec_page_create(ctx, argp->pgno, meta_last,
		    &pagep)) == DB_PAGE_NOTFOUND) {
			ret = 0;
			goto sorted;
		}
		if (ret != 0)
			goto err;
	}

	if (IS_ZERO_LSN(LSN(pagep))) {
		cmp_n = 0;
		cmp_p = 0;
	} else {
		cmp_n = log_compare(lsnp, &LSN(pagep));
		cmp_p = log_compare(&LSN(pagep), &hlsn);
	}
	DB_ERR(__db_rec_check_redo(ctx, cmp_p, &LSN(pagep), &hlsn));
	if (REDO(op) && (cmp_p == 0 || (IS_ZERO_LSN(hlsn) &&
	    log_compare(&LSN(pagep), &argp->meta_lsn) <= 0))) {
		if (!old && is_meta && changed != NULL &&
		    META(changed)->last_pgno <= argp->pgno &&
		    argp->last_pgno <= argp->pgno) {
			ret = __db_rec_put_truncate(ctx, &pagep, argp->pgno);
			goto err;
		}
		DB_ERR(__db_rec_page_dirty(ctx, &pagep));
		if (!old && argp->pgno == argp->last_pgno)
			memset(pagep, 0, SIZEOF_PAGE);
		else {
			P_INIT(pagep, psize, argp->pgno, 0, argp->next, 0,
			    P_INVALID);
			LSN(pagep) = *lsnp;
		}
	} else if (cmp_n == 0 && UNDO(op)) {
		DB_ERR(__db_rec_page_dirty(ctx, &pagep));
		DB_ERR(__db_rec_image_restore(ctx, pagep, &argp->header,
		    has_data ? &argp->data : NULL));
	} else if (cmp_n == 0 && REDO(op) && !old && is_meta &&
	    changed != NULL && argp->pgno == argp->last_pgno &&
	    META(changed)->last_pgno <= argp->pgno) {
		/*
		 * The file's last page as this free left it, before the cut
		 * that followed: the page was written out between the two
		 * and the cut never reached the disk (a checkpoint's write
		 * racing the free, then a crash before the file's next
		 * sync).  The file ends before it again, as the free made it;
		 * a later extension to this page starts from nothing.
		 */
		ret = __db_rec_put_truncate(ctx, &pagep, argp->pgno);
		goto err;
	}
	DB_ERR(__db_rec_page_put(ctx, &pagep, 0));

	/* An undone free leaves the sorted list. */
sorted:	if (!old && op == DB_TXN_ABORT && argp->pgno != argp->last_pgno &&
	    (list = __db_rec_sorted(ctx, &n)) != NULL && n != 0) {
		pos = 0;
		if (!is_meta)
			__db_freelist_position(argp->pgno, list, n, &pos);
		if (list[pos] != argp->pgno ||
		    (!is_meta && (pos == 0 || list[pos - 1] != argp->meta_pgno))) {
			ret = __db_page_format_error(env, argp->pgno);
			goto err;
		}
		memmove(list + pos, list + pos + 1,
		    (n - pos - 1) * sizeof(uint32_t));
		DB_ERR(__memp_free_pages_extend(ctx->dbp->cache_file, n - 1,
		    &list));
	}
err:	ret = __db_rec_page_put(ctx, &pagep, ret);
	return (__db_rec_page_put(ctx, &changed, ret));
}

/* The free records: read, find the file, recover, hand on the chain. */
static int
__db_pg_free_run(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info, const LOGREC_DESC *desc, int has_data, int old)
{
	DB_PG_FREEDATA_ARGS *argp;
	DB_REC_CTX ctx;
	DB_LSN prev;
	int ret, skip;

	DB_RET(__logrec_read(env, desc, rec->data, rec->size, &argp));
	prev = argp->hdr.prev_lsn;
	if ((ret = __db_rec_file(env, &argp->hdr, argp->fileid, &ctx, lsnp,
	    op, info, &skip)) == 0 && !skip)
		ret = __db_pg_free_rec_common(&ctx, argp, lsnp, has_data, old);
	*lsnp = prev;
	__os_free(env, argp);
	return (ret);
}

DB_REC_VIA(__db_pg_free_recover, __db_pg_free_run,
    &__db_pg_free_desc, 0, 0)
DB_REC_VIA(__db_pg_freedata_recover, __db_pg_free_run,
    &__db_pg_freedata_desc, 1, 0)
DB_REC_VIA(__db_pg_free_42_recover, __db_pg_free_run,
    &__db_pg_free_42_desc, 0, 1)
DB_REC_VIA(__db_pg_freedata_42_recover, __db_pg_free_run,
    &__db_pg_freedata_42_desc, 1, 1)

DB_REC_FN(__db_pg_init_recover)
{
	DB_LSN hlsn;
	uint32_t type;
	int cmp_n, cmp_p;

	DB_REC_BEGIN(DB_PG_INIT_ARGS, __db_pg_init_read, NULL);
	if (argp->pgno == PGNO_BASE_MD) {
		ret = __db_page_format_error(env, argp->pgno);
		goto err;
	}
	DB_ERR(__db_rec_image_lsn(&ctx, argp->pgno, &argp->header, &hlsn));
	if ((ret = __db_rec_page_get(&ctx, argp->pgno, 0, &pagep)) != 0) {
		if (ret != DB_PAGE_NOTFOUND)
			goto err;
		ret = 0;
		if (UNDO(op))
			goto done;
		/* Only a hash bucket may be missing from the file. */
		if (ctx.dbp->type != DB_HASH) {
			ret = __db_page_format_error(env, argp->pgno);
			goto err;
		}
		DB_ERR(__db_rec_page_get(&ctx, argp->pgno, DB_MPOOL_CREATE,
		    &pagep));
	}
	cmp_n = log_compare(lsnp, &LSN(pagep));
	cmp_p = log_compare(&LSN(pagep), &hlsn);
	DB_ERR(__db_rec_check_redo(&ctx, cmp_p, &LSN(pagep), &hlsn));
	DB_ERR(__db_rec_check_abort(&ctx, cmp_n, &LSN(pagep)));
	if (cmp_p == 0 && REDO(op)) {
		type = TYPE(pagep) == P_HASH ? P_HASH :
		    ctx.dbp->type == DB_RECNO ? P_RECNO_LEAF : P_LBTREE;
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		P_INIT(pagep, ctx.dbp->page_size, PGNO(pagep), 0, 0,
		    type == P_HASH ? 0 : LEAF_LEVEL, type);
		LSN(pagep) = *lsnp;
	} else if (cmp_n == 0 && UNDO(op)) {
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		DB_ERR(__db_rec_image_restore(&ctx, pagep, &argp->header,
		    &argp->data));
	}
done:	DB_REC_END(NULL, NULL);
}

/*
 * __db_pg_trunc_common --
 *	pg_trunc, and the old pg_sort (sort44: the list sorted on redo,
 *	relinked in list order on undo).
 */
static int
__db_pg_trunc_common(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info, int sort44)
{
	DB_PGLIST_ENTRY *lp;
	DB_LSN reclsn;
	DBC *dbc;
	PAGE *meta;
	uint32_t i, last, *list, n, nelem, next;

	meta = NULL;
	dbc = NULL;
	lp = NULL;
	reclsn = *lsnp;
	DB_REC_BEGIN(DB_PG_TRUNC_ARGS,
	    sort44 ? __db_pg_sort_44_read : __db_pg_trunc_read, NULL);
	DB_ERR(__db_pglist_decode(env, &argp->list, &lp, &nelem));
	for (i = 0; i < nelem; ++i)
		if (lp[i].pgno == PGNO_BASE_MD || lp[i].pgno == argp->meta ||
		    lp[i].pgno > argp->last_pgno) {
			ret = __db_page_format_error(env, lp[i].pgno);
			goto err;
		}
	/* The metadata page is held while the last free page is fetched. */
	if (argp->last_free != PGNO_INVALID &&
	    argp->last_free == argp->meta) {
		ret = __db_page_format_error(env, argp->last_free);
		goto err;
	}
	DB_ERR(__db_cursor_int(ctx.dbp, ctx.ip, NULL, DBC_RECOVER, &dbc));

	if (REDO(op)) {
		if (sort44)
			__db_pglist_sort(lp, nelem);
		n = nelem;
		last = argp->last_pgno;
		DB_ERR(__db_pglist_truncate(dbc, lp, &n,
		    sort44 ? 0 : argp->next_free, &last, &reclsn, 1));
		if (argp->last_free != PGNO_INVALID) {
			if ((ret = __db_rec_page_get(&ctx, argp->last_free, 0,
			    &pagep)) != 0 && ret != DB_PAGE_NOTFOUND)
				goto err;
			ret = 0;
			if (pagep != NULL &&
			    log_compare(&LSN(pagep), &argp->last_lsn) == 0) {
				DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
				NEXT_PGNO(pagep) = PGNO_INVALID;
				LSN(pagep) = reclsn;
			}
			DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));
		}
		DB_ERR(__db_rec_page_get(&ctx, argp->meta, 0, &meta));
		if (log_compare(&LSN(meta), &argp->meta_lsn) == 0) {
			DB_ERR(__db_rec_page_dirty(&ctx, &meta));
			if (argp->last_free == PGNO_INVALID)
				META(meta)->free = n == 0 ? 0 : lp[0].pgno;
			META(meta)->last_pgno = last;
			LSN(meta) = reclsn;
		}
	} else if (UNDO(op)) {
		/* The pages come back up to the metadata page's bound. */
		DB_ERR(__db_rec_page_get(&ctx, argp->meta, 0, &meta));
		for (i = 0; i < nelem; ++i) {
			if ((ret = __db_rec_page_create(&ctx, lp[i].pgno,
			    META(meta)->last_pgno, &pagep)) ==
			    DB_PAGE_NOTFOUND) {
				ret = 0;
				continue;
			}
			if (ret != 0)
				goto err;
			if (IS_ZERO_LSN(LSN(pagep)) ||
			    log_compare(&LSN(pagep), &reclsn) == 0) {
				next = sort44 ? (i + 1 < nelem ?
				    lp[i + 1].pgno : 0) : lp[i].next_pgno;
				DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
				P_INIT(pagep, ctx.dbp->page_size, lp[i].pgno,
				    0, next, 0, P_INVALID);
				LSN(pagep) = lp[i].lsn;
			}
			DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));
		}
		if (argp->last_free != PGNO_INVALID) {
			if ((ret = __db_rec_page_get(&ctx, argp->last_free, 0,
			    &pagep)) != 0 && ret != DB_PAGE_NOTFOUND)
				goto err;
			ret = 0;
			if (pagep != NULL &&
			    log_compare(&LSN(pagep), &reclsn) == 0) {
				DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
				NEXT_PGNO(pagep) = sort44 ?
				    (nelem == 0 ? 0 : lp[0].pgno) :
				    argp->next_free;
				LSN(pagep) = argp->last_lsn;
			}
			DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));
		}
		if (log_compare(&LSN(meta), &reclsn) == 0) {
			DB_ERR(__db_rec_page_dirty(&ctx, &meta));
			if (sort44 || argp->last_pgno > META(meta)->last_pgno)
				META(meta)->last_pgno = argp->last_pgno;
			if (argp->last_free == PGNO_INVALID)
				META(meta)->free = sort44 ?
				    (nelem == 0 ? 0 : lp[0].pgno) :
				    argp->next_free;
			LSN(meta) = argp->meta_lsn;
		}
		if (op == DB_TXN_ABORT && nelem != 0 &&
		    (list = __db_rec_sorted(&ctx, &n)) != NULL) {
			if (n != 0 && list[n - 1] != argp->last_free) {
				ret = __db_page_format_error(env,
				    argp->last_free);
				goto err;
			}
			DB_ERR(__memp_free_pages_extend(ctx.dbp->cache_file,
			    n + nelem, &list));
			for (i = 0; i < nelem; ++i)
				list[n + i] = lp[i].pgno;
		}
	}
	DB_REC_END(dbc, lp, &meta);
}

DB_REC_VIA(__db_pg_trunc_recover, __db_pg_trunc_common, 0)

DB_REC_VIA(__db_pg_sort_44_recover, __db_pg_trunc_common, 1)
