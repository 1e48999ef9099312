/*
 * db/db_cursor.h --
 *	The cursor layer: the cursor flags, the state head that every access
 *	method's cursor state begins with, and the generic cursor operations
 *	(life, duplication, off-page duplicates, the end of an operation, get,
 *	put and delete with secondary and foreign indexes).  The cursor
 *	record itself (DBC) is in kestrel48d.h.  A cursor is used by one
 *	thread at a time.
 */
#ifndef KDB_DB_DB_CURSOR_H
#define KDB_DB_DB_CURSOR_H

/* Cursor flags. */
#define	DBC_ACTIVE		0x00001	/* Open, on the active queue. */
#define	DBC_BULK		0x00002	/* Opened for bulk operations. */
#define	DBC_DONTLOCK		0x00004	/* Takes no locks. */
#define	DBC_OLD_LOG		0x00008	/* Log format older than 15. */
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

#ifdef __cplusplus
extern "C" {
#endif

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
