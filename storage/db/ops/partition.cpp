/*
 * db/ops/partition.cpp --
 *	Partitioned databases: the partition description of a handle, its
 *	configuration methods, the open and check of the master's metadata
 *	and range keys, the partition handles, the choice of a partition for
 *	a key, and the close and flush of every partition.
 *
 *	The range keys are read back from the master's B-tree with a cursor
 *	walk into one buffer that also holds the key array, so any number of
 *	boundaries of any size opens again.
 */
#include "kdb_int.h"
#include "db/handle/db_handle.h"
#include "db/cursor/db_cursor.h"
#include "db/ops/db_ops.h"
#include "db/ops/partition.h"

#include <algorithm>
#include <vector>

/* Whether the environment is running recovery. */
static int
__part_recovering(ENV *env)
{
	return (env->lg_handle != NULL &&
	    (env->lg_handle->flags & DBLOG_RECOVER) != 0);
}

static PARTITION_INFO *
__part_info(DB *dbp)
{
	return ((PARTITION_INFO *)dbp->p_internal);
}

/* The comparison of the master's B-tree, or the default one. */
static int (*__part_compare(DB *dbp))(DB *, const DBT *, const DBT *)
{
	BTREE *t;

	t = (BTREE *)dbp->bt_internal;
	return (t != NULL && t->bt_compare != NULL ?
	    t->bt_compare : __bam_compare_default);
}

static int
__part_nomem(ENV *env, int ret, size_t len)
{
	__db_errx(env, "Partition open failed to allocate %d bytes",
	    (int)len);
	return (ret);
}

/*
 * __part_info_create --
 *	Give dbp a description, or add a kind to the one it has: kind 0x2
 *	(range) or 0x4 (callback) as the metadata flags say, 0 for none.
 */
int
__part_info_create(DB *dbp, uint32_t kind)
{
	PARTITION_INFO *part;
	int ret;

	if ((part = __part_info(dbp)) == NULL) {
		if ((ret = __os_calloc(dbp->env, 1, sizeof(*part), &part)) != 0)
			return (ret);
		dbp->p_internal = part;
	} else if (((kind & DB_META_PART_RANGE) &&
	    (part->flags & PART_BY_CALLBACK)) ||
	    ((kind & DB_META_PART_CALLBACK) &&
	    (part->flags & PART_BY_RANGE))) {
		__db_errx(dbp->env, "Cannot specify callback and range keys.");
		return (EINVAL);
	}
	if (kind & DB_META_PART_RANGE)
		part->flags |= PART_BY_RANGE;
	if (kind & DB_META_PART_CALLBACK)
		part->flags |= PART_BY_CALLBACK;
	return (0);
}

/*
 * __part_info_create_from_meta --
 *	The description a metadata page gives: its kind, and its count
 *	unless the application set one (the open compares the two).
 */
int
__part_info_create_from_meta(DB *dbp, uint32_t kind, uint32_t nparts)
{
	PARTITION_INFO *part;

	DB_RET(__part_info_create(dbp, kind));
	part = __part_info(dbp);
	if (part->nparts == 0)
		part->nparts = nparts;
	return (0);
}

/*
 * __part_set_partition --
 *	DB->set_partition.  The kind is marked also on a description that
 *	DB->set_partition_dirs made first, so that the new database records
 *	it; range partitioning routes through 16-bit positions and refuses
 *	more partitions than they can name.
 */
