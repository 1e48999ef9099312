/*
 * dbm/dbm.cpp --
 *	The ndbm and dbm interfaces over hash database files: the database
 *	of name is the hash file "name.db", opened without an environment.
 *	An ndbm handle is a cursor on its database, which keeps the place of
 *	the key iteration; the dbm calls work on one handle of the process.
 *	Errors go to errno and to the handle's error flag (DB_AM_DBM_ERROR),
 *	never to messages.  Open flags and error numbers are the host's.
 */
#include "kdb_int.h"

#include <fcntl.h>

#define	DBM_NAME_MAX	1024		/* Longest path, with ".db" and NUL. */

static DBM *dbm_handle;			/* The dbm calls' handle, or NULL. */

/* The handles' error messages go nowhere: errno tells the caller. */
static void
__db_dbm_quiet(const DB_ENV *dbenv, const char *pfx, const char *msg)
{
	(void)dbenv;
	(void)pfx;
	(void)msg;
}

static datum
__db_dbm_empty(void)
{
	datum d;

	d.dptr = NULL;
	d.dsize = 0;
	return (d);
}

static void
__db_dbm_item(DBT *dbt, datum d)
{
	memset(dbt, 0, sizeof(*dbt));
	dbt->data = d.dptr;
	dbt->size = (uint32_t)d.dsize;
}

/*
 * A failed call: DB_NOTFOUND is ENOENT; other errors are their own
 * number and set the handle's error flag.
 */
static void
__db_dbm_fail(DBM *dbm, int ret)
{
	if (ret == DB_NOTFOUND) {
		__os_set_errno(ENOENT);
		return;
	}
	__os_set_errno(ret);
	dbm->dbp->flags |= DB_AM_DBM_ERROR;
}

/*
 * __db_ndbm_open --
 *	Open or create the database "file.db" with the host's open flags and
 *	mode: its handle, or NULL with errno set.
 */
DBM *
__db_ndbm_open(const char *file, int oflags, int mode)
{
	DB *dbp;
	DBC *dbc;
	char path[DBM_NAME_MAX];
	int ret;

	if (strlen(file) + sizeof(".db") > sizeof(path)) {
		__os_set_errno(ENAMETOOLONG);
		return (NULL);
	}
	(void)snprintf(path, sizeof(path), "%s.db", file);
	if ((ret = db_create(&dbp, NULL, 0)) != 0) {
		__os_set_errno(ret);
		return (NULL);
	}
	dbp->set_errcall(dbp, __db_dbm_quiet);
	/* A database cannot be written without being read. */
	if ((oflags & O_ACCMODE) == O_WRONLY)
		oflags = (oflags & ~O_ACCMODE) | O_RDWR;
	if ((ret = dbp->set_pagesize(dbp, 4096)) != 0 ||
	    (ret = dbp->set_h_ffactor(dbp, 40)) != 0 ||
	    (ret = dbp->set_h_nelem(dbp, 1)) != 0 ||
	    (ret = dbp->open(dbp, NULL, path, NULL, DB_HASH,
	    __db_posix_oflags_convert(oflags), mode)) != 0 ||
	    (ret = dbp->cursor(dbp, NULL, &dbc, 0)) != 0) {
		(void)dbp->close(dbp, 0);
		__os_set_errno(ret);
		return (NULL);
	}
	return (dbc);
}

/*
 * __db_ndbm_close --
 *	Close the database of the handle, and with it the handle.
 */
void
__db_ndbm_close(DBM *dbm)
{
	DB *dbp;

	dbp = dbm->dbp;
	(void)dbp->close(dbp, 0);
}

datum
__db_ndbm_fetch(DBM *dbm, datum key)
{
	DB *dbp;
	DBT k, d;
	datum r;
	int ret;

	dbp = dbm->dbp;
	__db_dbm_item(&k, key);
	memset(&d, 0, sizeof(d));
	if ((ret = dbp->get(dbp, NULL, &k, &d, 0)) != 0) {
		__db_dbm_fail(dbm, ret);
		return (__db_dbm_empty());
	}
	r.dptr = (char *)d.data;
	r.dsize = (int)d.size;
	return (r);
}

/* The key of a cursor step (DB_FIRST or DB_NEXT). */
static datum
__db_ndbm_step(DBM *dbm, uint32_t op)
{
	DBT k, d;
	datum r;
	int ret;

	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	if ((ret = dbm->get(dbm, &k, &d, op)) != 0) {
		__db_dbm_fail(dbm, ret);
		return (__db_dbm_empty());
	}
	r.dptr = (char *)k.data;
	r.dsize = (int)k.size;
	return (r);
}

