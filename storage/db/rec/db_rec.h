/*
 * db/rec/db_rec.h --
 *	The generic records of the database layer (db/rec/db_rec.cpp writes
 *	and reads them; db/rec/db_rec_item.cpp and db/rec/db_rec_alloc.cpp recover
 *	them): the debug record, which DB_ENV->log_printf and
 *	DB_TXN->set_name write, the item and overflow records, the page
 *	allocation and free-list records, and the old forms that logs of
 *	earlier versions hold.
 *
 *	Files:
 *	  db_rec.cpp         the records' writers and readers, the recovery
 *	                     of debug and cksum, the registration
 *	  db_rec_item.cpp    recovery of the item and overflow records
 *	  db_rec_alloc.cpp   recovery of the allocation and free-list records
 *	  db_rec_util.cpp    what the page records' recovery shares
 *	  db_dispatch.h      the recovery dispatch and transaction table
 *	  db_dispatch.cpp
 *	  crdel.h            the records of named in-memory databases and of
 *	  crdel_rec.cpp      the first pages of new ones and of subdatabases
 *
 * RECORD BODIES.  After the 16-byte common head (log/logrec.h), fields in
 * this order; U is a little-endian u32, I an i32, L an LSN (two U), D a
 * u32 length and its bytes, P a page image (a D whose header and items
 * are little-endian whatever the host).  An item header is the member
 * hdrdbt, since hdr is the common head of every argument structure.
 *	type name	    fixed  fields
 *	  41 addrem	     52    opcode U (1 add, 2 remove), fileid I,
 *				   pgno U, indx U, nbytes U, hdrdbt D, dbt D,
 *				   pagelsn L
 *	  43 big	     64    opcode U (3 add, 4 remove, 7 append),
 *				   fileid I, pgno U, prev_pgno U,
 *				   next_pgno U, dbt D, pagelsn L,
 *				   prevlsn L, nextlsn L
 *	  44 ovref	     36    fileid I, pgno U, adjust I, lsn L
 *	  45 relink_42	     60    opcode U, fileid I, pgno U, lsn L,
 *				   prev U, lsn_prev L, next U, lsn_next L
 *	  47 debug	     36    op D ("DIAGNOSTIC" for a text), fileid I
 *				   (-1: no file), key D (the text, without
 *				   its terminating zero), data D, arg_flags U
 *	  48 noop	     32    fileid I, pgno U, prevlsn L
 *	  49 pg_alloc	     56    fileid I, meta_lsn L, meta_pgno U,
 *				   page_lsn L, pgno U, ptype U, next U,
 *				   last_pgno U (the _42 form, 52, has no
 *				   last_pgno)
 *	  50 pg_free	     48    fileid I, pgno U, meta_lsn L, meta_pgno U,
 *				   header P, next U, last_pgno U (the _42
 *				   form, 44, has no last_pgno)
 *	  51 cksum	     16    (the head only)
 *	  52 pg_freedata     52    as pg_free, then data P (the _42 form,
 *				   48: fileid, pgno, meta_lsn, meta_pgno,
 *				   header, next, data)
 *	  60 pg_init	     32    fileid I, pgno U, header P, data P
 *	  61 pg_sort_44	     52    fileid I, meta U, meta_lsn L, last_free U,
 *				   last_lsn L, last_pgno U, list D
 *	  66 pg_trunc	     56    fileid I, meta U, meta_lsn L, last_free U,
 *				   last_lsn L, next_free U, last_pgno U,
 *				   list D
 *	A list is an array of 16-byte free-page entries (pgno U,
 *	next_pgno U, lsn L), little-endian like every other integer.
 *	Types 45, 49, 50 and 52 have their _42 layouts only in logs of log
 *	version 8, type 61 only in log versions 14 and 15.
 */
#ifndef KDB_DB_DB_REC_H
#define KDB_DB_DB_REC_H

#define	DB___db_addrem		41
#define	DB___db_big		43
#define	DB___db_ovref		44
#define	DB___db_relink_42	45
#define	DB___db_debug		47
#define	DB___db_noop		48
#define	DB___db_pg_alloc	49
#define	DB___db_pg_free		50
#define	DB___db_cksum		51
#define	DB___db_pg_freedata	52
#define	DB___db_pg_init		60
#define	DB___db_pg_sort_44	61
#define	DB___db_pg_trunc	66

