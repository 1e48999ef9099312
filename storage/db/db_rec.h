/*
 * db/db_rec.h --
 *	The generic records of the database layer that name no page
 *	(db/db_rec.cpp): the debug record, which DB_ENV->log_printf and
 *	DB_TXN->set_name write, and its recovery.
 *
 * RECORD BODY.  After the 16-byte common head (log/logrec.h), fields in
 * this order; U is a little-endian u32, I an i32, D a u32 length and its
 * bytes.
 *	type name	fixed  fields
 *	  47 debug	 36    op D ("DIAGNOSTIC" for a text), fileid I (-1:
 *			       no file), key D (the text, without its
 *			       terminating zero), data D, arg_flags U
 *	Recovery changes nothing for it: the record only hands on its
 *	transaction's previous LSN.
 */
#ifndef KDB_DB_DB_REC_H
#define KDB_DB_DB_REC_H

#define	DB___db_debug		47

typedef struct __db_debug_args {
	LOGREC_HEAD hdr;
	DBT	 op;
	int32_t	 fileid;
	uint32_t pad;
	DBT	 key;
	DBT	 data;
	uint32_t arg_flags;
} DB_DEBUG_ARGS;

#ifdef __cplusplus
extern "C" {
#endif

int	__db_debug_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, const DBT *op, int32_t fileid, const DBT *key,
	    const DBT *data, uint32_t arg_flags);
int	__db_debug_read(ENV *env, const void *rec, uint32_t size,
	    DB_DEBUG_ARGS **argpp);
int	__db_debug_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
	    void *info);

int	__db_register_recovery(ENV *env, DB_RECOVERY_TABLE *table);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_DB_REC_H */
