/*
 * hash/hash.h --
 *	What the rest of the engine uses of the hash access method: the hash
 *	functions (hash/hash_func.cpp), the meta page and the items of
 *	bucket pages, the meta-page swap (hash/hash_conv.cpp), the log
 *	records (hash/hash_rec.h), the cursor state and its adjustment
 *	(hash/hash_curadj.cpp; the cursor's own files are listed in
 *	hash/hash_int.h).
 *
 *	Files: hash_func.cpp, hash_conv.cpp, hash_curadj.cpp (above), the
 *	cursor's files hash_cursor.cpp, hash_put.cpp, hash_grow.cpp,
 *	hash_dup.cpp and what they share, hash_int.h; hash_page.cpp (items of
 *	bucket pages, unlogged), ham_oplock.cpp (the table lock of one hash
 *	or queue operation), hash_open.cpp (the hash part of a handle, new
 *	files), hash_rec.h / hash_rec.cpp (the log records), hash_recover.cpp
 *	(their recovery), hash_stat.cpp (the page walk and statistics),
 *	hash_upgrade.cpp (DB->upgrade steps), hash_verify.cpp (DB->verify).
 *
 * META PAGE (bytes 0-511; the rest of the page is unused).  Bytes 0-71
 * are the generic DB_META_HDR (magic 0x061561, version 9).
 *	off size field
 *	 72    4 max_bucket	highest bucket in use
 *	 76    4 high_mask	2^k - 1, the smallest not below max_bucket
 *	 80    4 low_mask	(high_mask + 1) / 2 - 1
 *	 84    4 ffactor	pairs per page before the table grows; 0 off
 *	 88    4 nelem		element count
 *	 92    4 h_charkey	hash function over HAM_CHARKEY_STR and its zero
 *	 96  128 spares		per doubling, the page offset of its buckets
 *	460    4 crypto_magic	the magic when encrypted, else 0
 *	476   16 iv; 492 20 checksum (the page filters own them)
 *
 * BUCKET PAGES (P_HASH, or P_HASH_UNSORTED read from old files): slot 2i
 * the key of pair i, 2i+1 its data.  No item carries its length: an
 * item ends where the item of the slot before it begins (the page end
 * for slot 0).  Items start with a type byte and are unaligned:
 *	H_ONPAGE   type, bytes
 *	H_ONDUP type, then per duplicate u16 n, n bytes, u16 n
 *	H_OFFPAGE   type, 3 zero bytes, u32 first overflow page, u32 length
 *	H_OFFDUP    type, 3 zero bytes, u32 root of the duplicate tree
 */
#ifndef KDB_HASH_HASH_H
#define KDB_HASH_HASH_H

#define	DB_HASHVERSION		9
#define	DB_HASHOLDVER		4	/* Versions 4-6 need an upgrade. */

/* Meta-page flags (the flags word at 48). */
#define	HASH_META_DUP		0x1
#define	HASH_META_SUBDB		0x2
#define	HASH_META_DUPSORT	0x4
#define	HASH_META_FLAGS		0x7

#define	NCACHED			32	/* Entries of spares. */

typedef struct __hashmeta {
	DB_META_HDR dbmeta;		/* 00-71 */
	uint32_t max_bucket;		/* 72-75 */
	uint32_t high_mask;		/* 76-79 */
	uint32_t low_mask;		/* 80-83 */
	uint32_t ffactor;		/* 84-87 */
	uint32_t nelem;			/* 88-91 */
	uint32_t h_charkey;		/* 92-95 */
	uint32_t spares[NCACHED];	/* 96-223 */
	uint32_t unused[59];		/* 224-459 */
	uint32_t crypto_magic;		/* 460-463 */
	uint32_t trash[3];		/* 464-475 */
	uint8_t	 iv[16];		/* 476-491 */
	uint8_t	 chksum[20];		/* 492-511 */
} HASH_METAPAGE;
#ifdef __cplusplus
static_assert(sizeof(HASH_METAPAGE) == 512, "hash meta page is 512 bytes");
static_assert(offsetof(HASH_METAPAGE, crypto_magic) == 460,
    "magic copy at 460");
#endif

/* Item types (the first byte of a hash item). */
#define	H_ONPAGE		1
#define	H_ONDUP		2
#define	H_OFFPAGE		3
#define	H_OFFDUP		4

/*
 * A big item's reference (H_OFFPAGE): the type byte, three zero bytes,
 * the first page of its overflow chain and its total length.  Items sit
 * unaligned on the page, so the numbers are byte arrays copied in and
 * out with memcpy.
 */
