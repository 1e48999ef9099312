/*
 * txn/txn.h --
 *	Transactions: the transaction region (DB_TXNREGION, one TXN_RECORD
 *	per active transaction), each process's transaction manager
 *	(DB_TXNMGR) and the transaction handle (DB_TXN), with begin, commit,
 *	abort, prepare and discard, deferred events, the transaction log
 *	records and the failure check.
 *
 *	Files:
 *	  txn_region.cpp  region open/init/close and sizing, the stripes
 *			  and the region lock, the id space (handing out,
 *			  reclaim, restart, __txn_id_set), the last-checkpoint
 *			  scan, the snapshot LSN and the buffer-pool
 *			  references of records
 *	  txn.cpp	  begin, commit, abort, prepare, discard, undo, the
 *			  handle methods, the commit-as-abort rewrite
 *	  txn_util.cpp	  deferred events and file-registry references
 *	  txn_rec.cpp	  the log records (types 10-14 and older forms)
 *	  txn_method.cpp  configuration methods, failure check, the method
 *			  table
 *	  txn_stat.cpp	  DB_ENV->txn_stat and the printers
 *	  txn_chkpt.cpp	  checkpoints
 *	  txn_recover_rec.cpp recovery of the transaction records
 *	  txn_prepared.cpp prepared transactions after recovery
 *	  txn_cdsgroup.cpp concurrent data store groups
 *	  txn_int.h	  what only these files share
 *	  txn_recover.h	  the declarations of those three: checkpoints,
 *			  recovery of the transaction records and prepared
 *			  transactions after recovery
 *
 * RECORD STATES (TXN_RECORD status):
 *	RUNNING --prepare--> PREPARED --commit/abort--> COMMITTED/ABORTED
 *	RUNNING --commit/abort--> COMMITTED/ABORTED
 *	Transitions: __txn_record_alloc (creates RUNNING), __txn_prepare
 *	(PREPARED, under its stripe's mutex), __txn_finish (COMMITTED or
 *	ABORTED; the record leaves its stripe's active_list and is kept for
 *	reuse or freed, or waits on snapshot_list while buffer versions still
 *	reference it).
 *
 * INVARIANTS:
 *	1. A record is on exactly one of its stripe's active_list (RUNNING,
 *	   PREPARED) and snapshot_list (ended, TXN_RECORD_MVCC_PENDING,
 *	   mvcc_ref > 0), or on a stripe's free_list (ended, kept for reuse).
 *	2. A child record is on its parent record's kids list from begin to
 *	   its end; a parent never ends while it has a child (commit and
 *	   abort resolve the children first).
 *	3. A library-owned handle is on its manager's txn_list from begin
 *	   until __txn_finish or __txn_discard_handle unlinks it, and it is
 *	   freed only after it was unlinked from txn_list and its parent.
 *	4. Ids handed out lie in [TXN_MINIMUM, TXN_MAXIMUM]; last_txnid moves
 *	   towards cur_max_id and the id space is reclaimed when they meet.
 *	5. Exactly one of TXN_SYNC_FLAGS is set on a running handle.
 *
 * Shared lists in the region link records by region offsets (plain
 * addresses in a private environment), 0 meaning none: no allocation of
 * the region allocator lies at offset 0.
 */
#ifndef KDB_TXN_TXN_H
#define KDB_TXN_TXN_H

struct __db_rectxn_table;
struct __logrec_lr;
struct __logrec_txn;

/* Transaction ids; lower ids belong to the lock manager's lockers. */
#define	TXN_MINIMUM		0x80000000U
#define	TXN_MAXIMUM		0xffffffffU

/* Name bytes a statistics entry keeps. */
#define	TXN_NAME_SHOWN		(sizeof(((TXN_ACTIVE_ENTRY *)0)->name) - 1)

#define	TXN_BEGIN_FLAGS_MASK	0x63f
#define	TXN_COMMIT_FLAGS_MASK	0x25

/* Outcome opcodes of the commit, abort and prepare records and events. */
#define	TXN_COMMIT		1
#define	TXN_PREPARE		2
#define	TXN_ABORT		3

/* Operations checked by __txn_check_state. */
#define	TXN_OP_ABORT		0
#define	TXN_OP_COMMIT		1
#define	TXN_OP_DISCARD		2
#define	TXN_OP_PREPARE		3