datum
__db_ndbm_firstkey(DBM *dbm)
{
	return (__db_ndbm_step(dbm, DB_FIRST));
}

datum
__db_ndbm_nextkey(DBM *dbm)
{
	return (__db_ndbm_step(dbm, DB_NEXT));
}

int
__db_ndbm_delete(DBM *dbm, datum key)
{
	DB *dbp;
	DBT k;
	int ret;

	dbp = dbm->dbp;
	__db_dbm_item(&k, key);
	if ((ret = dbp->del(dbp, NULL, &k, 0)) != 0) {
		__db_dbm_fail(dbm, ret);
		return (-1);
	}
	return (0);
}

/*
 * __db_ndbm_store --
 *	0 stored; 1 when the key exists in DBM_INSERT mode; -1 on error.
 */
int
__db_ndbm_store(DBM *dbm, datum key, datum data, int mode)
{
	DB *dbp;
	DBT k, d;
	int ret;

	dbp = dbm->dbp;
	__db_dbm_item(&k, key);
	__db_dbm_item(&d, data);
	if ((ret = dbp->put(dbp, NULL, &k, &d,
	    mode == DBM_INSERT ? DB_NOOVERWRITE : 0)) == 0)
		return (0);
	if (ret == DB_KEYEXIST)
		return (1);
	__db_dbm_fail(dbm, ret);
	return (-1);
}

int
__db_ndbm_error(DBM *dbm)
{
	return ((int)(dbm->dbp->flags & DB_AM_DBM_ERROR));
}

int
__db_ndbm_clearerr(DBM *dbm)
{
	dbm->dbp->flags &= ~(uint32_t)DB_AM_DBM_ERROR;
	return (0);
}

int
__db_ndbm_rdonly(DBM *dbm)
{
	return ((dbm->dbp->flags & DB_AM_RDONLY) ? 1 : 0);
}

int
__db_ndbm_pagfno(DBM *dbm)
{
	DB *dbp;
	int fd;

	dbp = dbm->dbp;
	/* A database without a descriptor answers -1. */
	fd = -1;
	(void)dbp->fd(dbp, &fd);
	return (fd);
}

int
__db_ndbm_dirfno(DBM *dbm)
{
	return (__db_ndbm_pagfno(dbm));
}

/*
 * __db_dbm_init --
 *	Make "file.db" the database of the dbm calls: created read-write,
 *	else opened read-only.  0, or -1 with errno set.
 */
int
__db_dbm_init(char *file)
{
	if (dbm_handle != NULL)
		(void)__db_dbm_close();
	if ((dbm_handle = __db_ndbm_open(file, O_CREAT | O_RDWR,
	    S_IRUSR | S_IWUSR)) != NULL)
		return (0);
	if ((dbm_handle = __db_ndbm_open(file, O_RDONLY, 0)) != NULL)
		return (0);
	return (-1);
}

int
__db_dbm_close(void)
{
	if (dbm_handle != NULL) {
		__db_ndbm_close(dbm_handle);
		dbm_handle = NULL;
	}
	return (0);
}

/* Whether the dbm calls have a database; the notice when not. */
static int
__db_dbm_open_check(void)
{
	if (dbm_handle != NULL)
		return (1);
	(void)fprintf(stderr, "dbm: no open database.\n");
	return (0);
}

datum
__db_dbm_fetch(datum key)
{
	if (!__db_dbm_open_check())
		return (__db_dbm_empty());
	return (__db_ndbm_fetch(dbm_handle, key));
}

datum
__db_dbm_firstkey(void)
{
	if (!__db_dbm_open_check())
		return (__db_dbm_empty());
	return (__db_ndbm_firstkey(dbm_handle));
}

datum
__db_dbm_nextkey(datum key)
{
	(void)key;
	if (!__db_dbm_open_check())
		return (__db_dbm_empty());
	return (__db_ndbm_nextkey(dbm_handle));
}

int
__db_dbm_delete(datum key)
{
	if (!__db_dbm_open_check())
		return (-1);
	return (__db_ndbm_delete(dbm_handle, key));
}

int
__db_dbm_store(datum key, datum data)
{
	if (!__db_dbm_open_check())
		return (-1);
	return (__db_ndbm_store(dbm_handle, key, data, DBM_REPLACE));
}
