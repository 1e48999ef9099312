/*
 * btree/bt_recno.cpp --
 *	Recno databases: records addressed by a 1-based record number over
 *	the B-tree's pages (recno leaves, internal pages with record counts),
 *	and the same cursor operations for the off-page trees of unsorted
 *	duplicates (a DBC_OPD cursor whose record numbers are the duplicates'
 *	positions).  Here are the open of a recno handle, the cursor get, put
 *	and delete, record insert and append, the renumbering of cursors when
 *	record numbers shift, and the backing text file: read into the tree
 *	lazily, record by record, and written back by the handle's flush.
 *
 *	Records.  The n-th item of the leaves in tree order is record n.  A
 *	record that exists as a number but holds nothing (deleted from a tree
 *	whose numbers do not shift, or skipped by a put past the end) is a
 *	placeholder: an on-page item of length 0 with B_DELETED set.
 *
 *	Cursors.  A recno cursor is positioned by its record number alone
 *	(cp->recno); its page and slot are refreshed by a search at every
 *	operation, so the slot shifts and splits of bt_curadj.cpp leave recno
 *	cursors alone.  On a tree whose numbers shift (C_RENUMBER), a cursor
 *	whose record was deleted, by itself or by another cursor, is "deleted
 *	in place" (CD_ISSET: C_RENUMBER and C_DELETED): its number names the
 *	record after the deleted one, and cp->order ranks it among the
 *	cursors deleted at the same number (1 upward), so that inserts there
 *	keep their relative order.  __ram_cursors_adjust moves every cursor
 *	of the file on the tree after an insert or delete; inside a child
 *	transaction the change is logged (rcuradj) so that aborting the child
 *	moves them back.
 *
 *	The backing file.  re_file is read one byte at a time as far as an
 *	operation needs (the whole of it with DB_SNAPSHOT, at open).  The
 *	write-back reads the rest first, writes every record to a new file
 *	beside the source, flushes it and renames it over the source: a
 *	write-back that fails at any point leaves the old source whole.
 *	re_file, re_eof, re_last and re_modified have no lock: one handle does
 *	not read its source from two threads at once.
 */
#include "kdb_int.h"

#include <sys/stat.h>

#define	RAM_MPF(dbc)	((dbc)->dbp->cache_file)

/* The whole source: read through the largest record number. */
#define	RAM_ALL_RECORDS		((db_recno_t)0xffffffff)

/* The record buffer of the source reader starts at this size. */
#define	RAM_SOURCE_BUFSIZE	256

/* The write-back collects this many bytes per write call. */
#define	RAM_WRITE_BUFSIZE	(64 * 1024)

/*
 * The deleted-in-place state of a renumbering cursor.  Setting and
 * clearing it touch only cursors of trees whose numbers shift.
 */
#define	CD_ISSET(cp)							\
	(((cp)->flags & (C_RENUMBER | C_DELETED)) ==			\
	    (C_RENUMBER | C_DELETED))

static void
__ram_cd_clear(BT_CURSOR *cp)
{
	if (cp->flags & C_RENUMBER) {
		cp->flags &= ~(uint32_t)C_DELETED;
		cp->order = 0;
	}
}

static void
__ram_cd_set(BT_CURSOR *cp)
{
	if (cp->flags & C_RENUMBER)
		cp->flags |= C_DELETED;
}

static int	__ram_read_through(DBC *dbc, db_recno_t recno, int can_create);
static int	__ram_insert_record(DBC *dbc, db_recno_t *recnop, DBT *data,
		    uint32_t op, uint32_t flags);

/* -------------------------------------------------------------------------
 * Positions.
 */

/* The cursor takes the page, slot and lock of the stack's current entry. */
static void
__ram_take_position(BT_CURSOR *cp)
{
	cp->page = cp->csp->page;
	cp->pgno = PGNO(cp->page);
	cp->indx = cp->csp->indx;
	cp->lock = cp->csp->lock;
	cp->lock_mode = cp->csp->lock_mode;
}

/*
 * Whether the item at the cursor's slot is a placeholder or a deleted
 * record; the slot and item head are checked to lie in the page.
 */
static int
__ram_item_deleted(DBC *dbc, int *deletedp)
{
	BT_CURSOR *cp;
	DB *dbp;
	uint32_t off;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	if (cp->indx >= NUM_ENT(cp->page))
		return (__db_page_format_error(dbc->env, PGNO(cp->page)));
	off = P_INP(dbp, cp->page)[cp->indx];
	if (off < P_OVERHEAD(dbp) || off + BLEAF_HSIZE > dbp->page_size)
		return (__db_page_format_error(dbc->env, PGNO(cp->page)));
	*deletedp = (GET_BLEAF(dbp, cp->page, cp->indx)->type & B_DELETED) != 0;
	return (0);
}

/* Return the cursor's record number in key (the cursor's key buffer). */
static int
__ram_return_recno(DBC *dbc, DBT *key)
{
	BT_CURSOR *cp;

	cp = BT_CURSOR_OF(dbc);
	return (__db_copy_to_user_dbt(dbc->env, key, &cp->recno,
	    sizeof(cp->recno), &dbc->ret_key->data, &dbc->ret_key->ulen));
}

/* -------------------------------------------------------------------------
 * Renumbering.
 */

/*
 * The changing cursor's position, taken before any cursor moves, so that
 * every cursor is compared with the same place.  Positions order by
 * number; at one number a deleted position comes before the record there,
 * and deleted positions among themselves by their order.
 */
