/*
 * hash/hash_int.h --
 *	What the files of the hash cursor share: the copy of the table's
 *	geometry an operation works from, its buffers, the lookup's note of
 *	a page with room, a pair as it is stored, and the functions each
 *	file lends the others.
 *	The files of the hash cursor: hash/hash_cursor.cpp (set-up, search,
 *	get and bulk get), hash/hash_put.cpp (putting and deleting pairs,
 *	DB->truncate), hash/hash_grow.cpp (table growth and bucket splits),
 *	hash/hash_dup.cpp (duplicate sets on the page and in off-page
 *	trees), hash/hash_curadj.cpp (keeping the other cursors on their
 *	items), and hash/hash_int.h (what they share).
 *	Included after kdb_int.h.
 */
#ifndef KDB_HASH_HASH_INT_H
#define KDB_HASH_HASH_INT_H

/* What an operation knows of the table: a copy of the meta fields. */
typedef struct {
	uint32_t max_bucket, high_mask, low_mask, ffactor, nelem;
	uint32_t spares[NCACHED];
} HAM_TABLE;

/* A reusable buffer of one operation. */
typedef struct {
	void	*data;
	uint32_t size;
} HAM_BUF;

/*
 * What the lookup of a put's key saw on its miss, so that the insert
 * does not walk the chain again: the first page with need bytes free and
 * the slot there, or else the chain's last page (PGNO_INVALID: nothing
 * seen, the insert walks the chain itself).
 */
typedef struct {
	uint32_t need;			/* The bytes the pair takes. */
	db_pgno_t pgno;			/* The page with room, */
	uint32_t indx;			/* and its slot for the pair. */
	db_pgno_t last;			/* The chain's last page. */
} HAM_SEEK;

/* A pair as it is stored: items, their types and the key's value. */
typedef struct {
	DBT	 kitem, ditem;		/* Bytes after the type byte, or the
					 * whole H_OFFPAGE reference. */
	int	 ktype, dtype;
	HASH_OFFPAGE_ITEM kref, dref;	/* Big items' references. */
	DBT	 key;			/* The whole key, for the order. */
} HAM_PAIR;

/* Set-up, search and get (hash/hash_cursor.cpp). */
int	__ham_lock_write(DBC *dbc, DB_LOCK *alockp, DB_OPLOCK *lockp);
int	__ham_unlock_write(DBC *dbc, DB_LOCK *alockp, DB_OPLOCK *lockp,
	    int ret);
int	__ham_log_insdel(DBC *dbc, PAGE *p, uint32_t opcode, uint32_t indx,
	    const DBT *k, const DBT *d);
int	__ham_log_link(DBC *dbc, uint32_t opcode, PAGE *prev, PAGE *p,
	    PAGE *next);
int	__ham_meta_pin(DBC *dbc, int write, HASH_METAPAGE **metap);
int	__ham_meta_unpin(DBC *dbc, HASH_METAPAGE *meta);
int	__ham_table_read(DBC *dbc, HAM_TABLE *t);
uint32_t	__ham_bucket_of(DB *dbp, const HAM_TABLE *t, const DBT *key);
db_pgno_t	__ham_bucket_page(const HAM_TABLE *t, uint32_t bucket);
int	__ham_page_pin(DBC *dbc, db_pgno_t pgno, int write, PAGE **pp);
int	__ham_page_unpin(DBC *dbc, PAGE **pp);
int	__ham_item(DB *dbp, PAGE *p, uint32_t indx, uint8_t **itemp,
	    uint32_t *lenp);
int	__ham_item_value(DBC *dbc, PAGE *p, uint32_t indx, DBT *out,
	    HAM_BUF *buf);
int	__ham_dup_elems(DBC *dbc, PAGE *p, uint32_t indx, HAM_BUF *buf,
	    DBT **esp, uint32_t *np);
int	__ham_page_search(DBC *dbc, PAGE *p, const DBT *key, const DBT *kref,
	    HAM_BUF *buf, uint32_t *indxp, int *foundp);
int	__ham_lookup(DBC *dbc, const HAM_TABLE *t, const DBT *key, int write,
	    HAM_BUF *buf, PAGE **pp, uint32_t *indxp, HAM_SEEK *seek);
int	__ham_save_key(DBC *dbc, const DBT *key);
int	__ham_revalidate(DBC *dbc, const HAM_TABLE *t, HAM_BUF *buf,
	    int *gonep);

/* Putting and deleting pairs (hash/hash_put.cpp). */
int	__ham_pair_add(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
	    HAM_PAIR *pr, HAM_BUF *buf, int *extendedp, db_pgno_t *pgnop,
	    uint32_t *indxp, const HAM_SEEK *seek);
/* How a pair delete treats what is around the pair. */
#define	HAM_DEL_NOADJUST	0x1	/* No cursor moves, no page unlinked. */
#define	HAM_DEL_KEEPPAGE	0x2	/* An emptied page stays in its chain. */
#define	HAM_DEL_KEEPOVFL	0x4	/* Big items keep their chains. */
int	__ham_pair_delete(DBC *dbc, PAGE *p, uint32_t indx, uint32_t flags,
	    db_pgno_t *nextpgnop, uint32_t *nextindxp, uint32_t *orderp);
int	__ham_pair_replace(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
	    const DBT *key, PAGE *p, uint32_t indx, const DBT *ditem,
	    int dtype, HAM_BUF *buf, db_pgno_t *pgnop, uint32_t *indxp);
int	__ham_offdup_emptied(DBC *dbc);
int	__hamc_put(DBC *dbc, DBT *key, DBT *data, uint32_t flags,
	    db_pgno_t *pgnop);
int	__hamc_remove(DBC *dbc, uint32_t flags);

/* Table growth (hash/hash_grow.cpp). */
int	__ham_table_grow(DBC *dbc, HAM_TABLE *t);
int	__ham_nelem_add(DBC *dbc, int delta, HAM_TABLE *t);

/* Duplicate sets (hash/hash_dup.cpp). */
int	__ham_add_dup(DBC *dbc, const HAM_TABLE *t, uint32_t bucket, DBT *key,
	    DBT *data, uint32_t flags, PAGE *p, uint32_t indx, HAM_BUF *buf,
	    db_pgno_t *pgnop);
int	__ham_del_dup(DBC *dbc, const HAM_TABLE *t, PAGE *p, uint32_t indx,
	    DBT *es, uint32_t n, HAM_BUF *buf);

#endif /* !KDB_HASH_HASH_INT_H */
