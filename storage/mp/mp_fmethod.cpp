/*
 * mp/mp_fmethod.cpp --
 *	DB_MPOOLFILE handles: DB_ENV->memp_fcreate, the handle's method table
 *	and its simple get and set methods, the mapping between public and
 *	internal cache priorities, and the names of files in messages.
 *
 *	States of a handle (mp_fopen.cpp performs the last two transitions):
 *	  created (memp_fcreate) --set methods--> configured
 *	  configured --open--> open (MP_OPEN_CALLED)
 *	  created/configured/open --close--> freed
 *	The methods marked "before open" refuse to run once MP_OPEN_CALLED
 *	is set.  A handle is used by one thread at a time; only ref and
 *	pin_count are shared (DB_MPOOL mutex, region 0's mtx_region).
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/*
 * Public DB_CACHE_PRIORITY values and the internal ones stored in handles
 * and records; page release divides the region's page count by the
 * internal value.  One table serves both directions.
 */
static const struct {
	// Both lookups scan the rows in order and return the first match, so each public value and
	// each internal value must appear in one row only. A second row with the same internal value
	// would never be reported back.
	DB_CACHE_PRIORITY pub;
	int32_t internal;
} __memp_priorities[] = {
	{ DB_PRIORITY_VERY_LOW,		MPOOL_PRI_VERY_LOW },
	{ DB_PRIORITY_LOW,		MPOOL_PRI_LOW },
	{ DB_PRIORITY_DEFAULT,		MPOOL_PRI_DEFAULT },
	{ DB_PRIORITY_HIGH,		MPOOL_PRI_HIGH },
	{ DB_PRIORITY_VERY_HIGH,	MPOOL_PRI_VERY_HIGH },
};
#define	MP_NPRIORITIES							\
	(sizeof(__memp_priorities) / sizeof(__memp_priorities[0]))

// The output is written only on a match. On EINVAL it keeps whatever it held, so a caller must
// test the result before using it, as __memp_set_priority does with its uninitialized local.
int
__memp_priority_to_internal(DB_CACHE_PRIORITY pub, int32_t *intp)
{
	size_t i;

	for (i = 0; i < MP_NPRIORITIES; ++i)
		if (__memp_priorities[i].pub == pub) {
			*intp = __memp_priorities[i].internal;
			return (0);
		}
	return (EINVAL);
}

int
__memp_priority_to_public(int32_t internal, DB_CACHE_PRIORITY *pubp)
{
	size_t i;

	for (i = 0; i < MP_NPRIORITIES; ++i)
		if (__memp_priorities[i].internal == internal) {
			*pubp = __memp_priorities[i].pub;
			return (0);
		}
	return (EINVAL);
}

/* Methods that may only run before open. */
#define	MP_BEFORE_OPEN(dbmfp, name)					\
	if (F_ISSET(dbmfp, MP_OPEN_CALLED))				\
		return (__env_open_order_error((dbmfp)->env, name, 1));

static int
__memp_get_clear_len(DB_MPOOLFILE *dbmfp, uint32_t *clear_lenp)
{
	*clear_lenp = dbmfp->clear_len;
	return (0);
}

static int
__memp_set_clear_len(DB_MPOOLFILE *dbmfp, uint32_t clear_len)
{
	// The macro contains a return: on an open handle the setter ends here with the error and the
	// field stays unchanged.
	MP_BEFORE_OPEN(dbmfp, "DB_MPOOLFILE->set_clear_len");
	// The length is not checked against the page size here, because that is first known at open;
	// __memp_fopen_pp refuses a clear length larger than the page.
	dbmfp->clear_len = clear_len;
	return (0);
}

static int
__memp_get_fileid(DB_MPOOLFILE *dbmfp, uint8_t *fileid)
{
	if (!F_ISSET(dbmfp, MP_FILEID_SET)) {
		__db_errx(dbmfp->env, "get_fileid: file ID not set");
		return (EINVAL);
	}
	memcpy(fileid, dbmfp->fileid, DB_FILE_ID_SIZE);
	return (0);
}

static int
__memp_set_fileid(DB_MPOOLFILE *dbmfp, uint8_t *fileid)
{
	MP_BEFORE_OPEN(dbmfp, "DB_MPOOLFILE->set_fileid");
	// The caller's buffer must hold DB_FILE_ID_SIZE bytes; it is copied as raw bytes, not as a
	// string.
	memcpy(dbmfp->fileid, fileid, DB_FILE_ID_SIZE);
	// The flag changes the course of the open. With it set, __memp_fopen_start looks in the file
	// table under this id at once; without it, a file on disk gets its id from __os_fileid after
	// it has been opened.
	F_SET(dbmfp, MP_FILEID_SET);
	return (0);
}