struct __ra_pos {
	db_recno_t recno;
	uint32_t order;
	int deleted;
};

static int
__ra_equal(const struct __ra_pos *a, const BT_CURSOR *b)
{
	return (a->recno == b->recno && a->deleted == CD_ISSET(b) &&
	    (!a->deleted || a->order == b->order));
}

static int
__ra_before(const struct __ra_pos *a, const BT_CURSOR *b)
{
	if (a->recno != b->recno)
		return (a->recno < b->recno);
	if (a->deleted && CD_ISSET(b))
		return (a->order < b->order);
	return (a->deleted && !CD_ISSET(b));
}

struct __ra_args {
	db_pgno_t root;
	uint32_t kind;		/* An RCURADJ_* kind. */
	struct __ra_pos a;
	uint32_t order;		/* New deleted position's order (a delete). */
	uint32_t count;		/* Cursors visited. */
};

/* Whether cursor dbc walks the tree the change was made in. */
static int
__ra_takes_part(DBC *dbc, BT_CURSOR *cp, const struct __ra_args *a)
{
	return (dbc->dbtype == DB_RECNO && (cp->flags & C_RENUMBER) &&
	    cp->root == a->root);
}

/* First pass of a delete: the order of the new deleted position. */
static int
__ra_delete_order(DBC *dbc, BT_CURSOR *cp, void *arg)
{
	struct __ra_args *a;

	a = (struct __ra_args *)arg;
	if (__ra_takes_part(dbc, cp, a) && CD_ISSET(cp) &&
	    cp->recno == a->a.recno && cp->order >= a->order)
		a->order = cp->order + 1;
	return (0);
}

static int
__ra_adjust_one(DBC *dbc, BT_CURSOR *cp, void *arg)
{
	struct __ra_args *a;
	int moved;

	a = (struct __ra_args *)arg;
	if (!__ra_takes_part(dbc, cp, a))
		return (0);
	++a->count;
	moved = 0;
	switch (a->kind) {
	case RCURADJ_DELETE:
		if (a->a.recno < cp->recno) {
			--cp->recno;
			/* Two groups of deleted cursors merge. */
			if (cp->recno == a->a.recno && CD_ISSET(cp))
				cp->order += a->order;
		} else if (a->a.recno == cp->recno && !CD_ISSET(cp)) {
			__ram_cd_set(cp);
			cp->order = a->order;
			cp->stream_start_pgno = PGNO_INVALID;
		}
		return (1);
	case RCURADJ_INSERT_BEFORE:
		if (__ra_equal(&a->a, cp)) {
			++cp->recno;
			moved = 1;
		}
		break;
	case RCURADJ_INSERT_CURRENT:
		if (__ra_equal(&a->a, cp)) {
			__ram_cd_clear(cp);
			return (1);
		}
		break;
	default:
		break;
	}
	/* What every insert does to the cursors after the changing one. */
	if (!moved && __ra_before(&a->a, cp)) {
		++cp->recno;
		moved = 1;
	}
	/*
	 * Cursors deleted at the changing cursor's place after it now stand
	 * after the new record: their ranks there start over.
	 */
	if (moved && a->a.deleted && CD_ISSET(cp) &&
	    cp->recno == a->a.recno + 1)
		cp->order -= a->a.order - 1;
	return (1);
}

/*
 * __ram_cursors_adjust --
 *	Renumber every cursor of the file on dbc's tree after the change of
 *	the given kind at dbc's record; *countp, when given, receives the
 *	number of cursors visited (dbc among them).
 */
int
__ram_cursors_adjust(DBC *dbc, uint32_t kind, uint32_t *countp)
{
	BT_CURSOR *cp;
	struct __ra_args a;

	cp = BT_CURSOR_OF(dbc);
	DB_ASSERT(dbc->env, (cp->flags & C_RENUMBER) != 0);
	if (kind == RCURADJ_INSERT_CURRENT)
		DB_ASSERT(dbc->env, CD_ISSET(cp));
	memset(&a, 0, sizeof(a));
	a.root = cp->root;
	a.kind = kind;
	a.a.recno = cp->recno;
	a.a.order = cp->order;
	a.a.deleted = CD_ISSET(cp);
	a.order = 1;
	if (kind == RCURADJ_DELETE)
		DB_RET(__bam_curadj_walk(dbc->dbp, NULL, __ra_delete_order, &a,
		    NULL));
	DB_RET(__bam_curadj_walk(dbc->dbp, NULL, __ra_adjust_one, &a, NULL));
	if (countp != NULL)
		*countp = a.count;
	return (0);
}

/*
 * Renumber the cursors after a change of the given kind, move dbc's own
 * number by step, and log the change when a child transaction made it
 * and cursors were visited, so that aborting the child takes it back.
 */
static int
__ram_renumber(DBC *dbc, uint32_t kind, int32_t step)
{
	BT_CURSOR *cp;
	DB_LSN lsn;
	uint32_t count;

	cp = BT_CURSOR_OF(dbc);
	count = 0;
	DB_RET(__ram_cursors_adjust(dbc, kind, &count));
	cp->recno = (db_recno_t)((uint32_t)cp->recno + (uint32_t)step);
	if (count == 0 || !DBC_LOGGING(dbc) || dbc->txn == NULL ||
	    dbc->txn->parent == NULL)
		return (0);
	return (__bam_rcuradj_write(dbc->dbp, dbc->txn, &lsn, 0,
	    kind, cp->root, cp->recno, cp->order));
}