int
__part_set_partition(DB *dbp, uint32_t nparts, DBT *keys,
    uint32_t (*callback)(DB *, DBT *))
{
	ENV *env;
	PARTITION_INFO *part;

	env = dbp->env;
	if (F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(env, "DB->set_partition", 1));
	if (nparts < 2) {
		__db_errx(env, "Must specify at least 2 partitions.");
		return (EINVAL);
	}
	if (keys == NULL && callback == NULL) {
		__db_errx(env, "Must specify either keys or a callback.");
		return (EINVAL);
	}
	if (keys != NULL && callback != NULL) {
		__db_errx(env, "May not specify both keys and a callback.");
		return (EINVAL);
	}
	if (keys != NULL && nparts > PART_RANGE_MAX) {
		__db_errx(env,
		    "Range partitioning supports at most %u partitions.",
		    PART_RANGE_MAX);
		return (EINVAL);
	}
	if ((part = __part_info(dbp)) != NULL &&
	    (((part->flags & PART_BY_RANGE) && callback != NULL) ||
	    ((part->flags & PART_BY_CALLBACK) && keys != NULL))) {
		__db_errx(env, "May not specify both keys and a callback.");
		return (EINVAL);
	}
	DB_RET(__part_info_create(dbp, keys != NULL ?
	    DB_META_PART_RANGE : DB_META_PART_CALLBACK));
	part = __part_info(dbp);
	part->nparts = nparts;
	part->keys = keys;
	part->callback = callback;
	return (0);
}

/*
 * __part_set_partition_dirs --
 *	DB->set_partition_dirs: every directory must be one of the
 *	environment's data directories (the environment's own string is
 *	kept), unless the environment is the handle's private one, which
 *	keeps copies.
 */
int
__part_set_partition_dirs(DB *dbp, const char **dirs)
{
	DB_ENV *dbenv;
	ENV *env;
	PARTITION_INFO *part;
	size_t len;
	uint32_t i, n;
	int j, ret;
	char *p;
	const char **list;

	env = dbp->env;
	dbenv = dbp->dbenv;
	if (F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(env,
		    "DB->set_partition_dirs", 1));
	for (n = 0, len = 0; dirs != NULL && dirs[n] != NULL; ++n)
		len += strlen(dirs[n]) + 1;
	if (!F_ISSET(env, ENV_DBLOCAL))
		len = 0;
	DB_RET(__os_calloc(env, 1, (n + 1) * sizeof(char *) + len, &list));
	p = (char *)(list + n + 1);
	for (i = 0; i < n; ++i) {
		if (F_ISSET(env, ENV_DBLOCAL)) {
			strcpy(p, dirs[i]);
			list[i] = p;
			p += strlen(dirs[i]) + 1;
			continue;
		}
		for (j = 0; j < dbenv->data_dir_count; ++j)
			if (strcmp(dirs[i], dbenv->data_dirs[j]) == 0)
				break;
		if (j == dbenv->data_dir_count) {
			__db_errx(env, "Directory not in environment list %s",
			    dirs[i]);
			__os_free(env, list);
			return (EINVAL);
		}
		list[i] = dbenv->data_dirs[j];
	}
	if ((ret = __part_info_create(dbp, 0)) != 0) {
		__os_free(env, list);
		return (ret);
	}
	part = __part_info(dbp);
	if (part->dirs != NULL)
		__os_free(env, part->dirs);
	part->dirs = list;
	part->dirs_owned = 1;
	return (0);
}

int
__part_get_partition_callback(DB *dbp, uint32_t *npartsp,
    uint32_t (**callbackp)(DB *, DBT *))
{
	PARTITION_INFO *part;

	part = __part_info(dbp);
	if (part == NULL || !(part->flags & PART_BY_CALLBACK))
		part = NULL;
	if (npartsp != NULL)
		*npartsp = part == NULL ? 0 : part->nparts;
	if (callbackp != NULL)
		*callbackp = part == NULL ? NULL : part->callback;
	return (0);
}

int
__part_get_partition_keys(DB *dbp, uint32_t *npartsp, DBT **keysp)
{
	PARTITION_INFO *part;

	part = __part_info(dbp);
	if (part == NULL || !(part->flags & PART_BY_RANGE))
		part = NULL;
	if (npartsp != NULL)
		*npartsp = part == NULL ? 0 : part->nparts;
	if (keysp != NULL)
		*keysp = part == NULL || part->keys == NULL ? NULL :
		    part->handles != NULL ? part->keys + 1 : part->keys;
	return (0);
}

/*
 * __part_get_partition_dirs --
 *	The directories given; after an open without them, once, the list
 *	of the directory each partition's file was found in.
 */
