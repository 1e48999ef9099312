/*
 * qam/qam.h --
 *	What the rest of the engine uses of the queue access method: the
 *	meta and data pages, the record-number geometry and window tests,
 *	the meta-page swap (qam/qam_conv.cpp), extent file names
 *	(qam/qam_files.cpp) and the log records (qam/qam_rec.cpp).
 *
 *	Files: qam_conv.cpp, qam_files.cpp, qam_rec.cpp (above),
 *	qam_open.cpp (the queue part of a handle, new files), qam_cursor.cpp
 *	(the record operations), qam_extent.cpp (data pages and extent
 *	files), qam_recover.cpp (recovery of the records), qam_stat.cpp
 *	(statistics), qam_upgrade.cpp (DB->upgrade steps), qam_verify.cpp
 *	(DB->verify).
 *
 * META PAGE (page 0; bytes 0-71 the generic DB_META_HDR, magic 0x42253,
 * version 4).
 *	off size field
 *	 72    4 first_recno	head: the oldest record that may be present
 *	 76    4 cur_recno	the number the next append receives
 *	 80    4 re_len		record length
 *	 84    4 re_pad		pad byte (the low byte)
 *	 88    4 rec_page	record slots per data page
 *	 92    4 page_ext	pages per extent file; 0 for none
 *	460    4 crypto_magic	the magic when encrypted, else 0
 * The queue is empty when first_recno equals cur_recno.
 *
 * DATA PAGE: lsn (8), pgno (4) and the type byte at 25 of the page
 * header; the slots start at the page overhead (28, 48 with checksums,
 * 64 encrypted).  A slot is a flags byte and re_len bytes, rounded up to
 * 4.  Only the LSN and the page number swap; slots are opaque bytes.
 *
 * LOG RECORDS, after the 16-byte common head:
 *	type name	    fixed  fields
 *	  79 del	     40    fileid I, lsn L, pgno U, indx U, recno U
 *	  80 add	     52    fileid I, lsn L, pgno U, indx U, recno U,
 *				   data D, vflag U, olddata D
 *	  83 delext	     44    fileid I, lsn L, pgno U, indx U, recno U,
 *				   data D
 *	  84 incfirst	     28    fileid I, recno U, meta_pgno U
 *	  85 mvptr	     52    opcode U, fileid I, old_first U,
 *				   new_first U, old_cur U, new_cur U,
 *				   metalsn L, meta_pgno U
 */
#ifndef KDB_QAM_QAM_H
#define KDB_QAM_QAM_H

#define	DB_QAMVERSION		4
#define	DB_QAMOLDVER		3

typedef struct __qmeta {
	DB_META_HDR dbmeta;		/* 00-71 */
	uint32_t first_recno;		/* 72-75 */
	uint32_t cur_recno;		/* 76-79 */
	uint32_t re_len;		/* 80-83 */
	uint32_t re_pad;		/* 84-87 */
	uint32_t rec_page;		/* 88-91 */
	uint32_t page_ext;		/* 92-95 */
	uint32_t unused[91];		/* 96-459 */
	uint32_t crypto_magic;		/* 460-463 */
	uint32_t trash[3];		/* 464-475 */
	uint8_t	 iv[16];		/* 476-491 */
	uint8_t	 chksum[20];		/* 492-511 */
} QMETA;
#ifdef __cplusplus
static_assert(sizeof(QMETA) == 512, "queue meta page is 512 bytes");
#endif

/* Slot flags. */
#define	QAM_SLOT_VALID		0x1
#define	QAM_SLOT_SET		0x2

/* The first data page (the meta page's number plus one). */
#define	QAM_ROOT_PGNO		1

#define	QAM_SLOT_SIZE(re_len)	(((uint32_t)(re_len) + 4U) & ~3U)
#define	QAM_RECNO_PAGE(rec_page, recno)					\
	((uint32_t)(((recno) - 1) / (rec_page)) + QAM_ROOT_PGNO)
#define	QAM_RECNO_INDEX(rec_page, pg, recno)				\
	((uint16_t)(((recno) - 1) - ((pg) - QAM_ROOT_PGNO) * (rec_page)))
#define	QAM_PAGE_EXTENT(page_ext, pg)	(((pg) - 1) / (page_ext))
#define	QAM_EXTENT_PAGE(page_ext, pg)	(((pg) - 1) % (page_ext))

/*
 * Where record number r lies against the window [first, cur), which may
 * wrap: the gap between the tail and the head is split at its middle.
 */
#define	QAM_RECNO_BEFORE_HEAD(r, first, cur)				\
	((uint32_t)(r) < (uint32_t)(first) &&				\
	    ((uint32_t)(first) <= (uint32_t)(cur) ||			\
	    ((uint32_t)(cur) < (uint32_t)(r) &&				\
	    (uint32_t)((first) - (r)) < (uint32_t)((r) - (cur)))))
#define	QAM_RECNO_PAST_TAIL(r, first, cur)				\
	((uint32_t)(r) >= (uint32_t)(cur) &&				\
	    ((uint32_t)(first) <= (uint32_t)(cur) ||			\
	    ((uint32_t)(r) < (uint32_t)(first) &&				\
	    (uint32_t)((r) - (cur)) < (uint32_t)((first) - (r)))))