/* -------------------------------------------------------------------------
 * Record numbers and the source file.
 */

int
__ram_recno_from_key(DBC *dbc, const DBT *key, db_recno_t *recnop,
    int can_create)
{
	db_recno_t recno;

	if (key == NULL || key->size != sizeof(db_recno_t)) {
		__db_errx(dbc->env, "illegal record number size");
		return (EINVAL);
	}
	memcpy(&recno, key->data, sizeof(recno));
	if (recno == 0) {
		__db_errx(dbc->env, "illegal record number of 0");
		return (EINVAL);
	}
	if (recnop != NULL)
		*recnop = recno;
	if (dbc->dbp->type != DB_RECNO)
		return (0);
	return (__ram_read_through(dbc, recno, can_create));
}

/*
 * __ram_source_open --
 *	Resolve the source's name as a data file and open it for reading.
 */
static int
__ram_source_open(DB *dbp)
{
	BTREE *t;
	ENV *env;
	char *path;
	int ret;

	env = dbp->env;
	t = (BTREE *)dbp->bt_internal;
	DB_RET(__env_path_resolve(env, FILE_KIND_DATA, t->re_source, NULL,
	    &path));
	__os_free(env, t->re_source);
	t->re_source = path;
	if ((t->re_file = fopen(path, "rb")) == NULL) {
		ret = __os_get_errno();
		__db_err(env, ret, "%s", path);
		return (ret);
	}
	t->re_eof = 0;
	return (0);
}

/* Make the source reader's buffer (the cursor's own key buffer) len bytes. */
static int
__ram_source_buffer(DBC *dbc, uint32_t len)
{
	DBT *buf;
	int ret;

	buf = &dbc->own_key;
	if (buf->ulen >= len)
		return (0);
	if ((ret = __os_realloc(dbc->env, len, &buf->data)) != 0) {
		__os_free(dbc->env, buf->data);
		buf->data = NULL;
		buf->ulen = 0;
		return (ret);
	}
	buf->ulen = len;
	return (0);
}

/*
 * __ram_source_read --
 *	Append records of the source to the tree until it holds top records
 *	or the source ends (DB_NOTFOUND).  Reading is no modification.
 */
static int
__ram_source_read(DBC *dbc, db_recno_t top)
{
	BTREE *t;
	DB *dbp;
	DBT data;
	db_recno_t recno;
	uint32_t len;
	long start;
	uint8_t *p;
	int ch, fixed, was_modified, ret;

	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	was_modified = t->re_modified;
	fixed = F_ISSET(dbp, DB_AM_FIXEDLEN) != 0;
	DB_ERR(__bam_tree_record_count(dbc, &recno));
	DB_ERR(__ram_source_buffer(dbc, fixed ? (t->re_len == 0 ? 1 :
	    t->re_len) : RAM_SOURCE_BUFSIZE));

	while (recno < top) {
		/* A record that cannot be stored is read again next time. */
		start = ftell(t->re_file);
		p = (uint8_t *)dbc->own_key.data;
		len = 0;
		ch = 0;
		if (fixed) {
			while (len < t->re_len && (ch = getc(t->re_file)) != EOF)
				p[len++] = (uint8_t)ch;
		} else {
			while ((ch = getc(t->re_file)) != EOF &&
			    ch != t->re_delim) {
				if (len == dbc->own_key.ulen) {
					DB_ERR(__ram_source_buffer(dbc,
					    dbc->own_key.ulen * 2));
					p = (uint8_t *)dbc->own_key.data;
				}
				p[len++] = (uint8_t)ch;
			}
			if (ch == t->re_delim)
				ch = 0;
		}
		if (ferror(t->re_file)) {
			ret = __os_get_errno();
			if (ret == 0)
				ret = EIO;
			__db_err(dbc->env, ret, "%s", t->re_source);
			goto err;
		}
		if (ch == EOF && len == 0) {
			t->re_eof = 1;
			ret = DB_NOTFOUND;
			goto err;
		}
		if (t->re_last >= recno) {
			++recno;
			memset(&data, 0, sizeof(data));
			data.data = p;
			data.size = len;
			if ((ret = __ram_insert_record(dbc, &recno, &data, 0,
			    0)) != 0) {
				if (start != -1)
					(void)fseek(t->re_file, start,
					    SEEK_SET);
				goto err;
			}
		}
		++t->re_last;
	}
	ret = 0;

err:	if (!was_modified)
		t->re_modified = 0;
	return (ret);
}

/*
 * __ram_read_through --
 *	Read the source until the tree holds record recno; with can_create,
 *	add placeholders for every number from the end of the tree up to the
 *	one before recno, which the caller then writes.
 */
static int
__ram_read_through(DBC *dbc, db_recno_t recno, int can_create)
{
	BTREE *t;
	DBT data;
	db_recno_t nrecs;
	int ret;

	t = (BTREE *)dbc->dbp->bt_internal;
	if (!can_create && t->re_eof)
		return (0);
	DB_RET(__bam_tree_record_count(dbc, &nrecs));
	if (!t->re_eof && recno > nrecs) {
		if ((ret = __ram_source_read(dbc, recno)) != 0 &&
		    ret != DB_NOTFOUND)
			return (ret);
		DB_RET(__bam_tree_record_count(dbc, &nrecs));
	}
	if (!can_create || recno <= nrecs + 1)
		return (0);
	memset(&data, 0, sizeof(data));
	while (recno > ++nrecs)
		DB_RET(__ram_insert_record(dbc, &nrecs, &data, 0,
		    BI_DELETED));
	return (0);
}

