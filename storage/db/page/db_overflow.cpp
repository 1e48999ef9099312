/*
 * db/page/db_overflow.cpp --
 *	Overflow chains: an item too big for its page lives on a chain of
 *	P_OVERFLOW pages (entries: the chain's reference count on its first
 *	page; hf_offset: the data bytes on each page, which start at the page
 *	overhead).  Read (whole or a partial range, resuming at the cursor's
 *	streaming position), write or append, reference-count decrement,
 *	delete, compare against a DBT or two big items with each other, and
 *	walk.
 *
 *	A chain is read from the file: a page on it that is not an overflow
 *	page, holds more bytes than a page can, holds none, or a chain that
 *	ends before its logged length is the page-format error.
 */
#include "kdb_int.h"

#define	MPF(dbc)	((dbc)->dbp->cache_file)

static int
__db_ovfl_page(DBC *dbc, uint32_t pgno, uint32_t flags, PAGE **hp)
{
	DB *dbp;
	uint32_t pg;
	int ret;

	dbp = dbc->dbp;
	pg = pgno;
	DB_RET(__memp_page_get(MPF(dbc), &pg, dbc->thread_info, dbc->txn,
	    flags, hp));
	ret = 0;
	if (TYPE(*hp) != P_OVERFLOW || OV_LEN(*hp) == 0 ||
	    OV_LEN(*hp) > dbp->page_size - P_OVERHEAD(dbp)) {
		ret = __db_page_format_error(dbc->env, pgno);
		(void)__memp_fput(MPF(dbc), dbc->thread_info, *hp,
		    dbc->priority);
		*hp = NULL;
	}
	return (ret);
}

static int
__db_ovfl_put_page(DBC *dbc, PAGE *h)
{
	return (__memp_fput(MPF(dbc), dbc->thread_info, h, dbc->priority));
}

/* Memory for needed bytes in the DBT, by its memory flags. */
static int
__db_ovfl_memory(DBC *dbc, DBT *dbt, uint32_t needed, void **bpp,
    uint32_t *bpsz)
{
	ENV *env;

	env = dbc->env;
	if (dbt->flags & DB_DBT_USERCOPY)
		return (0);
	if (dbt->flags & DB_DBT_USERMEM) {
		if (needed > dbt->ulen) {
			dbt->size = needed;
			return (DB_BUFFER_SMALL);
		}
		return (0);
	}
	if (dbt->flags & DB_DBT_MALLOC)
		return (__os_umalloc(env, needed, &dbt->data));
	if (dbt->flags & DB_DBT_REALLOC)
		return (__os_urealloc(env, needed, &dbt->data));
	if (bpsz != NULL && (*bpsz == 0 || *bpsz < needed)) {
		DB_RET(__os_realloc(env, needed, bpp));
		*bpsz = needed;
		dbt->data = *bpp;
		return (0);
	}
	if (bpp != NULL) {
		dbt->data = *bpp;
		return (0);
	}
	return (DB_BUFFER_SMALL);
}

/*
 * __db_ovfl_get --
 *	Read the big item of tlen bytes at pgno (or the DBT's partial range
 *	of it) into the DBT.
 */
