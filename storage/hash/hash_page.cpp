/*
 * hash/hash_page.cpp --
 *	Items of hash bucket pages, without logging (recovery uses them; the
 *	logged forms are built on them).  Items are packed from the page end
 *	downward in slot order, so an item's length is the distance to the
 *	item of the slot before it; every operation keeps that packing and
 *	first checks the page's index against it, so that a damaged page or
 *	record is the page-format error, never a write outside the page.
 */
#include "kdb_int.h"

/*
 * The end of the item of slot indx (where the item of slot indx - 1
 * begins, the page end for slot 0), or 0 when the index is damaged.
 */
static uint32_t
__ham_item_end(DB *dbp, PAGE *p, uint32_t indx)
{
	uint32_t end;

	end = indx == 0 ? dbp->page_size : P_INP(dbp, p)[indx - 1];
	if (end < HOFFSET(p) || end > dbp->page_size)
		return (0);
	return (end);
}

/* The offset and length of item indx; nonzero when it is not sound. */
static int
__ham_item_span(DB *dbp, PAGE *p, uint32_t indx, uint32_t *offp,
    uint32_t *lenp)
{
	uint32_t end, off;

	if (indx >= NUM_ENT(p) || (end = __ham_item_end(dbp, p, indx)) == 0)
		return (1);
	off = P_INP(dbp, p)[indx];
	if (off < HOFFSET(p) || off > end)
		return (1);
	*offp = off;
	*lenp = end - off;
	return (0);
}

/* The bytes of an item of type t: an H_OFFPAGE item is given whole. */
static uint32_t
__ham_item_size(const DBT *dbt, int t)
{
	return (t == H_OFFPAGE ? dbt->size : HKEYDATA_SIZE(dbt->size));
}

static void
__ham_item_copy(uint8_t *to, const DBT *dbt, int t)
{
	if (t != H_OFFPAGE)
		*to++ = (uint8_t)t;
	if (dbt->size != 0)
		memcpy(to, dbt->data, dbt->size);
}

/*
 * __ham_pair_insert --
 *	Put the pair (key of type ktype, data of type dtype) at slots indx
 *	and indx + 1 of page p, moving the items of the slots from indx on.
 *	An H_OFFPAGE item's bytes are copied as they stand, type included;
 *	other items get their type byte in front of the bytes.
 */
int
__ham_pair_insert(DBC *dbc, PAGE *p, uint32_t indx, const DBT *key,
    int ktype, const DBT *data, int dtype)
{
	DB *dbp;
	uint16_t *inp;
	uint32_t dsz, end, i, ksz, n, total;
	uint8_t *pg;

	dbp = dbc->dbp;
	inp = P_INP(dbp, p);
	pg = (uint8_t *)p;
	ksz = __ham_item_size(key, ktype);
	dsz = __ham_item_size(data, dtype);
	total = ksz + dsz;
	n = NUM_ENT(p);
	if (indx > n || indx % 2 != 0 ||
	    P_FREESPACE(dbp, p) < (int32_t)(total + 4) ||
	    (end = __ham_item_end(dbp, p, indx)) == 0)
		return (__db_page_format_error(dbp->env, PGNO(p)));
	memmove(pg + HOFFSET(p) - total, pg + HOFFSET(p), end - HOFFSET(p));
	for (i = n; i > indx; --i)
		inp[i + 1] = (uint16_t)(inp[i - 1] - total);
	inp[indx] = (uint16_t)(end - ksz);
	inp[indx + 1] = (uint16_t)(end - total);
	__ham_item_copy(pg + end - ksz, key, ktype);
	__ham_item_copy(pg + end - total, data, dtype);
	NUM_ENT(p) = (uint16_t)(n + 2);
	HOFFSET(p) = (uint16_t)(HOFFSET(p) - total);
	return (0);
}

/*
 * __ham_pair_remove_unlogged --
 *	Take the pair at slots indx and indx + 1 off page p, moving the
 *	items of the later slots up.
 */