int
__part_get_partition_dirs(DB *dbp, const char ***dirsp)
{
	PARTITION_INFO *part;
	uint32_t i;

	*dirsp = NULL;
	if ((part = __part_info(dbp)) == NULL)
		return (0);
	if (part->dirs == NULL && part->handles != NULL) {
		DB_RET(__os_calloc(dbp->env, part->nparts + 1,
		    sizeof(char *), &part->dirs));
		part->dirs_owned = 1;
		for (i = 0; i < part->nparts; ++i)
			part->dirs[i] = part->handles[i]->data_dir;
	}
	*dirsp = part->dirs;
	return (0);
}

/*
 * __part_meta_flags --
 *	The metadata flags and partition count a new master file records.
 */
uint32_t
__part_meta_flags(DB *dbp, uint32_t *npartsp)
{
	PARTITION_INFO *part;

	*npartsp = 0;
	if ((part = __part_info(dbp)) == NULL)
		return (0);
	*npartsp = part->nparts;
	return ((part->flags & PART_BY_CALLBACK ? DB_META_PART_CALLBACK : 0) |
	    (part->flags & PART_BY_RANGE ? DB_META_PART_RANGE : 0));
}

/*
 * __part_name --
 *	The file name of partition i of name: its directory part, then
 *	"__dbp.<base>.<i>" with at least three digits.  The buffer is sized
 *	for the digits the number has.
 */
int
__part_name(ENV *env, const char *name, uint32_t i, char **namep)
{
	const char *base;
	size_t dlen, len;
	int ret;

	*namep = NULL;
	base = __db_rpath(name);
	base = base == NULL ? name : base + 1;
	dlen = (size_t)(base - name);
	len = dlen + (size_t)snprintf(NULL, 0, "__dbp.%s.%03u", base, i) + 1;
	if ((ret = __os_malloc(env, len, namep)) != 0)
		return (__part_nomem(env, ret, len));
	memcpy(*namep, name, dlen);
	(void)snprintf(*namep + dlen, len - dlen, "__dbp.%s.%03u", base, i);
	return (0);
}

/* -------------------------------------------------------------------------
 * Range keys.
 */

/* A key of the master's B-tree stored with empty data. */
static int
__part_put_key(DBC *dbc, DBT *key)
{
	DBT data;

	memset(&data, 0, sizeof(data));
	return (__db_put_record(dbc->dbp, dbc->thread_info, dbc->txn, key,
	    &data, 0));
}

/*
 * __part_store_keys --
 *	A new range-partitioned master stores the boundaries, then the
 *	empty key 0 under the default byte comparison (an application's
 *	comparison need not accept an empty key).
 */
static int
__part_store_keys(DBC *dbc, PARTITION_INFO *part)
{
	BTREE *t;
	DBT empty;
	int (*cmp)(DB *, const DBT *, const DBT *);
	uint32_t i;
	int ret;

	if (part->keys == NULL) {
		__db_errx(dbc->env, "No range keys found.");
		return (EINVAL);
	}
	for (i = 0; i + 1 < part->nparts; ++i)
		DB_RET(__part_put_key(dbc, &part->keys[i]));
	t = (BTREE *)dbc->dbp->bt_internal;
	cmp = t->bt_compare;
	t->bt_compare = __bam_compare_default;
	memset(&empty, 0, sizeof(empty));
	ret = __part_put_key(dbc, &empty);
	t->bt_compare = cmp;
	return (ret);
}

/*
 * __part_load_keys --
 *	Read the master's keys into one buffer: the key bytes, then the
 *	array of nparts DBTs; with keys given again by the application,
 *	check them against the stored ones in sorted order.
 */
