/*
 * db/page/db_page.h --
 *	The page format every access method shares: the page header, the
 *	checksum and initialisation-vector area, the index array and the
 *	B-tree and recno items, the page types; the page cookie of the
 *	page-in and page-out filters (db/page/db_conv.cpp), the free-page list
 *	entry, and the page layer's operations (db/page/db_alloc.cpp,
 *	db/page/db_item.cpp, db/page/db_overflow.cpp, db/page/db_pagelock.cpp).
 *
 * PAGE HEADER (26 bytes, in the file's byte order on disk, the host's in
 * the buffer pool).
 *	off size field	    meaning
 *	  0    8 lsn	    LSN of the last logged change (file, offset)
 *	  8    4 pgno	    this page's number
 *	 12    4 prev_pgno  previous page of a chain, 0 when none
 *	 16    4 next_pgno  next page of a chain; the next free page on a
 *			    free page; 0 when none
 *	 20    2 entries    index entries; an overflow page's reference count
 *	 22    2 hf_offset  lowest byte used by items (the page size when
 *			    empty); an overflow page's data length
 *	 24    1 level	    1 for leaves, higher above them, 0 elsewhere
 *	 25    1 type	    P_* below
 *	Then, by the handle's flags: the index array at 26 (no checksum), a
 *	4-byte checksum at 28 and the index at 32 (checksums), or a 20-byte
 *	HMAC at 28, a 16-byte initialisation vector at 48 and the index at 64
 *	(encryption, always checksummed).  Items are packed downward from the
 *	page end; the index array of u16 offsets grows upward.
 *
 * ITEMS.  BLEAF: len u16, type u8, bytes; BOVFLREF (12): unused u16, type
 * u8, unused u8, pgno u32, total length u32; BINTERNAL: len u16, type u8,
 * unused u8, child pgno u32, record count u32, key bytes; RINTERNAL (8):
 * child pgno u32, record count u32.  Bit 0x80 of a type byte marks an
 * item a cursor deleted.
 *
 * LSNs ON PAGES.  0/0: never changed under logging (or a new page); 0/1:
 * changed without a log record.
 *
 * Files:
 *	  db_meta.h          the common header of every metadata page
 *	  db_alloc.cpp       page allocation and the free list
 *	  db_item.cpp        items on pages, logged and unlogged
 *	  db_overflow.cpp    overflow chains
 *	  db_pagelock.cpp    page locks for cursors
 *	  db_conv.cpp        the page-in and page-out filters, byte swapping
 */
#ifndef KDB_DB_DB_PAGE_H
#define KDB_DB_DB_PAGE_H

/* Page types (byte 25). */
#define	P_INVALID		0
#define	P_OLD_DUPLICATE		1
#define	P_HASH_UNSORTED		2
#define	P_IBTREE		3
#define	P_RECNO_INTERNAL		4
#define	P_LBTREE		5
#define	P_RECNO_LEAF		6
#define	P_OVERFLOW		7
#define	P_HASH_META		8
#define	P_BTREE_META		9
#define	P_QUEUE_META		10
#define	P_QAMDATA		11
#define	P_DUP_LEAF			12
#define	P_HASH			13
#define	P_PAGETYPE_MAX		14

/* No page, in every link field (page 0 is never a link's target). */
#define	PGNO_INVALID		0

/* Allocation only from the free list. */
#define	P_NO_EXTEND		0x8000
/*
 * The caller has changed nothing yet and can give its latches back: an
 * extension whose new page is locked elsewhere returns DB_ALLOC_WAIT
 * (then __db_alloc_page_wait) instead of waiting with them.
 */
#define	P_ALLOC_RESTART		0x4000

#define	LEAF_LEVEL		1

#define	P_IS_META(t)							\
	((t) == P_HASH_META || (t) == P_BTREE_META || (t) == P_QUEUE_META)

typedef struct __db_page {
	DB_LSN	 lsn;			/* 00-07 */
	uint32_t pgno;			/* 08-11 */
	uint32_t prev_pgno;		/* 12-15 */
	uint32_t next_pgno;		/* 16-19 */
	uint16_t entries;		/* 20-21 */
	uint16_t hf_offset;		/* 22-23 */
	uint8_t	 level;			/*    24 */
	uint8_t	 type;			/*    25 */
} PAGE;