int
__ham_pair_remove_unlogged(DB *dbp, PAGE *p, uint32_t indx)
{
	uint16_t *inp;
	uint32_t doff, dlen, i, koff, klen, n, total;
	uint8_t *pg;

	inp = P_INP(dbp, p);
	pg = (uint8_t *)p;
	n = NUM_ENT(p);
	if (indx % 2 != 0 || __ham_item_span(dbp, p, indx, &koff, &klen) ||
	    __ham_item_span(dbp, p, indx + 1, &doff, &dlen))
		return (__db_page_format_error(dbp->env, PGNO(p)));
	total = klen + dlen;
	memmove(pg + HOFFSET(p) + total, pg + HOFFSET(p), doff - HOFFSET(p));
	for (i = indx + 2; i < n; ++i)
		inp[i - 2] = (uint16_t)(inp[i] + total);
	NUM_ENT(p) = (uint16_t)(n - 2);
	HOFFSET(p) = (uint16_t)(HOFFSET(p) + total);
	return (0);
}

/*
 * __ham_item_patch --
 *	Replace the oldsize bytes at offset off of item indx by the bytes of
 *	newbytes; the item grows or shrinks by the difference, its start
 *	and the items of the later slots moving with it.
 */
int
__ham_item_patch(DB *dbp, PAGE *p, uint32_t indx, int32_t off,
    uint32_t oldsize, const DBT *newbytes)
{
	uint16_t *inp;
	uint32_t i, ilen, ioff, n;
	int64_t delta;
	uint8_t *pg;

	inp = P_INP(dbp, p);
	pg = (uint8_t *)p;
	n = NUM_ENT(p);
	delta = (int64_t)newbytes->size - (int64_t)oldsize;
	if (off < 0 || __ham_item_span(dbp, p, indx, &ioff, &ilen) ||
	    (uint64_t)off + oldsize > ilen ||
	    delta > (int64_t)P_FREESPACE(dbp, p))
		return (__db_page_format_error(dbp->env, PGNO(p)));
	if (delta != 0) {
		memmove(pg + HOFFSET(p) - delta, pg + HOFFSET(p),
		    ioff + (uint32_t)off - HOFFSET(p));
		for (i = indx; i < n; ++i)
			inp[i] = (uint16_t)(inp[i] - delta);
		HOFFSET(p) = (uint16_t)(HOFFSET(p) - delta);
	}
	if (newbytes->size != 0)
		memcpy(pg + inp[indx] + off, newbytes->data, newbytes->size);
	return (0);
}

/*
 * __ham_ovfl_len_check --
 *	The length an H_OFFPAGE item of page p gives its chain: never more
 *	than the file's pages can hold, so that a damaged item cannot make
 *	the read of the chain allocate gigabytes before it finds the chain
 *	short.
 */
int
__ham_ovfl_len_check(DBC *dbc, PAGE *p, uint32_t tlen)
{
	DB_MPOOLFILE *mpf;
	uint32_t last;

	mpf = dbc->dbp->cache_file;
	if (mpf->get_last_pgno(mpf, &last) != 0 || (uint64_t)tlen >
	    (uint64_t)last * (dbc->dbp->page_size - P_OVERHEAD(dbc->dbp)))
		return (__db_page_format_error(dbc->env, PGNO(p)));
	return (0);
}

/* Make p an empty bucket page numbered pgno between prev and next. */
void
__ham_page_init(DB *dbp, PAGE *p, uint32_t pgno, uint32_t prev,
    uint32_t next)
{
	P_INIT(p, dbp->page_size, pgno, prev, next, 0, P_HASH);
}

/* A key of a page being sorted: its bytes, read whole. */
typedef struct {
	const uint8_t *data;
	uint32_t size;
	void *buf;		/* An off-page key's copy, or NULL. */
	uint32_t indx;		/* Its slot. */
} HAM_SORTKEY;

