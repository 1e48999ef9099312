/*
 * db/rec/db_rec.cpp --
 *	The generic records of the database layer (layouts in db/rec/db_rec.h):
 *	their writers and readers as field tables of the shared record form
 *	(log/logrec.h), the recovery of the records that name no page
 *	(debug, cksum), and the registration of every recovery function.
 *
 *	A writer for a handle takes the record's file id from the handle's
 *	registry entry; a handle that is not durable writes nothing outside
 *	a transaction and only the flagged copy inside one.  Page images are
 *	little-endian in the log: a big-endian host converts them on write
 *	(here) and on read (in recovery).
 */
#include "kdb_int.h"

/*
 * Every record type but addrem and cksum, the old forms (no writer) last.
 * pg_free and pg_freedata are one structure, data only in the second;
 * pg_trunc's writer takes its list in host order (below).
 */
#define	DB_RECORDS(R)							\
	R(__db, big, DB___db_big, DB_BIG_ARGS, DB_BIG_FIELDS,		\
	    PUT, __db_rec_put)						\
	R(__db, ovref, DB___db_ovref, DB_OVREF_ARGS, DB_OVREF_FIELDS,	\
	    PUT, __db_rec_put)						\
	R(__db, debug, DB___db_debug, DB_DEBUG_ARGS, DB_DEBUG_FIELDS,	\
	    ENV, DB_TXN, __txn_logrec_write)				\
	R(__db, noop, DB___db_noop, DB_NOOP_ARGS, DB_NOOP_FIELDS,	\
	    PUT, __db_rec_put)						\
	R(__db, pg_alloc, DB___db_pg_alloc, DB_PG_ALLOC_ARGS,		\
	    DB_PG_ALLOC_FIELDS, PUT, __db_rec_put)			\
	R(__db, pg_free, DB___db_pg_free, DB_PG_FREE_ARGS,		\
	    DB_PG_FREE_FIELDS, IMAGE, __db_rec_put_image, &a.header,	\
	    NULL)							\
	R(__db, pg_freedata, DB___db_pg_freedata, DB_PG_FREEDATA_ARGS,	\
	    DB_PG_FREEDATA_FIELDS, IMAGE, __db_rec_put_image, &a.header, \
	    &a.data)							\
	R(__db, pg_init, DB___db_pg_init, DB_PG_INIT_ARGS,		\
	    DB_PG_INIT_FIELDS, IMAGE, __db_rec_put_image, &a.header,	\
	    &a.data)							\
	R(__db, pg_trunc, DB___db_pg_trunc, DB_PG_TRUNC_ARGS,		\
	    DB_PG_TRUNC_FIELDS, NONE)					\
	R(__db, relink_42, DB___db_relink_42, DB_RELINK_42_ARGS,	\
	    DB_RELINK_42_FIELDS, NONE)					\
	R(__db, pg_alloc_42, DB___db_pg_alloc, DB_PG_ALLOC_42_ARGS,	\
	    DB_PG_ALLOC_42_FIELDS, NONE)				\
	R(__db, pg_free_42, DB___db_pg_free, DB_PG_FREE_42_ARGS,	\
	    DB_PG_FREE_42_FIELDS, NONE)					\
	R(__db, pg_freedata_42, DB___db_pg_freedata,			\
	    DB_PG_FREEDATA_42_ARGS, DB_PG_FREEDATA_42_FIELDS, NONE)	\
	R(__db, pg_sort_44, DB___db_pg_sort_44, DB_PG_SORT_44_ARGS,	\
	    DB_PG_SORT_44_FIELDS, NONE)
LOGREC_RECORDS(DB_RECORDS)

/* The item record, two of every put: its own field writer. */
LOGREC_FIELDS(__db_addrem_fields, DB_ADDREM_ARGS, DB_ADDREM_FIELDS);
LOGREC_CODEC(__db_addrem_codec, DB_ADDREM_ARGS, DB_ADDREM_FIELDS);
const LOGREC_DESC __db_addrem_desc = LOGREC_DESC_CODEC_OF(DB___db_addrem,
    "__db_addrem", DB_ADDREM_ARGS, __db_addrem_fields, __db_addrem_codec);