static int
__part_load_keys(DBC *dbc, PARTITION_INFO *part, uint32_t flags)
{
	DB *dbp;
	DBT *array, data, key;
	ENV *env;
	std::vector<uint8_t> bytes;
	std::vector<uint32_t> offs, lens;
	uint32_t i;
	uint8_t *p;
	int existed, ret;

	dbp = dbc->dbp;
	env = dbc->env;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	ret = __dbc_get(dbc, &key, &data, DB_FIRST);
	if (ret == 0) {
		if (part->flags & PART_BY_CALLBACK) {
			__db_errx(env, "Keys found and callback set.");
			return (EINVAL);
		}
		if (key.size != 0) {
			__db_errx(env, "Partition key 0 is not empty.");
			return (EINVAL);
		}
		existed = 1;
	} else if (ret == DB_NOTFOUND) {
		if (part->flags & PART_BY_CALLBACK)
			return (0);
		if (!(flags & DB_CREATE) && !F_ISSET(dbp, DB_AM_RECOVER) &&
		    !(flags & DB_MASTER_RDWR)) {
			__db_errx(env, "No range keys found.");
			return (EINVAL);
		}
		existed = 0;
	} else
		return (ret);
	if (!existed) {
		if (F_ISSET(dbp, DB_AM_RECOVER))
			return (0);
		DB_RET(__part_store_keys(dbc, part));
	}
	if (!(part->flags & PART_BY_RANGE))
		return (0);

	/* Every stored key, in the master's order. */
	memset(&key, 0, sizeof(key));
	for (ret = __dbc_get(dbc, &key, &data, DB_FIRST); ret == 0;
	    ret = __dbc_get(dbc, &key, &data, DB_NEXT)) {
		offs.push_back((uint32_t)bytes.size());
		lens.push_back(key.size);
		bytes.insert(bytes.end(), (uint8_t *)key.data,
		    (uint8_t *)key.data + key.size);
	}
	if (ret != DB_NOTFOUND)
		return (ret);
	if (offs.size() != part->nparts)
		return (F_ISSET(dbp, DB_AM_RECOVER) ? 0 : DB_NOTFOUND);

	if (existed && part->keys != NULL) {
		int (*cmp)(DB *, const DBT *, const DBT *) =
		    __part_compare(dbp);
		std::vector<DBT> sorted(part->keys, part->keys +
		    part->nparts - 1);
		std::sort(sorted.begin(), sorted.end(),
		    [dbp, cmp](const DBT &a, const DBT &b) {
			return (cmp(dbp, &a, &b) < 0);
		});
		for (i = 1; i < part->nparts; ++i) {
			DBT stored;
			memset(&stored, 0, sizeof(stored));
			stored.data = bytes.data() + offs[i];
			stored.size = lens[i];
			if (cmp(dbp, &stored, &sorted[i - 1]) != 0) {
				__db_errx(env,
				    "Partition key %d does not match", (int)i);
				return (EINVAL);
			}
		}
	}

	size_t asize = part->nparts * sizeof(DBT);
	size_t total = bytes.size() + asize + sizeof(DBT);
	if ((ret = __os_malloc(env, total, &part->data)) != 0)
		return (__part_nomem(env, ret, total));
	memcpy(part->data, bytes.data(), bytes.size());
	/* The array is aligned after the key bytes. */
	p = part->data + bytes.size();
	p += (sizeof(DBT) - ((uintptr_t)p % sizeof(DBT))) % sizeof(DBT);
	array = (DBT *)(void *)p;
	for (i = 0; i < part->nparts; ++i) {
		memset(&array[i], 0, sizeof(DBT));
		array[i].data = part->data + offs[i];
		array[i].size = lens[i];
	}
	part->keys = array;
	return (0);
}

/*
 * __part_check_meta --
 *	Check the master's metadata against the description and load the
 *	range keys.  The description is detached meanwhile, so that the
 *	cursor used is a plain one on the master.
 */