static int
__memp_get_flags(DB_MPOOLFILE *dbmfp, uint32_t *flagsp)
{
	MPOOLFILE *mfp;

	// Before open the handle's own configuration answers. Afterwards the shared record does, so a
	// change made through another handle on the same file shows up here too.
	if ((mfp = dbmfp->mfp) == NULL) {
		*flagsp = dbmfp->config_flags &
		    (DB_MPOOL_NOFILE | DB_MPOOL_UNLINK);
		return (0);
	}
	*flagsp = 0;
	if (mfp->no_backing_file)
		*flagsp |= DB_MPOOL_NOFILE;
	if (mfp->unlink_on_close)
		*flagsp |= DB_MPOOL_UNLINK;
	return (0);
}

// On an open handle this changes the shared record, and so affects all handles on the file. Before
// open it only notes the choice in config_flags.
static int
__memp_set_flags(DB_MPOOLFILE *dbmfp, uint32_t flag, int onoff)
{
	MPOOLFILE *mfp;
	int ret;

	mfp = dbmfp->mfp;
	switch (flag) {
	case DB_MPOOL_NOFILE:
		if (mfp == NULL)
			goto config;
		mfp->no_backing_file = onoff;
		break;
	case DB_MPOOL_UNLINK:
		if (mfp == NULL)
			goto config;
		mfp->unlink_on_close = onoff;
		break;
	default:
		if ((ret = __db_flags_check(dbmfp->env,
		    "DB_MPOOLFILE->set_flags", flag,
		    DB_MPOOL_NOFILE | DB_MPOOL_UNLINK)) != 0)
			return (ret);
		break;
	}
	return (0);

// __memp_mpoolfile_alloc copies these bits into a new record. An open that finds an existing
// record leaves that record's unlink setting as it is.
config:	if (onoff)
		FLD_SET(dbmfp->config_flags, flag);
	else
		FLD_CLR(dbmfp->config_flags, flag);
	return (0);
}

static int
__memp_get_ftype(DB_MPOOLFILE *dbmfp, int *ftypep)
{
	*ftypep = dbmfp->ftype;
	return (0);
}

static int
__memp_set_ftype(DB_MPOOLFILE *dbmfp, int ftype)
{
	MP_BEFORE_OPEN(dbmfp, "DB_MPOOLFILE->set_ftype");
	dbmfp->ftype = ftype;
	return (0);
}

