/*
 * db/rec/crdel.h --
 *	The create/delete records of named in-memory databases
 *	(db/rec/crdel_rec.cpp): a database that lives only in the buffer pool
 *	is created, renamed and removed under these records, since no file
 *	operation can describe it.
 *
 * RECORD BODIES.  After the 16-byte common head (log/logrec.h), fields in
 * this order; U is a little-endian u32, I an i32, D a u32 length and its
 * bytes.  Names carry their terminating zero byte in their length; a
 * file id is the database's 20-byte unique id.
 *	type name		 fixed  fields
 *	 138 inmem_create	 32	fileid I (log file id, -1 for none),
 *					name D, fid D, pgsize U
 *	 139 inmem_rename	 28	oldname D, newname D, fid D
 *	 140 inmem_remove	 24	name D, fid D
 *	 142 metasub		 36	fileid I, pgno U, page P, lsn L
 */
#ifndef KDB_DB_CRDEL_H
#define KDB_DB_CRDEL_H

#define	DB___crdel_inmem_create		138
#define	DB___crdel_inmem_rename		139
#define	DB___crdel_inmem_remove		140
#define	DB___crdel_metasub		142

/*
 * Each record's fields, once, in body order (log/logrec.h): the argument
 * structures, the field tables and the writers come from these lists.
 * metasub carries the whole page (P) of a first page of a new
 * subdatabase or in-memory database, whose creation no file operation
 * logs, and lsn, the page's LSN before.
 */
#define	CRDEL_INMEM_CREATE_FIELDS(X, st)	\
	X(I32, st, fileid) X(DBT, st, name) X(DBT, st, fid) \
	X(U32, st, pgsize)
LOGREC_ARGS(__crdel_inmem_create_args, CRDEL_INMEM_CREATE_ARGS,
    CRDEL_INMEM_CREATE_FIELDS);

#define	CRDEL_METASUB_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGDBT, st, page) \
	X(PGLSN, st, lsn)
LOGREC_ARGS(__crdel_metasub_args, CRDEL_METASUB_ARGS, CRDEL_METASUB_FIELDS);

#define	CRDEL_INMEM_RENAME_FIELDS(X, st)	\
	X(DBT, st, oldname) X(DBT, st, newname) X(DBT, st, fid)
LOGREC_ARGS(__crdel_inmem_rename_args, CRDEL_INMEM_RENAME_ARGS,
    CRDEL_INMEM_RENAME_FIELDS);

#define	CRDEL_INMEM_REMOVE_FIELDS(X, st)	\
	X(DBT, st, name) X(DBT, st, fid)
LOGREC_ARGS(__crdel_inmem_remove_args, CRDEL_INMEM_REMOVE_ARGS,
    CRDEL_INMEM_REMOVE_FIELDS);

#ifdef __cplusplus
extern "C" {
#endif

extern const LOGREC_DESC __crdel_inmem_create_desc, __crdel_metasub_desc,
    __crdel_inmem_rename_desc, __crdel_inmem_remove_desc;
LOGREC_ENV_WRITER_DECL(__crdel_inmem_create_write, DB_TXN,
    CRDEL_INMEM_CREATE_FIELDS);
LOGREC_ENV_WRITER_DECL(__crdel_inmem_rename_write, DB_TXN,
    CRDEL_INMEM_RENAME_FIELDS);
LOGREC_ENV_WRITER_DECL(__crdel_inmem_remove_write, DB_TXN,
    CRDEL_INMEM_REMOVE_FIELDS);
LOGREC_PUT_WRITER_DECL(__crdel_metasub_write, CRDEL_METASUB_FIELDS);
int	__crdel_metasub_read(ENV *env, const void *rec, uint32_t size,
	    CRDEL_METASUB_ARGS **argpp);
int	__crdel_metasub_recover(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);
int	__db_log_new_page(DB *dbp, DB_TXN *txn, PAGE *pagep);

int	__crdel_inmem_create_read(ENV *env, const void *rec, uint32_t size,
	    CRDEL_INMEM_CREATE_ARGS **argpp);
int	__crdel_inmem_rename_read(ENV *env, const void *rec, uint32_t size,
	    CRDEL_INMEM_RENAME_ARGS **argpp);
int	__crdel_inmem_remove_read(ENV *env, const void *rec, uint32_t size,
	    CRDEL_INMEM_REMOVE_ARGS **argpp);

int	__crdel_inmem_create_recover(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);
int	__crdel_inmem_rename_recover(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);
int	__crdel_inmem_remove_recover(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);

int	__crdel_register_recovery(ENV *env, DB_RECOVERY_TABLE *table);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_CRDEL_H */