/* -------------------------------------------------------------------------
 * Open.
 */

int
__ram_open_tree(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, const char *name,
    db_pgno_t meta_pgno, uint32_t flags)
{
	BTREE *t;
	DBC *dbc;
	int ret;

	(void)name;
	t = (BTREE *)dbp->bt_internal;
	DB_RET(__bam_read_meta(dbp, ip, txn, meta_pgno, flags));
	if (t->re_source != NULL)
		DB_RET(__ram_source_open(dbp));
	if (!F_ISSET(dbp, DB_AM_SNAPSHOT))
		return (0);

	DB_RET(__db_cursor_open(dbp, ip, NULL, &dbc, 0));
	if ((ret = __ram_read_through(dbc, RAM_ALL_RECORDS, 0)) ==
	    DB_NOTFOUND)
		ret = 0;
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/* -------------------------------------------------------------------------
 * Insert and append.
 */

/*
 * __ram_insert_record --
 *	Write data as record *recnop: over the record when it exists, else
 *	as the record after the last (with DB_APPEND the number is chosen so,
 *	and returned).  Splits pages as needed; the stack is released.
 */
/*
 * The end of a put that may have waited for the file's allocation lock
 * (a put refused it with the leaf latched, DB_ALLOC_WAIT, and searched
 * again holding it): the lock goes, ret's error kept.
 */
static int
__ram_put_done(DBC *dbc, DB_LOCK *alockp, int ret)
{
	DB_TRET(__db_alloc_lock_release(dbc, alockp));
	return (ret);
}

static int
__ram_insert_record(DBC *dbc, db_recno_t *recnop, DBT *data, uint32_t op,
    uint32_t flags)
{
	BT_CURSOR *cp;
	DB *dbp;
	DB_LOCK alock;
	uint32_t sflags;
	int deleted, exact, ret, t_ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	LOCK_INIT(alock);
	sflags = SR_KEYLAST | (op == DB_APPEND ? SR_APPEND : 0);
	for (;;) {
		if ((ret = __bamc_discard(dbc)) != 0 ||
		    (ret = __bam_search_recno(dbc, recnop, sflags, 1,
		    &exact)) != 0)
			return (__ram_put_done(dbc, &alock, ret));
		__ram_take_position(cp);
		if (exact && op == DB_NOOVERWRITE && !CD_ISSET(cp)) {
			DB_ERR(__ram_item_deleted(dbc, &deleted));
			if (!deleted) {
				ret = DB_KEYEXIST;
				goto err;
			}
		}
		/* The application may change the data it is given. */
		if (op == DB_APPEND && !(dbc->flags & DBC_OPD) &&
		    dbp->append_recno != NULL &&
		    (ret = dbp->append_recno(dbp, data, *recnop)) != 0)
			goto err;
		ret = __bam_item_put(dbc, NULL, data,
		    exact ? DB_CURRENT : DB_BEFORE, flags);
		t_ret = __bam_stack_release(dbc, STK_CLRDBC);
		if (t_ret != 0)
			return (__ram_put_done(dbc, &alock, t_ret));
		if (ret != DB_PAGE_FULL && ret != DB_ALLOC_WAIT)
			return (__ram_put_done(dbc, &alock, ret));
		if ((ret = ret == DB_ALLOC_WAIT ?
		    __db_alloc_lock_wait(dbc, &alock) :
		    __bam_split_tree(dbc, recnop, NULL)) != 0)
			return (__ram_put_done(dbc, &alock, ret));
	}

err:	DB_TRET(__bam_stack_release(dbc, STK_CLRDBC));
	return (__ram_put_done(dbc, &alock, ret));
}

int
__ram_append_record(DBC *dbc, DBT *key, DBT *data)
{
	BT_CURSOR *cp;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	if ((ret = __ram_read_through(dbc, RAM_ALL_RECORDS, 0)) != 0 &&
	    ret != DB_NOTFOUND)
		return (ret);
	DB_RET(__ram_insert_record(dbc, &cp->recno, data, DB_APPEND, 0));
	if (key != NULL)
		DB_RET(__ram_return_recno(dbc, key));
	return (0);
}

/* -------------------------------------------------------------------------
 * Cursor get.
 */

int
__ramc_get(DBC *dbc, DBT *key, DBT *data, uint32_t op, db_pgno_t *pgnop)
{
	BT_CURSOR *cp;
	db_recno_t nrecs;
	uint32_t sflags;
	int cmp, deleted, exact, is_opd, ret;

	(void)pgnop;
	cp = BT_CURSOR_OF(dbc);
	is_opd = (dbc->flags & DBC_OPD) != 0;
	ret = 0;

	op &= ~(uint32_t)(DB_MULTIPLE | DB_MULTIPLE_KEY);
	switch (op) {
	case DB_CURRENT:
		if (CD_ISSET(cp))
			return (DB_KEYEMPTY);
		break;
	case DB_NEXT_DUP:
		if (!is_opd)
			return (DB_NOTFOUND);
		/* FALLTHROUGH */
	case DB_NEXT:
	case DB_NEXT_NODUP:
		op = DB_NEXT;
		/* A deleted position already names the next record. */
		if (CD_ISSET(cp)) {
			__ram_cd_clear(cp);
			break;
		}
		if (cp->recno != 0) {
			++cp->recno;
			break;
		}
		/* FALLTHROUGH */
	case DB_FIRST:
		op = DB_NEXT;
		cp->recno = 1;
		break;
	case DB_PREV_DUP:
		if (!is_opd)
			return (DB_NOTFOUND);
		/* FALLTHROUGH */
	case DB_PREV:
	case DB_PREV_NODUP:
		op = DB_PREV;
		if (cp->recno != 0) {
			if (cp->recno == 1) {
				ret = DB_NOTFOUND;
				goto err;
			}
			--cp->recno;
			break;
		}
		/* FALLTHROUGH */
	case DB_LAST:
		op = DB_PREV;
		if ((ret = __ram_read_through(dbc, RAM_ALL_RECORDS, 0)) != 0 &&
		    ret != DB_NOTFOUND)
			goto err;
		DB_ERR(__bam_tree_record_count(dbc, &nrecs));
		if (nrecs == 0) {
			ret = DB_NOTFOUND;
			goto err;
		}
		cp->recno = nrecs;
		break;
	case DB_SET:
	case DB_SET_RANGE:
		DB_ERR(__ram_recno_from_key(dbc, key, &cp->recno, 0));
		break;
	case DB_GET_BOTH:
	case DB_GET_BOTH_RANGE:
		if (is_opd)
			cp->recno = 1;
		else
			DB_ERR(__ram_recno_from_key(dbc, key, &cp->recno, 0));
		break;
	case DB_GET_BOTH_ONWARD:
		if (!is_opd)
			return (DB_NOTFOUND);
		++cp->recno;
		break;
	default:
		return (__db_flag_unexpected(dbc->env, "__ramc_get", op));
	}

	sflags = (dbc->flags & DBC_RMW) ? SR_FIND_WR : SR_FIND;
	for (;;) {
		if (op == DB_NEXT || op == DB_CURRENT) {
			ret = __ram_read_through(dbc, cp->recno, 0);
			if (ret != 0 && ret != DB_NOTFOUND)
				goto err;
		}
		DB_ERR(__bamc_discard(dbc));
		DB_ERR(__bam_search_recno(dbc, &cp->recno, sflags, 1, &exact));
		if (!exact) {
			ret = __bam_stack_release(dbc, 0);
			if (ret == 0)
				ret = DB_NOTFOUND;
			goto err;
		}
		__ram_take_position(cp);
		__bam_stack_clear(cp);

		DB_ERR(__ram_item_deleted(dbc, &deleted));
		if (deleted) {
			switch (op) {
			case DB_GET_BOTH:
			case DB_GET_BOTH_RANGE:
			case DB_GET_BOTH_ONWARD:
				if (!is_opd) {
					ret = DB_NOTFOUND;
					goto err;
				}
				++cp->recno;
				continue;
			case DB_NEXT:
				++cp->recno;
				continue;
			case DB_PREV:
				if (cp->recno == 1) {
					ret = DB_NOTFOUND;
					goto err;
				}
				--cp->recno;
				continue;
			default:
				ret = DB_KEYEMPTY;
				goto err;
			}
		}
		if (op == DB_GET_BOTH || op == DB_GET_BOTH_ONWARD ||
		    op == DB_GET_BOTH_RANGE) {
			if ((ret = __bam_compare_item(dbc, data, cp->page,
			    cp->indx, __bam_compare_default, &cmp)) != 0)
				return (ret);
			if (cmp != 0) {
				if (!is_opd) {
					ret = DB_NOTFOUND;
					goto err;
				}
				++cp->recno;
				continue;
			}
		}
		break;
	}

	if (!is_opd && key != NULL && !F_ISSET(key, DB_DBT_VALUE_SET)) {
		DB_ERR(__ram_return_recno(dbc, key));
		F_SET(key, DB_DBT_VALUE_SET);
	}

err:	__ram_cd_clear(cp);
	return (ret);
}

/* -------------------------------------------------------------------------
 * Cursor put.
 */

/*
 * A put at the cursor's record (DB_AFTER, DB_BEFORE, DB_CURRENT): insert
 * op there, splitting as needed.
 */
static int
__ram_put_at_cursor(DBC *dbc, DBT *data, uint32_t op)
{
	BT_CURSOR *cp;
	DB_LOCK alock;
	int exact, ret, t_ret;

	cp = BT_CURSOR_OF(dbc);
	LOCK_INIT(alock);
	for (;;) {
		if ((ret = __bamc_discard(dbc)) != 0 ||
		    (ret = __bam_search_recno(dbc, &cp->recno, SR_KEYLAST, 1,
		    &exact)) != 0)
			break;
		/*
		 * Only a deleted position, or an insert before the record
		 * after the last, names a slot past the tree's records; a
		 * cursor past them has no record to write at.
		 */
		if (!exact && !CD_ISSET(cp) && op != DB_BEFORE) {
			if ((ret = __bam_stack_release(dbc, 0)) == 0)
				ret = DB_NOTFOUND;
			break;
		}
		__ram_take_position(cp);
		ret = __bam_item_put(dbc, NULL, data, op, 0);
		if ((t_ret = __bam_stack_release(dbc, STK_CLRDBC)) != 0) {
			ret = t_ret;
			break;
		}
		if (ret != DB_PAGE_FULL && ret != DB_ALLOC_WAIT)
			break;
		if ((ret = ret == DB_ALLOC_WAIT ?
		    __db_alloc_lock_wait(dbc, &alock) :
		    __bam_split_tree(dbc, &cp->recno, NULL)) != 0)
			break;
	}
	return (__ram_put_done(dbc, &alock, ret));
}

int
__ramc_store(DBC *dbc, DBT *key, DBT *data, uint32_t op, db_pgno_t *pgnop)
{
	BT_CURSOR *cp;
	uint32_t iiop;
	int ret;

	(void)pgnop;
	cp = BT_CURSOR_OF(dbc);

	if (dbc->flags & DBC_OPD) {
		if (op == DB_KEYFIRST) {
			op = DB_BEFORE;
			cp->recno = 1;
			__ram_cd_clear(cp);
		} else if (op == DB_KEYLAST) {
			ret = __ram_insert_record(dbc, &cp->recno, data,
			    DB_APPEND, 0);
			goto err;
		}
	}

	switch (op) {
	case DB_KEYFIRST:
	case DB_KEYLAST:
	case DB_NOOVERWRITE:
	case DB_OVERWRITE_DUP:
		/*
		 * A put by number overwrites the record (placeholders too) or
		 * adds the one after the last: no other record's number
		 * changes, also when numbers shift.
		 */
		ret = __ram_recno_from_key(dbc, key, &cp->recno, 1);
		if (ret == 0 || ret == DB_NOTFOUND)
			ret = __ram_insert_record(dbc, &cp->recno, data, op, 0);
		goto err;
	case DB_AFTER:
	case DB_BEFORE:
	case DB_CURRENT:
		break;
	default:
		ret = __db_flag_unexpected(dbc->env, "__ramc_store", op);
		goto err;
	}

	/* A deleted position's number already names the following record. */
	iiop = CD_ISSET(cp) ? DB_BEFORE : op;
	DB_ERR(__ram_put_at_cursor(dbc, data, iiop));
	if (cp->flags & C_RENUMBER)
		switch (op) {
		case DB_AFTER:
			DB_ERR(__ram_renumber(dbc, RCURADJ_INSERT_AFTER,
			    iiop == DB_AFTER ? 1 : 0));
			break;
		case DB_BEFORE:
			/* It moved up with the cursors on its record. */
			DB_ERR(__ram_renumber(dbc, RCURADJ_INSERT_BEFORE, -1));
			break;
		default:
			if (CD_ISSET(cp))
				DB_ERR(__ram_renumber(dbc, RCURADJ_INSERT_CURRENT,
				    0));
			break;
		}
	else if (op == DB_AFTER)
		++cp->recno;
	if ((op == DB_AFTER || op == DB_BEFORE) &&
	    !(dbc->flags & DBC_OPD) && key != NULL)
		ret = __ram_return_recno(dbc, key);

err:	__ram_cd_clear(cp);
	return (ret);
}

/* -------------------------------------------------------------------------
 * Cursor delete.
 */

/*
 * Write-lock the siblings of a leaf about to empty without waiting while
 * the stack is held: a lock refused is released with the stack, waited
 * for, kept, and *retryp set so that the caller searches again.
 */
static int
__ram_lock_siblings(DBC *dbc, PAGE *h, DB_LOCK *prevp, DB_LOCK *nextp,
    int *retryp)
{
	DB_LOCK *lockp;
	db_pgno_t pgno;
	int i, ret;

	*retryp = 0;
	for (i = 0; i < 2; ++i) {
		pgno = i == 0 ? NEXT_PGNO(h) : PREV_PGNO(h);
		lockp = i == 0 ? nextp : prevp;
		if (pgno == PGNO_INVALID || LOCK_ISSET(*lockp))
			continue;
		ret = __db_pagelock_get(dbc, DB_PGLOCK_PLAIN, pgno,
		    DB_LOCK_WRITE, DB_PGLOCK_NOWAIT, lockp);
		if (ret != DB_LOCK_NOTGRANTED && ret != DB_LOCK_DEADLOCK) {
			DB_RET(ret);
			continue;
		}
		DB_RET(__bam_stack_release(dbc, STK_CLRDBC));
		DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, pgno,
		    DB_LOCK_WRITE, 0, lockp));
		*retryp = 1;
		return (0);
	}
	return (0);
}

