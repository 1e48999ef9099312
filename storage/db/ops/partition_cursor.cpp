/*
 * db/ops/partition_cursor.cpp --
 *	The cursor of a partitioned handle: it holds at most one cursor on
 *	one partition (its sub-cursor) and moves it across partitions, so
 *	that the application sees one ordered database.  Gets come here
 *	from the cursor layer's dispatch; put, delete, close and destroy
 *	through the access-method hooks.  A failed get or put leaves the
 *	cursor where it was.  Also the operations that run over every
 *	partition.
 */
#include "kdb_int.h"
#include "db/cursor/db_cursor.h"
#include "db/ops/db_ops.h"
#include "db/ops/partition.h"
#include "db/page/db_page.h"
#include "verify/db_vrfy.h"

static PARTITION_CURSOR *
__partc(DBC *dbc)
{
	return ((PARTITION_CURSOR *)dbc->internal);
}

/* The cursor flags a sub-cursor takes from the partitioned one. */
#define	PARTC_INHERITED_FLAGS						\
	(DBC_BULK | DBC_DONTLOCK | DBC_FOR_DB_GET | DBC_READ_COMMITTED |	\
	DBC_READ_UNCOMMITTED | DBC_RECOVER | DBC_RMW | DBC_TRANSIENT)

/* A new cursor on partition id, with the partitioned cursor's locker. */
static int
__partc_open_sub(DBC *dbc, uint32_t id, DBC **subp)
{
	DB *pdbp;
	DBC *sub;

	pdbp = ((PARTITION_INFO *)dbc->dbp->p_internal)->handles[id];
	DB_RET(__db_cursor_alloc(pdbp, dbc->thread_info, dbc->txn,
	    pdbp->type, PGNO_INVALID, 0, dbc->locker, &sub));
	sub->flags |= dbc->flags & PARTC_INHERITED_FLAGS;
	/* What a get returns lives as long as the partitioned cursor's. */
	sub->ret_pkey = dbc->ret_pkey;
	sub->ret_key = dbc->ret_key;
	sub->ret_data = dbc->ret_data;
	if (dbc->flags & (DBC_WRITECURSOR | DBC_WRITER))
		sub->flags |= DBC_WRITER;
	*subp = sub;
	return (0);
}

/* The cursor now stands on sub, in partition id. */
static int
__partc_adopt(DBC *dbc, DBC *sub, uint32_t id)
{
	PARTITION_CURSOR *cp;
	DBC *old;
	int ret;

	cp = __partc(dbc);
	if (sub != cp->part_cursor) {
		old = cp->part_cursor;
		cp->part_cursor = NULL;
		if (old != NULL && (ret = __dbc_release(old)) != 0) {
			(void)__dbc_release(sub);
			cp->hdr.pgno = PGNO_INVALID;
			return (ret);
		}
		cp->part_cursor = sub;
		cp->part_id = id;
	}
	/* The cursor layer's "positioned" test reads the header. */
	cp->hdr.pgno = sub->internal->pgno;
	return (0);
}

/*
 * __partc_get --
 *	A get on the partition the operation chooses; running out of
 *	records while moving continues in the neighbouring partition.
 */
int
__partc_get(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DB *dbp;
	DBC *sub;
	PARTITION_CURSOR *cp;
	PARTITION_INFO *part;
	uint32_t id, op, rest;
	int move, ret;

	dbp = dbc->dbp;
	part = (PARTITION_INFO *)dbp->p_internal;
	cp = __partc(dbc);
	op = flags & DB_OPFLAGS_MASK;
	rest = flags & ~(uint32_t)DB_OPFLAGS_MASK;
	move = 0;
	switch (op) {
	case DB_CURRENT:
	case DB_NEXT_DUP:
	case DB_PREV_DUP:
		id = cp->part_id;
		break;
	case DB_FIRST:
		id = 0;
		move = 1;
		break;
	case DB_GET_BOTH:
	case DB_GET_BOTH_RANGE:
	case DB_SET:
		__part_find(dbp, part, key, &id);
		break;
	case DB_LAST:
		id = part->nparts - 1;
		move = -1;
		break;
	case DB_NEXT:
	case DB_NEXT_NODUP:
		id = cp->part_cursor != NULL ? cp->part_id : 0;
		move = 1;
		break;
	case DB_PREV:
	case DB_PREV_NODUP:
		id = cp->part_cursor != NULL ? cp->part_id :
		    part->nparts - 1;
		move = -1;
		break;
	case DB_SET_RANGE:
		__part_find(dbp, part, key, &id);
		move = 1;
		break;
	default:
		__db_errx(dbc->env, "%s: Unknown flag: %#x", "__partc_get",
		    (unsigned)op);
		return (EINVAL);
	}

	if (cp->part_cursor != NULL && id == cp->part_id)
		sub = cp->part_cursor;
	else
		DB_RET(__partc_open_sub(dbc, id, &sub));
	for (;;) {
		ret = __dbc_get_dispatch(sub, key, data, flags);
		if (ret != DB_NOTFOUND || move == 0 ||
		    (move > 0 && id + 1 >= part->nparts) ||
		    (move < 0 && id == 0))
			break;
		if (sub != cp->part_cursor && (ret = __dbc_release(sub)) != 0)
			return (ret);
		id = move > 0 ? id + 1 : id - 1;
		flags = rest | (move > 0 ? DB_FIRST : DB_LAST);
		DB_RET(__partc_open_sub(dbc, id, &sub));
	}
	if (ret == 0)
		return (__partc_adopt(dbc, sub, id));
	if (sub != cp->part_cursor)
		DB_TRET(__dbc_release(sub));
	return (ret);
}