int
__db_ovfl_get(DBC *dbc, DBT *dbt, uint32_t tlen, uint32_t pgno, void **bpp,
    uint32_t *bpsz)
{
	ENV *env;
	PAGE *h;
	db_pgno_t last;
	uint32_t bytes, curoff, needed, space, start, skip;
	uint8_t *dst, *src;
	int ret;

	env = dbc->env;
	if (dbt->flags & DB_DBT_PARTIAL) {
		start = dbt->doff;
		needed = start >= tlen ? 0 :
		    (dbt->dlen < tlen - start ? dbt->dlen : tlen - start);
	} else {
		start = 0;
		needed = tlen;
	}
	if (needed == 0) {
		dbt->size = 0;
		return (0);
	}
	/*
	 * The length comes from the file: an item longer than all of the
	 * file's pages hold is damaged, and no buffer is sized by it.
	 */
	space = dbc->dbp->page_size - P_OVERHEAD(dbc->dbp);
	if (MPF(dbc)->get_last_pgno(MPF(dbc), &last) == 0 &&
	    (uint64_t)tlen > (uint64_t)last * space)
		return (__db_page_format_error(env, pgno));
	DB_RET(__db_ovfl_memory(dbc, dbt, needed, bpp, bpsz));
	if (dbc->internal->stream_start_pgno == pgno && pgno != PGNO_INVALID &&
	    dbc->internal->stream_off <= start &&
	    (uint64_t)start < (uint64_t)dbc->internal->stream_off + space) {
		curoff = dbc->internal->stream_off;
		pgno = dbc->internal->stream_curr_pgno;
	} else {
		dbc->internal->stream_start_pgno = dbc->internal->stream_curr_pgno = pgno;
		dbc->internal->stream_off = 0;
		curoff = 0;
	}

	dbt->size = needed;
	dst = (uint8_t *)dbt->data;
	while (pgno != PGNO_INVALID && needed > 0) {
		DB_RET(__db_ovfl_page(dbc, pgno, 0, &h));
		if ((uint64_t)curoff + OV_LEN(h) >= start) {
			src = (uint8_t *)h + P_OVERHEAD(dbc->dbp);
			bytes = OV_LEN(h);
			if (start > curoff) {
				skip = start - curoff;
				src += skip;
				bytes -= skip;
			}
			if (bytes > needed)
				bytes = needed;
			if (dbt->flags & DB_DBT_USERCOPY) {
				if ((ret = env->dbt_usercopy(dbt,
				    dbt->size - needed, src, bytes, 2)) != 0) {
					(void)__db_ovfl_put_page(dbc, h);
					return (ret);
				}
			} else {
				memcpy(dst, src, bytes);
				dst += bytes;
			}
			needed -= bytes;
		}
		dbc->internal->stream_off = curoff;
		curoff += OV_LEN(h);
		dbc->internal->stream_curr_pgno = pgno;
		pgno = NEXT_PGNO(h);
		DB_RET(__db_ovfl_put_page(dbc, h));
	}
	if (needed != 0)
		return (__db_page_format_error(env, dbc->internal->stream_curr_pgno));
	return (0);
}

/*
 * __db_ovfl_put --
 *	Write the DBT's bytes to a new chain (its first page to *pgnop), or,
 *	for a DBT marked DB_DBT_APPEND, append them to the cursor's current
 *	chain: size is the new total, dlen the new bytes, doff the old total.
 */
int
__db_ovfl_put(DBC *dbc, DBT *dbt, uint32_t *pgnop)
{
	DB *dbp;
	DBT tmp;
	DB_LSN null_lsn;
	PAGE *h, *lastp;
	uint32_t count, overhead, remaining, space;
	uint8_t *src;
	int ret;

	dbp = dbc->dbp;
	overhead = P_OVERHEAD(dbp);
	space = dbp->page_size - overhead;
	ZERO_LSN(null_lsn);
	lastp = NULL;
	ret = 0;
	src = (uint8_t *)dbt->data;
	remaining = dbt->size;
	memset(&tmp, 0, sizeof(tmp));

	if (dbt->flags & DB_DBT_APPEND) {
		DB_ERR(__db_ovfl_page(dbc, dbc->internal->stream_curr_pgno,
		    DB_MPOOL_DIRTY, &lastp));
		if (OV_LEN(lastp) != dbt->doff - dbc->internal->stream_off) {
			ret = __db_page_format_error(dbc->env, PGNO(lastp));
			goto err;
		}
		count = space - OV_LEN(lastp);
		if (count > dbt->dlen)
			count = dbt->dlen;
		tmp.data = src;
		tmp.size = count;
		if (DBC_LOGGING(dbc))
			DB_ERR(__db_big_write(dbp, dbc->txn, &LSN(lastp), 0,
			    DB_BIG_APPEND, PGNO(lastp), 0, 0, &tmp,
			    &LSN(lastp), &null_lsn, &null_lsn));
		else
			LSN_NOT_LOGGED(LSN(lastp));
		memcpy((uint8_t *)lastp + overhead + OV_LEN(lastp), src, count);
		OV_LEN(lastp) = (uint16_t)(OV_LEN(lastp) + count);
		remaining = dbt->size - (dbt->doff + count);
		src += count;
		*pgnop = dbc->internal->stream_start_pgno;
	}

	while (remaining > 0) {
		DB_ERR(__db_page_new(dbc, P_OVERFLOW, NULL, &h));
		count = remaining < space ? remaining : space;
		tmp.data = src;
		tmp.size = count;
		if (DBC_LOGGING(dbc)) {
			if ((ret = __db_big_write(dbp, dbc->txn, &LSN(h), 0,
			    DB_BIG_ADD, PGNO(h),
			    lastp == NULL ? 0 : PGNO(lastp), 0, &tmp,
			    &LSN(h), lastp == NULL ? &null_lsn : &LSN(lastp),
			    &null_lsn)) != 0) {
				(void)__db_ovfl_put_page(dbc, h);
				goto err;
			}
		} else
			LSN_NOT_LOGGED(LSN(h));
		if (lastp != NULL)
			LSN(lastp) = LSN(h);
		OV_LEN(h) = (uint16_t)count;
		OV_REF(h) = 1;
		memcpy((uint8_t *)h + overhead, src, count);
		src += count;
		remaining -= count;
		if (lastp == NULL) {
			*pgnop = PGNO(h);
			dbc->internal->stream_start_pgno = dbc->internal->stream_curr_pgno =
			    PGNO(h);
			dbc->internal->stream_off = 0;
		} else {
			NEXT_PGNO(lastp) = PGNO(h);
			PREV_PGNO(h) = PGNO(lastp);
			ret = __db_ovfl_put_page(dbc, lastp);
			lastp = NULL;
			if (ret != 0) {
				(void)__db_ovfl_put_page(dbc, h);
				goto err;
			}
		}
		lastp = h;
	}

err:	if (lastp != NULL) {
		if (ret == 0) {
			dbc->internal->stream_curr_pgno = PGNO(lastp);
			dbc->internal->stream_off = dbt->size - OV_LEN(lastp);
		}
		DB_TRET(__db_ovfl_put_page(dbc, lastp));
	}
	return (ret);
}

