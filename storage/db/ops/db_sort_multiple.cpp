/*
 * db/ops/db_sort_multiple.cpp --
 *	DB->sort_multiple: sort the entry table of a DB_MULTIPLE or
 *	DB_MULTIPLE_KEY bulk buffer into the order the database stores its
 *	items (key comparison, then the duplicate comparison on sorted
 *	duplicates).  Only the table's words move; the item bytes stay put.
 *
 *	The table grows down from the buffer's end in host-order 32-bit
 *	words: a DB_MULTIPLE entry is (offset, length), a DB_MULTIPLE_KEY
 *	entry (key offset, key length, data offset, data length), each
 *	listed from the higher address down; an offset of 0xffffffff ends
 *	the table.  An entry is named by the address of its (key) offset
 *	word.
 *
 *	The sort is a quicksort without recursion: a median-of-three pivot,
 *	the range after the pivot pushed on a stack of pending ranges (32 on
 *	the call's stack, then the heap, doubling), the loop continuing with
 *	the range before it.
 */
#include "kdb_int.h"
#include "db/ops/db_ops.h"

#define	DB_BULK_END	0xffffffffU

/*
 * __db_compare_both --
 *	Order two key/data pairs as the database stores them.  A null data
 *	item sorts before any other.
 */
int
__db_compare_both(DB *dbp, const DBT *akey, const DBT *adata,
    const DBT *bkey, const DBT *bdata)
{
	BTREE *t;
	int cmp;

	t = (BTREE *)dbp->bt_internal;
	if ((cmp = t->bt_compare(dbp, akey, bkey)) != 0)
		return (cmp);
	if (!F_ISSET(dbp, DB_AM_DUPSORT))
		return (0);
	if (adata == NULL)
		return (bdata == NULL ? 0 : -1);
	if (bdata == NULL)
		return (1);
	if (t->bt_compress != NULL)
		return (t->bt_compress_dup(dbp, adata, bdata));
	return (dbp->dup_compare(dbp, adata, bdata));
}

/* One pending range: key table first and end, data table first and end. */
typedef struct {
	uint32_t *kstart, *kend, *dstart, *dend;
} DB_SORT_RANGE;

typedef struct {
	DB	*dbp;
	uint8_t	*kbase;			/* Start of the key buffer. */
	uint8_t	*dbase;			/* Start of the data buffer, or NULL. */
	uint32_t size;			/* Words per entry. */
} DB_SORT_CTX;

/* The item of the entry whose offset word is at p. */
static void
__db_sort_item(uint8_t *base, const uint32_t *p, DBT *dbt)
{
	memset(dbt, 0, sizeof(*dbt));
	dbt->data = base + p[0];
	dbt->size = p[-1];
}

/* Compare the entries at k1/d1 and k2/d2. */
static int
__db_sort_cmp(const DB_SORT_CTX *c, const uint32_t *k1, const uint32_t *d1,
    const uint32_t *k2, const uint32_t *d2)
{
	DBT a, ad, b, bd;

	__db_sort_item(c->kbase, k1, &a);
	__db_sort_item(c->kbase, k2, &b);
	if (c->dbase == NULL)
		return (__db_compare_both(c->dbp, &a, NULL, &b, NULL));
	__db_sort_item(c->dbase, d1, &ad);
	__db_sort_item(c->dbase, d2, &bd);
	return (__db_compare_both(c->dbp, &a, &ad, &b, &bd));
}

/*
 * Swap two entries: their offset and length words, and those of their
 * data entries (a DB_MULTIPLE_KEY entry's lower two words) when sorted
 * with data.
 */
static void
__db_sort_swap(const DB_SORT_CTX *c, uint32_t *k1, uint32_t *d1,
    uint32_t *k2, uint32_t *d2)
{
	uint32_t t;

	if (k1 == k2)
		return;
	t = k1[0]; k1[0] = k2[0]; k2[0] = t;
	t = k1[-1]; k1[-1] = k2[-1]; k2[-1] = t;
	if (c->dbase != NULL) {
		t = d1[0]; d1[0] = d2[0]; d2[0] = t;
		t = d1[-1]; d1[-1] = d2[-1]; d2[-1] = t;
	}
}

/*
 * __db_bulk_quicksort --
 *	Sort the entries from kstart down to (not including) kend, with the
 *	matching data entries from dstart; size is the words per entry.
 *	With no data DBT, dstart and dend are the key table's.
 */
