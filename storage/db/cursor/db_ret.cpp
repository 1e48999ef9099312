/*
 * db/cursor/db_ret.cpp --
 *	Returning a key or data item to the caller: the item's bytes at a
 *	slot of a page of any access method (an overflow item is read whole
 *	through its chain), copied into the caller's DBT under its memory
 *	flags.  Without a memory flag the bytes go to a buffer the caller's
 *	cursor or handle keeps and grows across calls.
 */
#include "kdb_int.h"

/* Hash item type of an off-page reference. */
#define	H_OFFPAGE_TYPE	3

/* The copy callback's operation: store these bytes as the item's data. */
#define	DB_DBT_USERCOPY_SETDATA	2

/*
 * __db_return_item --
 *	Return the item at slot indx of the pinned page pg into dbt.
 */
int
__db_return_item(DBC *dbc, void *pg, uint32_t indx, DBT *dbt, void **memp,
    uint32_t *memsize)
{
	DB *dbp;
	PAGE *pp;
	BLEAF *bk;
	BOVFLREF ref;
	uint8_t *item;
	uint32_t end, len, off, psize;

	dbp = dbc->dbp;
	pp = (PAGE *)pg;
	psize = dbp->page_size;
	/* The slot and its item come from a file: both must lie on the page. */
	if (indx >= NUM_ENT(pp) ||
	    P_OVERHEAD(dbp) + 2U * (indx + 1U) > psize)
		goto bad;
	off = P_INP(dbp, pp)[indx];
	if (off < P_OVERHEAD(dbp) || off >= psize)
		goto bad;
	item = (uint8_t *)pp + off;
	switch (TYPE(pp)) {
	case P_HASH:
	case P_HASH_UNSORTED:
		if (item[0] == H_OFFPAGE_TYPE)
			goto ovfl;
		end = indx == 0 ? psize : P_INP(dbp, pp)[indx - 1];
		if (end > psize || end <= off)
			goto bad;
		len = end - off - 1;
		return (__db_copy_to_user_dbt(dbc->env, dbt, item + 1, len,
		    memp, memsize));
	case P_LBTREE:
	case P_DUP_LEAF:
	case P_RECNO_LEAF:
		/* Leaf items are written on 4-byte boundaries. */
		bk = (BLEAF *)item;
		if (off % 4 != 0 || off + BLEAF_HSIZE > psize)
			goto bad;
		if (B_TYPE(bk->type) == B_OVFLREF)
			goto ovfl;
		if (off + BLEAF_HSIZE + bk->len > psize)
			goto bad;
		return (__db_copy_to_user_dbt(dbc->env, dbt, bk->data,
		    bk->len, memp, memsize));
	default:
		goto bad;
	}

ovfl:	if (off + BOVFLREF_SIZE > psize)
		goto bad;
	/* Hash items are unaligned: copy the reference out. */
	memcpy(&ref, item, sizeof(ref));
	return (__db_ovfl_get(dbc, dbt, ref.tlen, ref.pgno, memp, memsize));

bad:	return (__db_page_format_error(dbc->env, PGNO(pp)));
}

/*
 * __db_copy_to_user_dbt --
 *	Copy len bytes into dbt under its memory flags; *memp and *memsize
 *	are the caller's reusable buffer, used when no flag is set.  size is
 *	always the length, so that after DB_BUFFER_SMALL the caller knows
 *	the buffer it needs.
 */
int
__db_copy_to_user_dbt(ENV *env, DBT *dbt, const void *data, uint32_t len,
    void **memp, uint32_t *memsize)
{
	const uint8_t *bytes;
	int ret;

	bytes = (const uint8_t *)data;
	if (F_ISSET(dbt, DB_DBT_PARTIAL)) {
		if (dbt->doff < len) {
			bytes += dbt->doff;
			len -= dbt->doff;
			if (len > dbt->dlen)
				len = dbt->dlen;
		} else
			len = 0;
	}
	if (F_ISSET(dbt, DB_DBT_USERCOPY)) {
		dbt->size = len;
		return (len == 0 ? 0 : env->dbt_usercopy(dbt, 0,
		    (void *)bytes, len, DB_DBT_USERCOPY_SETDATA));
	}

	ret = 0;
	if (F_ISSET(dbt, DB_DBT_MALLOC))
		ret = __os_umalloc(env, len, &dbt->data);
	else if (F_ISSET(dbt, DB_DBT_REALLOC)) {
		if (dbt->data == NULL || dbt->size == 0 || dbt->size < len)
			ret = __os_urealloc(env, len, &dbt->data);
	} else if (F_ISSET(dbt, DB_DBT_USERMEM)) {
		if (len != 0 && (dbt->data == NULL || dbt->ulen < len))
			ret = DB_BUFFER_SMALL;
	} else if (memp == NULL || memsize == NULL)
		ret = EINVAL;
	else {
		if (len != 0 && (*memsize == 0 || *memsize < len)) {
			if ((ret = __os_realloc(env, len, memp)) == 0)
				*memsize = len;
			else
				*memsize = 0;
		}
		if (ret == 0)
			dbt->data = *memp;
	}
	if (ret == 0 && len != 0)
		memcpy(dbt->data, bytes, len);
	dbt->size = len;
	return (ret);
}