/* The size of one free-page entry of a list. */
#define	DB_PGLIST_LOGSIZE	16

/*
 * Each record's fields, once, in body order (log/logrec.h): the argument
 * structures, the field tables and the plain writers (db/rec/db_rec.cpp) come
 * from these lists.
 */
#define	DB_ADDREM_FIELDS(X, st)	\
	X(U32, st, opcode) X(FILEID, st, fileid) X(U32, st, pgno) \
	X(U32, st, indx) X(U32, st, nbytes) X(DBT, st, hdrdbt) \
	X(DBT, st, dbt) X(PGLSN, st, pagelsn)
LOGREC_ARGS(__db_addrem_args, DB_ADDREM_ARGS, DB_ADDREM_FIELDS);

#define	DB_BIG_FIELDS(X, st)	\
	X(U32, st, opcode) X(FILEID, st, fileid) X(U32, st, pgno) \
	X(U32, st, prev_pgno) X(U32, st, next_pgno) X(DBT, st, dbt) \
	X(PGLSN, st, pagelsn) X(PGLSN, st, prevlsn) \
	X(PGLSN, st, nextlsn)
LOGREC_ARGS(__db_big_args, DB_BIG_ARGS, DB_BIG_FIELDS);

#define	DB_OVREF_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(I32, st, adjust) \
	X(PGLSN, st, lsn)
LOGREC_ARGS(__db_ovref_args, DB_OVREF_ARGS, DB_OVREF_FIELDS);

#define	DB_RELINK_42_FIELDS(X, st)	\
	X(U32, st, opcode) X(FILEID, st, fileid) X(U32, st, pgno) \
	X(LSN, st, lsn) X(U32, st, prev) X(LSN, st, lsn_prev) \
	X(U32, st, next) X(LSN, st, lsn_next)
LOGREC_ARGS(__db_relink_42_args, DB_RELINK_42_ARGS, DB_RELINK_42_FIELDS);

#define	DB_DEBUG_FIELDS(X, st)	\
	X(DBT, st, op) X(I32, st, fileid) X(DBT, st, key) \
	X(DBT, st, data) X(U32, st, arg_flags)
LOGREC_ARGS(__db_debug_args, DB_DEBUG_ARGS, DB_DEBUG_FIELDS);

#define	DB_NOOP_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGLSN, st, prevlsn)
LOGREC_ARGS(__db_noop_args, DB_NOOP_ARGS, DB_NOOP_FIELDS);

/* The _42 form is the first seven fields (no last_pgno). */
#define	DB_PG_ALLOC_42_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(PGLSN, st, meta_lsn) \
	X(U32, st, meta_pgno) X(PGLSN, st, page_lsn) X(U32, st, pgno) \
	X(U32, st, ptype) X(U32, st, next)
#define	DB_PG_ALLOC_FIELDS(X, st)	\
	DB_PG_ALLOC_42_FIELDS(X, st) X(U32, st, last_pgno)
LOGREC_ARGS(__db_pg_alloc_args, DB_PG_ALLOC_ARGS, DB_PG_ALLOC_FIELDS);
typedef DB_PG_ALLOC_ARGS DB_PG_ALLOC_42_ARGS;

/*
 * pg_free is pg_freedata without its data; pg_free_42 is the _42 form of
 * pg_freedata without its data (meta_lsn not a page LSN, no last_pgno).
 */
#define	DB_PG_FREE_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGLSN, st, meta_lsn) \
	X(U32, st, meta_pgno) X(PGDBT, st, header) X(U32, st, next) \
	X(U32, st, last_pgno)
#define	DB_PG_FREEDATA_FIELDS(X, st)	\
	DB_PG_FREE_FIELDS(X, st) X(PGDBT, st, data)
#define	DB_PG_FREE_42_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(LSN, st, meta_lsn) \
	X(U32, st, meta_pgno) X(DBT, st, header) X(U32, st, next)
#define	DB_PG_FREEDATA_42_FIELDS(X, st)	\
	DB_PG_FREE_42_FIELDS(X, st) X(DBT, st, data)