int
__db_bulk_quicksort(DB *dbp, DBT *key, DBT *data, uint32_t *kstart,
    uint32_t *kend, uint32_t *dstart, uint32_t *dend, uint32_t size)
{
	DB_SORT_CTX c;
	DB_SORT_RANGE local[32], *stack;
	ENV *env;
	size_t cap, depth, n;
	uint32_t *a, *b, *da, *db, *dm, *dp, *dstore, *kp, *m, *store;
	int ret;

	env = dbp->env;
	c.dbp = dbp;
	c.kbase = (uint8_t *)key->data;
	c.dbase = data == NULL ? NULL : (uint8_t *)data->data;
	c.size = size;
	stack = local;
	cap = 32;
	depth = 0;
	ret = 0;

	for (;;) {
		n = kstart > kend ? (size_t)(kstart - kend) / size : 0;
		if (n <= 1)
			goto pop;
		a = kstart;
		da = dstart;
		b = kstart - (n - 1) * size;
		db = dstart - (n - 1) * size;
		if (n == 2) {
			if (__db_sort_cmp(&c, a, da, b, db) > 0)
				__db_sort_swap(&c, a, da, b, db);
			goto pop;
		}
		m = kstart - (n / 2) * size;
		dm = dstart - (n / 2) * size;
		if (__db_sort_cmp(&c, a, da, b, db) < 0) {
			if (__db_sort_cmp(&c, m, dm, a, da) < 0)
				__db_sort_swap(&c, a, da, b, db);
			else if (__db_sort_cmp(&c, m, dm, b, db) < 0)
				__db_sort_swap(&c, m, dm, b, db);
		} else {
			if (__db_sort_cmp(&c, a, da, m, dm) < 0)
				__db_sort_swap(&c, a, da, b, db);
			else if (__db_sort_cmp(&c, b, db, m, dm) < 0)
				__db_sort_swap(&c, m, dm, b, db);
		}
		/* b is the pivot. */
		store = kstart;
		dstore = dstart;
		for (kp = kstart, dp = dstart; kp >= b;
		    kp -= size, dp -= size)
			if (__db_sort_cmp(&c, kp, dp, b, db) < 0) {
				__db_sort_swap(&c, kp, dp, store, dstore);
				store -= size;
				dstore -= size;
			}
		__db_sort_swap(&c, b, db, store, dstore);

		if (depth == cap) {
			if (stack == local) {
				if ((ret = __os_malloc(env,
				    2 * cap * sizeof(*stack), &stack)) != 0) {
					stack = local;
					break;
				}
				memcpy(stack, local, sizeof(local));
			} else if ((ret = __os_realloc(env,
			    2 * cap * sizeof(*stack), &stack)) != 0)
				break;
			cap *= 2;
		}
		stack[depth].kstart = store - size;
		stack[depth].kend = kend;
		stack[depth].dstart = dstore - size;
		stack[depth].dend = dend;
		++depth;
		kend = store;
		dend = dstore;
		continue;

pop:		if (depth == 0)
			break;
		--depth;
		kstart = stack[depth].kstart;
		kend = stack[depth].kend;
		dstart = stack[depth].dstart;
		dend = stack[depth].dend;
	}
	if (stack != local)
		__os_free(env, stack);
	return (ret);
}

/* The position just past the last entry of the table at p. */
static uint32_t *
__db_sort_table_end(uint32_t *p, uint32_t size)
{
	while (*p != DB_BULK_END)
		p -= size;
	return (p);
}

/*
 * __db_sort_multiple --
 *	DB->sort_multiple.
 */
int
__db_sort_multiple(DB *dbp, DBT *key, DBT *data, uint32_t flags)
{
	uint32_t *dend, *dstart, *kend, *kstart;

	switch (flags) {
	case DB_MULTIPLE:
		kstart = (uint32_t *)((uint8_t *)key->data + key->ulen) - 1;
		if (data != NULL) {
			dstart = (uint32_t *)((uint8_t *)data->data +
			    data->ulen) - 1;
			/* As many entries as the shorter table holds. */
			for (kend = kstart, dend = dstart;
			    *kend != DB_BULK_END && *dend != DB_BULK_END;
			    kend -= 2, dend -= 2)
				;
		} else {
			dstart = kstart;
			kend = dend = __db_sort_table_end(kstart, 2);
		}
		return (__db_bulk_quicksort(dbp, key, data, kstart, kend,
		    dstart, dend, 2));
	case DB_MULTIPLE_KEY:
		kstart = (uint32_t *)((uint8_t *)key->data + key->ulen) - 1;
		kend = __db_sort_table_end(kstart, 4);
		dstart = kstart - 2;
		dend = kend - 2;
		return (__db_bulk_quicksort(dbp, key, key, kstart, kend,
		    dstart, dend, 4));
	default:
		return (__db_flags_error(dbp->env, "DB->sort_multiple", 0));
	}
}