/*
 * __ham_sorted_key_cmp --
 *	The default order of the keys of a sorted bucket page: byte order
 *	over the shorter key; on a tie the longer key first.
 */
int
__ham_sorted_key_cmp(const void *a, uint32_t asize, const void *b,
    uint32_t bsize)
{
	uint32_t n;
	int c;

	n = asize < bsize ? asize : bsize;
	if (n != 0 && (c = memcmp(a, b, n)) != 0)
		return (c);
	return (asize == bsize ? 0 : asize > bsize ? -1 : 1);
}

/*
 * __ham_page_sort --
 *	Put the pairs of page p in key order and make it a P_HASH page; an
 *	off-page key is read from its overflow chain.
 */
int
__ham_page_sort(DBC *dbc, PAGE *p)
{
	DB *dbp;
	DBT dbt, k, d;
	HAM_SORTKEY *keys, t;
	ENV *env;
	uint32_t bsz, i, j, len, n, off, pgno, tlen;
	uint8_t *copy, *item;
	int ret;

	dbp = dbc->dbp;
	env = dbp->env;
	if (NUM_ENT(p) % 2 != 0)
		return (__db_page_format_error(env, PGNO(p)));
	n = NUM_ENT(p) / 2;
	keys = NULL;
	copy = NULL;
	DB_ERR(__os_calloc(env, n + 1, sizeof(*keys), &keys));
	DB_ERR(__os_malloc(env, dbp->page_size, &copy));
	memcpy(copy, p, dbp->page_size);
	for (i = 0; i < n; ++i) {
		if (__ham_item_span(dbp, p, 2 * i, &off, &len) ||
		    __ham_item_span(dbp, p, 2 * i + 1, &pgno, &tlen) ||
		    len == 0) {
			ret = __db_page_format_error(env, PGNO(p));
			goto err;
		}
		item = copy + off;
		keys[i].indx = 2 * i;
		if (HPAGE_PTYPE(item) == H_OFFPAGE) {
			if (len != HOFFPAGE_SIZE) {
				ret = __db_page_format_error(env, PGNO(p));
				goto err;
			}
			memcpy(&pgno, item + 4, 4);
			memcpy(&tlen, item + 8, 4);
			DB_ERR(__ham_ovfl_len_check(dbc, p, tlen));
			memset(&dbt, 0, sizeof(dbt));
			bsz = 0;
			DB_ERR(__db_ovfl_get(dbc, &dbt, tlen, pgno,
			    &keys[i].buf, &bsz));
			keys[i].data = (const uint8_t *)dbt.data;
			keys[i].size = dbt.size;
		} else {
			keys[i].data = item + 1;
			keys[i].size = len - 1;
		}
	}
	/* Pages hold few pairs: an insertion sort, stable for equal keys. */
	for (i = 1; i < n; ++i)
		for (j = i; j > 0 && __ham_sorted_key_cmp(keys[j - 1].data,
		    keys[j - 1].size, keys[j].data, keys[j].size) > 0; --j) {
			t = keys[j];
			keys[j] = keys[j - 1];
			keys[j - 1] = t;
		}
	__ham_page_init(dbp, p, PGNO(p), PREV_PGNO(p), NEXT_PGNO(p));
	for (i = 0; i < n; ++i) {
		/* Whole items, type bytes included, from the copy. */
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		(void)__ham_item_span(dbp, (PAGE *)copy, keys[i].indx, &off,
		    &len);
		k.data = copy + off;
		k.size = len;
		(void)__ham_item_span(dbp, (PAGE *)copy, keys[i].indx + 1, &off,
		    &len);
		d.data = copy + off;
		d.size = len;
		DB_ERR(__ham_pair_insert(dbc, p, 2 * i, &k, H_OFFPAGE, &d,
		    H_OFFPAGE));
	}
err:	if (keys != NULL)
		for (i = 0; i < n; ++i)
			__os_free(env, keys[i].buf);
	__os_free(env, keys);
	__os_free(env, copy);
	return (ret);
}