LOGREC_ARGS(__db_pg_freedata_args, DB_PG_FREEDATA_ARGS, DB_PG_FREEDATA_FIELDS);
typedef DB_PG_FREEDATA_ARGS DB_PG_FREE_ARGS;
typedef DB_PG_FREEDATA_ARGS DB_PG_FREE_42_ARGS;
typedef DB_PG_FREEDATA_ARGS DB_PG_FREEDATA_42_ARGS;

/* A cksum record is the head alone. */
#define	DB_CKSUM_FIELDS(X, st)
LOGREC_ARGS(__db_cksum_args, DB_CKSUM_ARGS, DB_CKSUM_FIELDS);

#define	DB_PG_INIT_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGDBT, st, header) \
	X(PGDBT, st, data)
LOGREC_ARGS(__db_pg_init_args, DB_PG_INIT_ARGS, DB_PG_INIT_FIELDS);

#define	DB_PG_TRUNC_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, meta) X(PGLSN, st, meta_lsn) \
	X(U32, st, last_free) X(PGLSN, st, last_lsn) \
	X(U32, st, next_free) X(U32, st, last_pgno) X(DBT, st, list)
/* pg_sort_44: no next_free, LSNs not page LSNs. */
#define	DB_PG_SORT_44_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, meta) X(LSN, st, meta_lsn) \
	X(U32, st, last_free) X(LSN, st, last_lsn) \
	X(U32, st, last_pgno) X(DBT, st, list)
LOGREC_ARGS(__db_pg_trunc_args, DB_PG_TRUNC_ARGS, DB_PG_TRUNC_FIELDS);
typedef DB_PG_TRUNC_ARGS DB_PG_SORT_44_ARGS;

/* Each record type's descriptor, for the readers' users. */
extern const LOGREC_DESC __db_addrem_desc, __db_big_desc, __db_ovref_desc,
    __db_relink_42_desc, __db_debug_desc, __db_noop_desc,
    __db_pg_alloc_desc, __db_pg_alloc_42_desc, __db_pg_free_desc,
    __db_pg_free_42_desc, __db_cksum_desc, __db_pg_freedata_desc,
    __db_pg_freedata_42_desc, __db_pg_init_desc, __db_pg_sort_44_desc,
    __db_pg_trunc_desc;

#ifdef __cplusplus
extern "C" {
#endif

/* Writers. */
LOGREC_PUT_WRITER_DECL(__db_addrem_write, DB_ADDREM_FIELDS);
LOGREC_PUT_WRITER_DECL(__db_big_write, DB_BIG_FIELDS);
LOGREC_PUT_WRITER_DECL(__db_ovref_write, DB_OVREF_FIELDS);
LOGREC_ENV_WRITER_DECL(__db_debug_write, DB_TXN, DB_DEBUG_FIELDS);
LOGREC_PUT_WRITER_DECL(__db_noop_write, DB_NOOP_FIELDS);
LOGREC_PUT_WRITER_DECL(__db_pg_alloc_write, DB_PG_ALLOC_FIELDS);
LOGREC_PUT_WRITER_DECL(__db_pg_free_write, DB_PG_FREE_FIELDS);
LOGREC_ENV_WRITER_DECL(__db_cksum_write, DB_TXN, DB_CKSUM_FIELDS);
LOGREC_PUT_WRITER_DECL(__db_pg_freedata_write, DB_PG_FREEDATA_FIELDS);
LOGREC_PUT_WRITER_DECL(__db_pg_init_write, DB_PG_INIT_FIELDS);
/* The list's entries in host order (nelem of them; NULL: none). */
int	__db_pg_trunc_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t meta, const DB_LSN *meta_lsn,
	    uint32_t last_free, const DB_LSN *last_lsn, uint32_t next_free,
	    uint32_t last_pgno, const DB_PGLIST_ENTRY *list, uint32_t nelem);

/*
 * What every access method's writers share: the record written for
 * handle dbp (durability from the flags and the handle, the file id from
 * its registry entry into *fileidp); a page image put into log byte
 * order, and the copies that made freed; the two puts of a record that
 * carries a page image (its members *image and *data).
 */
int	__db_rec_put(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
	    const LOGREC_DESC *desc, void *args, int32_t *fileidp);