typedef struct {
	uint8_t	type;
	uint8_t	unused[3];
	uint8_t	pgno[4];
	uint8_t	tlen[4];
} HASH_OFFPAGE_ITEM;

/* An off-page duplicate set's reference (H_OFFDUP): type and root. */
typedef struct {
	uint8_t	type;
	uint8_t	unused[3];
	uint8_t	pgno[4];
} HASH_OFFDUP_ITEM;

#ifdef __cplusplus
static_assert(sizeof(HASH_OFFPAGE_ITEM) == 12, "big item reference");
static_assert(sizeof(HASH_OFFDUP_ITEM) == 8, "duplicate tree reference");
#endif

#define	HOFFPAGE_SIZE		((uint32_t)sizeof(HASH_OFFPAGE_ITEM))
#define	HOFFDUP_SIZE		((uint32_t)sizeof(HASH_OFFDUP_ITEM))
#define	HKEYDATA_SIZE(len)	((uint32_t)(len) + 1)
/* An on-page duplicate's framing: u16 length before and after. */
#define	HDUP_FRAME(len)		((uint32_t)(len) + 4)

/* The slot value that stands for no slot (cursors, cursor moves). */
#define	NDX_INVALID		0xFFFF

#define	HPAGE_PTYPE(p)		(*(const uint8_t *)(p))
#define	H_KEYINDEX(indx)	(indx)
#define	H_DATAINDEX(indx)	((indx) + 1)

/* The bucket of hash value h; the first page of bucket b. */
#define	HAM_BUCKET(meta, h)						\
	(((h) & (meta)->high_mask) > (meta)->max_bucket ?		\
	    (h) & (meta)->low_mask : (h) & (meta)->high_mask)
#define	HAM_BUCKET_TO_PAGE(meta, b)					\
	((b) + (meta)->spares[__db_ceil_log2((b) + 1)])

/*
 * The fixed test string whose hash (with its terminating zero) is kept
 * in h_charkey, so that a handle with another hash function is found
 * out; creation and verification both hash it through __ham_charkey.
 */
#define	HAM_CHARKEY_STR		"kestrelhash"

typedef uint32_t (*ham_hash_fn)(DB *, const void *, uint32_t);

/* The table lock of one operation (hash/ham_oplock.cpp). */
typedef struct {
	DB_LOCKER *locker;		/* The operation's own locker. */
	DB_LOCK	 lock;
} DB_OPLOCK;

/*
 * HASH_SETTINGS --
 *	The hash part of a handle (h_internal): the settings asked for
 *	before open; at open meta_pgno, h_nelem and (unless set) h_hash are
 *	taken from the file.
 */
typedef struct __hash {
	db_pgno_t meta_pgno;		/* The hash meta page. */
	uint32_t h_ffactor;		/* Fill factor asked for. */
	uint32_t h_nelem;		/* Element estimate. */
	ham_hash_fn h_hash;		/* Hash function, or NULL. */
	int	(*h_compare)(DB *, const DBT *, const DBT *);
} HASH_SETTINGS;

#define	HASH_OF(dbp)		((HASH_SETTINGS *)(dbp)->h_internal)

/* An item longer than this goes to an overflow chain. */
#define	HAM_BIG_ITEM(dbp)	((dbp)->page_size / 4)

#ifdef __cplusplus
/*
 * The cursor state: the common head (pgno, indx: the key slot of the
 * pair, page: pinned for the cursor layer to read the pair), then the
 * bucket and the key of the pair, and the ordinal of the duplicate in
 * the pair's set (0 when the data is a single item).  Every change to a
 * page moves the positions of the other cursors of the process on it
 * (hash/hash_curadj.cpp); the key is checked at the position before it
 * is used, and found again by key only where no adjustment could reach
 * the cursor (a change made by another process, an abort of a whole
 * transaction).  A cursor whose duplicate of a sorted set was deleted
 * keeps the deleted bytes, so that a duplicate later added at its place
 * goes before or after it by the duplicate order, as it would if the
 * deleted one were still there.  delete_order tells apart cursors
 * deleted in turn at one position (H_DELETED for a pair, H_DUPDEL for a
 * duplicate): a later delete there gives a higher order.
 *
 * Invariants, checked in debug builds wherever a cursor is put on a pair
 * (__ham_cursor_sound):
 *	1. A cursor on a pair (H_OK), or on one it deleted (H_DELETED),
 *	   names a page and the pair's key slot, which is even.
 *	2. H_DUPDEL is set only with H_OK: the deleted duplicate belongs to
 *	   the set of the pair the cursor stands on.
 *	3. The kept bytes fit their buffers: ckey.size <= ckey_cap and
 *	   cdel.size <= cdel_cap.
 */