int
__ramc_remove(DBC *dbc, uint32_t flags)
{
	BT_CURSOR *cp;
	BTREE *t;
	DB *dbp;
	DBT hdr;
	DB_LOCK alock, next_lock, prev_lock;
	PAGE *h;
	uint16_t len16;
	uint8_t dbuf[BLEAF_HSIZE];
	int deleted, exact, retry, ret, stack;

	(void)flags;
	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	cp = BT_CURSOR_OF(dbc);
	LOCK_INIT(alock);
	LOCK_INIT(next_lock);
	LOCK_INIT(prev_lock);
	stack = 0;

	/* A renumbering cursor cannot delete twice without moving. */
	if (CD_ISSET(cp))
		return (DB_KEYEMPTY);

again:	DB_ERR(__bamc_discard(dbc));
	DB_ERR(__bam_search_recno(dbc, &cp->recno,
	    SR_WRITE | SR_DELNO | SR_DUPFIRST | SR_EXACT | SR_STACK, 1,
	    &exact));
	stack = 1;
	if (!exact) {
		ret = DB_NOTFOUND;
		goto err;
	}
	__ram_take_position(cp);
	DB_ERR(__ram_item_deleted(dbc, &deleted));
	if (deleted) {
		ret = DB_KEYEMPTY;
		goto err;
	}
	h = cp->csp->page;
	/*
	 * A removal that frees pages (the record's overflow chain, the
	 * emptied leaf) takes the file's allocation lock before anything
	 * changes: without waiting while the path is latched, else waited
	 * for with the path given back, and the search made again.  In an
	 * off-page duplicate tree, the parent cursor has given its leaf
	 * back before the removal.
	 */
	if (__bam_item_is_chain(dbp, h, cp->indx) ||
	    ((cp->flags & C_RENUMBER) && NUM_ENT(h) == 1 &&
	    PGNO(h) != cp->root)) {
		ret = __db_alloc_lock_try(dbc, &alock);
		if (ret == DB_ALLOC_WAIT) {
			stack = 0;
			DB_ERR(__bam_stack_release(dbc, STK_CLRDBC));
			DB_ERR(__db_alloc_lock_wait(dbc, &alock));
			goto again;
		}
		DB_ERR(ret);
	}
	DB_ERR(__memp_make_dirty(RAM_MPF(dbc), &h, dbc->thread_info,
	    dbc->txn, dbc->priority, 0));
	cp->csp->page = cp->page = h;

	if (!(cp->flags & C_RENUMBER)) {
		/* The record becomes a placeholder; no number changes. */
		DB_ERR(__bam_item_delete(dbc, h, cp->indx));
		len16 = 0;
		memcpy(dbuf, &len16, sizeof(len16));
		dbuf[2] = B_ONPAGE | B_DELETED;
		memset(&hdr, 0, sizeof(hdr));
		hdr.data = dbuf;
		hdr.size = BLEAF_HSIZE;
		DB_ERR(__db_item_insert(dbc, h, cp->indx, BLEAF_PSIZE(0),
		    &hdr, NULL));
		goto done;
	}

	if (DBC_ORDINARY_LOCKING(dbc) && NUM_ENT(h) == 1 &&
	    PGNO(h) != cp->root) {
		DB_ERR(__ram_lock_siblings(dbc, h, &prev_lock, &next_lock,
		    &retry));
		if (retry) {
			stack = 0;
			goto again;
		}
	}
	DB_ERR(__bam_item_delete(dbc, h, cp->indx));
	DB_ERR(__bam_stack_adjust_counts(dbc, -1));
	DB_ERR(__ram_renumber(dbc, RCURADJ_DELETE, 0));
	/* An emptied leaf leaves the tree; the root always stays. */
	if (NUM_ENT(h) == 0 && PGNO(h) != cp->root) {
		cp->page = NULL;
		LOCK_INIT(cp->lock);
		cp->lock_mode = DB_LOCK_NG;
		stack = 0;
		DB_ERR(__bam_delete_pages(dbc, 0, BTD_UNLINK_LEAF));
	}

done:	t->re_modified = 1;
err:	if (stack)
		DB_TRET(__bam_stack_release(dbc, STK_CLRDBC));
	DB_TRET(__db_pagelock_put(dbc, &next_lock));
	DB_TRET(__db_pagelock_put(dbc, &prev_lock));
	DB_TRET(__db_alloc_lock_release(dbc, &alock));
	return (ret);
}