/*
 * __db_ovfl_ref_adjust --
 *	Change the reference count of the chain at pgno by adjust (+1 when
 *	another item comes to name the chain, -1 when one stops naming it),
 *	logged so that recovery and abort redo and undo it.
 */
int
__db_ovfl_ref_adjust(DBC *dbc, uint32_t pgno, int32_t adjust)
{
	PAGE *h;
	int ret;

	DB_RET(__db_ovfl_page(dbc, pgno, DB_MPOOL_DIRTY, &h));
	if (DBC_LOGGING(dbc)) {
		if ((ret = __db_ovref_write(dbc->dbp, dbc->txn, &LSN(h), 0,
		    PGNO(h), adjust, &LSN(h))) != 0) {
			(void)__db_ovfl_put_page(dbc, h);
			return (ret);
		}
	} else
		LSN_NOT_LOGGED(LSN(h));
	OV_REF(h) = (uint16_t)((int32_t)OV_REF(h) + adjust);
	return (__db_ovfl_put_page(dbc, h));
}

/* Drop the reference count of the chain at pgno by one. */
int
__db_ovfl_ref_decrement(DBC *dbc, uint32_t pgno)
{
	return (__db_ovfl_ref_adjust(dbc, pgno, -1));
}

/*
 * __db_ovfl_delete --
 *	Drop the chain at pgno: free every page, or only decrement the count
 *	of a chain another item shares.
 */
int
__db_ovfl_delete(DBC *dbc, uint32_t pgno)
{
	DBT tmp;
	DB_LSN null_lsn;
	PAGE *h;
	uint32_t next;
	int ret;

	ZERO_LSN(null_lsn);
	memset(&tmp, 0, sizeof(tmp));
	while (pgno != PGNO_INVALID) {
		DB_RET(__db_ovfl_page(dbc, pgno, 0, &h));
		if (OV_REF(h) > 1) {
			DB_RET(__db_ovfl_put_page(dbc, h));
			return (__db_ovfl_ref_decrement(dbc, pgno));
		}
		if ((ret = __memp_make_dirty(MPF(dbc), &h, dbc->thread_info,
		    dbc->txn, dbc->priority, 0)) != 0)
			goto err;
		if (DBC_LOGGING(dbc)) {
			tmp.data = (uint8_t *)h + P_OVERHEAD(dbc->dbp);
			tmp.size = OV_LEN(h);
			if ((ret = __db_big_write(dbc->dbp, dbc->txn, &LSN(h),
			    0, DB_BIG_REMOVE, PGNO(h), PREV_PGNO(h),
			    NEXT_PGNO(h), &tmp, &LSN(h), &null_lsn,
			    &null_lsn)) != 0)
				goto err;
		} else
			LSN_NOT_LOGGED(LSN(h));
		next = NEXT_PGNO(h);
		OV_LEN(h) = 0;
		DB_RET(__db_page_free(dbc, h));
		pgno = next;
	}
	return (0);

err:	(void)__db_ovfl_put_page(dbc, h);
	return (ret);
}