/* The next and previous record numbers: 0 is skipped both ways. */
#define	QAM_RECNO_NEXT(r)	((r) == UINT32_MAX ? 1U : (r) + 1U)
#define	QAM_RECNO_PREV(r)	((r) <= 1 ? UINT32_MAX : (r) - 1U)

/* Log records. */
#define	DB___qam_del		79
#define	DB___qam_add		80
#define	DB___qam_delext		83
#define	DB___qam_incfirst	84
#define	DB___qam_mvptr		85

#define	QAM_MVPTR_SET_FIRST	0x1
#define	QAM_MVPTR_SET_CUR	0x2
#define	QAM_MVPTR_TRUNCATE	0x4

/*
 * Each record's fields, once, in body order (log/logrec.h): the argument
 * structures, the field tables and the writers (qam/qam_rec.cpp) come
 * from these lists.  del is the first five fields of delext, which adds
 * the record's bytes; both read into one structure.
 */
#define	QAM_DEL_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(PGLSN, st, lsn) X(U32, st, pgno) \
	X(U32, st, indx) X(U32, st, recno)
#define	QAM_DELEXT_FIELDS(X, st)	\
	QAM_DEL_FIELDS(X, st) X(DBT, st, data)
LOGREC_ARGS(__qam_delext_args, QAM_DELEXT_ARGS, QAM_DELEXT_FIELDS);
typedef QAM_DELEXT_ARGS QAM_DEL_ARGS;

#define	QAM_ADD_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(PGLSN, st, lsn) X(U32, st, pgno) \
	X(U32, st, indx) X(U32, st, recno) X(DBT, st, data) \
	X(U32, st, vflag) X(DBT, st, olddata)
LOGREC_ARGS(__qam_add_args, QAM_ADD_ARGS, QAM_ADD_FIELDS);

#define	QAM_INCFIRST_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, recno) X(U32, st, meta_pgno)
LOGREC_ARGS(__qam_incfirst_args, QAM_INCFIRST_ARGS, QAM_INCFIRST_FIELDS);

#define	QAM_MVPTR_FIELDS(X, st)	\
	X(U32, st, opcode) X(FILEID, st, fileid) X(U32, st, old_first) \
	X(U32, st, new_first) X(U32, st, old_cur) X(U32, st, new_cur) \
	X(PGLSN, st, metalsn) X(U32, st, meta_pgno)
LOGREC_ARGS(__qam_mvptr_args, QAM_MVPTR_ARGS, QAM_MVPTR_FIELDS);

extern const LOGREC_DESC __qam_del_desc, __qam_add_desc, __qam_delext_desc,
    __qam_incfirst_desc, __qam_mvptr_desc;

/*
 * QUEUE_EXTENT_ARRAY --
 *	The extent files a handle has open, under the handle's mutex: each
 *	with the pages of it that callers hold (never closed while one is
 *	held).  Files nobody holds are closed once more than
 *	QAM_EXTENT_KEEP are open, and a condemned one (marked to go when
 *	closed) as soon as its last page is put back.  Entries are found by
 *	extent number, so record numbers that wrap around need no second
 *	window.
 */
typedef struct __queue_extent_array {
	struct __qam_extent *ext;	/* ext_alloc entries, n_ext used. */
	uint32_t n_ext, ext_alloc;
} QUEUE_EXTENT_ARRAY;

/*
 * QUEUE_SETTINGS --
 *	The queue part of a handle (q_internal): set before open, read-only
 *	after.  The record length and pad byte are set through the methods
 *	queue shares with recno (kept in the B-tree part until open) and
 *	taken from the meta page at open.
 */
typedef struct __queue {
	db_pgno_t q_meta;		/* The meta page. */
	db_pgno_t q_root;		/* The first data page. */
	int	 re_pad;		/* Pad byte. */
	uint32_t re_len;		/* Record length. */
	uint32_t rec_page;		/* Records per data page. */
	uint32_t page_ext;		/* Pages per extent file; 0 none. */
	uint32_t mode;			/* Mode of files made for the queue. */

	QUEUE_EXTENT_ARRAY array;	/* The open extent files. */
	DB_PAGE_COOKIE pinfo;		/* The page cookie of every extent. */
	char	*path;			/* The queue's file name. */
} QUEUE_SETTINGS;

/* One open extent file of a handle. */
typedef struct __qam_extent {
	uint32_t extid;
	int32_t	 pinref;		/* Pages got and not yet put. */
	DB_MPOOLFILE *mpf;
} QAM_EXTENT;

#define	QAM_EXTENT_KEEP		8

#define	QUEUE_OF(dbp)		((QUEUE_SETTINGS *)(dbp)->q_internal)

/* The cursor state: the common head, then the record number. */
#ifdef __cplusplus
struct __qam_cursor : public __dbc_am_state {
	db_recno_t recno;		/* Current record; 0 not positioned. */
	uint32_t flags;
};
typedef struct __qam_cursor QAM_CURSOR;
#define	QAM_CURSOR_OF(dbc)	((QAM_CURSOR *)(dbc)->internal)
#endif

