/*
 * db/cursor/db_cursor.h --
 *	The cursor layer: the cursor flags, the state head that every access
 *	method's cursor state begins with, and the generic cursor operations
 *	(life, duplication, off-page duplicates, the end of an operation, get,
 *	put and delete with secondary and foreign indexes).  The cursor
 *	record itself (DBC) is in kestrel48d.h.  A cursor is used by one
 *	thread at a time.
 *
 *	Files:
 *	  db_cursor.cpp      a cursor's life, duplication, off-page duplicate
 *	                     cursors, the end of every operation
 *	  db_cam.cpp         cursor get, get through a secondary, DB->get and
 *	                     DB->pget
 *	  db_cam_put.cpp     cursor put and delete with secondary indexes and
 *	                     foreign databases
 *	  db_am.cpp          cursors of the right kind, the bodies of DB->put,
 *	                     DB->del and DB->sync, secondary association
 *	  db_am_opcache.cpp  the handle's cache of free cursors
 *	  db_am_calls.h      what the cursor layer calls of the access methods
 *	  db_bulk.h          the buffer a bulk get fills
 *	  db_ret.cpp         returning a key or data item to the caller
 */
#ifndef KDB_DB_DB_CURSOR_H
#define KDB_DB_DB_CURSOR_H

/* Cursor flags. */
#define	DBC_ACTIVE		0x00001	/* Open (on the active queue). */
#define	DBC_BULK		0x00002	/* Opened for bulk operations. */
#define	DBC_DONTLOCK		0x00004	/* Takes no locks. */
#define	DBC_OLD_LOG		0x00008	/* Log format older than 15. */
#define	DBC_UNLISTED		0x00010	/* Open, on no queue (DB->get's). */
#define	DBC_FOR_DB_GET		0x00020	/* Internal cursor of DB->get. */
#define	DBC_MULTIPLE		0x00040	/* This get fills DB_MULTIPLE. */
#define	DBC_MULTIPLE_KEY	0x00080	/* This get fills DB_MULTIPLE_KEY. */
#define	DBC_OPD			0x00100	/* Over an off-page duplicate tree. */
#define	DBC_OWN_LID		0x00200	/* Owns its default locker. */
#define	DBC_PARTITIONED		0x00400	/* Of a partitioned handle. */
#define	DBC_READ_COMMITTED	0x00800	/* Degree 2 isolation. */
#define	DBC_READ_UNCOMMITTED	0x01000	/* Degree 1 isolation. */
#define	DBC_RECOVER		0x02000	/* Of a recovery handle. */
#define	DBC_RMW			0x04000	/* Reads take write locks. */
#define	DBC_TRANSIENT		0x08000	/* Works on itself, not on a dup. */
#define	DBC_WAS_READ_COMMITTED	0x10000	/* Did a read-committed get. */
#define	DBC_WRITECURSOR		0x20000	/* CDS cursor that may write. */
#define	DBC_WRITER		0x40000	/* CDS cursor holding the write lock. */
#define	DBC_OPCACHED		0x80000	/* Goes back to the cursor cache. */
#define	DBC_ALLOC_HELD		0x100000 /* Its put holds the allocation lock. */
#define	DBC_ALLOC_DEFER		0x200000 /* Its owner holds latches: no wait. */
#define	DBC_OPCACHE_CLEAN	0x400000 /* Cached as a get's take left it. */
#define	DBC_SEARCH_LATCHED	0x800000 /* Its put's searches are latched. */
#define	DBC_LID_LENT		0x1000000 /* A DBC->dup copy locks under its locker. */

/*
 * DBC_AM_STATE --
 *	The head of every access method's cursor state; the access methods
 *	append their own fields.  A cursor is positioned when pgno is not 0.
 */