/* -------------------------------------------------------------------------
 * Write-back.
 */

/* The write-back's output: a new file beside the source, and its buffer. */
struct __ram_out {
	DB_FH *fhp;
	char *path;		/* The new file's name. */
	uint8_t *buf;
	size_t len;
};

/* Write the buffered bytes; a failure names the source. */
static int
__ram_out_flush(ENV *env, const char *source, struct __ram_out *o)
{
	size_t nw;
	int ret;

	if (o->len == 0)
		return (0);
	if ((ret = __os_write(env, o->fhp, o->buf, o->len, &nw)) != 0 ||
	    nw != o->len) {
		if (ret == 0)
			ret = EIO;
		__db_err(env, ret, "%s: write failed to backing file", source);
		return (ret);
	}
	o->len = 0;
	return (0);
}

static int
__ram_out_put(ENV *env, const char *source, struct __ram_out *o,
    const void *bytes, size_t len)
{
	const uint8_t *p;
	size_t n;

	for (p = (const uint8_t *)bytes; len > 0; p += n, len -= n) {
		if (o->len == RAM_WRITE_BUFSIZE)
			DB_RET(__ram_out_flush(env, source, o));
		n = RAM_WRITE_BUFSIZE - o->len;
		if (n > len)
			n = len;
		memcpy(o->buf + o->len, p, n);
		o->len += n;
	}
	return (0);
}