/*
 * __partc_put_hook --
 *	A put with a key goes to the key's partition; DB_AFTER, DB_BEFORE
 *	and DB_CURRENT stay where the cursor is.
 */
static int
__partc_put_hook(DBC *dbc, DBT *key, DBT *data, uint32_t flags,
    db_pgno_t *pgnop)
{
	DBC *sub;
	PARTITION_CURSOR *cp;
	uint32_t id;
	int ret;

	cp = __partc(dbc);
	if (pgnop != NULL)
		*pgnop = PGNO_INVALID;
	switch (flags) {
	case DB_KEYFIRST:
	case DB_KEYLAST:
	case DB_NODUPDATA:
	case DB_NOOVERWRITE:
	case DB_OVERWRITE_DUP:
		__part_find(dbc->dbp, (PARTITION_INFO *)dbc->dbp->p_internal,
		    key, &id);
		break;
	default:
		id = cp->part_id;
		break;
	}
	if (cp->part_cursor != NULL && id == cp->part_id)
		sub = cp->part_cursor;
	else
		DB_RET(__partc_open_sub(dbc, id, &sub));
	if (dbc->flags & (DBC_WRITECURSOR | DBC_WRITER))
		sub->flags |= DBC_WRITER;
	if ((ret = __dbc_put_entry(sub, key, data, flags)) == 0)
		return (__partc_adopt(dbc, sub, id));
	if (sub != cp->part_cursor)
		DB_TRET(__dbc_release(sub));
	return (ret);
}

static int
__partc_del(DBC *dbc, uint32_t flags)
{
	DBC *sub;

	sub = __partc(dbc)->part_cursor;
	if (sub == NULL)
		return (__db_cursor_position_error(dbc->env));
	if (dbc->flags & (DBC_WRITECURSOR | DBC_WRITER))
		sub->flags |= DBC_WRITER;
	return (__dbc_delete_entry(sub, flags));
}

static int
__partc_writelock(DBC *dbc)
{
	DBC *sub;

	sub = __partc(dbc)->part_cursor;
	return (sub == NULL || sub->am_writelock == NULL ? 0 :
	    sub->am_writelock(sub));
}

static int
__partc_close(DBC *dbc, db_pgno_t root, int *rmroot)
{
	PARTITION_CURSOR *cp;
	DBC *sub;

	(void)root;
	if (rmroot != NULL)
		*rmroot = 0;
	cp = __partc(dbc);
	sub = cp->part_cursor;
	cp->part_cursor = NULL;
	cp->part_id = 0;
	cp->hdr.pgno = PGNO_INVALID;
	return (sub == NULL ? 0 : __dbc_release(sub));
}

static int
__partc_destroy(DBC *dbc)
{
	__os_free(dbc->env, dbc->internal);
	dbc->internal = NULL;
	return (0);
}

/* The duplicates of the current key, in its partition. */
int
__partc_count(DBC *dbc, db_recno_t *countp)
{
	DBC *sub;

	if ((sub = __partc(dbc)->part_cursor) == NULL)
		return (__db_cursor_position_error(dbc->env));
	return (__dbc_count(sub, countp));
}