typedef struct __dbc_am_state {
	DBC	*opd;			/* Off-page duplicate cursor, or NULL. */
	DBC	*parent;		/* An OPD cursor's owner. */
	struct __db_page *page;		/* Pinned page, or NULL. */
	uint32_t part;			/* The partition layer's. */
	db_pgno_t root;			/* Root of the tree walked. */
	db_pgno_t pgno;			/* Current page; 0: not positioned. */
	db_indx_t indx;			/* Current item on it. */
	/* Where the last piecewise overflow read or append stopped. */
	db_pgno_t stream_start_pgno;	/* First page of the chain, 0: none. */
	uint32_t stream_off;		/* Item offset of stream_curr_pgno. */
	db_pgno_t stream_curr_pgno;
	DB_LOCK	 lock;			/* The page lock held. */
	db_lockmode_t lock_mode;	/* Its mode. */
} DBC_AM_STATE;

/* Whether a cursor stands on an item (partitioned handles excepted). */
#define	DBC_POSITIONED(dbc)						\
	((dbc)->internal != NULL && (dbc)->internal->pgno != PGNO_INVALID)

/*
 * A cursor logs when the environment has a log and the cursor is not
 * recovering (replication clients, which log nothing, are not built).
 */
#define	DBC_LOGGING(dbc)						\
	((dbc)->env->lg_handle != NULL && !((dbc)->flags & DBC_RECOVER))

/* The operation code of a flag word. */
#define	DB_OPFLAGS_MASK		0x000000ff

/* Cursor-open flags of __db_cursor_alloc beyond DB_CURSOR_BULK,
 * DB_CURSOR_TRANSIENT and DBC_OPD: a duplicate of an open cursor. */
#define	DBC_ALLOC_DUP		0x10
/*
 * Also a flag of __db_cursor_open: the cursor of one DB->get call, taken
 * from and given back to the handle's cursor cache (db_am_opcache.cpp)
 * and kept off the active queue.  Such a cursor holds its pages from its
 * search until it closes, so no other cursor's change has to move it.
 */
#define	DBC_ALLOC_OPCACHE	0x20
/*
 * Also a flag of __db_cursor_open: the cursor of one DB->put or DB->del,
 * taken from and given back to the same cache but on the active queue
 * while open: a split, a renumbering or a duplicate set moving to a tree
 * of its own moves every cursor on the items it changes, and a writing
 * cursor may be positioned on one after it released its pages (a delete
 * marks its item and removes it when the cursor closes).
 */
#define	DBC_ALLOC_OPCACHE_LISTED 0x40

/*
 * Spare bytes after each part of a handle's cursor (the DBC and its access
 * method's state): the next block of the heap starts a cache line on, so
 * cursors used by different threads share no line.
 */
#define	DBC_ALLOC_PAD		64

/* "Ordinary locking": page locks of the lock manager, not CDS. */
#define	DBC_ORDINARY_LOCKING(dbc)					\
	(!F_ISSET(dbc, DBC_OPD) && !F_ISSET((dbc)->env, ENV_CDB) &&	\
	    (dbc)->env->lk_handle != NULL)

/* The handle's cursor queues. */
static inline void
__dbc_queue_append(DBC_QUEUE *q, DBC *dbc)
{
	if (q->tqh_last == NULL)
		q->tqh_last = &q->tqh_first;
	dbc->links.tqe_next = NULL;
	dbc->links.tqe_prev = q->tqh_last;
	*q->tqh_last = dbc;
	q->tqh_last = &dbc->links.tqe_next;
}

static inline void
__dbc_queue_remove(DBC_QUEUE *q, DBC *dbc)
{
	if (dbc->links.tqe_next != NULL)
		dbc->links.tqe_next->links.tqe_prev = dbc->links.tqe_prev;
	else
		q->tqh_last = dbc->links.tqe_prev;
	*dbc->links.tqe_prev = dbc->links.tqe_next;
	dbc->links.tqe_next = NULL;
	dbc->links.tqe_prev = NULL;
}

