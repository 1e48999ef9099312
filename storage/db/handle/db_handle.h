/*
 * db/handle/db_handle.h --
 *	The database handle (DB) as far as the file registry and recovery use
 *	it, and the least of its life that recovery needs (db/handle/db_handle.cpp):
 *	create, an open that finds the file and its unique id, refresh and
 *	close.  The access methods, the buffer-pool file and the application
 *	methods join this structure when the database layer is built.
 *
 *	Guards: a handle is used by one thread at a time; every field is set
 *	by create and open and read-only after, except log_filename and
 *	thread_mutex, which the registry clears when the entry goes.
 *
 *	Files:
 *	  db_handle.cpp      create, open on a file, refresh and close
 *	  db_meta.cpp        what a metadata page tells a handle, its checks,
 *	                     the set-up of a subdatabase
 *	  db_master.cpp      the master database of a file of subdatabases
 *	  db_method.cpp      db_create, the handle's operation table and its
 *	                     configuration operations
 *	  db_method_env.cpp  the layer's slots of the environment methods
 *	  db_iface.cpp       the entry points of the DB and DBcursor
 *	                     operations
 *	  db_dblist.cpp      the environment's list of open handles
 *	  db_mpool.cpp       the handle's file in the buffer pool, named
 *	                     in-memory databases
 *	  db_stati.cpp       DB->stat and DB->stat_print
 *	  db_txn_events.cpp  a transaction's deferred events on a handle
 */
#ifndef KDB_DB_DB_HANDLE_H
#define KDB_DB_DB_HANDLE_H

#include "db/page/db_meta.h"

/* The close flag that skips flushing the handle's pages. */
#define	DB_HANDLE_NOSYNC	21

/* The open flags recovery passes (handed on to the cache file's open). */
#define	DB_OPEN_RECOVER_FLAGS	0xa0
#define	DB_OPEN_RECOVER_MODE	0600

#ifdef __cplusplus
extern "C" {
#endif

int	__db_handle_create(DB **dbpp, ENV *env, uint32_t flags);
int	__db_dbopen(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *fname, const char *dname, DBTYPE type,
	    uint32_t flags, int mode, uint32_t meta_pgno);
int	__db_file_open(DB *dbp, const char *fname, uint32_t flags);
int	__db_am_open(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, uint32_t meta_pgno, uint32_t flags);
int	__db_open_pp(DB *dbp, DB_TXN *txn, const char *fname,
	    const char *dname, DBTYPE type, uint32_t flags, int mode);
/*
 * DB->open without the replication handle gate, for replication's own
 * databases, which a client opens and closes while its lockouts hold the
 * gate shut.
 */
int	__db_open_ungated(DB *dbp, DB_TXN *txn, const char *fname,
	    const char *dname, DBTYPE type, uint32_t flags, int mode);
/* DB->close without the replication handle gate, likewise. */
int	__db_close_ungated(DB *dbp, uint32_t flags);
int	__db_handle_init(DB *dbp, uint32_t flags);
int	__db_am_consistency_check(DB *dbp, uint32_t allowed);

/* The B-tree and recno opens of an opened handle (db/handle/db_master.cpp). */
int	__bam_open_tree(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, uint32_t meta_pgno, uint32_t flags);
int	__ram_open_tree(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, uint32_t meta_pgno, uint32_t flags);

/* Returning items to the caller (db/cursor/db_ret.cpp). */
int	__db_return_item(DBC *dbc, void *page, uint32_t indx, DBT *dbt,
	    void **memp, uint32_t *memsize);
int	__db_copy_to_user_dbt(ENV *env, DBT *dbt, const void *data,
	    uint32_t len, void **memp, uint32_t *memsize);
int	__db_meta_bad_format(DB *dbp, const char *name);

/*
 * The environment's list of open handles (db/handle/db_dblist.cpp): an opened
 * handle joins it next to the other handles of its file (sharing their
 * curadj_id) and leaves it at refresh.
 */
int	__db_dblist_join(DB *dbp);
int	__db_dblist_leave(DB *dbp);
DB	*__db_dblist_prev(ENV *env, DB *dbp);
DB	*__db_dblist_file_first(ENV *env, DB *dbp);

int	__db_handle_refresh(DB *dbp, DB_TXN *txn, uint32_t flags);
int	__db_handle_close(DB *dbp, DB_TXN *txn, uint32_t flags);
int	__db_refresh_cursors(DB *dbp, uint32_t flags);
int	__db_secondary_detach(DB *sdbp);
int	__db_foreign_detach(DB *dbp);

/* Deferred transaction events on a handle (db_txn_events.cpp). */
int	__db_txn_event_close(DB *dbp);
void	__db_txn_event_traded(DB *dbp, DB_LOCKER *locker);
void	__db_txn_event_open_txn(DB *dbp, DB_TXN *txn);

/*
 * The handle's buffer-pool file, and named in-memory databases
 * (db/handle/db_mpool.cpp).
 */
int	__db_mpool_file_setup(DB *dbp, const char *name, uint32_t flags);
int	__db_mpool_file_reset(DB *dbp);
int	__db_remove_inmem(DB *dbp, DB_TXN *txn, const char *name);
int	__db_registered_setup(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, uint32_t flags, int mode);
int	__db_register_begin(DB *dbp, DB_TXN *txn, const char *fname,
	    const char *dname, int *logitp);
int	__db_register_end(DB *dbp, DB_TXN *txn, int logit);
int	__db_inmem_open(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *dname, DBTYPE type, uint32_t flags, int mode,
	    uint32_t meta_pgno);

/* Metadata pages (db/handle/db_meta.cpp). */
int	__db_meta_known_magic(uint32_t magic);
int	__db_meta_setup(ENV *env, DB *dbp, const char *name,
	    DB_META_HDR *meta, uint32_t oflags, uint32_t flags);
int	__db_check_meta_page(ENV *env, DB *dbp, DB_META_HDR *meta,
	    uint32_t flags);
int	__db_init_new_subdb(DB *mdbp, DB *dbp, const char *name,
	    DB_THREAD_INFO *ip, DB_TXN *txn);

/* The master database of a file with subdatabases (db/handle/db_master.cpp). */
#define	DB_MASTER_REMOVE	0	/* Remove an entry. */
#define	DB_MASTER_RENAME	1	/* Rename an entry. */
#define	DB_MASTER_OPEN		2	/* Find or create an entry. */
int	__db_open_master_db(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, uint32_t flags, int mode, DB **mdbpp);
int	__db_update_master_entry(DB *mdbp, DB *sdbp, DB_THREAD_INFO *ip,
	    DB_TXN *txn, const char *subdb, DBTYPE type, int action,
	    const char *newname, uint32_t flags);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_DB_HANDLE_H */
