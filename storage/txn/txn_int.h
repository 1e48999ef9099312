/*
 * txn/txn_int.h --
 *	What only the transaction manager's files share: ids, handle and
 *	event helpers, the record writers and readers, and statistics.
 */
#ifndef KDB_TXN_TXN_INT_H
#define KDB_TXN_TXN_INT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Region and id space (txn_region.cpp). */
size_t	__txn_region_size(ENV *env);
int	__txn_id_set(ENV *env, uint32_t cur_txnid, uint32_t max_txnid);
uint32_t __txn_next_id(ENV *env, DB_TXNREGION *region, uint32_t sno);
void	__txn_id_fast_set(DB_TXNREGION *region);
int	__txn_id_space_refill(ENV *env);
int	__txn_alloc_lock(ENV *env);
int	__txn_alloc_unlock(ENV *env);
/* For assertions: the caller holds region_mutex, or a stripe's mutex. */
#define	TXN_ALLOC_HELD(env)						\
	MUTEX_IS_OWNED(env, (env)->tx_handle->region->region_mutex)
/* Both arguments are pasted into the expansion and env appears twice, so pass expressions without
   side effects. sno indexes stripes[] directly with no range check here. */
#define	TXN_STRIPE_HELD(env, sno)					\
	MUTEX_IS_OWNED(env, (env)->tx_handle->region->stripes[sno].mutex)
size_t	__txn_record_space(ENV *env);
int	__txn_record_new(DB_TXNMGR *mgr, TXN_RECORD **tdp);
void	__txn_record_free(DB_TXNMGR *mgr, TXN_RECORD *td);
/* The region lock takes every stripe, so a walk of the active records under it shuts out a holder
   of any single stripe. */
int	__txn_stripe_lock(ENV *env, uint32_t stripe);
int	__txn_stripe_unlock(ENV *env, uint32_t stripe);
uint32_t __txn_my_stripe(void);
uint32_t __txn_active_count(DB_TXNREGION *region);
void	__txn_active_reset(ENV *env, DB_TXNREGION *region);
/* Callers take the region lock before the first record and keep it until the walk ends with NULL,
   because each step starts from the record before it. The failure check drops the lock to abort a
   transaction and then starts again from here. */
TXN_RECORD *__txn_active_first(ENV *env);
TXN_RECORD *__txn_active_next(ENV *env, TXN_RECORD *td);
void	__txn_stripe_counts(DB_TXNREGION *region, uint64_t *beginsp,
	    uint64_t *commitsp, uint64_t *abortsp);

/* The transaction lifecycle (txn.cpp). */
int	__txn_begin_pp(DB_ENV *dbenv, DB_TXN *parent, DB_TXN **txnpp,
	    uint32_t flags);
int	__txn_record_alloc(DB_TXN *txn);
/* The callers pass a zeroed DB_TXN they allocated and free it themselves if this fails. On success
   they set the ownership and sync flags before linking the handle. */
int	__txn_continue_handle(ENV *env, DB_TXN *txn, TXN_RECORD *td);
int	__txn_discard_handle(DB_TXN *txn, uint32_t flags);
int	__txn_handle_drop(DB_TXN *txn, int count_discard);
int	__txn_check_state(DB_TXN *txn, int op);
int	__txn_count_active(ENV *env, uint32_t sno, int begin, int alloc_held);
int	__txn_check_no_active_child(ENV *env, uint32_t rectype, DB_TXN *txn);
void	__txn_list_append(DB_TXNMGR *mgr, DB_TXN *txn);
/* Called after the region lock is released, since linking takes a stripe mutex itself. The failure
   check links a parent before building its children, so that region close can find the family if a
   later step fails. */
int	__txn_handle_link(ENV *env, DB_TXN *txn);
DB_TXN	*__txn_list_first(DB_TXNMGR *mgr);

/* Deferred events and file references (txn_util.cpp). */
int	__txn_run_events(ENV *env, DB_TXN *txn, uint32_t opcode,
	    int preparing);
void	__txn_free_events(ENV *env, DB_TXN *txn);
int	__txn_track_fname(ENV *env, DB_TXN *txn, FNAME *fnp);
int	__txn_release_fnames(ENV *env, DB_TXN *txn);

/* Log records (txn_rec.cpp). */
extern const LOGREC_DESC __txn_regop_desc, __txn_regop_42_desc,
    __txn_ckp_desc, __txn_ckp_42_desc, __txn_child_desc,
    __txn_xa_regop_42_desc, __txn_prepare_desc, __txn_recycle_desc;
LOGREC_ENV_WRITER_DECL(__txn_regop_write, DB_TXN, TXN_REGOP_FIELDS);
/* A checkpoint belongs to no transaction and passes a NULL DB_TXN. With the log ending at [3 500]
   and the oldest active transaction begun at [2 900], the record carries checkpoint LSN [2 900],
   while the region's last_ckp gets the record's own, later LSN. */
LOGREC_ENV_WRITER_DECL(__txn_ckp_write, DB_TXN, TXN_CKP_FIELDS);
LOGREC_ENV_WRITER_DECL(__txn_child_write, DB_TXN, TXN_CHILD_FIELDS);
LOGREC_ENV_WRITER_DECL(__txn_prepare_write, DB_TXN, TXN_PREPARE_FIELDS);
LOGREC_ENV_WRITER_DECL(__txn_recycle_write, DB_TXN, TXN_RECYCLE_FIELDS);
int	__txn_regop_read(ENV *env, const void *rec, uint32_t size,
	    TXN_REGOP_ARGS **argpp);
int	__txn_regop_42_read(ENV *env, const void *rec, uint32_t size,
	    TXN_REGOP_42_ARGS **argpp);
int	__txn_ckp_42_read(ENV *env, const void *rec, uint32_t size,
	    TXN_CKP_42_ARGS **argpp);
int	__txn_child_read(ENV *env, const void *rec, uint32_t size,
	    TXN_CHILD_ARGS **argpp);
int	__txn_xa_regop_42_read(ENV *env, const void *rec, uint32_t size,
	    TXN_XA_REGOP_42_ARGS **argpp);
int	__txn_prepare_read(ENV *env, const void *rec, uint32_t size,
	    TXN_PREPARE_ARGS **argpp);
int	__txn_recycle_read(ENV *env, const void *rec, uint32_t size,
	    TXN_RECYCLE_ARGS **argpp);
/* Shares its signature with __txn_child_recover, so one function pointer type fits both. */
int	__txn_prepare_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
	    void *info);
int	__txn_child_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
	    void *info);

/* Statistics (txn_stat.cpp). */
int	__txn_stat_pp(DB_ENV *dbenv, DB_TXN_STAT **statp, uint32_t flags);
/* Shared because __txn_dbenv_methods installs it in the environment's method table. */
int	__txn_stat_print_pp(DB_ENV *dbenv, uint32_t flags);
int	__txn_stat_collect(ENV *env, DB_TXN_STAT **statp, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_TXN_TXN_INT_H */