LOGREC_READER(__db_addrem_read, DB_ADDREM_ARGS, __db_addrem_desc)
LOGREC_PUT_WRITER(__db_addrem_write, DB_ADDREM_ARGS, DB_ADDREM_FIELDS,
    __db_rec_put, __db_addrem_desc)

/* A page that failed its checksum: the head alone. */
const LOGREC_DESC __db_cksum_desc = { DB___db_cksum, "__db_cksum",
    sizeof(DB_CKSUM_ARGS), NULL, 0 };
LOGREC_READER(__db_cksum_read, DB_CKSUM_ARGS, __db_cksum_desc)
LOGREC_ENV_WRITER(__db_cksum_write, DB_TXN, DB_CKSUM_ARGS, DB_CKSUM_FIELDS,
    __txn_logrec_write, __db_cksum_desc)

/*
 * __db_rec_put --
 *	Write a record of handle dbp: durability from the flags and the
 *	handle, the file id from the handle's registry entry into *fileidp.
 */
int
__db_rec_put(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const LOGREC_DESC *desc, void *args, int32_t *fileidp)
{
	ENV *env;

	env = dbp->env;
	if (dbp->flags & DB_AM_NOT_DURABLE)
		flags |= LOG_PUT_NOT_DURABLE;
	if ((flags & LOG_PUT_NOT_DURABLE) && txn == NULL)
		return (0);
	/* A temporary database has no registration: it is never logged. */
	if (dbp->log_filename == NULL && (flags & LOG_PUT_NOT_DURABLE)) {
		if (ret_lsnp != NULL)
			NOT_LOGGED_LSN_SET(ret_lsnp);
		return (0);
	}
	DB_ASSERT(env, dbp->log_filename != NULL);
	if (dbp->log_filename->id == DB_LOGFILEID_INVALID &&
	    __rep_configured(env))
		DB_RET(__dbreg_assign_id_on_demand(dbp));
	*fileidp = dbp->log_filename->id;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags, desc, args));
}

/*
 * __db_rec_put_page --
 *	__db_rec_put for a writer whose ret_lsnp is the changed page's LSN:
 *	a change that is not logged at all (not durable, no transaction)
 *	leaves the not-logged LSN on the page, not an older real one that
 *	recovery would take for the page's last logged change.
 */
int
__db_rec_put_page(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const LOGREC_DESC *desc, void *args, int32_t *fileidp)
{
	if (txn == NULL && ((flags & LOG_PUT_NOT_DURABLE) ||
	    (dbp->flags & DB_AM_NOT_DURABLE))) {
		if (ret_lsnp != NULL)
			NOT_LOGGED_LSN_SET(ret_lsnp);
		return (0);
	}
	return (__db_rec_put(dbp, txn, ret_lsnp, flags, desc, args, fileidp));
}

/*
 * A page image (header, and item bytes when data is given) in log byte
 * order: on a big-endian host, copies converted into *hbufp (and data's
 * own buffer), which the writer frees; on a little-endian host the
 * caller's bytes as they are.
 */
int
__db_rec_image(DB *dbp, DBT *header, DBT *data, uint8_t **hbufp)
{
	ENV *env;
	int ret;

	*hbufp = NULL;
	if (!__db_isbigendian() || header->size == 0)
		return (0);
	env = dbp->env;
	DB_RET(__os_malloc(env, header->size, hbufp));
	memcpy(*hbufp, header->data, header->size);
	if ((ret = __db_swap_logged_page(dbp, *hbufp, header->size,
	    data != NULL && data->size != 0 ? data : NULL, 0)) != 0) {
		__os_free(env, *hbufp);
		*hbufp = NULL;
		return (ret);
	}
	header->data = *hbufp;
	return (0);
}

void
__db_rec_image_free(DB *dbp, uint8_t *hbuf, DBT *data)
{
	__os_free(dbp->env, hbuf);
	if (data != NULL && (data->flags & DB_DBT_APPMALLOC))
		__os_free(dbp->env, data->data);
}