static int
__part_check_meta(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, uint32_t flags)
{
	DBC *dbc;
	DB_LOCK metalock;
	DB_META_HDR *meta;
	ENV *env;
	PARTITION_INFO *part;
	db_pgno_t pgno;
	uint32_t magic, mflags;
	int ret;

	env = dbp->env;
	part = __part_info(dbp);
	dbp->p_internal = NULL;
	dbc = NULL;
	meta = NULL;
	LOCK_INIT(metalock);
	if ((ret = __db_cursor_open(dbp, ip, txn, &dbc, 0)) != 0)
		goto err;
	if ((ret = __db_pagelock_get(dbc, DB_PGLOCK_PLAIN, PGNO_BASE_MD,
	    DB_LOCK_READ, 0, &metalock)) != 0)
		goto err;
	pgno = PGNO_BASE_MD;
	if ((ret = __memp_page_get(dbp->cache_file, &pgno, ip, txn, 0,
	    &meta)) != 0)
		goto err;

	ret = EINVAL;
	magic = meta->magic;
	mflags = meta->metaflags;
	if ((magic != DB_HASHMAGIC && magic != DB_BTREEMAGIC) ||
	    (magic == DB_BTREEMAGIC &&
	    (meta->flags & BTM_RECNO))) {
		__db_errx(env, "Partitioning may only specified on BTREE and "
		    "HASH databases.");
		goto err;
	}
	if (!(mflags & (DB_META_PART_RANGE | DB_META_PART_CALLBACK))) {
		__db_errx(env,
		    "Partitioning specified on a non-partitioned database.");
		goto err;
	}
	if (((part->flags & PART_BY_RANGE) &&
	    (mflags & DB_META_PART_CALLBACK)) ||
	    ((part->flags & PART_BY_CALLBACK) &&
	    (mflags & DB_META_PART_RANGE))) {
		__db_errx(env, "Incompatible partitioning specified.");
		goto err;
	}
	if ((mflags & DB_META_PART_CALLBACK) && part->callback == NULL &&
	    !__part_recovering(env) && !F_ISSET(dbp, DB_AM_RECOVER) &&
	    !(flags & DB_MASTER_RDWR)) {
		__db_errx(env, "Partition callback not specified.");
		goto err;
	}
	if (F_ISSET(dbp, DB_AM_RECNUM)) {
		__db_errx(env,
		    "Record numbers are not supported in partitioned databases.");
		goto err;
	}
	if (part->nparts == 0) {
		if ((flags & DB_CREATE) && meta->nparts == 0) {
			__db_errx(env, "Zero paritions specified.");
			goto err;
		}
		part->nparts = meta->nparts;
	} else if (meta->nparts != 0 && meta->nparts != part->nparts) {
		__db_errx(env, "Number of partitions does not match.");
		goto err;
	}
	if (magic == DB_HASHMAGIC) {
		if (!(part->flags & PART_BY_CALLBACK)) {
			__db_errx(env,
			    "Hash database must specify a partition callback.");
			goto err;
		}
		ret = 0;
	} else
		ret = __part_load_keys(dbc, part, flags);

err:	if (meta != NULL)
		DB_TRET(__memp_fput(dbp->cache_file, ip, meta,
		    dbc->priority));
	if (dbc != NULL) {
		DB_TRET(__db_pagelock_put(dbc, &metalock));
		DB_TRET(__dbc_release(dbc));
	}
	dbp->p_internal = part;
	return (ret);
}

/* The directory of each partition: A, B over 6 gives A B A A B A. */
static const char *
__part_next_dir(const char **dirs, uint32_t *posp)
{
	const char *d;

	if (dirs[*posp] == NULL) {
		*posp = 0;
		return (dirs[0]);
	}
	d = dirs[*posp];
	++*posp;
	return (d);
}

/*
 * A hash partition takes the master's fill factor, hash and compare
 * functions; the element estimate is shared out over the partitions.
 * The meta page number is each file's own.
 */
static void
__part_ham_inherit(DB *dbp, DB *pdbp, uint32_t nparts)
{
	HASH_SETTINGS *s, *d;

	s = HASH_OF(dbp);
	d = HASH_OF(pdbp);
	if (s == NULL || d == NULL)
		return;
	d->h_ffactor = s->h_ffactor;
	d->h_hash = s->h_hash;
	d->h_compare = s->h_compare;
	d->h_nelem = nparts == 0 ? s->h_nelem : s->h_nelem / nparts;
}

/* A partition handle takes the master's settings. */
static void
__part_inherit(DB *dbp, DB *pdbp, uint32_t nparts)
{
	pdbp->flags = dbp->flags & ~(uint32_t)(DB_AM_OPEN_CALLED |
	    DB_AM_CREATED | DB_AM_CREATED_MSTR);
	pdbp->page_size = dbp->page_size;
	pdbp->priority = dbp->priority;
	pdbp->dup_compare = dbp->dup_compare;
	pdbp->app_private = dbp->app_private;
	if (dbp->type == DB_BTREE)
		__bam_copy_settings(dbp, pdbp);
	else if (dbp->type == DB_HASH)
		__part_ham_inherit(dbp, pdbp, nparts);
}