#define	SIZEOF_PAGE		26
#ifdef __cplusplus
static_assert(offsetof(PAGE, type) == 25, "page type at byte 25");
#endif

/* The checksum and initialisation-vector area. */
#define	DB_CHKSUM_OFF		28	/* Checksum of a data page. */
#define	DB_IV_OFF		48	/* Initialisation vector. */
#define	DB_META_IV_OFF		476	/* ... of a metadata page. */
#define	DB_CRYPTO_OVERHEAD	64

/* The page overhead (the index array's start) of a handle. */
#define	P_OVERHEAD(dbp)							\
	(((dbp)->flags & DB_AM_ENCRYPT) ? DB_CRYPTO_OVERHEAD :		\
	((dbp)->flags & DB_AM_CHKSUM) ? 32U : (uint32_t)SIZEOF_PAGE)

#define	PGNO(p)			(((PAGE *)(p))->pgno)
#define	LSN(p)			(((PAGE *)(p))->lsn)
#define	NUM_ENT(p)		(((PAGE *)(p))->entries)
#define	HOFFSET(p)		(((PAGE *)(p))->hf_offset)
#define	OV_LEN(p)		(((PAGE *)(p))->hf_offset)
#define	OV_REF(p)		(((PAGE *)(p))->entries)
#define	TYPE(p)			(((PAGE *)(p))->type)
#define	NEXT_PGNO(p)		(((PAGE *)(p))->next_pgno)
#define	PREV_PGNO(p)		(((PAGE *)(p))->prev_pgno)
#define	P_INP(dbp, p)							\
	((uint16_t *)((uint8_t *)(p) + P_OVERHEAD(dbp)))
/*
 * The free bytes of a page.  On a 65536-byte page the 16-bit hf_offset of
 * an empty page reads 0: it stands for the page end.
 */
#define	P_HOFFSET_END(p)						\
	(HOFFSET(p) == 0 ? (int32_t)65536 : (int32_t)HOFFSET(p))
#define	P_FREESPACE(dbp, p)						\
	(P_HOFFSET_END(p) - (int32_t)(P_OVERHEAD(dbp) + 2U * NUM_ENT(p)))
#define	P_DATA(dbp, p)		((uint8_t *)(p) + P_OVERHEAD(dbp))

/*
 * The special page LSNs: NOT_LOGGED_LSN (file 0, offset 1) is carried by a
 * page changed without a log record; the zero LSN by a page never logged.
 */
static const DB_LSN NOT_LOGGED_LSN = { 0, 1 };
#define	LSN_NOT_LOGGED(l)	((l) = NOT_LOGGED_LSN)
#define	IS_NOT_LOGGED_LSN(l)						\
	((l).file == NOT_LOGGED_LSN.file && (l).offset == NOT_LOGGED_LSN.offset)

/* Make p an empty page of type t. */
#define	P_INIT(p, psize, pg, prev, next, lvl, t) do {			\
	PGNO(p) = (pg);							\
	PREV_PGNO(p) = (prev);						\
	NEXT_PGNO(p) = (next);						\
	NUM_ENT(p) = 0;							\
	HOFFSET(p) = (uint16_t)(psize);					\
	((PAGE *)(p))->level = (uint8_t)(lvl);				\
	TYPE(p) = (uint8_t)(t);						\
} while (0)

/* Item kinds (the type byte at offset 2 of B-tree items). */
#define	B_ONPAGE		1
#define	B_DUPREF		2
#define	B_OVFLREF		3
#define	B_DELETED		0x80
#define	B_TYPE(t)		((t) & 0x7f)

typedef struct __bleaf {
	uint16_t len;
	uint8_t	 type;
	uint8_t	 data[1];
} BLEAF;
#define	BLEAF_HSIZE		3
#define	DB_ALIGN4(n)		(((n) + 3U) & ~3U)
#define	BLEAF_PSIZE(len)	DB_ALIGN4(BLEAF_HSIZE + (uint32_t)(len))

typedef struct __bovflref {
	uint16_t unused1;
	uint8_t	 type;
	uint8_t	 unused2;
	uint32_t pgno;
	uint32_t tlen;
} BOVFLREF;
#define	BOVFLREF_SIZE		12

