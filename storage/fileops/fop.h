/*
 * fileops/fop.h --
 *	Logged file operations: the file-operation log records (fop_rec.cpp),
 *	the four primitives that log a change before making it to the file
 *	system (fop_basic.cpp), their recovery (fop_recover.cpp) and the
 *	temporary and backup names of files being built (fop_util.cpp).
 *
 *	Files: fop_rec.cpp, fop_basic.cpp, fop_recover.cpp, fop_util.cpp
 *	(above), fop_setup.cpp (the file-level half of opening a database
 *	file), fop_subdb.cpp (of opening a subdatabase), fop_rename.cpp
 *	(renaming a database file), fop_inmem.cpp (the file protocol of named
 *	in-memory databases); fop_int.h holds what only these files share.
 *
 * RECORD BODIES.  After the 16-byte common head (log/logrec.h), fields in
 * this order; U is a little-endian u32, D a u32 length and its bytes.
 *	type name		 fixed  fields
 *	 141 fop_file_remove	 36	real_fid D, tmp_fid D, name D,
 *					appname U, child U
 *	 143 fop_create		 32	name D, dirname D, appname U, mode U
 *	 144 fop_remove		 28	name D, fid D, appname U
 *	 145 fop_write		 48	name D, dirname D, appname U, pgsize U,
 *					pageno U, offset U, page D, flag U
 *	 146 fop_rename		 36	oldname D, newname D, dirname D,
 *					fileid D, appname U
 *	 150 fop_rename_noundo	 36	as fop_rename; recovery never undoes it
 *	Older forms (read only): fop_create_42 (143, 28: name, appname, mode),
 *	fop_write_42 (145, 44: no dirname), fop_rename_42 (146 or 150, 32:
 *	oldname, newname, fileid, appname).
 *	Names carry their terminating zero byte in their length; a directory
 *	is the data directory the name was resolved in, or empty.
 *
 * Recovery never trusts a name read from the log: a name must be a
 * relative path without ".." parts and a directory one of the
 * environment's data directories, or the record is refused (EINVAL).
 */
#ifndef KDB_FILEOPS_FOP_H
#define KDB_FILEOPS_FOP_H

#define	DB___fop_create		143
#define	DB___fop_remove		144
#define	DB___fop_write		145
#define	DB___fop_rename		146
#define	DB___fop_rename_noundo	150
#define	DB___fop_file_remove	141

/* The metadata page the file operations read: magic at 12, id at 52. */
#define	FOP_META_SIZE		DB_META_SIZE
#define	FOP_META_MAGIC_OFF	offsetof(DB_META_HDR, magic)
#define	FOP_META_UID_OFF	offsetof(DB_META_HDR, uid)
#define	FOP_RENAME_MAGIC	DB_RENAMEMAGIC

/*
 * Each record's fields, once, in body order (log/logrec.h): the argument
 * structures, the field tables and the writers (fop_rec.cpp) come from
 * these lists.
 */
#define	FOP_CREATE_FIELDS(X, st)	\
	X(DBT, st, name) X(DBT, st, dirname) X(U32, st, appname) \
	X(U32, st, mode)
LOGREC_ARGS(__fop_create_args, FOP_CREATE_ARGS, FOP_CREATE_FIELDS);

#define	FOP_CREATE_42_FIELDS(X, st)	\
	X(DBT, st, name) X(U32, st, appname) X(U32, st, mode)
LOGREC_ARGS(__fop_create_42_args, FOP_CREATE_42_ARGS, FOP_CREATE_42_FIELDS);

#define	FOP_REMOVE_FIELDS(X, st)	\
	X(DBT, st, name) X(DBT, st, fid) X(U32, st, appname)
LOGREC_ARGS(__fop_remove_args, FOP_REMOVE_ARGS, FOP_REMOVE_FIELDS);

#define	FOP_WRITE_FIELDS(X, st)	\
	X(DBT, st, name) X(DBT, st, dirname) X(U32, st, appname) \
	X(U32, st, pgsize) X(U32, st, pageno) X(U32, st, offset) \
	X(DBT, st, page) X(U32, st, flag)
LOGREC_ARGS(__fop_write_args, FOP_WRITE_ARGS, FOP_WRITE_FIELDS);

#define	FOP_WRITE_42_FIELDS(X, st)	\
	X(DBT, st, name) X(U32, st, appname) X(U32, st, pgsize) \
	X(U32, st, pageno) X(U32, st, offset) X(DBT, st, page) \
	X(U32, st, flag)
