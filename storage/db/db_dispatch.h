/*
 * db/db_dispatch.h --
 *	The recovery dispatch: handlers indexed by log-record type, and the
 *	recovery transaction table that handlers share while one pass runs
 *	(db/db_dispatch.cpp).  For now the table holds what the undo of an
 *	aborting transaction needs: the record being undone, the thread,
 *	and the stack of LSNs at which the parent's chain resumes after a
 *	committed child's chain.
 */
#ifndef KDB_DB_DB_DISPATCH_H
#define KDB_DB_DB_DISPATCH_H

/* Record types above this are refused by __db_add_recovery_int. */
#define	DB_RECTYPE_MAX		9999

/*
 * DB_RECTXN_TABLE --
 *	Owned by the pass (or the aborting transaction family) that created
 *	it; used by one thread at a time.
 */
typedef struct __db_rectxn_table {
	void	*txn;			/* TXN_RECORD being undone. */
	DB_THREAD_INFO *thread_info;
	DB_LSN	*lsn_list;		/* Pushed LSNs, oldest first. */
	uint32_t lsn_count;
	uint32_t lsn_slots;
} DB_RECTXN_TABLE;

#ifdef __cplusplus
extern "C" {
#endif

int	__db_add_recovery_int(ENV *env, DB_RECOVERY_TABLE *table,
	    DB_RECOVER_FN fn, uint32_t rectype);
int	__db_dispatch(ENV *env, DB_RECOVERY_TABLE *table, DBT *rec,
	    DB_LSN *lsnp, db_recops op, void *info);
int	__db_rectxn_create(ENV *env, DB_THREAD_INFO *ip, uint32_t low,
	    uint32_t high, DB_RECTXN_TABLE **tablep);
void	__db_rectxn_destroy(ENV *env, DB_RECTXN_TABLE *table);
int	__db_rectxn_lsn_push(ENV *env, DB_RECTXN_TABLE *table,
	    const DB_LSN *lsnp);
int	__db_rectxn_lsn_pop(ENV *env, DB_RECTXN_TABLE *table, DB_LSN *lsnp);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_DB_DISPATCH_H */