typedef int (*db_rec_put_fn)(DB *, DB_TXN *, DB_LSN *, uint32_t,
    const LOGREC_DESC *, void *, int32_t *);

/*
 * __db_rec_image_put --
 *	Write, through put, a record whose page image is *image (with its
 *	item bytes in *data, when given) in log byte order.  *data is the
 *	writer's copy of the caller's item: its flags are cleared, so that
 *	only a buffer the conversion made is freed after the write.
 */
static int
__db_rec_image_put(db_rec_put_fn put, DB *dbp, DB_TXN *txn,
    DB_LSN *ret_lsnp, uint32_t flags, const LOGREC_DESC *desc, void *args,
    int32_t *fileidp, DBT *image, DBT *data)
{
	uint8_t *hbuf;
	int ret;

	if (data != NULL)
		data->flags = 0;
	DB_RET(__db_rec_image(dbp, image, data, &hbuf));
	ret = put(dbp, txn, ret_lsnp, flags, desc, args, fileidp);
	__db_rec_image_free(dbp, hbuf, data);
	return (ret);
}

/*
 * __db_rec_put_image --
 *	__db_rec_put of a record that carries a page image.
 */
int
__db_rec_put_image(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const LOGREC_DESC *desc, void *args, int32_t *fileidp, DBT *image,
    DBT *data)
{
	return (__db_rec_image_put(__db_rec_put, dbp, txn, ret_lsnp, flags,
	    desc, args, fileidp, image, data));
}

/*
 * __db_rec_put_page_image --
 *	__db_rec_put_page of a record that carries a page image: a change
 *	not logged at all leaves the not-logged LSN at ret_lsnp.
 */
int
__db_rec_put_page_image(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, const LOGREC_DESC *desc, void *args, int32_t *fileidp,
    DBT *image, DBT *data)
{
	return (__db_rec_image_put(__db_rec_put_page, dbp, txn, ret_lsnp,
	    flags, desc, args, fileidp, image, data));
}

/* The record as logged, its list already in log byte order. */
static LOGREC_PUT_WRITER(__db_pg_trunc_put, DB_PG_TRUNC_ARGS,
    DB_PG_TRUNC_FIELDS, __db_rec_put, __db_pg_trunc_desc)

/*
 * __db_pg_trunc_write --
 *	The list goes to the log as little-endian entries.
 */
int
__db_pg_trunc_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t meta, const DB_LSN *meta_lsn, uint32_t last_free,
    const DB_LSN *last_lsn, uint32_t next_free, uint32_t last_pgno,
    const DB_PGLIST_ENTRY *list, uint32_t nelem)
{
	DBT logged;
	uint8_t *buf, *p;
	uint32_t i;
	int ret;

	memset(&logged, 0, sizeof(logged));
	buf = NULL;
	if (nelem != 0) {
		DB_RET(__os_malloc(dbp->env,
		    (size_t)nelem * DB_PGLIST_LOGSIZE, &buf));
		for (p = buf, i = 0; i < nelem; ++i, p += DB_PGLIST_LOGSIZE) {
			__logrec_put32(p, list[i].pgno);
			__logrec_put32(p + 4, list[i].next_pgno);
			__logrec_put32(p + 8, list[i].lsn.file);
			__logrec_put32(p + 12, list[i].lsn.offset);
		}
		logged.data = buf;
		logged.size = nelem * DB_PGLIST_LOGSIZE;
	}
	ret = __db_pg_trunc_put(dbp, txn, ret_lsnp, flags, meta, meta_lsn,
	    last_free, last_lsn, next_free, last_pgno, &logged);
	__os_free(dbp->env, buf);
	return (ret);
}

/*
 * __db_pglist_decode --
 *	The entries of a logged list in host order; a list whose length is
 *	not a whole number of entries is a damaged record.
 */