typedef struct __binternal {
	uint16_t len;
	uint8_t	 type;
	uint8_t	 unused;
	uint32_t pgno;
	uint32_t nrecs;
	uint8_t	 data[1];
} BINTERNAL;
#define	BINTERNAL_HSIZE		12
#define	BINTERNAL_PSIZE(len)	DB_ALIGN4(BINTERNAL_HSIZE + (uint32_t)(len))

typedef struct __rinternal {
	uint32_t pgno;
	uint32_t nrecs;
} RINTERNAL;
#define	RINTERNAL_SIZE		8

/*
 * DB_PAGE_COOKIE --
 *	What a database file registers with its buffer-pool file and the
 *	page filters are given: page size, the handle's flags reduced to
 *	DB_AM_CHKSUM, DB_AM_ENCRYPT and DB_AM_SWAP, and the access method.
 */
typedef struct __db_page_cookie {
	uint64_t pgsize;
	uint32_t flags;
	uint32_t type;
} DB_PAGE_COOKIE;

/*
 * DB_PGLIST_ENTRY --
 *	A free page as the free-list truncation logs it, in host order: its
 *	number, the page that followed it on the free list, its LSN.
 */
typedef struct __db_pglist {
	uint32_t pgno;
	uint32_t next_pgno;
	DB_LSN	 lsn;
} DB_PGLIST_ENTRY;

/* Item operations of the addrem record. */
#define	DB_ITEM_ADD		1
#define	DB_ITEM_REMOVE		2
/* Overflow operations of the big record. */
#define	DB_BIG_ADD		3
#define	DB_BIG_REMOVE		4
#define	DB_BIG_APPEND		7

/* The DBT mark of an append to an existing overflow chain. */
#define	DB_DBT_APPEND		0x100

/* Page-image bytes the library allocated (the record writer frees them). */
#define	DB_DBT_APPMALLOC	0x1000

/* The file's byte order is the other one. */
#define	DB_BYTEORDER_SWAP	(-30888)

/*
 * The file's allocation lock is held elsewhere and the caller has pages
 * latched: nothing has changed; it gives back its pages, waits for the
 * lock (__db_alloc_lock_wait) and tries again.
 */
#define	DB_ALLOC_WAIT		(-30897)

/* Page-lock actions. */
#define	DB_PGLOCK_PLAIN		0
#define	DB_PGLOCK_ALWAYS	1
#define	DB_PGLOCK_COUPLE	2
#define	DB_PGLOCK_COUPLE_ALWAYS	3
#define	DB_PGLOCK_DOWNGRADE	4
#define	DB_PGLOCK_ROLLBACK	5
/* Page-lock flags. */
#define	DB_PGLOCK_NOWAIT	0x1
#define	DB_PGLOCK_RECORD	0x2

/* Reverse the bytes of the 32-bit word at p (a page of the other order). */
static inline void
__db_swap32(void *p)
{
	uint8_t *b, t;

	b = (uint8_t *)p;
	t = b[0]; b[0] = b[3]; b[3] = t;
	t = b[1]; b[1] = b[2]; b[2] = t;
}