struct __hash_cursor : public __dbc_am_state {
	uint32_t bucket;		/* Bucket of the current pair. */
	DBT	 ckey;			/* Its key (owned memory). */
	uint32_t ckey_cap;		/* Bytes allocated for ckey. */
#define	H_DELETED	0x0001		/* The pair was deleted. */
#define	H_OK		0x0002		/* Positioned on a pair. */
#define	H_DUPDEL	0x0004		/* Its duplicate dup_indx was deleted. */
	uint32_t flags;
	uint32_t dup_indx;		/* The duplicate of the pair's set. */
	DBT	 cdel;			/* Sorted sets: the deleted duplicate
					 * while H_DUPDEL (owned memory). */
	uint32_t cdel_cap;		/* Bytes allocated for cdel. */
	uint32_t delete_order;		/* Order among cursors deleted at
					 * the same position. */
};
typedef struct __hash_cursor HAM_CURSOR;
#define	HASH_CURSOR_OF(dbc)	((HAM_CURSOR *)(dbc)->internal)

/* For assertions: the cursor keeps its invariants. */
static inline int
__ham_cursor_sound(const HAM_CURSOR *cp)
{
	if ((cp->flags & (H_OK | H_DELETED)) &&
	    (cp->pgno == PGNO_INVALID || cp->indx % 2 != 0))
		return (0);
	if ((cp->flags & H_DUPDEL) && !(cp->flags & H_OK))
		return (0);
	return (cp->ckey.size <= cp->ckey_cap && cp->cdel.size <= cp->cdel_cap);
}

/*
 * Cursor adjustment (hash/hash_curadj.cpp).  Positions are given
 * explicitly to the _at forms: pgno, the key slot indx and, in a set,
 * the duplicate's ordinal dup (the unit of len at duplicate level is one
 * duplicate).  skip is a cursor left alone (NULL: none); val, in a
 * sorted set, the duplicate added or removed.  *orderp, when given,
 * receives the delete order given to the position by a removal.
 */
int	__ham_adjust_at(DBC *dbc, DBC *skip, db_pgno_t pgno, uint32_t indx,
	    uint32_t dup, uint32_t corder, int cdeleted, uint32_t len,
	    uint32_t op, int in_dup, const DBT *val, uint32_t *orderp);
int	__ham_park_cursors(DBC *dbc, db_pgno_t pgno, uint32_t indx,
	    DBC ***listp);
int	__ham_unpark_cursors(DBC *dbc, DBC **list, db_pgno_t pgno,
	    uint32_t indx, uint32_t bucket, int mode);
int	__hamc_delpg(DBC *dbc, db_pgno_t removed, db_pgno_t to,
	    uint32_t indx, int mode, uint32_t *orderp);
int	__ham_chgpg_undo(DB *dbp, const struct __ham_chgpg_args *argp);
int	__ham_tooffdup_log(DBC *dbc, DBC *moved, db_pgno_t root,
	    uint32_t indx);
/* Of hash/hash_cursor.cpp: duplicate order, a cursor's own bytes. */
int	__ham_dup_cmp(DB *dbp, const DBT *a, const DBT *b);
int	__ham_keep_bytes(ENV *env, DBT *to, uint32_t *capp, const DBT *from);
#endif