/* Record types of the transaction records. */
#define	DB___txn_regop		10
#define	DB___txn_ckp		11
#define	DB___txn_child		12
#define	DB___txn_prepare	13
#define	DB___txn_recycle	14

/* Shared list head and links of the transaction region. */
typedef struct __txn_list {
	roff_t first;
	roff_t last;
} TXN_LIST;

typedef struct __txn_link {
	roff_t next;
	roff_t prev;
} TXN_LINK;

/*
 * __db_txn_active_stat: counters of DB_TXNREGION `stat', the head of the
 * statistics block (txn_stat.cpp).  Guarded by region_mutex; begins,
 * commits and aborts since the last reset are the stripes' own, and the
 * active count is the sum of the stripes' active_share counts.
 */
typedef struct __txn_counters {
	uint32_t restored;
	uint32_t max_txns;
	uint64_t aborts;
	uint64_t begins;
	uint64_t commits;
	uint32_t active;
	uint32_t snapshots;
	uint32_t active_peak;
	uint32_t snapshots_peak;
} TXN_COUNTERS;

/*
 * TXN_STRIPE --
 *	One stripe of the region's records: the active records of the
 *	transactions begun in it, its free records and its counts.  A thread
 *	begins its transactions in one stripe (chosen when it first begins
 *	one), so that threads beginning and ending transactions at once
 *	take different mutexes and write different cache lines.  Guarded by
 *	its mutex; the stripe is padded to two cache lines.
 */
typedef struct __txn_stripe {
	db_mutex_t mutex;		/* "txn region" */
	uint32_t free_count;
	TXN_LIST active_list;		/* Newest first. */
	/*
	 * Records of ended transactions, at most TXN_FREE_MAX, that the
	 * next begins reuse: begin and commit then do no allocator work.
	 */
	TXN_LIST free_list;
	uint64_t begins;
	uint64_t commits;
	uint64_t aborts;
	/*
	 * The stripe's active transactions (low 32 bits) and its share of
	 * the region's active peak (high 32 bits), changed atomically: the
	 * shares add up to stat.active_peak, and a begin within its stripe's
	 * share leaves the peak alone without writing any shared line.
	 */
	uint64_t active_share;
	uint8_t	 pad[56];
} TXN_STRIPE;
#define	TXN_STRIPES	16

/*
 * DB_TXNREGION --
 *	The primary structure of the transaction region.  Guards:
 *	  stripes[i].mutex  stripe i; a record's status, links, parent's kids
 *			  list while the record is on stripe i's active list
 *	  region_mutex	  the region allocator, snapshot_list, the names and
 *			  grown file arrays of records, stat.restored,
 *			  stat.snapshots and stat.snapshots_peak; taken after
 *			  at most one stripe mutex
 *	  all stripes, then region_mutex (__txn_region_lock): everything,
 *			  for the walks over every active record (statistics,
 *			  checkpoints, recovery, the failure check), the id
 *			  space's reclaim and restart, flags
 *	  last_txnid	  advanced by compare-and-swap, or by atomic add
 *			  while id_fast_below allows it, under one stripe
 *			  mutex; set otherwise only under __txn_region_lock
 *			  (or with no begin running), as is cur_max_id, so a
 *			  begin reads cur_max_id stably
 *	  id_fast_below	  set with last_txnid and cur_max_id (__txn_id_fast_set);
 *			  cleared, atomically, by a begin that passed it
 *	  stat.active_peak  region_mutex; stat.active is unused, the stripes'
 *			  active_share words hold the count
 *	  set at creation, read-only after: region_mutex, ckp_mutex,
 *			  max_txns, the stripes' mutexes
 *	  last_ckp, time_ckp: region_mutex (written by checkpoints, which
 *			  also hold ckp_mutex)
 *	  flags		  TXN_IN_RECOVERY: the recovery driver, running alone
 *	Begin and end take the lock region's locker table while holding their
 *	stripe's mutex (never the other way round).
 */