/*
 * Create the new file beside source under a name no other file has, with
 * the source's permission bits.
 */
static int
__ram_out_open(ENV *env, const char *source, struct __ram_out *o)
{
	struct stat sb;
	size_t len;
	uint32_t id;
	int i, mode, ret;

	mode = stat(source, &sb) == 0 ? (int)(sb.st_mode & 07777) :
	    DB_OS_MODE_DEFAULT;
	len = strlen(source) + 32;
	DB_RET(__os_malloc(env, len, &o->path));
	for (i = 0;; ++i) {
		__os_unique_id(env, &id);
		(void)snprintf(o->path, len, "%s.%08x.new", source,
		    (unsigned)id);
		if ((ret = __os_open(env, o->path, 0,
		    DB_OS_CREATE | DB_OS_EXCL, mode, &o->fhp)) == 0)
			break;
		o->fhp = NULL;
		if (ret != EEXIST || i == 100) {
			__db_err(env, ret, "%s", o->path);
			return (ret);
		}
	}
	/* The creation mask must not narrow what the source allowed. */
	(void)fchmod(o->fhp->fd, (mode_t)mode);
	return (0);
}

/*
 * Write every record of the tree, through dbc, to the new file: fixed-
 * length records as they are (a placeholder as re_len pad bytes), others
 * each followed by the delimiter (a placeholder as the delimiter alone).
 */