int	__db_rec_put_page(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, const LOGREC_DESC *desc, void *args,
	    int32_t *fileidp);
int	__db_rec_image(DB *dbp, DBT *header, DBT *data, uint8_t **hbufp);
void	__db_rec_image_free(DB *dbp, uint8_t *hbuf, DBT *data);
int	__db_rec_put_image(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, const LOGREC_DESC *desc, void *args,
	    int32_t *fileidp, DBT *image, DBT *data);
int	__db_rec_put_page_image(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, const LOGREC_DESC *desc, void *args,
	    int32_t *fileidp, DBT *image, DBT *data);

/*
 * Readers: a body of size bytes; every stored length is bounded by the
 * body, a body that ends inside a field is EINVAL.
 */
int	__db_addrem_read(ENV *env, const void *rec, uint32_t size,
	    DB_ADDREM_ARGS **argpp);
int	__db_big_read(ENV *env, const void *rec, uint32_t size,
	    DB_BIG_ARGS **argpp);
int	__db_ovref_read(ENV *env, const void *rec, uint32_t size,
	    DB_OVREF_ARGS **argpp);
int	__db_relink_42_read(ENV *env, const void *rec, uint32_t size,
	    DB_RELINK_42_ARGS **argpp);
int	__db_debug_read(ENV *env, const void *rec, uint32_t size,
	    DB_DEBUG_ARGS **argpp);
int	__db_noop_read(ENV *env, const void *rec, uint32_t size,
	    DB_NOOP_ARGS **argpp);
int	__db_pg_alloc_read(ENV *env, const void *rec, uint32_t size,
	    DB_PG_ALLOC_ARGS **argpp);
int	__db_pg_alloc_42_read(ENV *env, const void *rec, uint32_t size,
	    DB_PG_ALLOC_42_ARGS **argpp);
int	__db_pg_free_read(ENV *env, const void *rec, uint32_t size,
	    DB_PG_FREE_ARGS **argpp);
int	__db_pg_free_42_read(ENV *env, const void *rec, uint32_t size,
	    DB_PG_FREE_42_ARGS **argpp);
int	__db_cksum_read(ENV *env, const void *rec, uint32_t size,
	    DB_CKSUM_ARGS **argpp);
int	__db_pg_freedata_read(ENV *env, const void *rec, uint32_t size,
	    DB_PG_FREEDATA_ARGS **argpp);
int	__db_pg_freedata_42_read(ENV *env, const void *rec, uint32_t size,
	    DB_PG_FREEDATA_42_ARGS **argpp);
int	__db_pg_init_read(ENV *env, const void *rec, uint32_t size,
	    DB_PG_INIT_ARGS **argpp);
int	__db_pg_sort_44_read(ENV *env, const void *rec, uint32_t size,
	    DB_PG_SORT_44_ARGS **argpp);
int	__db_pg_trunc_read(ENV *env, const void *rec, uint32_t size,
	    DB_PG_TRUNC_ARGS **argpp);

/* A list field as host-order entries (allocated; the caller frees). */
int	__db_pglist_decode(ENV *env, const DBT *list, DB_PGLIST_ENTRY **lpp,
	    uint32_t *nelemp);

/* Recovery (db/rec/db_rec.cpp, db/rec/db_rec_item.cpp, db/rec/db_rec_alloc.cpp). */
#define	DB_REC_FN(name)							\
int	name(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op, void *info)
DB_REC_FN(__db_addrem_recover);
DB_REC_FN(__db_big_recover);
DB_REC_FN(__db_ovref_recover);
DB_REC_FN(__db_relink_42_recover);
DB_REC_FN(__db_debug_recover);
DB_REC_FN(__db_noop_recover);
DB_REC_FN(__db_cksum_recover);
DB_REC_FN(__db_pg_alloc_recover);
DB_REC_FN(__db_pg_alloc_42_recover);
DB_REC_FN(__db_pg_free_recover);
DB_REC_FN(__db_pg_free_42_recover);
DB_REC_FN(__db_pg_freedata_recover);
DB_REC_FN(__db_pg_freedata_42_recover);
DB_REC_FN(__db_pg_init_recover);
DB_REC_FN(__db_pg_sort_44_recover);
DB_REC_FN(__db_pg_trunc_recover);