/* The data page header: checksum and cipher areas by the handle's flags. */
#define	QAM_PAGE_OVERHEAD(dbp)						\
	(((dbp)->flags & DB_AM_ENCRYPT) ? 64U :				\
	((dbp)->flags & DB_AM_CHKSUM) ? 48U : 28U)

/* The longest extent file name formatted. */
#define	QAM_EXTENT_NAME_MAX	1024

#ifdef __cplusplus
extern "C" {
#endif

int	__qam_meta_swap(ENV *env, PAGE *pagep);

/* Handle, open and create (qam/qam_open.cpp). */
int	__qam_handle_init(DB *dbp);
int	__qam_handle_free(DB *dbp);
int	__qam_meta_check(DB *dbp, const char *name, QMETA *meta);
int	__qam_init_meta(DB *dbp, QMETA *meta);
int	__qam_create_file(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    DB_FH *fhp, const char *name);
int	__qam_open(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, db_pgno_t base_pgno, int mode, uint32_t flags);

int	__qam_extent_name(ENV *env, const char *name, uint32_t extid,
	    char *buf, size_t size);

/*
 * Queue data pages (qam/qam_files.cpp): every data page is reached
 * through these, in the main file or in the extent file that holds it.
 * A page that does not exist without DB_MPOOL_CREATE is DB_PAGE_NOTFOUND,
 * a missing extent file ENOENT.
 */
int	__qam_fget(DBC *dbc, db_pgno_t pgno, uint32_t flags, PAGE **pgp);
int	__qam_fput(DBC *dbc, db_pgno_t pgno, PAGE *pg);
int	__qam_fdirty(DBC *dbc, db_pgno_t pgno, PAGE **pgp, uint32_t flags);
int	__qam_extent_setup(DB *dbp, const char *name);
int	__qam_extent_close(DB *dbp, db_pgno_t pgno);
int	__qam_extent_remove(DB *dbp, db_pgno_t pgno);
int	__qam_extents_close(DB *dbp);
int	__qam_extent_file_id(DB *dbp, uint32_t extid, uint8_t *fid);
int	__qam_extent_name_op(DB *dbp, DB_TXN *txn, const char *name,
	    const char *newname);
int	__qam_sync_extents(DB *dbp);
int	__qam_extent_lsn_reset(DB *dbp, DB_THREAD_INFO *ip, const char *name);

/* Statistics (qam/qam_stat.cpp); truncate (qam/qam_cursor.cpp). */
int	__qam_stat(DBC *dbc, void *spp, uint32_t flags);
int	__qam_stat_print(DBC *dbc, uint32_t flags);
int	__qam_print_pages(DB *dbp, DB_TXN *txn, uint32_t flags);
int	__qam_truncate_db(DBC *dbc, uint32_t *countp);
int	__qam_extent_name_array(ENV *env, const char *name,
	    const uint32_t *extids, uint32_t n, char ***namesp);
int	__qam_extent_name_list(ENV *env, const char *name, char ***namesp);

LOGREC_PUT_WRITER_DECL(__qam_del_write, QAM_DEL_FIELDS);
LOGREC_PUT_WRITER_DECL(__qam_add_write, QAM_ADD_FIELDS);
LOGREC_PUT_WRITER_DECL(__qam_delext_write, QAM_DELEXT_FIELDS);
LOGREC_PUT_WRITER_DECL(__qam_incfirst_write, QAM_INCFIRST_FIELDS);
LOGREC_PUT_WRITER_DECL(__qam_mvptr_write, QAM_MVPTR_FIELDS);

/*
 * Readers: a body of size bytes; every stored length is bounded by the
 * body, a body that ends inside a field is EINVAL.
 */
int	__qam_del_read(ENV *env, const void *rec, uint32_t size,
	    QAM_DEL_ARGS **argpp);
int	__qam_add_read(ENV *env, const void *rec, uint32_t size,
	    QAM_ADD_ARGS **argpp);
int	__qam_delext_read(ENV *env, const void *rec, uint32_t size,
	    QAM_DELEXT_ARGS **argpp);
int	__qam_incfirst_read(ENV *env, const void *rec, uint32_t size,
	    QAM_INCFIRST_ARGS **argpp);
int	__qam_mvptr_read(ENV *env, const void *rec, uint32_t size,
	    QAM_MVPTR_ARGS **argpp);

/* Recovery (qam/qam_recover.cpp). */
DB_REC_FN(__qam_del_recover);
DB_REC_FN(__qam_add_recover);
DB_REC_FN(__qam_delext_recover);
DB_REC_FN(__qam_incfirst_recover);
DB_REC_FN(__qam_mvptr_recover);
int	__qam_register_recovery(ENV *env, DB_RECOVERY_TABLE *table);

/* The queue steps of DB->upgrade (qam/qam_upgrade.cpp). */
int	__qam_upgrade_meta_to_v2(DB *dbp, const char *real_name,
	    uint8_t *buf);
int	__qam_upgrade_meta_to_v3(DB *dbp, const char *real_name,
	    uint8_t *buf);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_QAM_QAM_H */