/* Two partitioned cursors stand on one item: same partition and item. */
int
__partc_compare(DBC *dbc, DBC *other, int *resultp)
{
	PARTITION_CURSOR *a, *b;

	a = __partc(dbc);
	b = __partc(other);
	if (a->part_cursor == NULL || b->part_cursor == NULL) {
		__db_errx(dbc->env,
		    "Both cursors must be initialized before calling DBC->cmp.");
		return (EINVAL);
	}
	if (a->part_id != b->part_id) {
		*resultp = 1;
		return (0);
	}
	return (__dbc_compare(a->part_cursor, b->part_cursor, resultp));
}

/* A duplicate of from, standing where it stands. */
int
__partc_clone(DBC *from, DBC *to)
{
	PARTITION_CURSOR *f, *t;
	DBC *sub;

	f = __partc(from);
	t = __partc(to);
	t->part_id = f->part_id;
	t->part_cursor = NULL;
	t->hdr.pgno = PGNO_INVALID;
	if (f->part_cursor == NULL)
		return (0);
	DB_RET(__dbc_idup(f->part_cursor, &sub, DB_POSITION));
	t->part_cursor = sub;
	t->hdr.pgno = sub->internal->pgno;
	return (0);
}

/*
 * __part_cursor_init --
 *	Make dbc a partitioned cursor.
 */
int
__part_cursor_init(DBC *dbc)
{
	PARTITION_CURSOR *cp;

	if (dbc->internal == NULL) {
		DB_RET(__os_calloc(dbc->env, 1, sizeof(*cp), &cp));
		dbc->internal = &cp->hdr;
	}
	dbc->am_bulk = NULL;
	dbc->am_close = __partc_close;
	dbc->am_del = __partc_del;
	dbc->am_destroy = __partc_destroy;
	dbc->am_get = NULL;
	dbc->am_put = __partc_put_hook;
	dbc->am_writelock = __partc_writelock;
	dbc->flags |= DBC_PARTITIONED;
	return (0);
}

/*
 * __part_truncate_all --
 *	Empty every partition; the count is the sum of theirs.
 */
int
__part_truncate_all(DBC *dbc, uint32_t *countp)
{
	DBC *sub;
	PARTITION_INFO *part;
	uint32_t count, i;
	int ret;

	part = (PARTITION_INFO *)dbc->dbp->p_internal;
	if (countp != NULL)
		*countp = 0;
	ret = 0;
	for (i = 0; ret == 0 && i < part->nparts; ++i) {
		DB_RET(__partc_open_sub(dbc, i, &sub));
		count = 0;
		switch (dbc->dbp->type) {
		case DB_BTREE:
			ret = __bam_truncate_tree(sub, &count);
			break;
		default:
			ret = __db_type_unexpected(dbc->env, "DB->truncate",
			    dbc->dbp->type);
			break;
		}
		DB_TRET(__dbc_release(sub));
		if (countp != NULL)
			*countp += count;
	}
	return (ret);
}

/*
 * __part_compact_all --
 *	Compact every partition in order with the same arguments; the one
 *	compaction record adds up over them.
 */
int
__part_compact_all(DB *dbp, DB_TXN *txn, DBT *start, DBT *stop,
    DB_COMPACT *c_data, uint32_t flags, DBT *end)
{
	DB *pdbp;
	PARTITION_INFO *part;
	uint32_t i;
	int ret;

	part = (PARTITION_INFO *)dbp->p_internal;
	ret = 0;
	for (i = 0; ret == 0 && i < part->nparts; ++i) {
		pdbp = part->handles[i];
		ret = pdbp->compact(pdbp, txn, start, stop, c_data, flags, end);
	}
	return (ret);
}

/* Mark every page of every partition not logged. */
int
__part_lsn_reset_all(DB *dbp, DB_THREAD_INFO *ip)
{
	PARTITION_INFO *part;
	uint32_t i;
	int ret;

	part = (PARTITION_INFO *)dbp->p_internal;
	ret = 0;
	for (i = 0; ret == 0 && i < part->nparts; ++i)
		ret = __db_reset_page_lsns(part->handles[i]->cache_file, ip);
	return (ret);
}

/* New file ids for the partition files of the master name. */
int
__part_fileid_reset_all(ENV *env, DB_THREAD_INFO *ip, const char *name,
    uint32_t nparts, int encrypted)
{
	uint32_t i;
	char *pname;
	int ret;

	ret = 0;
	for (i = 0; ret == 0 && i < nparts; ++i) {
		if ((ret = __part_name(env, name, i, &pname)) != 0)
			break;
		ret = __env_fileid_reset(env, ip, pname, encrypted);
		__os_free(env, pname);
	}
	return (ret);
}