/*
 * Whether an item of a get passes __db_dbt_check with nothing to free or
 * copy in: no flag, or only the caller's or a reallocated buffer.
 */
static inline int
__dbc_plain_dbt(const DBT *dbt)
{
	return (dbt->flags == 0 || dbt->flags == DB_DBT_USERMEM ||
	    dbt->flags == DB_DBT_REALLOC);
}

/* A foreign database's entry for one secondary that uses it. */
typedef struct __db_foreign_info {
	DB	*dbp;			/* The secondary. */
	int  (*callback)(DB *, const DBT *, DBT *, const DBT *, int *);
	uint32_t flags;			/* DB_FOREIGN_* */
	struct __db_foreign_info *next;
} DB_FOREIGN_INFO;

#ifdef __cplusplus
extern "C" {
#endif

/* Life of a cursor (db_cursor.cpp). */
int	__dbc_release(DBC *dbc);
int	__dbc_discard(DBC *dbc);
int	__dbc_count(DBC *dbc, db_recno_t *countp);
int	__dbc_compare(DBC *dbc, DBC *other, int *resultp);
int	__dbc_idup(DBC *dbc, DBC **dbcp, uint32_t flags);
int	__dbc_duplicate(DBC *dbc, DBC **dbcp, uint32_t flags);
int	__dbc_open_offpage_dup(DBC *dbc, db_pgno_t root, DBC *old,
	    DBC **opdp);
int	__dbc_finish_op(DBC *dbc, DBC *work, int failed);
int	__db_cursor_readonly_error(ENV *env);
int	__dbc_write_access(DBC *dbc);
void	__dbc_write_done(DBC *dbc);

/* The handle's cache of DB->get cursors (db_am_opcache.cpp). */
DBC	*__db_opcache_take(DB *dbp);
int	__db_opcache_give(DB *dbp, DBC *dbc);
int	__db_opcache_give_clean(DB *dbp, DBC *dbc);
int	__db_opcache_drain(DB *dbp, int discard);

/* Generic operations (db_am.cpp). */
int	__db_cursor_alloc(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    DBTYPE type, db_pgno_t root, uint32_t flags, DB_LOCKER *locker,
	    DBC **dbcp);
int	__db_cursor_get_cached(DB *dbp, DB_THREAD_INFO *ip, DBC **dbcp);
int	__db_get_record_plain(DB *dbp, DB_THREAD_INFO *ip, DBT *key,
	    DBT *data);
int	__db_put_record(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBT *key,
	    DBT *data, uint32_t flags);
int	__db_del_record(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBT *key,
	    uint32_t flags);
int	__db_flush_handle(DB *dbp);
int	__db_associate_secondary(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    DB *sdbp, int (*callback)(DB *, const DBT *, const DBT *, DBT *),
	    uint32_t flags);
int	__db_secondary_get(DB *sdbp, DB_TXN *txn, DBT *skey, DBT *data,
	    uint32_t flags);
int	__db_secondary_release(DB *sdbp, uint32_t flags);
int	__db_associate_foreign_key(DB *fdbp, DB *dbp,
	    int (*callback)(DB *, const DBT *, DBT *, const DBT *, int *),
	    uint32_t flags);
int	__dbc_discard_new(DBC *dbc);
int	__dbc_free_memory(DBC *dbc);
int	__dbc_append_record(DBC *dbc, DBT *key, const DBT *data,
	    const char *method);
int	__db_env_default_locker(ENV *env, DB_LOCKER **lockerp);
int	__db_secondary_keys_check(DB *sdbp, const DBT *skey);
void	__db_secondary_keys_free(ENV *env, DBT *skey);
void	__db_recno_swap(DBT *key);
int	__db_secondary_swaps(DB *pdbp, DB *sdbp);
void	__db_secondary_unlink(DB *sdbp);
int	__dbc_priority_set(DBC *dbc, DB_CACHE_PRIORITY priority);
int	__dbc_priority_get(DBC *dbc, DB_CACHE_PRIORITY *priorityp);

/* Cursor get (db_cam.cpp). */
int	__dbc_get_dispatch(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
int	__dbc_get(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
int	__dbc_get_scan(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
/* __dbc_get_scan for a cursor the B-tree's own step does not move. */
int	__dbc_get_scan_other(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
int	__dbc_get_scan_latched(DBC *dbc, DBT *key, DBT *data,
	    uint32_t flags);
int	__dbc_secondary_get(DBC *dbc, DBT *skey, DBT *data, uint32_t flags);
int	__dbc_secondary_pget(DBC *dbc, DBT *skey, DBT *pkey, DBT *data,
	    uint32_t flags);
int	__dbc_secondary_get_recno(DBC *dbc, DBT *pkey, DBT *data,
	    uint32_t flags);
int	__db_get_record(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBT *key,
	    DBT *data, uint32_t flags);
int	__db_pget_record(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBT *skey,
	    DBT *pkey, DBT *data, uint32_t flags);

/* Cursor put and delete (db_cam_put.cpp). */
int	__dbc_put_entry(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
int	__dbc_put_core(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
int	__dbc_delete_entry(DBC *dbc, uint32_t flags);
int	__dbc_delete_secondary_keys(DBC *dbc, DBT *pkey, DBT *pdata);
int	__dbc_delete_core(DBC *dbc, uint32_t flags);
int	__dbc_bulk_delete(DBC *dbc, DBT *key, uint32_t flags);
int	__db_dup_sorted_error(DB *dbp, uint32_t flags);
int	__dbc_merge_partial(DB *dbp, const DBT *old, const DBT *partial,
	    DBT *newp);
uint32_t __dbc_partial_size(uint32_t old_size, const DBT *partial);
int	__db_secondary_count(DB *dbp, uint32_t *countp);
int	__db_secondary_first(DB *dbp, DB **sdbpp);
int	__db_secondary_next(DB **sdbpp, DB_TXN *txn);
int	__db_secondary_done(DB *sdbp, DB_TXN *txn);
int	__db_secondary_corrupt_report(DB *dbp);

/* Entry points (db_iface.cpp). */
void	__db_iface_init(DB *dbp);
void	__dbc_iface_init(DBC *dbc);
void	__dbc_iface_init_get(DBC *dbc);
int	__db_cursor_open(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    DBC **dbcp, uint32_t flags);
int	__db_dbt_check(DB *dbp, const char *name, const DBT *dbt,
	    int check_thread);
int	__db_txn_auto_begin(ENV *env, DB_THREAD_INFO *ip, DB_TXN **txnp);
int	__db_txn_auto_resolve(ENV *env, DB_TXN *txn, int nosync, int ret);
int	__db_cursor_position_error(ENV *env);
int	__db_secondary_close_pp(DB *dbp, uint32_t flags);
int	__dbc_close_pp(DBC *dbc);
int	__dbc_cmp_pp(DBC *dbc, DBC *other, int *resultp, uint32_t flags);
int	__dbc_count_pp(DBC *dbc, db_recno_t *countp, uint32_t flags);
int	__dbc_del_pp(DBC *dbc, uint32_t flags);
int	__dbc_dup_pp(DBC *dbc, DBC **dbcp, uint32_t flags);
int	__dbc_get_pp(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
int	__dbc_pget_pp(DBC *dbc, DBT *skey, DBT *pkey, DBT *data,
	    uint32_t flags);
int	__dbc_put_pp(DBC *dbc, DBT *key, DBT *data, uint32_t flags);

/*
 * A bare cursor of the page layer and recovery: no access method, not on
 * the handle's queues; its state is a DBC_AM_STATE allocated with it.
 */
int	__db_cursor_int(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    uint32_t flags, DBC **dbcp);
int	__dbc_close_int(DBC *dbc);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_DB_CURSOR_H */
