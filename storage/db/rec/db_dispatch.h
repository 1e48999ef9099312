/*
 * db/rec/db_dispatch.h --
 *	The recovery dispatch: handlers indexed by log-record type, the one
 *	entry point that decides, from the operation and the recovery
 *	transaction table, whether a record is handed to its handler, and
 *	the recovery transaction table itself (db/rec/db_dispatch.cpp).
 *
 *	The table remembers, for one recovery run (or for the abort of one
 *	outermost transaction), the outcome of every transaction met in the
 *	log, the generations of recycled transaction ids, the highest commit
 *	LSN and a checkpoint LSN, and the stack of LSNs an abort with
 *	committed children still has to visit.
 *
 *	Transaction entry states (status):
 *	  (none) --open-files pass, first record--> TXN_OK
 *	  TXN_OK --backward pass, a record--> TXN_ABORT (TXN_PREPARE for the
 *		prepare record)
 *	  any --commit/abort/prepare record recovery--> TXN_COMMIT,
 *		TXN_ABORT, TXN_IGNORE, TXN_PREPARE
 *	  (none) --backward pass--> TXN_IGNORE
 *	  entry --forward pass, commit/prepare redone--> removed
 *	Invariants:
 *	  1. A TXN_IGNORE entry is never changed by __db_rectxn_update.
 *	  2. maxlsn is the LSN of the first commit entered; commits are
 *	     entered in falling LSN order.
 *	  3. gen_array[0] is the current generation; every id added lies in
 *	     some generation's range.
 *	  4. The table's one LSN list, if any, lives in bucket 0.
 *	The table is owned by the pass (or the aborting transaction family)
 *	that created it and used by one thread at a time: no mutex.
 */
#ifndef KDB_DB_DB_DISPATCH_H
#define KDB_DB_DB_DISPATCH_H

/* Internal types end here; application types start at 10000. */
#define	DB_RECTYPE_MAX		9999
#define	DB_RECTYPE_USER_BEGIN	10000
#define	DB_RECTYPE_DEBUG_FLAG	0x80000000U

/* Internal result codes of the recovery functions and the dispatch. */
#define	DB_CHILD_LSN_LIST_NEW	(-30889)
#define	DB_NEW_LSN_LIST		DB_CHILD_LSN_LIST_NEW
#define	DB_TXN_CKP_FOUND	(-30886)
#define	DB_CKP_REACHED		DB_TXN_CKP_FOUND

/*
 * Record types the dispatch treats specially, beside the DB___txn_* of
 * txn/txn.h and DB___fop_file_remove of fileops/fop.h.
 */
#define	DB___dbreg_register	2
#define	DB___db_noop		48

/* Statuses of a transaction in the table (1-3 are the record opcodes). */
#define	TXN_OK			0
#define	TXN_NO_OUTCOME		0
#define	TXN_IGNORE		4
#define	TXN_EXPECTED		5
#define	TXN_UNEXPECTED		6

typedef struct __db_rectxn_gen {
	uint32_t generation;
	uint32_t txn_min;
	uint32_t txn_max;
} DB_RECTXN_GEN;

typedef struct __db_rectxn_entry {
#define	RECTXN_LSN_LIST		1
#define	RECTXN_TXNID		2
	uint32_t kind;
	struct __db_rectxn_entry *next;
	struct __db_rectxn_entry **prevp;	/* The pointer to this entry. */
	/* RECTXN_TXNID */
	uint32_t txnid;
	uint32_t generation;
	uint32_t status;
	/* RECTXN_LSN_LIST */
	uint32_t lsn_capacity;
	uint32_t lsn_count;
	DB_LSN	*lsn_array;
} DB_RECTXN_ENTRY;

typedef struct __db_rectxn_table {
	void	*txn;			/* td: TXN_RECORD being undone. */
	DB_THREAD_INFO *thread_info;
	uint32_t maxid;
	DB_LSN	 maxlsn;
	DB_LSN	 ckplsn;
	DB_LSN	 trunc_lsn;
	uint32_t generation;
	uint32_t gen_alloc;
	DB_RECTXN_GEN *gen_array;
	uint32_t nslots;
	DB_RECTXN_ENTRY *buckets[1];	/* nslots heads follow. */
} DB_RECTXN_TABLE;

#ifdef __cplusplus
extern "C" {
#endif

int	__db_add_recovery_int(ENV *env, DB_RECOVERY_TABLE *table,
	    DB_RECOVER_FN fn, uint32_t rectype);
/* A subsystem's recovery functions by record type, entered in order. */
typedef struct __db_recovery_entry {
	DB_RECOVER_FN fn;
	uint32_t type;
} DB_RECOVERY_ENTRY;
int	__db_add_recovery_list(ENV *env, DB_RECOVERY_TABLE *table,
	    const DB_RECOVERY_ENTRY *list, size_t n);
/* The same for an array of entries, its length from its type. */
#define	DB_ADD_RECOVERY_LIST(env, table, list)				\
	__db_add_recovery_list(env, table, list,			\
	    sizeof(list) / sizeof((list)[0]))
int	__db_dispatch(ENV *env, DB_RECOVERY_TABLE *table, DBT *rec,
	    DB_LSN *lsnp, db_recops op, void *info);
int	__db_rectxn_create(ENV *env, DB_THREAD_INFO *ip, uint32_t low,
	    uint32_t high, const DB_LSN *trunc_lsnp, DB_RECTXN_TABLE **tablep);
void	__db_rectxn_destroy(ENV *env, DB_RECTXN_TABLE *table);
int	__db_rectxn_add(ENV *env, DB_RECTXN_TABLE *table, uint32_t txnid,
	    uint32_t status, const DB_LSN *lsnp);
int	__db_rectxn_find(ENV *env, DB_RECTXN_TABLE *table, uint32_t txnid,
	    uint32_t *statusp);
int	__db_rectxn_update(ENV *env, DB_RECTXN_TABLE *table, uint32_t txnid,
	    uint32_t status, const DB_LSN *lsnp, uint32_t *prev_statusp,
	    int add_ok);
int	__db_rectxn_remove(ENV *env, DB_RECTXN_TABLE *table, uint32_t txnid);
void	__db_rectxn_note_ckp(ENV *env, DB_RECTXN_TABLE *table,
	    const DB_LSN *ckp_lsnp);
int	__db_rectxn_generation(ENV *env, DB_RECTXN_TABLE *table, int dir,
	    uint32_t low, uint32_t high);
int	__db_rectxn_lsn_push(ENV *env, DB_RECTXN_TABLE *table,
	    const DB_LSN *lsnp);
int	__db_rectxn_lsn_pop(ENV *env, DB_RECTXN_TABLE *table, DB_LSN *lsnp);
void	__db_rectxn_print(DB_RECTXN_TABLE *table);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_DB_DISPATCH_H */