/*
 * __db_ovfl_compare --
 *	Order the DBT against the big item of tlen bytes at pgno: with a
 *	function, on the whole item; without, byte by byte, page by page,
 *	stopping at the first difference.
 */
int
__db_ovfl_compare(DBC *dbc, const DBT *dbt, uint32_t pgno, uint32_t tlen,
    int (*cmp)(DB *, const DBT *, const DBT *), int *resultp)
{
	DBT local;
	PAGE *h;
	const uint8_t *p1, *p2;
	void *buf;
	uint32_t bufsz, cnt, dleft, i;
	int ret;

	if (cmp != NULL) {
		memset(&local, 0, sizeof(local));
		buf = NULL;
		bufsz = 0;
		if ((ret = __db_ovfl_get(dbc, &local, tlen, pgno, &buf,
		    &bufsz)) == 0)
			*resultp = cmp(dbc->dbp, dbt, &local);
		__os_free(dbc->env, buf);
		return (ret);
	}
	*resultp = 0;
	p1 = (const uint8_t *)dbt->data;
	dleft = dbt->size;
	while (dleft > 0 && pgno != PGNO_INVALID) {
		DB_RET(__db_ovfl_page(dbc, pgno, 0, &h));
		cnt = OV_LEN(h) < dleft ? OV_LEN(h) : dleft;
		if (cnt > tlen) {
			(void)__db_ovfl_put_page(dbc, h);
			return (__db_page_format_error(dbc->env, pgno));
		}
		tlen -= cnt;
		dleft -= cnt;
		p2 = (const uint8_t *)h + P_OVERHEAD(dbc->dbp);
		for (i = 0; i < cnt; ++i, ++p1, ++p2)
			if (*p1 != *p2) {
				*resultp = (int)*p1 - (int)*p2;
				break;
			}
		pgno = NEXT_PGNO(h);
		DB_RET(__db_ovfl_put_page(dbc, h));
		if (*resultp != 0)
			return (0);
	}
	*resultp = dleft > 0 ? 1 : tlen > 0 ? -1 : 0;
	return (0);
}

/* The first page and the length an off-page item of a hash page names. */
static int
__db_ovfl_offpage_ref(const DBT *dbt, uint32_t *pgnop, uint32_t *tlenp)
{
	const uint8_t *b;

	b = (const uint8_t *)dbt->data;
	if (dbt->size != HOFFPAGE_SIZE || b == NULL || b[0] != H_OFFPAGE)
		return (EINVAL);
	memcpy(pgnop, b + 4, 4);
	memcpy(tlenp, b + 8, 4);
	return (0);
}

/*
 * __db_ovfl_compare_pair --
 *	Order the big item named by the hash off-page item in dbt against
 *	the one named by the item in other.  With a function, on the two
 *	whole items; without, byte by byte over the shorter item's length,
 *	both chains walked together and neither read whole, stopping at the
 *	first difference, then the longer item after the shorter.
 *
 *	Each page is taken for the bytes it says it holds, not for a full
 *	page: two chains need not break at the same offsets, and a page is
 *	never read past its bytes.  A chain that ends before the bytes to
 *	compare is the page-format error.
 */