/*
 * __part_collect_stats --
 *	The B-tree figures of every partition, folded into partition 0's:
 *	counts of keys, data, pages of each kind and free bytes summed, the
 *	depth the deepest; every other field is partition 0's.
 */
int
__part_collect_stats(DBC *dbc, void *spp, uint32_t flags)
{
	DBC *sub;
	BT_STATISTICS *sp, *tp;
	PARTITION_INFO *part;
	uint32_t i;
	int ret;

	part = (PARTITION_INFO *)dbc->dbp->p_internal;
	*(BT_STATISTICS **)spp = NULL;
	if (dbc->dbp->type != DB_BTREE)
		return (__db_type_unexpected(dbc->env, "DB->stat",
		    dbc->dbp->type));
	sp = NULL;
	ret = 0;
	for (i = 0; ret == 0 && i < part->nparts; ++i) {
		tp = NULL;
		DB_RET(__partc_open_sub(dbc, i, &sub));
		ret = __bam_stat_collect(sub, &tp, flags);
		DB_TRET(__dbc_release(sub));
		if (ret != 0) {
			if (tp != NULL)
				__os_ufree(dbc->env, tp);
			break;
		}
		if (sp == NULL) {
			sp = tp;
			continue;
		}
		sp->st_key_count += tp->st_key_count;
		sp->st_data_count += tp->st_data_count;
		sp->st_page_count += tp->st_page_count;
		sp->st_internal_pages += tp->st_internal_pages;
		sp->st_leaf_pages += tp->st_leaf_pages;
		sp->st_dup_pages += tp->st_dup_pages;
		sp->st_overflow_pages += tp->st_overflow_pages;
		sp->st_free_pages += tp->st_free_pages;
		sp->st_internal_free_bytes += tp->st_internal_free_bytes;
		sp->st_leaf_free_bytes += tp->st_leaf_free_bytes;
		sp->st_dup_free_bytes += tp->st_dup_free_bytes;
		sp->st_overflow_free_bytes += tp->st_overflow_free_bytes;
		if (tp->st_levels > sp->st_levels)
			sp->st_levels = tp->st_levels;
		__os_ufree(dbc->env, tp);
	}
	if (ret != 0) {
		if (sp != NULL)
			__os_ufree(dbc->env, sp);
		return (ret);
	}
	*(BT_STATISTICS **)spp = sp;
	return (0);
}

/* The entry count (halved on a leaf of pairs) and level of a root. */
static int
__part_root_shape(DBC *sub, uint32_t *countp, uint32_t *levelp)
{
	PAGE *h;
	db_pgno_t pgno;

	pgno = BT_CURSOR_OF(sub)->root;
	DB_RET(__memp_page_get(sub->dbp->cache_file, &pgno, sub->thread_info,
	    sub->txn, 0, &h));
	*levelp = h->level;
	*countp = NUM_ENT(h);
	if (h->level == LEAF_LEVEL)
		*countp /= 2;
	return (__memp_fput(sub->dbp->cache_file, sub->thread_info, h,
	    sub->priority));
}

/*
 * __part_key_range_estimate --
 *	The estimate of the key's partition, weighed against the sizes of
 *	the other partitions' roots at the same depth.
 */
int
__part_key_range_estimate(DBC *dbc, DBT *key, struct __key_range *kp,
    uint32_t flags)
{
	DBC *sub;
	PARTITION_INFO *part;
	double t;
	uint32_t c, e_p, empty, greater_n, i, l, l_p, less_n, maxlevel, p;
	uint32_t *np;
	int ret;

	(void)flags;
	part = (PARTITION_INFO *)dbc->dbp->p_internal;
	__part_find(dbc->dbp, part, key, &p);
	DB_RET(__partc_open_sub(dbc, p, &sub));
	if ((ret = __bam_key_range_estimate(sub, key, kp, 0)) == 0)
		ret = __part_root_shape(sub, &e_p, &l_p);
	DB_TRET(__dbc_release(sub));
	if (ret != 0)
		return (ret);

	less_n = greater_n = empty = 0;
	maxlevel = l_p;
	for (i = 0; i < part->nparts; ++i) {
		if (i == p) {
			empty = 0;
			continue;
		}
		DB_RET(__partc_open_sub(dbc, i, &sub));
		ret = __part_root_shape(sub, &c, &l);
		DB_TRET(__dbc_release(sub));
		if (ret != 0)
			return (ret);
		if (c == 0) {
			++empty;
			continue;
		}
		np = i < p ? &less_n : &greater_n;
		if (l > maxlevel) {
			maxlevel = l;
			*np = (i < p ? i : i - p) + c - empty;
		} else if (l < maxlevel)
			++*np;
		else
			*np += c;
	}
	if (l_p < maxlevel) {
		t = (double)less_n + (double)greater_n + 1;
		kp->equal /= t;
		kp->less = kp->less / t + less_n / t;
		kp->greater = kp->greater / t + greater_n / t;
	} else if (less_n + greater_n != 0) {
		t = (double)less_n + (double)greater_n + e_p;
		kp->less = kp->less * e_p / t + less_n / t;
		kp->equal = kp->equal * e_p / t;
		kp->greater = kp->greater * e_p / t + greater_n / t;
	}
	return (0);
}