LOGREC_ARGS(__fop_write_42_args, FOP_WRITE_42_ARGS, FOP_WRITE_42_FIELDS);

#define	FOP_RENAME_FIELDS(X, st)	\
	X(DBT, st, oldname) X(DBT, st, newname) X(DBT, st, dirname) \
	X(DBT, st, fileid) X(U32, st, appname)
LOGREC_ARGS(__fop_rename_args, FOP_RENAME_ARGS, FOP_RENAME_FIELDS);

#define	FOP_RENAME_42_FIELDS(X, st)	\
	X(DBT, st, oldname) X(DBT, st, newname) X(DBT, st, fileid) \
	X(U32, st, appname)
LOGREC_ARGS(__fop_rename_42_args, FOP_RENAME_42_ARGS, FOP_RENAME_42_FIELDS);

#define	FOP_FILE_REMOVE_FIELDS(X, st)	\
	X(DBT, st, real_fid) X(DBT, st, tmp_fid) X(DBT, st, name) \
	X(U32, st, appname) X(U32, st, child)
LOGREC_ARGS(__fop_file_remove_args, FOP_FILE_REMOVE_ARGS,
    FOP_FILE_REMOVE_FIELDS);

#ifdef __cplusplus
extern "C" {
#endif

/* Records (fop_rec.cpp). */

int	__fop_register_recovery(ENV *env, DB_RECOVERY_TABLE *table);
int	__fop_register_recovery_old(ENV *env, DB_RECOVERY_TABLE *table,
	    uint32_t log_version);

/* Primitives (fop_basic.cpp). */
void	__fop_name_dbt(DBT *dbt, const char *name);
void	__fop_fid_dbt(DBT *dbt, const uint8_t *fid);
int	__fop_logging(ENV *env);
int	__fop_create_logged(ENV *env, DB_TXN *txn, DB_FH **fhpp,
	    const char *name, const char **dirp, FILE_KIND appname, int mode,
	    uint32_t flags);
int	__fop_remove_logged(ENV *env, DB_TXN *txn, const uint8_t *fileid,
	    const char *name, const char **dirp, FILE_KIND appname,
	    uint32_t flags);
int	__fop_write_logged(ENV *env, DB_TXN *txn, const char *name,
	    const char *dirname, FILE_KIND appname, DB_FH *fhp,
	    uint32_t pgsize, uint32_t pageno, uint32_t off, void *buf,
	    uint32_t size, uint32_t istmp, uint32_t flags);

/* Recovery (fop_recover.cpp). */
int	__fop_rec_name_check(ENV *env, const DBT *name, const DBT *dirname,
	    const char **dirp);
int	__fop_meta_fileid(ENV *env, const char *path, uint8_t *fid,
	    size_t *nreadp);

/* Opening and creating database files (fop_setup.cpp). */
int	__fop_acquire_handle_lock(ENV *env, DB *dbp, DB_LOCKER *locker,
	    db_lockmode_t mode, DB_LOCK *elockp, uint32_t flags);
int	__fop_file_setup(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, int mode, uint32_t flags, uint32_t *retidp);

/* Opening and creating subdatabases (fop_subdb.cpp). */
int	__fop_prepare_subdb(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, const char *dname, int mode, uint32_t flags);

/* Creating a named in-memory database (fop_inmem.cpp). */
int	__fop_memfile_create(DB *dbp, const char *name, DB_TXN *txn,
	    uint32_t flags);

/* Removing and renaming database files (fop_rename.cpp). */
int	__fop_prepare_remove(DB *dbp, DB_TXN *txn, const char *name);
int	__fop_rename_db_file(DB *dbp, const char *oldname,
	    const char *newname);
int	__fop_rename_via_dummy(DB *dbp, DB_TXN *txn, const char *old,
	    const char *newname);

/* Open flag: take the handle lock in write mode. */
#define	DB_WRITEOPEN		0x00008000

/* Names and metadata reads (fop_util.cpp). */
int	fop_read_meta(ENV *env, const char *name, uint8_t *buf, size_t size,
	    DB_FH *fhp, int errok, size_t *nrp);
int	__db_backup_name_is_txn(const char *path);
int	__db_make_backup_name(ENV *env, const char *name, DB_TXN *txn,
	    char **backupp);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_FILEOPS_FOP_H */