typedef struct __db_txnregion {
	db_mutex_t region_mutex;	/* "txn region" */
	uint32_t max_txns;
	db_mutex_t ckp_mutex;		/* "transaction checkpoint" */
#define	TXN_IN_RECOVERY		0x1
	uint32_t flags;
	DB_LSN	 last_ckp;
	int64_t	 time_ckp;
	TXN_LIST snapshot_list;
	/*
	 * While not 0, a begin takes its id by atomic add on last_txnid
	 * without looking first: the ids below it are free, and at most one
	 * begin per stripe can pass it before one of them clears it.
	 */
	uint32_t id_fast_below;
	uint32_t pad_id;
	/*
	 * What every begin and end changes, on a cache line of its own, so
	 * that the read-mostly fields above stay in each reader's cache.
	 */
	uint8_t	 pad0[64];
	uint32_t last_txnid;
	uint32_t cur_max_id;
	TXN_COUNTERS stat;		/* begins, commits, aborts: stripes' */
	uint8_t	 pad1[64];
	TXN_STRIPE stripes[TXN_STRIPES];
} DB_TXNREGION;
#define	TXN_FREE_MAX	64

/*
 * TXN_RECORD --
 *	One active transaction, allocated from the transaction region.
 *	Guards:
 *	  txnid, pid, tid, parent, stripe  set at begin, read-only after
 *	  status, links		its stripe's mutex (snapshot_list links:
 *				region_mutex)
 *	  name, fname_*		region_mutex
 *	  last_lsn, begin_lsn, kids, child_links, flags
 *				the thread using the transaction (one at a
 *				time); a child is linked into and unlinked
 *				from kids under its own stripe's mutex
 *	  read_lsn		the transaction's thread (the buffer pool)
 *	  visible_lsn		set once at the end of the transaction
 *	  mvcc_mutex		allocated by the buffer pool; freed at end
 *	  mvcc_ref		mvcc_mutex
 */
typedef struct __db_txn_record {
	uint32_t txnid;
	uint32_t pid;
	uint32_t tid;
	uint32_t stripe;		/* Index of its stripe. */
	DB_LSN	 last_lsn;
	DB_LSN	 begin_lsn;
	roff_t	 parent;		/* 0 for a top-level transaction. */
	roff_t	 name;			/* 0 when unnamed. */
	uint32_t fname_count;
	uint32_t fname_slots;
	roff_t	 fname_array;		/* Designates fname_inline at first. */
	DB_LSN	 read_lsn;
	DB_LSN	 visible_lsn;
	db_mutex_t mvcc_mutex;		/* "txn mvcc", 0 while none */
	uint32_t mvcc_ref;
	TXN_LIST kids;			/* Newest first. */
	TXN_LINK child_links;
	uint32_t status;		/* TXN_ABORTED ... TXN_RUNNING */
#define	TXN_RECORD_COLLECTED	0x1
#define	TXN_RECORD_RESTORED	0x2
#define	TXN_RECORD_INMEMORY	0x4	/* == LOGREC_TXN_INMEMORY */
#define	TXN_RECORD_MVCC_PENDING	0x8
	uint32_t flags;
	TXN_LINK links;			/* active, free or snapshot list */
	uint8_t	 gid[DB_GID_SIZE];
	roff_t	 fname_inline[4];
} TXN_RECORD;

/* The maximum LSN: not yet visible to anybody. */
#define	MAX_LSN(lsn)	((lsn).file = (lsn).offset = 0xFFFFFFFFU)
#define	IS_MAX_LSN(lsn)							\
	((lsn).file == 0xFFFFFFFFU && (lsn).offset == 0xFFFFFFFFU)
#define	IS_ZERO_LSN(lsn)	((lsn).file == 0 && (lsn).offset == 0)
#define	ZERO_LSN(lsn)		((lsn).file = (lsn).offset = 0)

/*
 * DB_TXNMGR --
 *	One process's transaction manager, ENV tx_handle.  Guards:
 *	  mutex		n_discards (process-private)
 *	  lists[i]	stripe i's mutex in the region: the handles of txn_list
 *			whose list_stripe is i, in order of creation
 *	  env, reginfo, region	set at open, read-only after
 */
typedef struct __txn_handle_list_head {
	DB_TXN	*first;
	DB_TXN	*last;
	uint8_t	 pad[48];		/* One cache line each. */
} TXN_HANDLE_LIST;

typedef struct __db_txnmgr {
	db_mutex_t mutex;		/* "txn active list" */
	uint32_t n_discards;
	TXN_HANDLE_LIST lists[TXN_STRIPES];	/* txn_list */
	ENV	*env;
	REGINFO	 reginfo;
	DB_TXNREGION *region;
} DB_TXNMGR;

/*
 * TXN_DEFERRED_EVENT --
 *	An action queued on a transaction until its outcome is known
 *	(txn_util.cpp).  Owned by the transaction's thread.
 */