/*
 * __part_open_all --
 *	Check the master and open a handle on every partition.  A failure
 *	closes what was opened and drops the description.
 */
int
__part_open_all(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, const char *name,
    DBTYPE type, uint32_t flags, int mode, int open_them)
{
	DB *pdbp;
	DBC *dbc;
	ENV *env;
	PARTITION_INFO *part;
	uint32_t dirpos, i;
	char *pname;
	int ret;

	env = dbp->env;
	part = __part_info(dbp);
	pname = NULL;
	if ((ret = __part_check_meta(dbp, ip, txn, flags)) != 0 && open_them)
		goto err;
	if ((ret = __os_calloc(env, part->nparts, sizeof(DB *),
	    &part->handles)) != 0) {
		(void)__part_nomem(env, ret, part->nparts * sizeof(DB *));
		goto err;
	}
	if (name == NULL) {
		ret = EINVAL;
		goto err;
	}
	dirpos = 0;
	for (i = 0; !F_ISSET(dbp, DB_AM_RECOVER) && i < part->nparts; ++i) {
		if ((ret = __db_handle_create(&pdbp, env, 0)) != 0)
			goto err;
		part->handles[i] = pdbp;
		__part_inherit(dbp, pdbp, part->nparts);
		if ((ret = __part_name(env, name, i, &pname)) != 0)
			goto err;
		pdbp->fname = pname;
		pname = NULL;
		if (!open_them)
			continue;
		if (part->dirs != NULL && part->dirs[0] != NULL)
			pdbp->data_dir = __part_next_dir(part->dirs, &dirpos);
		if ((ret = __db_dbopen(pdbp, ip, txn, pdbp->fname, NULL, type,
		    flags, mode, 0)) != 0)
			goto err;
	}
	/* The check's plain cursor on the master goes. */
	while (ret == 0 && (dbc = dbp->free_queue.tqh_first) != NULL)
		ret = __dbc_discard(dbc);
	if (ret == 0)
		return (0);
err:	(void)__part_close_all(dbp, txn, 0);
	return (ret);
}

/*
 * __part_find --
 *	The partition of key: the callback's number modulo the count, or
 *	the partition of the greatest boundary not above the key.
 */
void
__part_find(DB *dbp, PARTITION_INFO *part, DBT *key, uint32_t *part_idp)
{
	int (*cmp)(DB *, const DBT *, const DBT *);
	uint32_t base, probe, span;
	int c;

	if (part->flags & PART_BY_CALLBACK) {
		*part_idp = part->callback(dbp, key) % part->nparts;
		return;
	}
	cmp = __part_compare(dbp);
	base = 0;
	for (span = part->nparts; span != 0; span >>= 1) {
		probe = base + span / 2;
		if ((c = cmp(dbp, key, &part->keys[probe])) == 0) {
			*part_idp = probe;
			return;
		}
		if (c > 0) {
			base = probe + 1;
			--span;
		}
	}
	*part_idp = base == 0 ? 0 : base - 1;
}

/*
 * __part_close_all --
 *	Close every partition handle and drop the description.
 */
int
__part_close_all(DB *dbp, DB_TXN *txn, uint32_t flags)
{
	ENV *env;
	PARTITION_INFO *part;
	uint32_t i;
	int ret;

	env = dbp->env;
	if ((part = __part_info(dbp)) == NULL)
		return (0);
	ret = 0;
	for (i = 0; part->handles != NULL && i < part->nparts; ++i)
		if (part->handles[i] != NULL)
			DB_TRET(__db_handle_close(part->handles[i], txn,
			    flags));
	if (part->handles != NULL)
		__os_free(env, part->handles);
	if (part->dirs != NULL && part->dirs_owned)
		__os_free(env, part->dirs);
	if (part->data != NULL)
		__os_free(env, part->data);
	__os_free(env, part);
	dbp->p_internal = NULL;
	return (ret);
}