/*
 * __part_range_check --
 *	Every key of a range partition lies in that partition's range: the
 *	partition files verified sound, so their trees are in order and the
 *	first and last key of each are enough.  The master is opened read-only
 *	(with the verifying handle's comparison) to read its boundary keys.
 */
static int
__part_range_check(DB *dbp, const char *name)
{
	DB *mdbp;
	DBC *dbc;
	DBT key, data;
	ENV *env;
	PARTITION_INFO *part;
	uint32_t i, id;
	int isbad, j, ret, t_ret;
	static const uint32_t ends[] = { DB_FIRST, DB_LAST };

	env = dbp->env;
	isbad = 0;
	if ((ret = __db_handle_create(&mdbp, env, 0)) != 0)
		return (ret);
	if (dbp->bt_internal != NULL && mdbp->bt_internal != NULL)
		__bam_copy_settings(dbp, mdbp);
	if ((ret = mdbp->open(mdbp, NULL, name, NULL, DB_BTREE, DB_RDONLY,
	    0)) != 0)
		goto err;
	part = (PARTITION_INFO *)mdbp->p_internal;
	for (i = 0; ret == 0 && i < part->nparts; ++i) {
		if ((ret = part->handles[i]->cursor(part->handles[i], NULL,
		    &dbc, 0)) != 0)
			break;
		for (j = 0; j < 2; ++j) {
			memset(&key, 0, sizeof(key));
			memset(&data, 0, sizeof(data));
			data.flags = DB_DBT_PARTIAL;
			if ((t_ret = dbc->get(dbc, &key, &data, ends[j])) != 0) {
				if (t_ret != DB_NOTFOUND)
					ret = t_ret;
				break;
			}
			__part_find(mdbp, part, &key, &id);
			if (id != i) {
				__db_errx(env,
		    "%s: a key of partition %lu belongs to partition %lu",
				    part->handles[i]->fname, (unsigned long)i,
				    (unsigned long)id);
				isbad = 1;
				break;
			}
		}
		DB_TRET(dbc->close(dbc));
	}
	/* The handle close, not DB->close: that also ends a private env. */
err:	DB_TRET(__db_handle_close(mdbp, NULL, 0));
	return (ret == 0 && isbad ? DB_VERIFY_BAD : ret);
}

/*
 * __part_verify_all --
 *	Verify (or salvage) every partition file of the master name; every
 *	partition is visited and the first failure returned.  When all of
 *	them verified sound, a range-partitioned database's keys are checked
 *	against the partition ranges.
 */
int
__part_verify_all(DB *dbp, const char *name, void *handle,
    int (*callback)(void *, const void *), uint32_t flags)
{
	DB *pdbp;
	ENV *env;
	PARTITION_INFO *part;
	uint32_t i;
	char *pname;
	int ret, t_ret;

	env = dbp->env;
	part = (PARTITION_INFO *)dbp->p_internal;
	ret = 0;
	for (i = 0; i < part->nparts; ++i) {
		if ((t_ret = __part_name(env, name, i, &pname)) == 0) {
			if ((t_ret = __db_handle_create(&pdbp, env, 0)) == 0)
				t_ret = __db_verify_member(pdbp, pname, handle,
				    callback, flags | DB_VERIFY_PARTITION_MEMBER);
			__os_free(env, pname);
		}
		DB_TRET(t_ret);
		/*
		 * A partition file that is not there ends the walk: the count
		 * comes from the file being verified, which may be damaged.
		 */
		if (t_ret == ENOENT)
			break;
	}
	if (ret == 0 && !(flags & DB_SALVAGE) && (part->flags & PART_BY_RANGE))
		ret = __part_range_check(dbp, name);
	return (ret);
}