/*
 * What every page recovery function shares (db/rec/db_rec_util.cpp): the
 * record's file, its pages (a missing page is DB_PAGE_NOTFOUND, any
 * other failure the page error), the two LSN sequence checks, and the
 * image and item copies, bounded by the page.
 */
typedef struct __db_rec_ctx {
	ENV	*env;
	DB	*dbp;			/* The record's file. */
	DB_THREAD_INFO *ip;
	DB_LSN	 lsn;			/* The record's own LSN. */
	db_recops op;
} DB_REC_CTX;
int	__db_rec_file(ENV *env, const LOGREC_HEAD *hdr, int32_t fileid,
	    DB_REC_CTX *ctx, DB_LSN *lsnp, db_recops op, void *info,
	    int *skipp);
int	__db_rec_page_get(DB_REC_CTX *ctx, uint32_t pgno, uint32_t flags,
	    PAGE **pagepp);
int	__db_rec_page_create(DB_REC_CTX *ctx, uint32_t pgno,
	    uint32_t meta_last, PAGE **pagepp);
int	__db_rec_page_dirty(DB_REC_CTX *ctx, PAGE **pagepp);
int	__db_rec_page_put(DB_REC_CTX *ctx, PAGE **pagepp, int ret);
int	__db_rec_check_redo(DB_REC_CTX *ctx, int cmp_p, const DB_LSN *pagelsn,
	    const DB_LSN *before);
int	__db_rec_check_abort(DB_REC_CTX *ctx, int cmp_n,
	    const DB_LSN *pagelsn);
int	__db_rec_image_restore(DB_REC_CTX *ctx, PAGE *pagep, DBT *header,
	    DBT *data);
int	__db_rec_end(ENV *env, DBC *dbc, void *buf, void *argp, int ret);

/* What __db_rec_visit checks and how it decides. */
#define	DB_REC_CHECK_SEQ	0x1	/* Sequence check on redo. */
#define	DB_REC_CHECK_ABORT	0x2	/* Abort check. */
#define	DB_REC_CHECK_BOTH	(DB_REC_CHECK_SEQ | DB_REC_CHECK_ABORT)
#define	DB_REC_UNDO_ANY		0x4	/* Undo on every op that is not redo. */
#define	DB_REC_NO_DIRTY		0x8	/* Leave making it writable to the
					   caller. */
#define	DB_REC_CREATE		0x10	/* Make the page when it is missing. */
int	__db_rec_visit(DB_REC_CTX *ctx, uint32_t pgno, const DB_LSN *before,
	    uint32_t how, int *actp, PAGE **pagepp);
void	__db_rec_stamp(DB_REC_CTX *ctx, PAGE *p, int act,
	    const DB_LSN *before);

int	__db_register_recovery(ENV *env, DB_RECOVERY_TABLE *table);
int	__db_register_recovery_old(ENV *env, DB_RECOVERY_TABLE *table,
	    uint32_t log_version);

#ifdef __cplusplus
}

/*
 * THE FRAME OF A RECOVERY FUNCTION.  Every recovery function (a
 * DB_REC_FN) reads its record, finds the record's file and, for a page
 * record, its recovery cursor, does what is its own, and then puts back
 * the pages it still holds, closes the cursor, frees the record and, when
 * it succeeded, hands on the transaction's previous LSN.  The pair
 *	DB_REC_BEGIN(ARGS, readf, dbcp)
 *		declares ret, argp (the record read by readf into an ARGS),
 *		ctx (its file, thread, LSN and operation) and pagep, the
 *		page the function holds (NULL); with dbcp not
 *		NULL the recovery cursor is opened into *dbcp.  A file
 *		removed since the record was written passes the record over:
 *		the function returns 0, the previous LSN handed on.
 *	DB_REC_END(dbc, buf, &page, ...)
 *		hands on the previous LSN, then at label err puts back pagep
 *		and each other page named that is still held, closes dbc and
 *		frees buf and
 *		the record; the first error wins.
 * frames a page record.  The records that name no file (transactions,
 * file operations, in-memory databases, registrations) use
 *	DB_REC_ARGS_BEGIN(ARGS, readf)	ret and argp only;
 *	DB_REC_ARGS_END()		the LSN handed on, err, the record
 *					freed;
 *	DB_REC_ARGS_FREE()		err and the record freed only, for
 *					the records whose function sets
 *					*lsnp itself.
 * Both ends set *lsnp on the path that falls into them; a function that
 * passes a record over without acting jumps to a label before the end.
 */
