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

/*
 * DB_TXN --
 *	A transaction handle: the fields the cache reads.  The transaction
 *	manager owns the handle; the cache only reads it.
 */
struct __db_txn {
	DB_TXN	*parent;		/* Parent, NULL at top level. */
	struct __db_txn_record *record; /* Shared record, NULL for none. */
	uint32_t txnid;
	uint32_t pad;
	void	*locker;		/* The transaction's locker. */
	void	*mgrp;			/* Its transaction manager. */
#define	TXN_CDSGROUP		0x0002	/* Concurrent-data-store group. */
#define	TXN_DEADLOCK		0x0008	/* Deadlock returned, unresolved. */
#define	TXN_PRIVATE		0x0100	/* The environment's own txn. */
#define	TXN_SNAPSHOT		0x1000	/* Snapshot isolation. */
	uint32_t flags;
};

/*
 * TXN_RECORD --
 *	The shared record of one transaction, as the cache reads and writes
 *	it.  Addressed by its transaction-region offset (__txn_record_addr).
 *
 *	read_lsn	snapshot read LSN; both halves 0xFFFFFFFF until the
 *			first multiversion read sets it (the reading
 *			transaction's own thread)
 *	visible_lsn	versions made by the transaction are visible from
 *			here; the maximum LSN until it commits
 *	mvcc_ref	buffer versions owned; mvcc_mutex
 *	mvcc_mutex	"txn mvcc"; 0 until the cache allocates it
 *	status		TXN_RECORD_* (set by the transaction manager)
 */
typedef struct __db_txn_record {
	DB_LSN	 read_lsn;
	DB_LSN	 visible_lsn;
	uint32_t mvcc_ref;
	db_mutex_t mvcc_mutex;
#define	TXN_RECORD_RUNNING	1
#define	TXN_RECORD_COMMITTED	2
#define	TXN_RECORD_ABORTED	3
	uint32_t status;
	uint32_t pad;
} TXN_RECORD;

/* The maximum LSN: not yet visible to anybody. */
#define	MAX_LSN(lsn)	((lsn).file = (lsn).offset = 0xFFFFFFFFU)
#define	IS_MAX_LSN(lsn)							\
	((lsn).file == 0xFFFFFFFFU && (lsn).offset == 0xFFFFFFFFU)

#ifdef __cplusplus
extern "C" {
#endif
/*
 * What the cache needs of the transaction manager.  Until the
 * transaction region exists a record's "offset" is its address.
 */
TXN_RECORD *__txn_record_addr(ENV *env, roff_t off);
roff_t	__txn_record_off(ENV *env, TXN_RECORD *td);
int	__txn_oldest_snapshot_lsn(ENV *env, DB_LSN *lsnp);
int	__txn_hold_buffer_ref(ENV *env, TXN_RECORD *td);
int	__txn_drop_buffer_ref(ENV *env, TXN_RECORD *td, db_mutex_t hash_mtx);
#ifdef __cplusplus
}
#endif
#endif /* !KDB_TXN_TXN_H */