static int
__ram_write_records(DBC *dbc, struct __ram_out *o)
{
	BTREE *t;
	DB *dbp;
	DBT data, key;
	ENV *env;
	db_recno_t recno;
	uint8_t *pad, delim;
	int ret;

	dbp = dbc->dbp;
	env = dbp->env;
	t = (BTREE *)dbp->bt_internal;
	pad = NULL;
	delim = (uint8_t)t->re_delim;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = &recno;
	key.size = sizeof(recno);
	data.flags = DB_DBT_REALLOC;
	for (recno = 1;; ++recno) {
		ret = __dbc_get_dispatch(dbc, &key, &data, DB_SET);
		if (ret == 0) {
			DB_ERR(__ram_out_put(env, t->re_source, o, data.data,
			    data.size));
		} else if (ret == DB_KEYEMPTY) {
			if (F_ISSET(dbp, DB_AM_FIXEDLEN)) {
				if (pad == NULL) {
					DB_ERR(__os_malloc(env, t->re_len == 0 ?
					    1 : t->re_len, &pad));
					memset(pad, t->re_pad, t->re_len);
				}
				DB_ERR(__ram_out_put(env, t->re_source, o, pad,
				    t->re_len));
			}
		} else if (ret == DB_NOTFOUND) {
			ret = 0;
			break;
		} else
			goto err;
		if (!F_ISSET(dbp, DB_AM_FIXEDLEN))
			DB_ERR(__ram_out_put(env, t->re_source, o, &delim, 1));
		/* Stop at the last record number rather than wrap. */
		if (recno == RAM_ALL_RECORDS)
			break;
	}
	ret = __ram_out_flush(env, t->re_source, o);

err:	__os_free(env, pad);
	if (data.data != NULL)
		__os_ufree(env, data.data);
	return (ret);
}

int
__ram_flush_source(DB *dbp)
{
	BTREE *t;
	DBC *dbc;
	DB_FH *fhp;
	ENV *env;
	struct __ram_out o;
	int ret, t_ret;

	env = dbp->env;
	t = (BTREE *)dbp->bt_internal;
	if (t == NULL || !t->re_modified)
		return (0);
	if (t->re_source == NULL) {
		t->re_modified = 0;
		return (0);
	}
	DB_RET(__env_panic_check(env));
	memset(&o, 0, sizeof(o));
	dbc = NULL;

	/* All of the source is in the tree before the file is replaced. */
	DB_ERR(__db_cursor_open(dbp, NULL, NULL, &dbc, 0));
	if ((ret = __ram_read_through(dbc, RAM_ALL_RECORDS, 0)) != 0 &&
	    ret != DB_NOTFOUND)
		goto err;
	if (t->re_file != NULL) {
		t_ret = fclose(t->re_file);
		t->re_file = NULL;
		if (t_ret != 0) {
			ret = __os_get_errno();
			__db_err(env, ret, "%s", t->re_source);
			goto err;
		}
	}

	/*
	 * The source must be writable, as an update in place would need;
	 * then the records go to a new file, which replaces the source once
	 * it is complete and on disk.
	 */
	if ((ret = __os_open(env, t->re_source, 0, DB_OS_CREATE, 0,
	    &fhp)) != 0) {
		__db_err(env, ret, "%s", t->re_source);
		goto err;
	}
	DB_ERR(__os_closehandle(env, fhp));
	DB_ERR(__os_malloc(env, RAM_WRITE_BUFSIZE, &o.buf));
	DB_ERR(__ram_out_open(env, t->re_source, &o));
	DB_ERR(__ram_write_records(dbc, &o));
	if ((ret = __os_fsync(env, o.fhp)) != 0) {
		__db_err(env, ret, "%s", o.path);
		goto err;
	}
	ret = __os_closehandle(env, o.fhp);
	o.fhp = NULL;
	if (ret != 0) {
		__db_err(env, ret, "%s", o.path);
		goto err;
	}
	DB_ERR(__os_rename(env, o.path, t->re_source, 0));
	__os_free(env, o.path);
	o.path = NULL;
	DB_ERR(__os_dir_sync(env, t->re_source));
	t->re_modified = 0;

err:	if (o.fhp != NULL)
		(void)__os_closehandle(env, o.fhp);
	if (o.path != NULL) {
		(void)__os_unlink(env, o.path, 0);
		__os_free(env, o.path);
	}
	__os_free(env, o.buf);
	if (dbc != NULL)
		DB_TRET(__dbc_release(dbc));
	return (ret);
}