template <typename ARGS>
static inline int
__db_rec_begin(ENV *env, const DBT *rec,
    int (*readf)(ENV *, const void *, uint32_t, ARGS **), DB_REC_CTX *ctx,
    DB_LSN *lsnp, db_recops op, void *info, DBC **dbcp, ARGS **argpp)
{
	int ret, skip;

	DB_RET(readf(env, rec->data, rec->size, argpp));
	DB_ERR(__db_rec_file(env, &(*argpp)->hdr, (*argpp)->fileid, ctx,
	    lsnp, op, info, &skip));
	if (skip) {
		__os_free(env, *argpp);
		*argpp = NULL;
		return (0);
	}
	if (dbcp != NULL)
		DB_ERR(__db_cursor_int(ctx->dbp, ctx->ip, NULL, DBC_RECOVER,
		    dbcp));
	return (0);
err:	__os_free(env, *argpp);
	*argpp = NULL;
	return (ret);
}

static inline int
__db_rec_put_pages(DB_REC_CTX *, int ret)
{
	return (ret);
}

template <typename... PAGES>
static inline int
__db_rec_put_pages(DB_REC_CTX *ctx, int ret, PAGE **pagepp, PAGES... rest)
{
	ret = __db_rec_page_put(ctx, pagepp, ret);
	return (__db_rec_put_pages(ctx, ret, rest...));
}

#define	DB_REC_BEGIN(ARGS, readf, dbcp)					\
	ARGS *argp;							\
	DB_REC_CTX ctx;							\
	[[maybe_unused]] PAGE *pagep = NULL;				\
	int ret = 0;							\
	DB_RET(__db_rec_begin(env, rec, readf, &ctx, lsnp, op, info,	\
	    dbcp, &argp));						\
	if (argp == NULL)						\
		return (0)
#define	DB_REC_END(dbc, buf, ...)					\
	*lsnp = argp->hdr.prev_lsn;					\
err: __attribute__((unused));						\
	return (__db_rec_end(env, dbc, buf, argp,			\
	    __db_rec_put_pages(&ctx, ret, &pagep, ##__VA_ARGS__)))

#define	DB_REC_ARGS_BEGIN(ARGS, readf)					\
	ARGS *argp;							\
	int ret = 0;							\
	DB_RET(readf(env, rec->data, rec->size, &argp))
#define	DB_REC_ARGS_END()						\
	*lsnp = argp->hdr.prev_lsn;					\
	DB_REC_ARGS_FREE()
#define	DB_REC_ARGS_FREE()						\
err: __attribute__((unused));						\
	__os_free(env, argp);						\
	return (ret)

/*
 * DB_REC_APPLY(name, readf, applyf, old) --
 *	A recovery function whose own part is applyf(ctx, argp, old), run
 *	inside the frame; old says the record came in an older form.
 */
template <typename ARGS>
static inline int
__db_rec_run(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op, void *info,
    int (*readf)(ENV *, const void *, uint32_t, ARGS **),
    int (*applyf)(DB_REC_CTX *, ARGS *, int), int old)
{
	DB_REC_BEGIN(ARGS, readf, NULL);
	DB_ERR(applyf(&ctx, argp, old));
	DB_REC_END(NULL, NULL);
}

/*
 * DB_REC_VIA(name, fn, ...) --
 *	A recovery function that is fn(env, rec, lsnp, op, info, ...): one
 *	body shared by the forms of a record, told apart by the arguments.
 */
#define	DB_REC_VIA(name, fn, ...)					\
DB_REC_FN(name)								\
{									\
	return (fn(env, rec, lsnp, op, info, __VA_ARGS__));		\
}

#define	DB_REC_APPLY(name, readf, applyf, old)				\
DB_REC_FN(name)								\
{									\
	return (__db_rec_run(env, rec, lsnp, op, info, readf, applyf,	\
	    old));							\
}
#endif
#endif /* !KDB_DB_DB_REC_H */
