/*
 * db/db_handle.h --
 *	The database handle (DB) as far as the file registry and recovery use
 *	it, and the least of its life that recovery needs (db/db_handle.cpp):
 *	create, an open that finds the file and its unique id, refresh and
 *	close.  The access methods, the buffer-pool file and the application
 *	methods join this structure when the database layer is built.
 *
 *	Guards: a handle is used by one thread at a time; every field is set
 *	by create and open and read-only after, except log_filename and
 *	thread_mutex, which the registry clears when the entry goes.
 */
#ifndef KDB_DB_DB_HANDLE_H
#define KDB_DB_DB_HANDLE_H

#include "db/db_meta.h"

/* Handle flags (the handle's flags word). */
#define	DB_AM_CHKSUM		0x00000001	/* Pages carry checksums. */
#define	DB_AM_COMPENSATE	0x00000002	/* No locker, no handle lock. */
#define	DB_AM_CREATED		0x00000008	/* This open created the file. */
#define	DB_AM_CREATED_MSTR	0x00000010	/* ... and the master database. */
#define	DB_AM_DISCARD		0x00000080	/* Drop dirty pages at close. */
#define	DB_AM_ENCRYPT		0x00000400	/* Pages are encrypted. */
#define	DB_AM_INMEM		0x00001000	/* In-memory database. */
#define	DB_AM_IN_RENAME		0x00004000	/* The file is a rename dummy. */
#define	DB_AM_NOT_DURABLE	0x00008000
#define	DB_AM_OPEN_CALLED	0x00010000
#define	DB_AM_PGDEF		0x00040000	/* Page size from the file system. */
#define	DB_AM_RDONLY		0x00080000	/* Opened read-only. */
#define	DB_AM_RECOVER		0x00400000	/* Opened by recovery. */
#define	DB_AM_SUBDB		0x08000000	/* A subdatabase (or its master). */
#define	DB_AM_SWAP		0x10000000	/* File of the other byte order. */
#define	DB_AM_TXN		0x20000000	/* Opened in a transaction. */
#define	DB_AM_VERIFYING		0x40000000	/* Opened by verification. */

/* The close flag that skips flushing the handle's pages. */
#define	DB_HANDLE_NOSYNC	21

/* The open flags recovery passes (handed on to the cache file's open). */
#define	DB_OPEN_RECOVER_FLAGS	0xa0
#define	DB_OPEN_RECOVER_MODE	0600

struct __fname;

struct __db {
	ENV	*env;
	DBTYPE	 type;
	uint32_t meta_pgno;
	uint8_t	 fileid[DB_FILE_ID_SIZE];
	char	*fname;			/* Own copy, or NULL. */
	char	*dname;			/* Own copy, or NULL. */
	struct __fname *log_filename;	/* Registry entry, or NULL. */
	db_mutex_t thread_mutex;	/* 0: not free-threaded. */
	DB_MPOOLFILE *cache_file;	/* NULL until the buffer-pool file. */
	uint32_t rep_generation;
	uint32_t flags;
	/* Set by the file set-up (fileops/fop_setup.cpp). */
	uint32_t page_size;
	const char *data_dir;		/* Owned by the DB_ENV, or NULL. */
	DB_LOCKER *locker;		/* The handle's own locker. */
	DB_LOCKER *handle_locker;	/* The holder of handle_lock. */
	DB_LOCK	 handle_lock;
	DB_FH	*kept_fh;		/* Kept open for file-lock locking. */
	DB_TXN	*open_txn;		/* Holds a pending trade of handle_lock. */
	/* In-memory databases and the buffer-pool file (db/db_mpool.cpp). */
	int	 file_id_assigned;	/* fileid is the database's own. */
	int	 keep_fileid;		/* Closing keeps the id in the cache. */
	DB_CACHE_PRIORITY priority;	/* Of pages put back; 0: the file's. */
};

#ifdef __cplusplus
extern "C" {
#endif

int	__db_handle_create(DB **dbpp, ENV *env, uint32_t flags);
int	__db_dbopen(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *fname, const char *dname, DBTYPE type,
	    uint32_t flags, int mode, uint32_t meta_pgno);
int	__db_handle_refresh(DB *dbp, DB_TXN *txn, uint32_t flags);
int	__db_handle_close(DB *dbp, DB_TXN *txn, uint32_t flags);

/* Deferred transaction events on a handle (db_txn_events.cpp). */
int	__db_txn_event_close(DB *dbp);
void	__db_txn_event_traded(DB *dbp, DB_LOCKER *locker);
void	__db_txn_event_open_txn(DB *dbp, DB_TXN *txn);

/*
 * The handle's buffer-pool file, and named in-memory databases
 * (db/db_mpool.cpp).
 */
int	__db_mpool_file_setup(DB *dbp, const char *name, uint32_t flags);
int	__db_mpool_file_reset(DB *dbp);
int	__db_remove_inmem(DB *dbp, DB_TXN *txn, const char *name);
int	__db_inmem_open(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *dname, DBTYPE type, uint32_t flags, int mode,
	    uint32_t meta_pgno);

/* Metadata pages (db/db_meta.cpp). */
int	__db_meta_known_magic(uint32_t magic);
int	__db_meta_setup(ENV *env, DB *dbp, const char *name,
	    DB_META_HDR *meta, uint32_t oflags, uint32_t flags);
int	__db_check_meta_page(ENV *env, DB *dbp, DB_META_HDR *meta,
	    uint32_t flags);
int	__db_init_new_subdb(DB *mdbp, DB *dbp, const char *name,
	    DB_THREAD_INFO *ip, DB_TXN *txn);

/* The master database of a file with subdatabases (db/db_master.cpp). */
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