int
__db_pglist_decode(ENV *env, const DBT *list, DB_PGLIST_ENTRY **lpp,
    uint32_t *nelemp)
{
	DB_PGLIST_ENTRY *lp;
	const uint8_t *p;
	uint32_t i, n;

	*lpp = NULL;
	*nelemp = 0;
	if (list->size % DB_PGLIST_LOGSIZE != 0) {
		__db_errx(env, "free-page list of %lu bytes is damaged",
		    (unsigned long)list->size);
		return (EINVAL);
	}
	if ((n = list->size / DB_PGLIST_LOGSIZE) == 0)
		return (0);
	DB_RET(__os_malloc(env, (size_t)n * sizeof(*lp), &lp));
	for (p = (const uint8_t *)list->data, i = 0; i < n;
	    ++i, p += DB_PGLIST_LOGSIZE) {
		lp[i].pgno = __logrec_get32(p);
		lp[i].next_pgno = __logrec_get32(p + 4);
		lp[i].lsn.file = __logrec_get32(p + 8);
		lp[i].lsn.offset = __logrec_get32(p + 12);
	}
	*lpp = lp;
	*nelemp = n;
	return (0);
}

/*
 * __db_debug_recover --
 *	A debug record touches no file or page under any operation: hand on
 *	the transaction's previous LSN, so that an abort or the backward pass
 *	goes on along the chain.
 */
DB_REC_FN(__db_debug_recover)
{
	(void)op;
	(void)info;
	DB_REC_ARGS_BEGIN(DB_DEBUG_ARGS, __db_debug_read);
	DB_REC_ARGS_END();
}

/*
 * __db_cksum_recover --
 *	A page failed its checksum: only a catastrophic recovery, which
 *	starts from a backup, may go past it.
 */
int
__db_cksum_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	DB_CKSUM_ARGS *argp;

	(void)lsnp;
	(void)op;
	(void)info;
	DB_RET(__db_cksum_read(env, rec->data, rec->size, &argp));
	__os_free(env, argp);
	if (env->flags & ENV_RECOVER_FATAL)
		return (0);
	__db_errx(env, "Checksum failure requires catastrophic recovery");
	return (__env_panic(env, DB_RUNRECOVERY));
}

/* The recovery functions, in entry order. */
static const DB_RECOVERY_ENTRY __db_recovery_fns[] = {
	{ __db_addrem_recover, DB___db_addrem },
	{ __db_big_recover, DB___db_big },
	{ __db_ovref_recover, DB___db_ovref },
	{ __db_debug_recover, DB___db_debug },
	{ __db_noop_recover, DB___db_noop },
	{ __db_pg_alloc_recover, DB___db_pg_alloc },
	{ __db_pg_free_recover, DB___db_pg_free },
	{ __db_cksum_recover, DB___db_cksum },
	{ __db_pg_freedata_recover, DB___db_pg_freedata },
	{ __db_pg_init_recover, DB___db_pg_init },
	{ __db_pg_trunc_recover, DB___db_pg_trunc },
};
static const DB_RECOVERY_ENTRY __db_recovery_fns_v8[] = {
	{ __db_relink_42_recover, DB___db_relink_42 },
	{ __db_pg_alloc_42_recover, DB___db_pg_alloc },
	{ __db_pg_free_42_recover, DB___db_pg_free },
	{ __db_pg_freedata_42_recover, DB___db_pg_freedata },
};
static const DB_RECOVERY_ENTRY __db_recovery_fns_v14[] = {
	{ __db_pg_sort_44_recover, DB___db_pg_sort_44 },
};

/*
 * __db_register_recovery --
 *	Enter the recovery functions of the database layer's records.
 */
int
__db_register_recovery(ENV *env, DB_RECOVERY_TABLE *table)
{
	return (DB_ADD_RECOVERY_LIST(env, table, __db_recovery_fns));
}

/*
 * __db_register_recovery_old --
 *	Over the current entries, the functions of the older record forms
 *	of a log of format version log_version.
 */
int
__db_register_recovery_old(ENV *env, DB_RECOVERY_TABLE *table,
    uint32_t log_version)
{
	if (log_version == 8)
		return (DB_ADD_RECOVERY_LIST(env, table, __db_recovery_fns_v8));
	if (log_version == 14 || log_version == 15)
		return (DB_ADD_RECOVERY_LIST(env, table, __db_recovery_fns_v14));
	return (0);
}
