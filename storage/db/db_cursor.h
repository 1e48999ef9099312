/*
 * db/db_cursor.h --
 *	The cursor (DBC) as far as the page layer uses it: its handle,
 *	transaction, thread and locker, the lock object of its page locks,
 *	the streaming position of overflow reads and appends, and its flags.
 *	The access methods' cursor state and the cursor operations join this
 *	structure when the cursor layer is built.  A cursor is used by one
 *	thread at a time.
 */
#ifndef KDB_DB_DB_CURSOR_H
#define KDB_DB_DB_CURSOR_H

/* Cursor flags. */
#define	DBC_ACTIVE		0x00001
#define	DBC_DONTLOCK		0x00004
#define	DBC_OPD			0x00100
#define	DBC_READ_COMMITTED	0x00800
#define	DBC_READ_UNCOMMITTED	0x01000
#define	DBC_RECOVER		0x02000
#define	DBC_WAS_READ_COMMITTED	0x10000

struct __dbc {
	DB	*dbp;
	DB_ENV	*dbenv;
	ENV	*env;
	DB_THREAD_INFO *thread_info;
	DB_TXN	*txn;
	DB_CACHE_PRIORITY priority;
	DBT	 lock_dbt;		/* Points at lock. */
	DB_LOCK_ILOCK lock;		/* Object of the page locks. */
	DB_LOCKER *locker;
	/* Streaming position of overflow reads and appends. */
	uint32_t stream_start_pgno;	/* First page of the chain, 0: none. */
	uint32_t stream_off;		/* Item offset of stream_curr_pgno. */
	uint32_t stream_curr_pgno;
	uint32_t flags;
};

/*
 * A cursor logs when the environment has a log and the cursor is not
 * recovering (replication clients, which log nothing, are not built).
 */
#define	DBC_LOGGING(dbc)						\
	((dbc)->env->lg_handle != NULL && !((dbc)->flags & DBC_RECOVER))

#ifdef __cplusplus
extern "C" {
#endif

int	__db_cursor_int(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    uint32_t flags, DBC **dbcp);
int	__dbc_close_int(DBC *dbc);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_DB_CURSOR_H */