/* The last page of an open file; a handle never opened has none. */
static int
__memp_get_last_pgno(DB_MPOOLFILE *dbmfp, db_pgno_t *pgnop)
{
	ENV *env;
	MPOOLFILE *mfp;

	env = dbmfp->env;
	if ((mfp = dbmfp->mfp) == NULL)
		return (__env_open_order_error(env,
		    "DB_MPOOLFILE->get_last_pgno", 0));
	// The record is shared, so its counters are read under its mutex. A record made for an empty
	// file starts with last page 0, the same as for a file of one page; with 4096-byte pages,
	// 40960 bytes give 40960 / 4096 - 1 = 9.
	if (MUTEX_LOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	*pgnop = mfp->last_pgno;
	if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

static int
__memp_get_lsn_offset(DB_MPOOLFILE *dbmfp, int32_t *lsn_offsetp)
{
	*lsn_offsetp = dbmfp->lsn_offset;
	return (0);
}

static int
__memp_set_lsn_offset(DB_MPOOLFILE *dbmfp, int32_t lsn_offset)
{
	MP_BEFORE_OPEN(dbmfp, "DB_MPOOLFILE->set_lsn_offset");
	dbmfp->lsn_offset = lsn_offset;
	return (0);
}

/*
 * __memp_maxpgno_set --
 *	The largest page number of a maximum size, in 32-bit arithmetic.
 */
void
__memp_maxpgno_set(MPOOLFILE *mfp, uint32_t gbytes, uint32_t bytes,
    uint32_t pagesize)
{
	// A partial page counts as a whole one. With 4096-byte pages, 1 gigabyte and 5000 bytes give 1
	// * 262144 + (5000 + 4095) / 4096 = 262146.
	mfp->maxpgno = gbytes * ((1U << 30) / pagesize) +
	    (bytes + pagesize - 1) / pagesize;
}

// Before open the values come back exactly as set. Afterwards they are rebuilt from maxpgno and
// show the rounding to whole pages: 262146 pages of 4096 bytes read back as 1 gigabyte and 8192
// bytes, even if 5000 bytes were set.
static int
__memp_get_maxsize(DB_MPOOLFILE *dbmfp, uint32_t *gbytesp, uint32_t *bytesp)
{
	ENV *env;
	MPOOLFILE *mfp;
	uint32_t p, pagesize;

	env = dbmfp->env;
	if ((mfp = dbmfp->mfp) == NULL) {
		*gbytesp = dbmfp->gbytes;
		*bytesp = dbmfp->bytes;
		return (0);
	}
	if (MUTEX_LOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	pagesize = MFP_PAGESIZE(mfp);
	p = (1U << 30) / pagesize;
	*gbytesp = mfp->maxpgno / p;
	*bytesp = (mfp->maxpgno % p) * pagesize;
	if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

static int
__memp_set_maxsize(DB_MPOOLFILE *dbmfp, uint32_t gbytes, uint32_t bytes)
{
	ENV *env;
	MPOOLFILE *mfp;

	env = dbmfp->env;
	// Without a record there is no page size to convert with, so the raw pair waits in the handle.
	// __memp_mpoolfile_alloc converts it when the open creates the record; an open that joins an
	// existing record does not apply it.
	if ((mfp = dbmfp->mfp) == NULL) {
		dbmfp->gbytes = gbytes;
		dbmfp->bytes = bytes;
		return (0);
	}
	if (MUTEX_LOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	__memp_maxpgno_set(mfp, gbytes, bytes, MFP_PAGESIZE(mfp));
	if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

// The result is a shallow copy: its data pointer still belongs to the handle, and is freed by a
// later set_pgcookie or by the close. The caller must neither free it nor keep it beyond that.
static int
__memp_get_pgcookie(DB_MPOOLFILE *dbmfp, DBT *dbt)
{
	static char empty[] = "";

	if (dbmfp->pgcookie == NULL) {
		memset(dbt, 0, sizeof(*dbt));
		dbt->data = empty;
		return (0);
	}
	*dbt = *dbmfp->pgcookie;
	return (0);
}

static int
__memp_set_pgcookie(DB_MPOOLFILE *dbmfp, DBT *dbt)
{
	DBT *cookie;
	ENV *env;
	int ret;

	MP_BEFORE_OPEN(dbmfp, "DB_MPOOLFILE->set_pgcookie");
	env = dbmfp->env;
	cookie = NULL;
	if ((ret = __os_calloc(env, 1, sizeof(DBT), &cookie)) != 0)
		goto err;
	// An empty cookie still gets one byte, so that data is a real allocation like any other. Its
	// size stays 0, and __memp_mpoolfile_alloc then stores no cookie in the record.
	if ((ret = __os_malloc(env, dbt->size == 0 ? 1 : dbt->size,
	    &cookie->data)) != 0)
		goto err;
	memcpy(cookie->data, dbt->data, dbt->size);
	cookie->size = dbt->size;
	// The old cookie goes only after the new one is complete, so a failed allocation leaves the
	// handle with its previous cookie.
	if (dbmfp->pgcookie != NULL) {
		__os_free(env, dbmfp->pgcookie->data);
		__os_free(env, dbmfp->pgcookie);
	}
	dbmfp->pgcookie = cookie;
	return (0);

// Both jumps to here happen before the data is allocated, so only the DBT itself can need freeing.
err:	if (cookie != NULL)
		__os_free(env, cookie);
	return (ret);
}

static int
__memp_get_priority(DB_MPOOLFILE *dbmfp, DB_CACHE_PRIORITY *priorityp)
{
	if (__memp_priority_to_public(dbmfp->priority, priorityp) != 0) {
		__db_errx(dbmfp->env,
		    "DB_MPOOLFILE->get_priority: unknown priority value: %d",
		    (int)dbmfp->priority);
		return (EINVAL);
	}
	return (0);
}

static int
__memp_set_priority(DB_MPOOLFILE *dbmfp, DB_CACHE_PRIORITY priority)
{
	int32_t internal;

	if (__memp_priority_to_internal(priority, &internal) != 0) {
		__db_errx(dbmfp->env,
		    "DB_MPOOLFILE->set_priority: unknown priority value: %d",
		    (int)priority);
		return (EINVAL);
	}
	dbmfp->priority = internal;
	// On an open handle the new priority also reaches the shared record, and with it the other
	// handles' file.
	if (dbmfp->mfp != NULL)
		dbmfp->mfp->priority = internal;
	return (0);
}

/*
 * __memp_file_handle_create --
 *	Allocate a handle with its initial values and methods.
 */
int
__memp_file_handle_create(ENV *env, DB_MPOOLFILE **dbmfpp)
{
	DB_MPOOLFILE *dbmfp;
	int ret;

	*dbmfpp = NULL;
	// The zeroed memory matters: a NULL mfp and a clear MP_OPEN_CALLED are how the methods
	// recognize a handle not yet open, and a NULL pgcookie means none was set.
	if ((ret = __os_calloc(env, 1, sizeof(DB_MPOOLFILE), &dbmfp)) != 0)
		return (ret);
	// This reference belongs to the creator; __memp_file_close drops it and frees the handle when
	// the count reaches 0.
	dbmfp->ref = 1;
	// Here -1 means not set, since 0 is a possible offset. __memp_mpoolfile_check compares the LSN
	// place only when neither side is -1.
	dbmfp->lsn_offset = -1;
	dbmfp->env = env;

	dbmfp->close = __memp_fclose_pp;
	dbmfp->get = __memp_fget_pp;
	dbmfp->get_clear_len = __memp_get_clear_len;
	dbmfp->get_fileid = __memp_get_fileid;
	dbmfp->get_flags = __memp_get_flags;
	dbmfp->get_ftype = __memp_get_ftype;
	dbmfp->get_last_pgno = __memp_get_last_pgno;
	dbmfp->get_lsn_offset = __memp_get_lsn_offset;
	dbmfp->get_maxsize = __memp_get_maxsize;
	dbmfp->get_pgcookie = __memp_get_pgcookie;
	dbmfp->get_priority = __memp_get_priority;
	dbmfp->open = __memp_fopen_pp;
	dbmfp->put = __memp_fput_pp;
	dbmfp->set_clear_len = __memp_set_clear_len;
	dbmfp->set_fileid = __memp_set_fileid;
	dbmfp->set_flags = __memp_set_flags;
	dbmfp->set_ftype = __memp_set_ftype;
	dbmfp->set_lsn_offset = __memp_set_lsn_offset;
	dbmfp->set_maxsize = __memp_set_maxsize;
	dbmfp->set_pgcookie = __memp_set_pgcookie;
	dbmfp->set_priority = __memp_set_priority;
	dbmfp->sync = __memp_file_sync_entry;

	*dbmfpp = dbmfp;
	return (0);
}

int
__memp_fcreate_pp(DB_ENV *dbenv, DB_MPOOLFILE **dbmfpp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbenv->env;
	*dbmfpp = NULL;
	// The checks run before __env_enter, so their early returns owe no ENV_LEAVE; once entered,
	// the function has a single way out.
	if ((ret = __db_flags_check(env, "DB_ENV->memp_fcreate", flags,
	    0)) != 0)
		return (ret);
	DB_RET(__env_requires_config(env, env->mp_handle,
	    "DB_ENV->memp_fcreate", DB_INIT_MPOOL));
	if (__rep_configured(env)) {
		__db_errx(env, "%s%s", "DB_ENV->memp_fcreate: ",
		    "method not permitted when replication is configured");
		return (EINVAL);
	}
	DB_RET(__env_enter(env, &ip));
	ret = __memp_file_handle_create(env, dbmfpp);
	ENV_LEAVE(env, ip);
	return (ret);
}

/* The name of a handle's file, for messages. */
const char *
__memp_handle_name(DB_MPOOLFILE *dbmfp)
{
	return (__memp_mpoolfile_name(dbmfp->env->mp_handle, dbmfp->mfp));
}

/* The stored name of a file, "unknown" for none. */
const char *
__memp_mpoolfile_name(DB_MPOOL *dbmp, MPOOLFILE *mfp)
{
	if (dbmp == NULL || mfp == NULL || mfp->name_off == INVALID_ROFF)
		return ("unknown");
	// The pointer leads into region 0 and is not a copy. It is good only until
	// __memp_mpoolfile_free releases the name, so a caller that keeps names must duplicate them,
	// as __memp_inmem_names_list does.
	return ((const char *)R_ADDR(MP_REG0(dbmp), mfp->name_off));
}
