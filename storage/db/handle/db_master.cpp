/*
 * db/handle/db_master.cpp --
 *	The master database of a file that holds subdatabases: a B-tree at
 *	page 0 mapping each subdatabase name to the page number of its
 *	metadata page.  Opening it and changing its entries go through
 *	B-tree cursors.  An entry's key is the name without a terminating
 *	zero, its data the 4-byte page number, big-endian on every host.
 */
#include "kdb_int.h"

/* The open flag that lets a handle open a file's master database. */
#define	DB_OPEN_MASTER		0x2000

/* The handle bits a master database takes from its subdatabase. */
#define	DB_MASTER_INHERIT	(DB_AM_SWAP | DB_AM_RECOVER |		\
	DB_AM_NOT_DURABLE | DB_AM_ENCRYPT | DB_AM_CHKSUM)

/*
 * __db_open_master_db --
 *	Open the master database of name for the subdatabase handle dbp;
 *	*mdbpp is the open master handle.
 */
int
__db_open_master_db(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, uint32_t flags, int mode, DB **mdbpp)
{
	DB *mdbp;
	int ret;

	*mdbpp = NULL;
	DB_RET(__db_handle_create(&mdbp, dbp->env, 0));
	mdbp->page_size = dbp->page_size;
	F_SET(mdbp, DB_AM_SUBDB | (dbp->flags & DB_MASTER_INHERIT));
	if ((ret = __db_dbopen(mdbp, ip, txn, name, NULL, DB_BTREE,
	    (flags & ~(uint32_t)DB_EXCL) | DB_OPEN_MASTER, mode,
	    PGNO_BASE_MD)) != 0) {
		if (!F_ISSET(mdbp, DB_AM_DISCARD))
			(void)__db_handle_close(mdbp, txn, 0);
		return (ret);
	}
	if (F_ISSET(mdbp, DB_AM_CHKSUM))
		F_SET(dbp, DB_AM_CHKSUM);
	dbp->page_size = mdbp->page_size;
	*mdbpp = mdbp;
	return (0);
}

/* A cursor on the master; a write cursor when a CDS change is made. */
static int
__db_master_cursor(DB *mdbp, DB_THREAD_INFO *ip, DB_TXN *txn, int modify,
    DBC **dbcp)
{
	return (__db_cursor_open(mdbp, ip, txn, dbcp,
	    modify && F_ISSET(mdbp->env, ENV_CDB) ? DB_WRITECURSOR : 0));
}

/* Store the page number of an entry: 4 bytes, big-endian. */
static void
__db_master_pgno_store(uint8_t *buf, db_pgno_t pgno)
{
	buf[0] = (uint8_t)(pgno >> 24);
	buf[1] = (uint8_t)(pgno >> 16);
	buf[2] = (uint8_t)(pgno >> 8);
	buf[3] = (uint8_t)pgno;
}

static int
__db_master_pgno_load(DB *mdbp, const DBT *data, db_pgno_t *pgnop)
{
	const uint8_t *b;

	if (data->size != sizeof(db_pgno_t) || data->data == NULL)
		return (__db_page_format_error(mdbp->env, PGNO_BASE_MD));
	b = (const uint8_t *)data->data;
	*pgnop = ((db_pgno_t)b[0] << 24) | ((db_pgno_t)b[1] << 16) |
	    ((db_pgno_t)b[2] << 8) | (db_pgno_t)b[3];
	return (0);
}

/* The pages of __db_master_free_pages. */
static int
__db_master_free_two(DBC *dbc, DB_THREAD_INFO *ip, DB_TXN *txn,
    db_pgno_t meta_pgno)
{
	DB *mdbp;
	PAGE *meta, *root;
	db_pgno_t root_pgno;
	int ret;

	mdbp = dbc->dbp;
	DB_RET(__memp_page_get(mdbp->cache_file, &meta_pgno, ip, txn,
	    DB_MPOOL_DIRTY, &meta));
	if (TYPE(meta) == P_BTREE_META &&
	    (root_pgno = ((DB_BTREE_META *)meta)->root) != PGNO_INVALID) {
		if ((ret = __memp_page_get(mdbp->cache_file, &root_pgno, ip,
		    txn, DB_MPOOL_DIRTY, &root)) != 0) {
			(void)__memp_fput(mdbp->cache_file, ip, meta,
			    dbc->priority);
			return (ret);
		}
		if ((ret = __db_page_free(dbc, root)) != 0) {
			(void)__memp_fput(mdbp->cache_file, ip, meta,
			    dbc->priority);
			return (ret);
		}
	}
	return (__db_page_free(dbc, meta));
}

/*
 * Free a removed subdatabase's metadata page and, for a B-tree, its root.
 * The file's allocation lock is taken first, with no page latched: the
 * frees then never wait for it with the two pages latched.
 */
static int
__db_master_free_pages(DBC *dbc, DB_THREAD_INFO *ip, DB_TXN *txn,
    db_pgno_t meta_pgno)
{
	DB_LOCK alock;
	int ret;

	LOCK_INIT(alock);
	DB_RET(__db_alloc_lock_wait(dbc, &alock));
	ret = __db_master_free_two(dbc, ip, txn, meta_pgno);
	DB_TRET(__db_alloc_lock_release(dbc, &alock));
	return (ret);
}

