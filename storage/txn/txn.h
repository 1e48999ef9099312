/*
 * txn/txn.h --
 *	Transactions as the environment sees them: handle defaults, region
 *	open and close, id restart, failure-check abort of dead threads'
 *	transactions and the DB_ENV->txn_* and set_tx_* methods
 *	(txn/txn_method.cpp).
 *
 *	Until transactions are built, the region calls succeed without a
 *	region (tx_handle stays NULL) and the operations report that the
 *	environment was not configured for transactions.
 */
#ifndef KDB_TXN_TXN_H
#define KDB_TXN_TXN_H

#ifdef __cplusplus
extern "C" {
#endif

int	__txn_env_defaults(DB_ENV *dbenv);
void	__txn_env_free_config(DB_ENV *dbenv);
int	__txn_region_open(ENV *env, int create_ok);
int	__txn_region_close(ENV *env);
int	__txn_close_restored_files(ENV *env);
int	__txn_restart_ids(ENV *env);
int	__txn_failchk_abort_dead(ENV *env);
uint32_t __txn_mutexes_needed(ENV *env);
int	__txn_print_stats(ENV *env, uint32_t flags);

/* Installs the transaction manager's slots of the method table. */
void	__txn_dbenv_methods(DB_ENV *dbenv);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_TXN_TXN_H */