#ifdef __cplusplus
extern "C" {
#endif

uint32_t __ham_func2(DB *dbp, const void *key, uint32_t len);
uint32_t __ham_func3(DB *dbp, const void *key, uint32_t len);
uint32_t __ham_func4(DB *dbp, const void *key, uint32_t len);
uint32_t __ham_test(DB *dbp, const void *key, uint32_t len);
uint32_t __ham_charkey(DB *dbp, ham_hash_fn fn);

int	__ham_meta_swap(ENV *env, PAGE *pagep);

int	__am_oplock_get(DBC *dbc, uint32_t pgno, int write, DB_OPLOCK *ol);
int	__am_oplock_get_flags(DBC *dbc, uint32_t pgno, int write,
	    uint32_t flags, DB_OPLOCK *ol);
int	__am_oplock_put(DBC *dbc, DB_OPLOCK *ol);
int	__am_oplock_wait(DBC *dbc, uint32_t pgno, DB_OPLOCK *ol);
int	__am_oplock_wake(DBC *dbc, uint32_t pgno);

/* Handle, open and create (hash/hash_open.cpp). */
int	__ham_handle_init(DB *dbp);
int	__ham_handle_free(DB *dbp);
int	__ham_meta_check(DB *dbp, const char *name, HASH_METAPAGE *meta);
uint32_t __ham_meta_fill(DB *dbp, HASH_METAPAGE *meta, db_pgno_t pgno,
	    const DB_LSN *lsnp);
int	__ham_create_file(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    DB_FH *fhp, const char *name);
int	__ham_create_subdb(DB *mdbp, DB *dbp, DB_THREAD_INFO *ip,
	    DB_TXN *txn);
int	__ham_open(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, db_pgno_t meta_pgno, uint32_t flags);
uint32_t __ham_call_hash(DB *dbp, const void *key, uint32_t len);

/* Traversal and statistics (hash/hash_stat.cpp). */
int	__ham_traverse(DBC *dbc, int (*visit)(DBC *, PAGE *, void *, int *),
	    void *cookie, int look_past);
int	__ham_release_pages(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn);
int	__ham_stat_visit_page(DBC *dbc, PAGE *p, void *cookie, int *putp);
int	__ham_stat_collect(DBC *dbc, void *spp, uint32_t flags);
int	__ham_stat_report(DBC *dbc, uint32_t flags);
void	__ham_dump_cursor(DBC *dbc);
/* The bound of a big item's length (hash/hash_page.cpp). */
int	__ham_ovfl_len_check(DBC *dbc, PAGE *p, uint32_t tlen);
/* Cursor adjustment (hash/hash_curadj.cpp). */
int	__ham_adjust_cursors(DBC *dbc, uint32_t len, uint32_t op, int dup);
int	__ham_move_cursors(DBC *dbc, db_pgno_t opgno, uint32_t oindx,
	    db_pgno_t npgno, uint32_t nindx);
int	__ham_cursors_on_page(DB *dbp, db_pgno_t pgno, uint32_t indx,
	    DBC ***listp);
/* DB->truncate of a hash database (hash/hash_put.cpp). */
int	__ham_truncate_db(DBC *dbc, uint32_t *countp);

/* Bucket-page items without logging (hash/hash_page.cpp). */
int	__ham_pair_insert(DBC *dbc, PAGE *p, uint32_t indx, const DBT *key,
	    int ktype, const DBT *data, int dtype);
int	__ham_pair_remove_unlogged(DB *dbp, PAGE *p, uint32_t indx);
int	__ham_item_patch(DB *dbp, PAGE *p, uint32_t indx, int32_t off,
	    uint32_t oldsize, const DBT *newbytes);
void	__ham_page_init(DB *dbp, PAGE *p, uint32_t pgno, uint32_t prev,
	    uint32_t next);
int	__ham_page_sort(DBC *dbc, PAGE *p);
int	__ham_sorted_key_cmp(const void *a, uint32_t asize, const void *b,
	    uint32_t bsize);

/* The hash steps of DB->upgrade (hash/hash_upgrade.cpp). */
int	__ham_upgrade_meta_to_v6(DB *dbp, const char *real_name,
	    uint8_t *buf);
int	__ham_upgrade_fix_size(DB *dbp, const char *real_name, DB_FH *fhp,
	    uint8_t *buf);
int	__ham_upgrade_meta_to_v7(DB *dbp, const char *real_name,
	    uint32_t flags, DB_FH *fhp, PAGE *h, int *dirtyp);
int	__ham_upgrade_offdup_roots(DB *dbp, const char *real_name,
	    uint32_t flags, DB_FH *fhp, PAGE *h, int *dirtyp);
int	__ham_upgrade_meta_to_v9(DB *dbp, const char *real_name,
	    uint32_t flags, DB_FH *fhp, PAGE *h, int *dirtyp);
int	__ham_upgrade_sort_page(DB *dbp, const char *real_name,
	    uint32_t flags, DB_FH *fhp, PAGE *h, int *dirtyp);
int	__ham_upgrade_sorted_pass(DB *dbp, const char *real_name,
	    uint32_t flags, const DB_UPGRADE_FN *table, DB_FH **fhpp);

#ifdef __cplusplus
}
#endif

#include "hash/hash_rec.h"
#endif /* !KDB_HASH_HASH_H */