/*
 * __db_update_master_entry --
 *	Find, create (DB_MASTER_OPEN), rename or remove the entry of subdb
 *	in the master mdbp; sets sdbp's meta_pgno, and DB_AM_CREATED when
 *	the entry is new.
 */
int
__db_update_master_entry(DB *mdbp, DB *sdbp, DB_THREAD_INFO *ip,
    DB_TXN *txn, const char *subdb, DBTYPE type, int action,
    const char *newname, uint32_t flags)
{
	DBC *dbc, *ndbc;
	DBT data, key, ndata, nkey;
	DB_LOCK alock;
	ENV *env;
	PAGE *p;
	uint8_t pgbuf[sizeof(db_pgno_t)];
	int modify, ret;

	env = mdbp->env;
	dbc = ndbc = NULL;
	LOCK_INIT(alock);
	modify = action != DB_MASTER_OPEN || LF_ISSET(DB_CREATE);
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = (void *)subdb;
	key.size = (uint32_t)strlen(subdb);
	data.flags = DB_DBT_MALLOC;

	DB_RET(__db_master_cursor(mdbp, ip, txn, modify, &dbc));
	ret = __dbc_get(dbc, &key, &data, DB_SET |
	    (modify && DBC_ORDINARY_LOCKING(dbc) ? DB_RMW : 0));

	switch (action) {
	case DB_MASTER_RENAME:
		if (ret != 0)
			break;
		if ((ret = __db_master_cursor(mdbp, ip, txn, 1, &ndbc)) != 0)
			break;
		memset(&nkey, 0, sizeof(nkey));
		nkey.data = (void *)newname;
		nkey.size = (uint32_t)strlen(newname);
		memset(&ndata, 0, sizeof(ndata));
		ndata.flags = DB_DBT_PARTIAL | DB_DBT_USERMEM;
		if ((ret = __dbc_get(ndbc, &nkey, &ndata, DB_SET)) == 0) {
			__db_errx(env, "rename: database %s exists", newname);
			ret = EEXIST;
			break;
		}
		if (ret != DB_NOTFOUND)
			break;
		if ((ret = __dbc_put_entry(ndbc, &nkey, &data,
		    DB_KEYFIRST)) != 0)
			break;
		if ((ret = __dbc_delete_entry(dbc, 0)) != 0 &&
		    __dbc_get(ndbc, &nkey, &ndata, DB_SET) == 0)
			(void)__dbc_delete_entry(ndbc, 0);
		break;
	case DB_MASTER_OPEN:
		if (ret == DB_NOTFOUND) {
			if (!LF_ISSET(DB_CREATE)) {
				ret = ENOENT;
				break;
			}
			/* The allocation lock first, with no page latched. */
			if ((ret = __db_alloc_lock_wait(dbc, &alock)) != 0 ||
			    (ret = __db_page_new(dbc, type == DB_HASH ?
			    P_HASH_META : P_BTREE_META, NULL, &p)) != 0)
				break;
			sdbp->meta_pgno = PGNO(p);
			/*
			 * Until the subdatabase's set-up writes it, the page
			 * names no root: a remove of an entry whose set-up
			 * failed frees this page alone.
			 */
			if (TYPE(p) == P_BTREE_META)
				((DB_BTREE_META *)p)->root = PGNO_INVALID;
			ret = __memp_fput(mdbp->cache_file, ip, p,
			    dbc->priority);
			if (ret != 0)
				break;
			__db_master_pgno_store(pgbuf, sdbp->meta_pgno);
			__os_ufree(env, data.data);
			memset(&data, 0, sizeof(data));
			data.data = pgbuf;
			data.size = sizeof(pgbuf);
			if ((ret = __dbc_put_entry(dbc,
			    &key, &data, DB_KEYFIRST)) == 0)
				F_SET(sdbp, DB_AM_CREATED);
			data.data = NULL;
			break;
		}
		if (ret != 0)
			break;
		if (LF_ISSET(DB_CREATE) && LF_ISSET(DB_EXCL)) {
			ret = EEXIST;
			break;
		}
		ret = __db_master_pgno_load(mdbp, &data, &sdbp->meta_pgno);
		break;
	case DB_MASTER_REMOVE:
		if (ret != 0)
			break;
		if ((ret = __dbc_delete_entry(dbc, 0)) != 0 ||
		    (ret = __db_master_pgno_load(mdbp, &data,
		    &sdbp->meta_pgno)) != 0)
			break;
		ret = __db_master_free_pages(dbc, ip, txn, sdbp->meta_pgno);
		break;
	default:
		ret = EINVAL;
		break;
	}

	__os_ufree(env, data.data);
	DB_TRET(__db_alloc_lock_release(dbc, &alock));
	if (ndbc != NULL)
		DB_TRET(__dbc_release(ndbc));
	DB_TRET(__dbc_release(dbc));
	return (ret);
}
