/*
 * txn/txn_recover.h --
 *	Checkpoints (txn_chkpt.cpp), the recovery functions of the
 *	transaction records (txn_recover_rec.cpp) and the hand-back of
 *	prepared transactions after recovery (txn_prepared.cpp).
 */
#ifndef KDB_TXN_TXN_RECOVER_H
#define KDB_TXN_TXN_RECOVER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Checkpoints (txn_chkpt.cpp). */
int	__txn_checkpoint_pp(DB_ENV *dbenv, uint32_t kbytes, uint32_t minutes,
	    uint32_t flags);
int	__txn_take_checkpoint(ENV *env, uint32_t kbytes, uint32_t minutes,
	    uint32_t flags);
int	__txn_lowest_active_lsn(ENV *env, DB_LSN *lsnp);
int	__txn_last_ckp_lsn(ENV *env, DB_LSN *lsnp);
int	__txn_record_ckp_lsn(ENV *env, const DB_LSN *lsnp);

/* Recovery of the transaction records (txn_recover_rec.cpp). */
int	__txn_regop_recover(ENV *, DBT *, DB_LSN *, db_recops, void *);
int	__txn_regop_42_recover(ENV *, DBT *, DB_LSN *, db_recops, void *);
int	__txn_ckp_recover(ENV *, DBT *, DB_LSN *, db_recops, void *);
int	__txn_ckp_42_recover(ENV *, DBT *, DB_LSN *, db_recops, void *);
int	__txn_recycle_recover(ENV *, DBT *, DB_LSN *, db_recops, void *);
int	__txn_restore_prepared(ENV *env, DB_LSN *lsnp,
	    TXN_PREPARE_ARGS *argp);

/* Prepared transactions after recovery (txn_prepared.cpp). */
int	__txn_recover_pp(DB_ENV *dbenv, DB_PREPLIST *preplist,
	    uint32_t count, uint32_t *retp, uint32_t flags);
int	__txn_collect_prepared(ENV *env, DB_PREPLIST *preplist,
	    uint32_t count, uint32_t *retp, uint32_t flags);
int	__txn_find_prepared_in_log(ENV *env, DB_THREAD_INFO *ip,
	    const DB_LSN *min_lsn, int force);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_TXN_TXN_RECOVER_H */