typedef struct __txn_event {
#define	TXN_EVENT_CLOSE		0
#define	TXN_EVENT_REMOVE	1
#define	TXN_EVENT_TRADE		2
#define	TXN_EVENT_TRADED	3
	uint32_t kind;
	uint32_t inmem;			/* remove: an in-memory database */
	struct __txn_event *next;	/* The handle's events, in order. */
	DB	*dbp;			/* close, trade, traded */
	char	*name;			/* remove: own copy of the path */
	uint8_t	*file_id;		/* remove: own 20-byte copy, or NULL */
	DB_LOCK	 lock;			/* trade, traded */
	DB_LOCKER *locker;		/* trade, traded: the new owner */
} TXN_DEFERRED_EVENT;

/*
 * The transaction handle DB_TXN, with its flags, and the statistics
 * (DB_TXN_STAT, TXN_ACTIVE_ENTRY) are declared in the public header.
 */

/*
 * THE TRANSACTION RECORDS (txn_rec.cpp writes and reads them,
 * txn_recover_rec.cpp recovers them).  After the 16-byte common head
 * (log/logrec.h), fields in this order; U is a little-endian u32, I an
 * i32, L an LSN (two U), D a u32 length and its bytes.
 *	type name	    fixed  fields
 *	  10 regop	     32    opcode U, timestamp I, envid U, locks D
 *	  10 regop_42	     28    opcode U, timestamp I, locks D
 *	  11 ckp	     44    ckp_lsn L, last_ckp L, timestamp I,
 *				   envid U, spare U
 *	  11 ckp_42	     40    ckp_lsn L, last_ckp L, timestamp I,
 *				   spare U
 *	  12 child	     28    child U, c_lsn L
 *	  13 prepare	     36    opcode U, gid D, begin_lsn L, locks D
 *	  14 recycle	     24    min U, max U
 *	   0 xa_regop_42     48    opcode U, xid D, formatID I, gtrid U,
 *				   bqual U, begin_lsn L, locks D
 * The _42 forms are read only from logs of older format versions; the
 * old distributed commit has no type of its own here (0).  Each record's
 * fields, once, in body order: the argument structures, the field tables
 * and the writers come from these lists.
 */
#define	TXN_REGOP_FIELDS(X, st)	\
	X(U32, st, opcode) X(I32, st, timestamp) X(U32, st, envid) \
	X(DBT, st, locks)
LOGREC_ARGS(__txn_regop_args, TXN_REGOP_ARGS, TXN_REGOP_FIELDS);

#define	TXN_REGOP_42_FIELDS(X, st)	\
	X(U32, st, opcode) X(I32, st, timestamp) X(DBT, st, locks)
LOGREC_ARGS(__txn_regop_42_args, TXN_REGOP_42_ARGS, TXN_REGOP_42_FIELDS);

#define	TXN_CKP_FIELDS(X, st)	\
	X(LSN, st, ckp_lsn) X(LSN, st, last_ckp) X(I32, st, timestamp) \
	X(U32, st, envid) X(U32, st, spare)
LOGREC_ARGS(__txn_ckp_args, TXN_CKP_ARGS, TXN_CKP_FIELDS);

#define	TXN_CKP_42_FIELDS(X, st)	\
	X(LSN, st, ckp_lsn) X(LSN, st, last_ckp) X(I32, st, timestamp) \
	X(U32, st, spare)
LOGREC_ARGS(__txn_ckp_42_args, TXN_CKP_42_ARGS, TXN_CKP_42_FIELDS);

#define	TXN_CHILD_FIELDS(X, st)	\
	X(U32, st, child) X(LSN, st, c_lsn)
LOGREC_ARGS(__txn_child_args, TXN_CHILD_ARGS, TXN_CHILD_FIELDS);

#define	TXN_XA_REGOP_42_FIELDS(X, st)	\
	X(U32, st, opcode) X(DBT, st, xid) X(I32, st, formatID) \
	X(U32, st, gtrid) X(U32, st, bqual) X(LSN, st, begin_lsn) \
	X(DBT, st, locks)
LOGREC_ARGS(__txn_xa_regop_42_args, TXN_XA_REGOP_42_ARGS,
    TXN_XA_REGOP_42_FIELDS);