/* Flush every open partition, then the master. */
int
__part_sync_all(DB *dbp)
{
	PARTITION_INFO *part;
	uint32_t i;
	int ret, t_ret;

	ret = 0;
	if ((part = __part_info(dbp)) != NULL && part->handles != NULL)
		for (i = 0; i < part->nparts; ++i)
			if (part->handles[i] != NULL &&
			    F_ISSET(part->handles[i], DB_AM_OPEN_CALLED))
				DB_TRET(__memp_file_flush(
				    part->handles[i]->cache_file));
	t_ret = dbp->cache_file == NULL ? 0 :
	    __memp_file_flush(dbp->cache_file);
	return (ret != 0 ? ret : t_ret);
}

/*
 * __part_remove_or_rename --
 *	Remove (newname NULL) or rename every partition file of the master
 *	name, in txn when one is given, before the master itself goes.  The
 *	master is opened read-only first, with the caller's locker, to find
 *	the directory of each partition; the names come from name itself,
 *	never from a backup name the master may carry in a transaction.  A
 *	master whose partitions do not all open (a create that never
 *	finished) is still removed: its missing partitions count as gone,
 *	and a forced removal passes over one it cannot remove.
 */
int
__part_remove_or_rename(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, const char *newname, uint32_t flags)
{
	DB *mdbp, *tdbp;
	ENV *env;
	PARTITION_INFO *mpart, *part;
	uint32_t i, nparts;
	const char **dirs;
	char *npname, *pname;
	int ret, t_ret;

	env = dbp->env;
	dirs = NULL;
	part = __part_info(dbp);
	nparts = part == NULL ? 0 : part->nparts;
	DB_RET(__env_panic_check(env));
	DB_RET(__os_calloc(env, nparts + 1, sizeof(char *), &dirs));
	if ((ret = __db_handle_create(&mdbp, env, 0)) != 0) {
		__os_free(env, dirs);
		return (ret);
	}
	mdbp->locker = dbp->locker;
	ret = __db_dbopen(mdbp, ip, txn, name, NULL, dbp->type,
	    DB_RDONLY | DB_MASTER_RDWR, 0, 0);
	if (ret == 0 && (mpart = __part_info(mdbp)) != NULL &&
	    mpart->handles != NULL)
		for (i = 0; i < nparts && i < mpart->nparts; ++i)
			dirs[i] = mpart->handles[i]->data_dir;
	else if (newname == NULL && (ret == ENOENT ||
	    (flags & DB_REMOVE_FORCE)))
		ret = 0;
	mdbp->locker = NULL;
	if (__db_real_txn(txn))
		t_ret = __db_close_for_txn(mdbp, txn, DB_HANDLE_NOSYNC);
	else
		t_ret = __db_handle_close(mdbp, NULL, DB_HANDLE_NOSYNC);
	DB_TRET(t_ret);

	for (i = 0; ret == 0 && i < nparts; ++i) {
		pname = npname = NULL;
		if ((ret = __part_name(env, name, i, &pname)) != 0 ||
		    (newname != NULL &&
		    (ret = __part_name(env, newname, i, &npname)) != 0) ||
		    (ret = __db_handle_create(&tdbp, env, 0)) != 0) {
			__os_free(env, pname);
			break;
		}
		tdbp->data_dir = dirs[i];
		tdbp->flags |= dbp->flags & DB_AM_NOT_DURABLE;
		ret = newname == NULL ?
		    __db_remove_internal(tdbp, ip, txn, pname, NULL, flags) :
		    __db_rename_internal(tdbp, ip, txn, pname, NULL, npname);
		/* A forced removal goes on past what it cannot remove. */
		if (newname == NULL &&
		    (ret == ENOENT || (flags & DB_REMOVE_FORCE)))
			ret = 0;
		DB_TRET(__db_close_for_txn(tdbp, __db_real_txn(txn) ? txn : NULL, DB_HANDLE_NOSYNC));
		__os_free(env, pname);
		__os_free(env, npname);
	}
	__os_free(env, dirs);
	return (ret);
}