int
__db_ovfl_compare_pair(DBC *dbc, const DBT *dbt, const DBT *other,
    int (*cmp)(DB *, const DBT *, const DBT *), int *resultp)
{
	DBT a, b;
	PAGE *h1, *h2;
	const uint8_t *p1, *p2;
	void *buf1, *buf2;
	uint32_t bsz1, bsz2, cnt, i, last1, last2, left, off1, off2, pg1, pg2;
	uint32_t tlen1, tlen2;
	int ret;

	DB_RET(__db_ovfl_offpage_ref(dbt, &pg1, &tlen1));
	DB_RET(__db_ovfl_offpage_ref(other, &pg2, &tlen2));
	if (cmp != NULL) {
		memset(&a, 0, sizeof(a));
		memset(&b, 0, sizeof(b));
		buf1 = buf2 = NULL;
		bsz1 = bsz2 = 0;
		if ((ret = __db_ovfl_get(dbc, &a, tlen1, pg1, &buf1,
		    &bsz1)) == 0 &&
		    (ret = __db_ovfl_get(dbc, &b, tlen2, pg2, &buf2,
		    &bsz2)) == 0)
			*resultp = cmp(dbc->dbp, &a, &b);
		__os_free(dbc->env, buf1);
		__os_free(dbc->env, buf2);
		return (ret);
	}

	*resultp = 0;
	h1 = h2 = NULL;
	off1 = off2 = 0;
	last1 = pg1;
	last2 = pg2;
	ret = 0;
	left = tlen1 < tlen2 ? tlen1 : tlen2;
	while (left > 0) {
		/* Every page holds at least one byte: the walk ends. */
		if (h1 == NULL) {
			if (pg1 == PGNO_INVALID) {
				ret = __db_page_format_error(dbc->env, last1);
				goto err;
			}
			DB_ERR(__db_ovfl_page(dbc, pg1, 0, &h1));
			last1 = pg1;
			pg1 = NEXT_PGNO(h1);
			off1 = 0;
		}
		if (h2 == NULL) {
			if (pg2 == PGNO_INVALID) {
				ret = __db_page_format_error(dbc->env, last2);
				goto err;
			}
			DB_ERR(__db_ovfl_page(dbc, pg2, 0, &h2));
			last2 = pg2;
			pg2 = NEXT_PGNO(h2);
			off2 = 0;
		}
		cnt = OV_LEN(h1) - off1;
		if (cnt > OV_LEN(h2) - off2)
			cnt = OV_LEN(h2) - off2;
		if (cnt > left)
			cnt = left;
		p1 = (const uint8_t *)h1 + P_OVERHEAD(dbc->dbp) + off1;
		p2 = (const uint8_t *)h2 + P_OVERHEAD(dbc->dbp) + off2;
		for (i = 0; i < cnt; ++i)
			if (p1[i] != p2[i]) {
				*resultp = (int)p1[i] - (int)p2[i];
				goto err;
			}
		left -= cnt;
		off1 += cnt;
		off2 += cnt;
		if (off1 == OV_LEN(h1)) {
			ret = __db_ovfl_put_page(dbc, h1);
			h1 = NULL;
			DB_ERR(ret);
		}
		if (off2 == OV_LEN(h2)) {
			ret = __db_ovfl_put_page(dbc, h2);
			h2 = NULL;
			DB_ERR(ret);
		}
	}
	*resultp = tlen1 > tlen2 ? 1 : tlen1 < tlen2 ? -1 : 0;

err:	if (h1 != NULL)
		DB_TRET(__db_ovfl_put_page(dbc, h1));
	if (h2 != NULL)
		DB_TRET(__db_ovfl_put_page(dbc, h2));
	return (ret);
}

/*
 * __db_ovfl_traverse --
 *	Call callback on every page of the chain at pgno; a callback that
 *	releases the page says so through its flag.
 */
int
__db_ovfl_traverse(DBC *dbc, uint32_t pgno,
    int (*callback)(DBC *, PAGE *, void *, int *), void *cookie)
{
	DB_MPOOLFILE *mpf;
	PAGE *h;
	uint32_t last, next, seen;
	int did_put, ret;

	/* A chain longer than the file loops: a damaged file. */
	mpf = MPF(dbc);
	DB_RET(mpf->get_last_pgno(mpf, &last));
	seen = 0;
	do {
		if (seen++ > last)
			return (__db_page_format_error(dbc->env, pgno));
		DB_RET(__db_ovfl_page(dbc, pgno, 0, &h));
		next = NEXT_PGNO(h);
		did_put = 0;
		if ((ret = callback(dbc, h, cookie, &did_put)) == 0 &&
		    !did_put)
			ret = __db_ovfl_put_page(dbc, h);
		pgno = next;
	} while (ret == 0 && pgno != PGNO_INVALID);
	return (ret);
}