#define	TXN_PREPARE_FIELDS(X, st)	\
	X(U32, st, opcode) X(DBT, st, gid) X(LSN, st, begin_lsn) \
	X(DBT, st, locks)
LOGREC_ARGS(__txn_prepare_args, TXN_PREPARE_ARGS, TXN_PREPARE_FIELDS);

#define	TXN_RECYCLE_FIELDS(X, st)	\
	X(U32, st, min) X(U32, st, max)
LOGREC_ARGS(__txn_recycle_args, TXN_RECYCLE_ARGS, TXN_RECYCLE_FIELDS);

#ifdef __cplusplus
extern "C" {
#endif

/* Configuration and the method table (txn_method.cpp). */
int	__txn_env_defaults(DB_ENV *dbenv);
void	__txn_env_free_config(DB_ENV *dbenv);
void	__txn_dbenv_methods(DB_ENV *dbenv);
int	__txn_failchk_abort_dead(ENV *env);

/* Region and id space (txn_region.cpp). */
int	__txn_region_open(ENV *env, int create_ok);
int	__txn_region_close(ENV *env);
uint32_t __txn_mutexes_needed(ENV *env);
int	__txn_last_checkpoint_scan(ENV *env, DB_LSN *lsnp,
	    const DB_LSN *max_lsn);
int	__txn_reclaim_id_space(ENV *env);
int	__txn_restart_ids(ENV *env);
int	__txn_continue_ids(ENV *env);
TXN_RECORD *__txn_record_addr(ENV *env, roff_t off);
roff_t	__txn_record_off(ENV *env, TXN_RECORD *td);
int	__txn_oldest_snapshot_lsn(ENV *env, DB_LSN *lsnp);
int	__txn_hold_buffer_ref(ENV *env, TXN_RECORD *td);
int	__txn_drop_buffer_ref(ENV *env, TXN_RECORD *td, db_mutex_t hash_mtx);
int	__txn_region_lock(ENV *env);
int	__txn_region_unlock(ENV *env);
int	__txn_region_held(ENV *env);

/* The transaction lifecycle (txn.cpp). */
int	__txn_do_begin(ENV *env, DB_THREAD_INFO *ip, DB_TXN *parent,
	    DB_TXN **txnpp, uint32_t flags);
int	__txn_do_commit(DB_TXN *txn, uint32_t flags);
int	__txn_do_abort(DB_TXN *txn);
int	__txn_rewrite_commit_as_abort(ENV *env, uint8_t *rec);
uint32_t __txn_regop_opcode_off(void);
int	__txn_close_restored_files(ENV *env);
void	__txn_logrec_txn(DB_TXN *txn, struct __logrec_txn *lt);
int	__txn_logrec_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, const struct __logrec_desc *desc, void *args);

/* Deferred events and file references (txn_util.cpp). */
int	__txn_defer_close_event(ENV *env, DB_TXN *txn, DB *dbp);
/* Count a file among those the transaction uses (fnp's mutex held). */
int	__txn_track_fname(ENV *env, DB_TXN *txn, struct __fname *fnp);
int	__txn_defer_remove_event(ENV *env, DB_TXN *txn, const char *name,
	    const uint8_t *fileid, int inmem);
void	__txn_drop_remove_events(ENV *env, DB_TXN *txn, const char *name);
int	__txn_defer_lock_event(ENV *env, DB_TXN *txn, DB *dbp, DB_LOCK *lock,
	    DB_LOCKER *locker);
void	__txn_drop_lock_events(ENV *env, DB_TXN *txn, DB_LOCK *lock,
	    DB_LOCKER *locker);
extern int (*__txn_db_close_hook)(DB *dbp);
extern void (*__txn_db_locker_hook)(DB *dbp, DB_LOCKER *locker);
extern void (*__txn_db_open_txn_hook)(DB *dbp, DB_TXN *txn);

/* Log records (txn_rec.cpp). */
int	__txn_ckp_read(ENV *env, const void *rec, uint32_t size,
	    TXN_CKP_ARGS **argpp);
int	__txn_register_recovery(ENV *env, DB_RECOVERY_TABLE *table);

/* Statistics (txn_stat.cpp). */
int	__txn_print_stats(ENV *env, uint32_t flags);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(TXN_RECORD_INMEMORY == 0x4, "matches LOGREC_TXN_INMEMORY");
#endif
#include "txn/txn_recover.h"
#endif /* !KDB_TXN_TXN_H */