#ifdef __cplusplus
extern "C" {
#endif

/* Page in and out (db/page/db_conv.cpp). */
int	__db_page_decrypt(ENV *env, DB *dbp, PAGE *pagep);
int	__db_page_encrypt_checksum(ENV *env, DB *dbp, PAGE *pagep);
int	__db_swap_page(DB *dbp, uint32_t pgno, PAGE *pagep, size_t pgsize,
	    int pgin);
void	__db_swap_meta_header(DB_META_HDR *meta);
int	__db_swap_logged_page(DB *dbp, uint8_t *image, uint32_t len,
	    DBT *data, int pgin);
int	__db_check_byteorder(ENV *env, int lorder);

/* One page as the page dump prints it (verify/db_pr_page.cpp). */
int	__db_print_page(DB *dbp, PAGE *h, uint32_t flags);

/* Allocation and the free list (db/page/db_alloc.cpp). */
/*
 * A page a neighbour or a log record names could not be fetched or made
 * writable: reported, then the environment panics (DB_RUNRECOVERY).
 */
int	__db_page_error(DB *dbp, db_pgno_t pgno, int error);
/* The file is at its page limit: reported, ENOSPC. */
int	__db_file_limit_error(DB *dbp);
int	__db_page_new(DBC *dbc, uint32_t type, DB_LOCK *lockp, PAGE **pagepp);
void	__db_meta_init(DB *dbp, PAGE *pagep, uint32_t pgno, uint32_t type);
int	__db_page_free(DBC *dbc, PAGE *h);
int	__db_alloc_lock_try(DBC *dbc, DB_LOCK *lockp);
int	__db_alloc_lock_wait(DBC *dbc, DB_LOCK *lockp);
int	__db_alloc_lock_release(DBC *dbc, DB_LOCK *lockp);
int	__db_alloc_page_wait(DBC *dbc);
void	__db_freelist_position(uint32_t pgno, const uint32_t *list,
	    uint32_t n, uint32_t *posp);
int	__db_pglist_compare(const void *a, const void *b);
void	__db_pglist_sort(DB_PGLIST_ENTRY *list, uint32_t n);
int	__db_freelist_sort_truncate(DB *dbp, DB_THREAD_INFO *ip,
	    DB_TXN *txn, DB_PGLIST_ENTRY **listp, uint32_t *nelemp,
	    uint32_t *last_pgnop, int *sharedp);
int	__db_pglist_truncate(DBC *dbc, DB_PGLIST_ENTRY *list,
	    uint32_t *nelemp, uint32_t free_pgno, uint32_t *last_pgnop,
	    DB_LSN *lsnp, int in_recovery);

/* Items (db/page/db_item.cpp). */
int	__db_item_insert(DBC *dbc, PAGE *pagep, uint32_t indx,
	    uint32_t nbytes, const DBT *hdr, const DBT *data);
int	__db_item_insert_unlogged(DBC *dbc, PAGE *pagep, uint32_t indx,
	    uint32_t nbytes, const DBT *hdr, const DBT *data);
int	__db_item_delete(DBC *dbc, PAGE *pagep, uint32_t indx,
	    uint32_t nbytes);
int	__db_item_delete_unlogged(DBC *dbc, PAGE *pagep, uint32_t indx,
	    uint32_t nbytes);

/* Overflow chains (db/page/db_overflow.cpp). */
int	__db_ovfl_get(DBC *dbc, DBT *dbt, uint32_t tlen, uint32_t pgno,
	    void **bpp, uint32_t *bpsz);
int	__db_ovfl_put(DBC *dbc, DBT *dbt, uint32_t *pgnop);
int	__db_ovfl_ref_adjust(DBC *dbc, uint32_t pgno, int32_t adjust);
int	__db_ovfl_ref_decrement(DBC *dbc, uint32_t pgno);
int	__db_ovfl_delete(DBC *dbc, uint32_t pgno);
int	__db_ovfl_compare(DBC *dbc, const DBT *dbt, uint32_t pgno,
	    uint32_t tlen, int (*cmp)(DB *, const DBT *, const DBT *),
	    int *resultp);
int	__db_ovfl_compare_pair(DBC *dbc, const DBT *dbt, const DBT *other,
	    int (*cmp)(DB *, const DBT *, const DBT *), int *resultp);
int	__db_ovfl_traverse(DBC *dbc, uint32_t pgno,
	    int (*callback)(DBC *, PAGE *, void *, int *), void *cookie);

/* Page locks (db/page/db_pagelock.cpp). */
int	__db_pagelock_get(DBC *dbc, int action, uint32_t pgno,
	    db_lockmode_t mode, uint32_t flags, DB_LOCK *lockp);
int	__db_pagelock_try(DBC *dbc, uint32_t pgno, db_lockmode_t mode,
	    DB_LOCK *lockp);
int	__db_pagelock_try_as(DBC *dbc, int action, uint32_t pgno,
	    db_lockmode_t mode, DB_LOCK *lockp);
int	__db_pagelock_put(DBC *dbc, DB_LOCK *lockp);

#ifdef __cplusplus
}
#endif

/* The page filters' cookie, and a new metadata page's common header. */
void	__db_page_cookie_init(const DB *dbp, DB_PAGE_COOKIE *pc,
	    DBT *cookie);
void	__db_new_meta_header(const DB *dbp, DB_META_HDR *meta,
	    uint32_t magic, uint32_t version, uint8_t type,
	    uint32_t *crypto_magicp);
#endif /* !KDB_DB_DB_PAGE_H */
