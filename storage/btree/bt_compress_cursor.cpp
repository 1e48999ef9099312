/*
 * btree/bt_compress_cursor.cpp --
 *	The cursor operations of a prefix-compressed B-tree.  The raw tree
 *	holds runs (bt_compress.cpp); a compressed cursor is a raw B-tree
 *	cursor standing on a run plus the run decoded into its pairs and the
 *	index of the current pair.  Every operation works on a duplicate of
 *	the application's cursor flagged DBC_TRANSIENT and hands the new
 *	position back with __dbc_finish_op, so that a failed operation
 *	leaves the cursor where it was.
 *
 *	Writes never edit a run in place: the run that the new or doomed
 *	pairs fall into is merged with the sorted input in memory, encoded
 *	into new runs, and only then is the old run deleted and the new runs
 *	stored.  A failure while storing removes the runs stored so far and
 *	puts the old run back, so that the tree holds the pairs it held.
 *
 *	Cursor flags: C_RUN_DELETED, the pair under the position was deleted
 *	through this cursor (the current pair, when there is one, is the pair
 *	after it); C_RUN_CHANGED, another cursor deleted or rewrote the run
 *	item under the raw position: the pair is found again by value before
 *	the next relative operation.
 */
#include "kdb_int.h"
#include "db/cursor/db_am_calls.h"
#include "db/ops/db_ops.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#define	C_RUN_DELETED	C_COMPRESS_MODIFIED
#define	C_RUN_CHANGED	C_CHUNK_STALE

/* A decoded run; shared, never changed, by the cursors copied from one. */
struct __bam_crun {
	std::vector<std::string> keys;	/* The run's pairs, in order. */
	std::vector<std::string> datas;
};

struct __bam_cstate {
	std::shared_ptr<const __bam_crun> run;
	size_t	cur;			/* Index of the current pair. */
	bool	positioned;		/* Whether there is a current pair. */
	std::string del_key;		/* The pair deleted under the cursor. */
	std::string del_data;
};

typedef std::pair<std::string, std::string> CMP_PAIR;

/* One input item of a write: pointers into the caller's memory. */
struct __bam_cinput {
	DBT	key;
	DBT	data;
};
typedef std::vector<struct __bam_cinput> CMP_INPUT;

static DBT
__bam_cdbt(const std::string &s)
{
	DBT d;

	memset(&d, 0, sizeof(d));
	d.data = (void *)s.data();
	d.size = (uint32_t)s.size();
	return (d);
}

static int
__bam_cstate_get(DBC *dbc, struct __bam_cstate **sp)
{
	BT_CURSOR *cp;

	cp = BT_CURSOR_OF(dbc);
	if (cp->cstate == NULL) {
		cp->cstate = new (std::nothrow) __bam_cstate();
		if (cp->cstate == NULL) {
			__db_errx(dbc->env, "malloc: %lu",
			    (unsigned long)sizeof(struct __bam_cstate));
			return (ENOMEM);
		}
		cp->cstate->cur = 0;
		cp->cstate->positioned = false;
		try {
			cp->cstate->run = std::make_shared<const __bam_crun>();
		} catch (const std::bad_alloc &) {
			delete cp->cstate;
			cp->cstate = NULL;
			return (ENOMEM);
		}
	}
	*sp = cp->cstate;
	return (0);
}

void
__bamc_compressed_free(BT_CURSOR *cp)
{
	delete cp->cstate;
	cp->cstate = NULL;
}

void
__bamc_compressed_clear(BT_CURSOR *cp)
{
	if (cp->cstate != NULL) {
		cp->cstate->positioned = false;
		cp->cstate->cur = 0;
	}
	cp->flags &= ~(uint32_t)(C_RUN_DELETED | C_RUN_CHANGED);
}

/*
 * __bamc_compressed_dup --
 *	Copy the compressed position of orig into copy, a duplicate at the
 *	same raw position.
 */
int
__bamc_compressed_dup(DBC *orig, DBC *copy, uint32_t flags)
{
	struct __bam_cstate *from, *to;

	(void)flags;
	if (!DB_IS_COMPRESSED(orig->dbp) ||
	    (from = BT_CURSOR_OF(orig)->cstate) == NULL ||
	    (!from->positioned &&
	    !(BT_CURSOR_OF(orig)->flags & C_RUN_DELETED)))
		return (0);
	DB_RET(__bam_cstate_get(copy, &to));
	try {
		*to = *from;
	} catch (const std::bad_alloc &) {
		to->positioned = false;
		return (ENOMEM);
	}
	return (0);
}

/* -------------------------------------------------------------------------
 * Comparisons.
 */
static int
__bam_ckey_cmp(DB *dbp, const std::string &a, const DBT *b)
{
	DBT da;

	da = __bam_cdbt(a);
	return (((BTREE *)dbp->bt_internal)->bt_compare(dbp, &da, b));
}

static int
__bam_cboth_cmp(DB *dbp, const std::string &ak, const std::string &ad,
    const DBT *bk, const DBT *bd)
{
	DBT dk, dd;

	dk = __bam_cdbt(ak);
	dd = __bam_cdbt(ad);
	return (__db_compare_both(dbp, &dk, &dd, bk, bd));
}

static bool
__bam_cbytes_equal(const std::string &a, const DBT *b)
{
	return (a.size() == b->size &&
	    (b->size == 0 || memcmp(a.data(), b->data, b->size) == 0));
}

/* -------------------------------------------------------------------------
 * Reading runs.
 */

/* Grow a DB_DBT_USERMEM buffer of the cursor to at least len bytes. */
static int
__bam_cgrow(ENV *env, DBT *dbt, uint32_t len)
{
	DB_ASSERT(env, F_ISSET(dbt, DB_DBT_USERMEM));
	if (dbt->ulen < len) {
		DB_RET(__os_realloc(env, len, &dbt->data));
		dbt->ulen = len;
	}
	return (0);
}

/*
 * __bam_cdecode --
 *	Decode the run in key1 and compressed into the cursor's pairs.  A
 *	run whose head is not a length-prefixed item within the run is a
 *	damaged page.
 */
static int
__bam_cdecode(DBC *dbc, struct __bam_cstate *s)
{
	BT_CURSOR *cp;
	BTREE *t;
	DB *dbp;
	DBT first, in, pk, pd;
	uint32_t head, pos, size;
	int ret;

	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	cp = BT_CURSOR_OF(dbc);
	s->positioned = false;
	if (__bam_compressed_item(&cp->compressed, &first, &head) != 0)
		return (__db_page_format_error(dbc->env, cp->pgno));
	try {
		std::shared_ptr<__bam_crun> r = std::make_shared<__bam_crun>();
		r->keys.emplace_back((const char *)cp->key1.data,
		    cp->key1.size);
		r->datas.emplace_back((const char *)first.data, first.size);
		size = cp->compressed.size;
		pos = head + first.size;
		while (pos < size) {
			pk = __bam_cdbt(r->keys.back());
			pd = __bam_cdbt(r->datas.back());
			for (;;) {
				memset(&in, 0, sizeof(in));
				in.data = (uint8_t *)cp->compressed.data + pos;
				in.size = size - pos;
				ret = t->bt_decompress(dbp, &pk, &pd, &in,
				    &cp->key2, &cp->data2);
				if (ret != DB_BUFFER_SMALL)
					break;
				DB_RET(__bam_cgrow(dbc->env,
				    &cp->key2, cp->key2.size));
				DB_RET(__bam_cgrow(dbc->env,
				    &cp->data2, cp->data2.size));
			}
			if (ret != 0)
				return (ret);
			if (in.size == 0 || in.size > size - pos)
				return (EINVAL);
			pos += in.size;
			r->keys.emplace_back((const char *)cp->key2.data,
			    cp->key2.size);
			r->datas.emplace_back((const char *)cp->data2.data,
			    cp->data2.size);
		}
		s->run = std::move(r);
	} catch (const std::bad_alloc &) {
		return (ENOMEM);
	}
	return (0);
}

/*
 * __bam_cfetch --
 *	Move the raw position with op and decode the run reached.  key1 and
 *	compressed are the raw get's key and data (the search key and probe
 *	of the floor operations); a short buffer is grown and the item read
 *	again where the raw cursor now stands.
 */
static int
__bam_cfetch(DBC *dbc, uint32_t op, uint32_t mods)
{
	BT_CURSOR *cp;
	struct __bam_cstate *s;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_cstate_get(dbc, &s));
	DB_ASSERT(dbc->env, F_ISSET(&cp->key1, DB_DBT_USERMEM));
	DB_ASSERT(dbc->env, F_ISSET(&cp->compressed, DB_DBT_USERMEM));
	ret = __dbc_get(dbc, &cp->key1, &cp->compressed, op | mods);
	if (ret == DB_BUFFER_SMALL) {
		DB_RET(__bam_cgrow(dbc->env, &cp->key1, cp->key1.size));
		DB_RET(__bam_cgrow(dbc->env, &cp->compressed,
		    cp->compressed.size));
		ret = __dbc_get(dbc, &cp->key1, &cp->compressed,
		    DB_CURRENT | mods);
	}
	if (ret != 0)
		return (ret);
	return (__bam_cdecode(dbc, s));
}

/*
 * __bamc_compressed_find_run --
 *	The raw cursor onto the run that would hold (key, data); data is
 *	NULL for a key alone.  DB_NOTFOUND: every run begins after it.  The
 *	raw searches used (range searches and steps) also work inside an
 *	off-page duplicate tree, which a long list of runs of one key of a
 *	sorted-duplicate tree becomes.
 *	  - (key, data), sorted duplicates: the last run whose first pair is
 *	    not after the pair.
 *	  - a key, sorted duplicates: the run before the first run of the key
 *	    or after it, as the key's pairs may begin at its end.
 *	  - a key, no duplicates: the last run whose key is not after it.
 */
static int
__bamc_compressed_find_run(DBC *dbc, const DBT *key, const DBT *data,
    uint32_t mods)
{
	BT_CURSOR *cp;
	DB *dbp;
	DBT rd, rk;
	struct __bam_cstate *s;
	int ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_cstate_get(dbc, &s));
	if (!F_ISSET(dbp, DB_AM_DUPSORT))
		data = NULL;
	ret = DB_NOTFOUND;
	if (data != NULL) {
		/* The first run of the key whose first pair is not before. */
		DB_RET(__bam_compressed_copy_dbt(dbp, &cp->key1, key->data,
		    key->size));
		DB_RET(__bam_compressed_length_prefix(dbp, data,
		    &cp->compressed));
		ret = __bam_cfetch(dbc, DB_GET_BOTH_RANGE, mods);
		if (ret != 0 && ret != DB_NOTFOUND)
			return (ret);
	}
	if (ret == DB_NOTFOUND) {
		/* The first run of a later key, or of the key itself. */
		DB_RET(__bam_compressed_copy_dbt(dbp, &cp->key1, key->data,
		    key->size));
		ret = __bam_cfetch(dbc, DB_SET_RANGE, mods);
		if (ret == 0 && data != NULL &&
		    __bam_ckey_cmp(dbp, s->run->keys[0], key) == 0)
			ret = __bam_cfetch(dbc, DB_NEXT_NODUP, mods);
		if (ret == DB_NOTFOUND)
			ret = __bam_cfetch(dbc, DB_LAST, mods);
		if (ret != 0)
			return (ret);
	}
	/*
	 * Back to the last run whose first pair is not after the target; a
	 * key alone of a sorted-duplicate tree sorts before its pairs, so the
	 * walk ends before the key's first run.
	 */
	for (;;) {
		rk = __bam_cdbt(s->run->keys[0]);
		rd = __bam_cdbt(s->run->datas[0]);
		if (__db_compare_both(dbp, &rk, &rd, key, data) <= 0)
			return (0);
		DB_RET(__bam_cfetch(dbc, DB_PREV, mods));
	}
}

/* -------------------------------------------------------------------------
 * Moves.
 */
static int
__bamc_compressed_next(DBC *dbc, uint32_t mods)
{
	BT_CURSOR *cp;
	struct __bam_cstate *s;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_cstate_get(dbc, &s));
	if (cp->flags & C_RUN_DELETED) {
		if (!s->positioned)
			return (DB_NOTFOUND);
		cp->flags &= ~(uint32_t)C_RUN_DELETED;
		return (0);
	}
	if (s->positioned) {
		if (s->cur + 1 < s->run->keys.size()) {
			++s->cur;
			return (0);
		}
		ret = __bam_cfetch(dbc, DB_NEXT, mods);
	} else
		ret = __bam_cfetch(dbc, DB_FIRST, mods);
	if (ret == DB_NOTFOUND)
		__bamc_compressed_clear(cp);
	if (ret != 0)
		return (ret);
	s->cur = 0;
	s->positioned = true;
	return (0);
}

static int
__bamc_compressed_prev(DBC *dbc, uint32_t mods)
{
	BT_CURSOR *cp;
	struct __bam_cstate *s;

	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_cstate_get(dbc, &s));
	cp->flags &= ~(uint32_t)C_RUN_DELETED;
	if (s->positioned) {
		if (s->cur > 0) {
			--s->cur;
			return (0);
		}
		DB_RET(__bam_cfetch(dbc, DB_PREV, mods));
	} else
		DB_RET(__bam_cfetch(dbc, DB_LAST, mods));
	s->cur = s->run->keys.size() - 1;
	s->positioned = true;
	return (0);
}

/*
 * Copies of the pair the relative moves measure from: the deleted or the
 * current one; datap may be NULL.
 */
static int
__bam_cref_pair(DBC *dbc, struct __bam_cstate *s, std::string *keyp,
    std::string *datap)
{
	int deleted;

	deleted = (BT_CURSOR_OF(dbc)->flags & C_RUN_DELETED) != 0;
	try {
		*keyp = deleted ? s->del_key : s->run->keys[s->cur];
		if (datap != NULL)
			*datap = deleted ? s->del_data : s->run->datas[s->cur];
	} catch (const std::bad_alloc &) {
		return (ENOMEM);
	}
	return (0);
}

/*
 * __bam_cmove_key --
 *	Move forward (or back) measured from the current or deleted key:
 *	within, one pair and DB_NOTFOUND when its key differs (EINVAL
 *	without a position); else to the first pair of another key (an
 *	unpositioned cursor simply moves).
 */
static int
__bam_cmove_key(DBC *dbc, int forward, int within, uint32_t mods)
{
	BT_CURSOR *cp;
	DB *dbp;
	DBT rk;
	struct __bam_cstate *s;
	std::string ref;
	int same;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_cstate_get(dbc, &s));
	if (!s->positioned && !(cp->flags & C_RUN_DELETED)) {
		if (within)
			return (EINVAL);
		return (forward ? __bamc_compressed_next(dbc, mods) :
		    __bamc_compressed_prev(dbc, mods));
	}
	DB_RET(__bam_cref_pair(dbc, s, &ref, NULL));
	rk = __bam_cdbt(ref);
	do {
		DB_RET(forward ? __bamc_compressed_next(dbc, mods) :
		    __bamc_compressed_prev(dbc, mods));
		same = __bam_ckey_cmp(dbp, s->run->keys[s->cur], &rk) == 0;
		if (within)
			return (same ? 0 : DB_NOTFOUND);
	} while (same);
	return (0);
}

/*
 * __bamc_compressed_get_by_key --
 *	The first pair at or after (key, data), then the test of op: 0 and
 *	DB_SET_RANGE take it, DB_GET_BOTH wants the pair itself, DB_SET and
 *	DB_GET_BOTH_RANGE want the key.
 */
static int
__bamc_compressed_get_by_key(DBC *dbc, const DBT *key, const DBT *data,
    uint32_t op, uint32_t mods)
{
	BT_CURSOR *cp;
	DB *dbp;
	struct __bam_cstate *s;
	int cmp, ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_cstate_get(dbc, &s));
	if (op == DB_SET || op == DB_SET_RANGE)
		data = NULL;
	__bamc_compressed_clear(cp);
	if ((ret = __bamc_compressed_find_run(dbc, key, data, mods)) ==
	    DB_NOTFOUND)
		ret = __bam_cfetch(dbc, DB_FIRST, mods);
	if (ret != 0)
		return (ret);
	s->cur = 0;
	s->positioned = true;
	for (;;) {
		cmp = __bam_cboth_cmp(dbp,
		    s->run->keys[s->cur], s->run->datas[s->cur], key, data);
		if (cmp >= 0)
			break;
		DB_RET(__bamc_compressed_next(dbc, mods));
	}
	switch (op) {
	case 0:
	case DB_SET_RANGE:
		return (0);
	case DB_GET_BOTH:
		return (cmp == 0 && (F_ISSET(dbp, DB_AM_DUPSORT) ||
		    __bam_cbytes_equal(s->run->datas[s->cur], data)) ?
		    0 : DB_NOTFOUND);
	case DB_GET_BOTH_RANGE:
		/* Without sorted duplicates it wants the pair itself. */
		if (!F_ISSET(dbp, DB_AM_DUPSORT))
			return (cmp == 0 &&
			    __bam_cbytes_equal(s->run->datas[s->cur], data) ?
			    0 : DB_NOTFOUND);
		/* FALLTHROUGH */
	case DB_SET:
		return (__bam_ckey_cmp(dbp, s->run->keys[s->cur], key) == 0 ?
		    0 : DB_NOTFOUND);
	default:
		DB_ASSERT(dbc->env, op == 0 || op == DB_SET_RANGE);
		return (EINVAL);
	}
}

/*
 * __bamc_compressed_next_both --
 *	Operation 9: the pair (current key, data) after the current pair.
 *	Nothing when it would not come after; else a walk to it inside the
 *	run, or, when the run ends before it, a search of the tree for the
 *	pair, which may lie many runs on.  From a deleted pair the search
 *	starts at once: the pair after it is a candidate too.
 */
static int
__bamc_compressed_next_both(DBC *dbc, const DBT *data, uint32_t mods)
{
	BT_CURSOR *cp;
	DB *dbp;
	DBT rd, rk;
	struct __bam_cstate *s;
	std::string ref, ref_data;
	int cmp, deleted;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_cstate_get(dbc, &s));
	deleted = (cp->flags & C_RUN_DELETED) != 0;
	if (!s->positioned && !deleted)
		return (EINVAL);
	DB_RET(__bam_cref_pair(dbc, s, &ref, &ref_data));
	rk = __bam_cdbt(ref);
	rd = __bam_cdbt(ref_data);
	if (__db_compare_both(dbp, &rk, &rd, &rk, data) >= 0)
		return (DB_NOTFOUND);
	while (!deleted && s->cur + 1 < s->run->keys.size()) {
		++s->cur;
		cmp = __bam_cboth_cmp(dbp,
		    s->run->keys[s->cur], s->run->datas[s->cur], &rk, data);
		if (cmp >= 0)
			return (cmp == 0 ? 0 : DB_NOTFOUND);
	}
	return (__bamc_compressed_get_by_key(dbc, &rk, data, DB_GET_BOTH,
	    mods));
}

/* -------------------------------------------------------------------------
 * Bulk reads.
 */
static void
__bam_cslot_put(DBT *dbt, uint32_t slot, uint32_t v)
{
	memcpy((uint8_t *)dbt->data + dbt->ulen - (slot + 1) * 4, &v, 4);
}

/* Place one item at off, its (offset, length) slots at slot. */
static void
__bam_cbulk_place(DBT *dbt, uint32_t *slotp, uint32_t *offp,
    const std::string &v)
{
	__bam_cslot_put(dbt, *slotp, *offp);
	__bam_cslot_put(dbt, *slotp + 1, (uint32_t)v.size());
	if (!v.empty())
		memcpy((uint8_t *)dbt->data + *offp, v.data(), v.size());
	*offp += (uint32_t)v.size();
	*slotp += 2;
}

/*
 * __bam_cbulk --
 *	Fill a DB_MULTIPLE_KEY buffer with pairs (pairs != 0) or a
 *	DB_MULTIPLE buffer with the data items of the current key, starting
 *	with the current pair.  On success the cursor rests on the last item
 *	placed.
 */
static int
__bam_cbulk(DBC *dbc, DBT *dbt, int pairs, int for_db_get, uint32_t mods)
{
	struct __bam_cstate *s;
	const std::string *k, *d;
	uint64_t need, room;
	uint32_t slot, per, off, placed, usable;
	int ret;

	DB_RET(__bam_cstate_get(dbc, &s));
	F_SET(dbt, DB_DBT_BULK);
	per = pairs ? 4 : 2;
	/* A buffer without memory holds nothing: the first item is short. */
	usable = dbt->data == NULL ? 0 : dbt->ulen;
	if (usable >= 4)
		__bam_cslot_put(dbt, 0, UINT32_MAX);
	if (!pairs)
		dbt->size = 0;
	slot = 0;
	off = 0;
	placed = 0;
	ret = 0;
	for (;;) {
		k = &s->run->keys[s->cur];
		d = &s->run->datas[s->cur];
		need = (uint64_t)off + (pairs ? k->size() : 0) + d->size();
		room = (uint64_t)(slot + per + 1) * 4;
		if (room > usable || need > usable - room) {
			if (placed == 0) {
				dbt->size = (uint32_t)((pairs ? k->size() : 0) +
				    d->size() + 4 * per + 4);
				return (DB_BUFFER_SMALL);
			}
			if (!pairs && for_db_get) {
				dbt->size += (uint32_t)d->size() + 8 + 4;
				return (DB_BUFFER_SMALL);
			}
			break;
		}
		if (pairs)
			__bam_cbulk_place(dbt, &slot, &off, *k);
		__bam_cbulk_place(dbt, &slot, &off, *d);
		__bam_cslot_put(dbt, slot, UINT32_MAX);
		if (!pairs)
			dbt->size += (uint32_t)d->size() + 8;
		++placed;
		if ((ret = pairs ? __bamc_compressed_next(dbc, mods) :
		    __bam_cmove_key(dbc, 1, 1, mods)) != 0)
			break;
	}
	if (ret == DB_NOTFOUND)
		ret = 0;
	if (ret == 0) {
		if (pairs)
			dbt->size = dbt->ulen;
		ret = __bamc_compressed_prev(dbc, mods);
	}
	return (ret);
}

/* -------------------------------------------------------------------------
 * Gets.
 */
static int
__bam_cunknown(DBC *dbc, const char *name, uint32_t flag)
{
	__db_errx(dbc->env, "%s: Unknown flag: %#x", name, (unsigned int)flag);
	return (EINVAL);
}

static int
__bam_ccopy_out(DBC *dbc, DBT *dbt, const std::string &v, DBT *ret_mem)
{
	return (__db_copy_to_user_dbt(dbc->env, dbt, v.data(),
	    (uint32_t)v.size(), &ret_mem->data, &ret_mem->ulen));
}

static int
__bamc_compress_iget(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	BT_CURSOR *cp;
	BTREE *t;
	DB *dbp;
	struct __bam_cstate *s;
	uint32_t mods, multi, op;
	int dflt_key, leave_data, leave_key, ret;

	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_cstate_get(dbc, &s));
	op = flags & DB_OPFLAGS_MASK;
	multi = flags & (DB_MULTIPLE | DB_MULTIPLE_KEY);
	mods = flags & ~(uint32_t)(DB_OPFLAGS_MASK | multi);
	leave_key = F_ISSET(key, DB_DBT_VALUE_SET);
	leave_data = F_ISSET(data, DB_DBT_VALUE_SET);
	dflt_key = t->bt_compare == __bam_compare_default;

	switch (op) {
	case DB_CURRENT:
		if (cp->flags & C_RUN_DELETED)
			ret = DB_KEYEMPTY;
		else
			ret = s->positioned ? 0 : EINVAL;
		break;
	case DB_FIRST:
		__bamc_compressed_clear(cp);
		ret = __bamc_compressed_next(dbc, mods);
		break;
	case DB_GET_BOTH:
	case DB_GET_BOTH_RANGE:
		if (op == DB_GET_BOTH && (!F_ISSET(dbp, DB_AM_DUPSORT) ||
		    t->bt_compress_dup == __bam_compare_default))
			leave_data = 1;
		if (dflt_key)
			leave_key = 1;
		ret = __bamc_compressed_get_by_key(dbc, key, data, op, mods);
		break;
	case DB_GET_BOTH_ONWARD:
		ret = __bamc_compressed_next_both(dbc, data, mods);
		break;
	case DB_LAST:
		__bamc_compressed_clear(cp);
		ret = __bamc_compressed_prev(dbc, mods);
		break;
	case DB_NEXT:
		ret = __bamc_compressed_next(dbc, mods);
		break;
	case DB_NEXT_DUP:
		ret = __bam_cmove_key(dbc, 1, 1, mods);
		break;
	case DB_NEXT_NODUP:
		ret = __bam_cmove_key(dbc, 1, 0, mods);
		break;
	case DB_PREV:
		ret = __bamc_compressed_prev(dbc, mods);
		break;
	case DB_PREV_DUP:
		ret = __bam_cmove_key(dbc, 0, 1, mods);
		break;
	case DB_PREV_NODUP:
		ret = __bam_cmove_key(dbc, 0, 0, mods);
		break;
	case DB_SET:
	case DB_SET_RANGE:
		if (op == DB_SET && dflt_key)
			leave_key = 1;
		ret = __bamc_compressed_get_by_key(dbc, key, NULL, op, mods);
		break;
	default:
		ret = __bam_cunknown(dbc, "__bamc_compress_iget", op);
		break;
	}
	if (ret != 0)
		goto done;

	/* Every form but DB_MULTIPLE_KEY returns the key itself. */
	if ((multi == 0 || multi == DB_MULTIPLE) && !leave_key &&
	    (ret = __bam_ccopy_out(dbc, key,
	    s->run->keys[s->cur], dbc->ret_key)) != 0)
		goto done;
	switch (multi) {
	case 0:
		if (!leave_data)
			ret = __bam_ccopy_out(dbc, data, s->run->datas[s->cur],
			    dbc->ret_data);
		break;
	case DB_MULTIPLE:
		ret = __bam_cbulk(dbc, data, 0,
		    F_ISSET(dbc, DBC_FOR_DB_GET), mods);
		break;
	case DB_MULTIPLE_KEY:
		ret = __bam_cbulk(dbc, data, 1, 0, mods);
		break;
	default:
		ret = __bam_cunknown(dbc, "__bamc_compress_iget", multi);
		break;
	}
done:	F_CLR(key, DB_DBT_VALUE_SET);
	F_CLR(data, DB_DBT_VALUE_SET);
	return (ret);
}

/* An unshared duplicate of dbc (at its position when keep is set). */
static int
__bam_cscratch(DBC *dbc, int keep, DBC **workp)
{
	DB_RET(__dbc_duplicate(dbc, workp, keep ? DB_POSITION : 0));
	F_SET(*workp, DBC_TRANSIENT);
	return (0);
}

static int __bamc_compressed_reposition(DBC *);

/*
 * __bam_cwork --
 *	The cursor an operation works on: dbc itself when it is transient,
 *	else a duplicate that takes the caller's return memory.  A relative
 *	operation starts at the position, found again first if another
 *	cursor rewrote its run; another starts unpositioned, and the
 *	caller's cursor keeps its mark until the operation succeeds and
 *	replaces its position.
 */
static int
__bam_cwork(DBC *dbc, int relative, DBC **workp)
{
	DBC *work;

	if (relative && (BT_CURSOR_OF(dbc)->flags & C_RUN_CHANGED))
		DB_RET(__bamc_compressed_reposition(dbc));
	if (F_ISSET(dbc, DBC_TRANSIENT))
		work = dbc;
	else {
		DB_RET(__bam_cscratch(dbc, relative, &work));
		F_SET(work, dbc->flags & DBC_FOR_DB_GET);
		work->ret_pkey = dbc->ret_pkey;
		work->ret_key = dbc->ret_key;
		work->ret_data = dbc->ret_data;
	}
	if (!relative)
		BT_CURSOR_OF(work)->flags &= ~(uint32_t)C_RUN_CHANGED;
	*workp = work;
	return (0);
}

static int
__bam_cfinish(DBC *dbc, DBC *work, int ret)
{
	int t_ret;

	if ((t_ret = __dbc_finish_op(dbc, work, ret)) != 0 &&
	    (ret == 0 || ret == DB_BUFFER_SMALL))
		ret = t_ret;
	return (ret);
}

/*
 * __bamc_compressed_reposition --
 *	Find the cursor's pair again after another cursor rewrote its run;
 *	a pair that has gone leaves the cursor as on a deleted pair.
 */
static int
__bamc_compressed_reposition(DBC *dbc)
{
	BT_CURSOR *cp, *wcp;
	DB *dbp;
	DBC *work;
	DBT dk, dd;
	struct __bam_cstate *s, *ws;
	std::string k, d;
	int deleted, ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_cstate_get(dbc, &s));
	deleted = (cp->flags & C_RUN_DELETED) != 0;
	if (!deleted && !s->positioned) {
		cp->flags &= ~(uint32_t)C_RUN_CHANGED;
		return (0);
	}
	DB_RET(__bam_cref_pair(dbc, s, &k, &d));
	DB_RET(__bam_cscratch(dbc, 0, &work));
	wcp = BT_CURSOR_OF(work);
	if ((ret = __bam_cstate_get(work, &ws)) != 0)
		goto err;
	dk = __bam_cdbt(k);
	dd = __bam_cdbt(d);
	ret = __bamc_compressed_get_by_key(work, &dk, &dd, 0, 0);
	if (ret == DB_NOTFOUND) {
		__bamc_compressed_clear(wcp);
		ret = 0;
		deleted = 1;
	} else if (ret == 0 && !deleted)
		deleted = F_ISSET(dbp, DB_AM_DUPSORT) ?
		    __bam_cboth_cmp(dbp, ws->run->keys[ws->cur],
		    ws->run->datas[ws->cur], &dk, &dd) != 0 :
		    __bam_ckey_cmp(dbp, ws->run->keys[ws->cur], &dk) != 0;
	if (ret == 0 && deleted) {
		try {
			ws->del_key = k;
			ws->del_data = d;
		} catch (const std::bad_alloc &) {
			ret = ENOMEM;
		}
		wcp->flags |= C_RUN_DELETED;
	}
	wcp->flags &= ~(uint32_t)C_RUN_CHANGED;
err:	return (__bam_cfinish(dbc, work, ret));
}

int
__bamc_compressed_get(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DBC *work;
	uint32_t op;
	int relative, ret;

	op = flags & DB_OPFLAGS_MASK;
	relative = op == DB_CURRENT || op == DB_GET_BOTH_ONWARD ||
	    op == DB_NEXT || op == DB_NEXT_DUP || op == DB_NEXT_NODUP ||
	    op == DB_PREV || op == DB_PREV_DUP || op == DB_PREV_NODUP;
	DB_RET(__bam_cwork(dbc, relative, &work));
	ret = __bamc_compress_iget(work, key, data, flags);
	return (__bam_cfinish(dbc, work, ret));
}

/* The key and data of a cursor's pair, deleted or current; 0 if none. */
static int
__bam_cpair_of(DBC *dbc, DBT *key, DBT *data)
{
	BT_CURSOR *cp;
	struct __bam_cstate *s;

	cp = BT_CURSOR_OF(dbc);
	if ((s = cp->cstate) == NULL)
		return (0);
	if (cp->flags & C_RUN_DELETED) {
		*key = __bam_cdbt(s->del_key);
		*data = __bam_cdbt(s->del_data);
		return (1);
	}
	if (!s->positioned)
		return (0);
	*key = __bam_cdbt(s->run->keys[s->cur]);
	*data = __bam_cdbt(s->run->datas[s->cur]);
	return (1);
}

int
__bamc_compressed_count(DBC *dbc, db_recno_t *countp)
{
	DBC *work;
	DBT key, data;
	std::string k;
	db_recno_t n;
	int ret;

	if (!__bam_cpair_of(dbc, &key, &data))
		return (EINVAL);
	try {
		k.assign((const char *)key.data, key.size);
	} catch (const std::bad_alloc &) {
		return (ENOMEM);
	}
	key = __bam_cdbt(k);
	DB_RET(__bam_cscratch(dbc, 0, &work));
	n = 0;
	if ((ret = __bamc_compressed_get_by_key(work, &key, NULL, DB_SET,
	    0)) == 0) {
		for (n = 1; (ret = __bam_cmove_key(work, 1, 1, 0)) == 0; ++n)
			;
	}
	if (ret == DB_NOTFOUND)
		ret = 0;
	DB_TRET(__dbc_release(work));
	if (ret == 0)
		*countp = n;
	return (ret);
}

int
__bamc_compressed_cmp(DBC *dbc, DBC *other, int *resultp)
{
	DBT ak, ad, bk, bd;

	if (!__bam_cpair_of(dbc, &ak, &ad) ||
	    !__bam_cpair_of(other, &bk, &bd)) {
		__db_errx(dbc->env,
	"Both cursors must be initialized before calling DBC->cmp.");
		return (EINVAL);
	}
	*resultp = __db_compare_both(dbc->dbp, &ak, &ad, &bk, &bd) == 0 ?
	    0 : 1;
	return (0);
}

/* -------------------------------------------------------------------------
 * Writes.
 */

/*
 * __bam_cinput_check --
 *	Input must come in ascending pair order (keys alone when keys_only);
 *	equal neighbours are allowed, the merges write the first of them.
 */
static int
__bam_cinput_check(DB *dbp, const CMP_INPUT &in, int keys_only)
{
	size_t i;

	for (i = 1; i < in.size(); ++i)
		if (__db_compare_both(dbp, &in[i - 1].key,
		    keys_only ? NULL : &in[i - 1].data, &in[i].key,
		    keys_only ? NULL : &in[i].data) > 0) {
			__db_errx(dbp->env,
			    "bulk items of a compressed database must be in ascending order");
			return (EINVAL);
		}
	return (0);
}

/* The item at (off, len) of a bulk buffer, which must lie inside it. */
static int
__bam_cbulk_item(DB *dbp, const DBT *buf, uint32_t off, uint32_t len,
    DBT *item)
{
	if ((uint64_t)off + len > buf->ulen) {
		__db_errx(dbp->env, "bulk buffer item lies outside the buffer");
		return (EINVAL);
	}
	memset(item, 0, sizeof(*item));
	item->data = (uint8_t *)buf->data + off;
	item->size = len;
	return (0);
}

/*
 * __bam_cbulk_parse --
 *	The items of a bulk buffer: groups of two slots (offset, length)
 *	from the last slot down, or four (key and data) when pairs is set,
 *	ended by 0xFFFFFFFF or, for two-slot lists, by an entry of length 0
 *	at offset 0.  Each item goes to the key (key_side) or data of in[n].
 */
static int
__bam_cbulk_parse(DB *dbp, const DBT *buf, int pairs, int key_side,
    CMP_INPUT *in)
{
	struct __bam_cinput item;
	uint32_t off, len, slot, nslots, v[4], per, j;
	size_t n;

	nslots = buf->data == NULL ? 0 : buf->ulen / 4;
	per = pairs ? 4 : 2;
	for (slot = 0, n = 0;; slot += per, ++n) {
		if (slot >= nslots) {
			__db_errx(dbp->env,
			    "bulk buffer ends without its terminator");
			return (EINVAL);
		}
		memcpy(&off, (uint8_t *)buf->data + buf->ulen -
		    (slot + 1) * 4, 4);
		if (off == UINT32_MAX)
			return (0);
		if (slot + per > nslots) {
			__db_errx(dbp->env,
			    "bulk buffer ends without its terminator");
			return (EINVAL);
		}
		for (j = 0; j < per; ++j)
			memcpy(&v[j], (uint8_t *)buf->data + buf->ulen -
			    (slot + j + 1) * 4, 4);
		len = v[1];
		if (!pairs && off == 0 && len == 0)
			return (0);
		if (n >= in->size()) {
			if (!key_side)
				return (0);
			memset(&item, 0, sizeof(item));
			try {
				in->push_back(item);
			} catch (const std::bad_alloc &) {
				return (ENOMEM);
			}
		}
		DB_RET(__bam_cbulk_item(dbp, buf, off, len,
		    key_side ? &(*in)[n].key : &(*in)[n].data));
		if (pairs)
			DB_RET(__bam_cbulk_item(dbp, buf, v[2], v[3],
			    &(*in)[n].data));
	}
}

/*
 * __bamc_compressed_append_pair --
 *	Add pair m to the runs being built: compressed against the pair
 *	*prevp into the last run while that run is below the cursor's
 *	overflow threshold and the compressed pair fits, else as a new run
 *	(the key, then the length-prefixed data).  *prevp is then m.
 */
static int
__bamc_compressed_append_pair(DBC *dbc, const CMP_PAIR *m,
    const CMP_PAIR **prevp, std::vector<CMP_PAIR> *runs, std::string *scratch)
{
	BTREE *t;
	DB *dbp;
	DBT dest, pk, pd, k, d;
	uint32_t head, room, thr;
	uint8_t lenbuf[9];
	int ret;

	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	thr = BT_CURSOR_OF(dbc)->ovflsize;
	k = __bam_cdbt(m->first);
	d = __bam_cdbt(m->second);
	try {
		if (*prevp != NULL && runs->back().second.size() < thr) {
			room = thr - (uint32_t)runs->back().second.size();
			pk = __bam_cdbt((*prevp)->first);
			pd = __bam_cdbt((*prevp)->second);
			memset(&dest, 0, sizeof(dest));
			dest.data = &(*scratch)[0];
			dest.ulen = room;
			dest.flags = DB_DBT_USERMEM;
			ret = t->bt_compress(dbp, &pk, &pd, &k, &d, &dest);
			if (ret == 0 && dest.size > room) {
				__db_errx(dbp->env,
			"compress function wrote %lu bytes into room for %lu",
				    (unsigned long)dest.size,
				    (unsigned long)room);
				return (EINVAL);
			}
			if (ret == 0) {
				runs->back().second.append(scratch->data(),
				    dest.size);
				*prevp = m;
				return (0);
			}
			if (ret != DB_BUFFER_SMALL)
				return (ret);
		}
		/* A new run: the key, the length-prefixed data. */
		head = (uint32_t)__db_compress_int(lenbuf, d.size);
		runs->emplace_back(m->first, std::string());
		runs->back().second.reserve(
		    thr > head + d.size ? thr : head + d.size);
		runs->back().second.assign((const char *)lenbuf, head);
		runs->back().second.append(m->second);
		*prevp = m;
	} catch (const std::bad_alloc &) {
		return (ENOMEM);
	}
	return (0);
}

/*
 * __bam_cencode --
 *	Encode pairs, in order, into runs, each filled up to the cursor's
 *	overflow threshold; a first pair always fits.
 */
static int
__bam_cencode(DBC *dbc, const std::vector<const CMP_PAIR *> &m,
    std::vector<CMP_PAIR> *runs)
{
	std::string scratch;
	const CMP_PAIR *prev;
	size_t i;

	try {
		scratch.resize(BT_CURSOR_OF(dbc)->ovflsize);
	} catch (const std::bad_alloc &) {
		return (ENOMEM);
	}
	prev = NULL;
	for (i = 0; i < m.size(); ++i)
		DB_RET(__bamc_compressed_append_pair(dbc, m[i], &prev, runs,
		    &scratch));
	return (0);
}

/* The raw key and data of a run. */
static void
__bam_crun_dbts(const CMP_PAIR &run, DBT *k, DBT *d)
{
	*k = __bam_cdbt(run.first);
	*d = __bam_cdbt(run.second);
}

/* Store one run on the raw tree. */
static int
__bam_cstore(DBC *dbc, const CMP_PAIR &run)
{
	DBT k, d;

	__bam_crun_dbts(run, &k, &d);
	return (__dbc_put_core(dbc, &k, &d, DB_KEYLAST));
}

/* Remove one run, found by its key and bytes, from the raw tree. */
static int
__bam_cunstore(DBC *dbc, const CMP_PAIR &run)
{
	DBT k, d;

	__bam_crun_dbts(run, &k, &d);
	F_SET(&k, DB_DBT_VALUE_SET);
	F_SET(&d, DB_DBT_VALUE_SET);
	DB_RET(__dbc_get(dbc, &k, &d, DB_GET_BOTH));
	return (__dbc_delete_core(dbc, 0));
}

/*
 * __bam_creplace --
 *	Replace the run under dbc (when have_old) by runs.  The old run goes
 *	first, as a new run may begin with its key; when a new run cannot be
 *	stored, the runs stored so far are removed and the old run is put
 *	back.
 */
static int
__bam_creplace(DBC *dbc, int have_old, const std::vector<CMP_PAIR> &runs)
{
	BT_CURSOR *cp;
	CMP_PAIR old;
	size_t i, stored;
	int ret, t_ret;

	cp = BT_CURSOR_OF(dbc);
	if (have_old) {
		try {
			old.first.assign((const char *)cp->key1.data,
			    cp->key1.size);
			old.second.assign((const char *)cp->compressed.data,
			    cp->compressed.size);
		} catch (const std::bad_alloc &) {
			return (ENOMEM);
		}
		DB_RET(__dbc_delete_core(dbc, 0));
	}
	ret = 0;
	for (stored = 0; stored < runs.size(); ++stored)
		if ((ret = __bam_cstore(dbc, runs[stored])) != 0)
			break;
	if (ret != 0) {
		for (i = stored; i > 0; --i)
			if ((t_ret = __bam_cunstore(dbc, runs[i - 1])) != 0) {
				__db_errx(dbc->env,
				    "compressed run not removed after a failed store: %s",
				    db_strerror(t_ret));
				break;
			}
		if (have_old && (t_ret = __bam_cstore(dbc, old)) != 0)
			__db_errx(dbc->env,
			    "compressed run not restored after a failed store: %s",
			    db_strerror(t_ret));
	}
	cp = BT_CURSOR_OF(dbc);
	cp->flags &= ~(uint32_t)C_RUN_CHANGED;
	__bamc_compressed_clear(cp);
	return (ret);
}

/*
 * __bam_cbound --
 *	The first pair of the run after the one under dbc (have_old), or of
 *	the first run; *hasp is 0 when there is none.
 */
static int
__bam_cbound(DBC *dbc, int have_old, CMP_PAIR *bound, int *hasp)
{
	DBC *n;
	struct __bam_cstate *s;
	int ret;

	*hasp = 0;
	DB_RET(__bam_cscratch(dbc, have_old, &n));
	if ((ret = __bam_cstate_get(n, &s)) == 0)
		ret = __bam_cfetch(n, have_old ? DB_NEXT : DB_FIRST, 0);
	if (ret == 0) {
		try {
			bound->first = s->run->keys[0];
			bound->second = s->run->datas[0];
			*hasp = 1;
		} catch (const std::bad_alloc &) {
			ret = ENOMEM;
		}
	} else if (ret == DB_NOTFOUND)
		ret = 0;
	DB_TRET(__dbc_release(n));
	return (ret);
}

/* Whether input item i belongs before the bound. */
static int
__bam_cbefore(DB *dbp, const struct __bam_cinput &in, const CMP_PAIR &bound,
    int has_bound)
{
	DBT bk, bd;

	if (!has_bound)
		return (1);
	__bam_crun_dbts(bound, &bk, &bd);
	return (__db_compare_both(dbp, &in.key, &in.data, &bk, &bd) < 0);
}

/* The old pairs of the run under dbc. */
static int
__bam_cold_pairs(DBC *dbc, std::vector<CMP_PAIR> *old)
{
	struct __bam_cstate *s;
	size_t i;

	DB_RET(__bam_cstate_get(dbc, &s));
	try {
		old->clear();
		for (i = 0; i < s->run->keys.size(); ++i)
			old->emplace_back(s->run->keys[i], s->run->datas[i]);
	} catch (const std::bad_alloc &) {
		return (ENOMEM);
	}
	return (0);
}

/*
 * __bam_cpass_open --
 *	Begin one pass of a merge at input item it: the run that would hold
 *	it (*have_oldp 0 when every run begins after it), its old pairs and
 *	the first pair of the run after it.
 */
static int
__bam_cpass_open(DBC *dbc, const struct __bam_cinput &it, int *have_oldp,
    std::vector<CMP_PAIR> *old, CMP_PAIR *bound, int *has_boundp)
{
	int ret;

	ret = __bamc_compressed_find_run(dbc, &it.key,
	    F_ISSET(dbc->dbp, DB_AM_DUPSORT) ? &it.data : NULL, 0);
	if (ret != 0 && ret != DB_NOTFOUND)
		return (ret);
	*have_oldp = ret == 0;
	if (*have_oldp)
		DB_RET(__bam_cold_pairs(dbc, old));
	else
		old->clear();
	return (__bam_cbound(dbc, *have_oldp, bound, has_boundp));
}

/* End one pass: the merged pairs m replace the run under dbc. */
static int
__bam_cpass_close(DBC *dbc, int have_old,
    const std::vector<const CMP_PAIR *> &m)
{
	std::vector<CMP_PAIR> runs;

	DB_RET(__bam_cencode(dbc, m, &runs));
	return (__bam_creplace(dbc, have_old, runs));
}

/* Past input items equal to in[i - 1], which is written or removed once. */
static size_t
__bam_cskip_equal(DB *dbp, const CMP_INPUT &in, size_t i, size_t end)
{
	for (; i < end && __db_compare_both(dbp, &in[i - 1].key,
	    &in[i - 1].data, &in[i].key, &in[i].data) == 0; ++i)
		;
	return (i);
}

/*
 * __bamc_compressed_merge_put --
 *	Merge the sorted input into the tree, one run per pass; *countp
 *	receives the number of input pairs written.
 */
static int
__bamc_compressed_merge_put(DBC *dbc, const CMP_INPUT &in,
    uint32_t *countp, uint32_t putop)
{
	DB *dbp;
	CMP_PAIR bound;
	std::vector<CMP_PAIR> old, added;
	std::vector<const CMP_PAIR *> m;
	size_t i, j, first;
	uint32_t count;
	int c, dup_err, has_bound, have_old, ret, stop;

	dbp = dbc->dbp;
	count = 0;
	dup_err = 0;
	stop = 0;
	ret = 0;
	for (i = 0; i < in.size() && !stop;) {
		if ((ret = __bam_cpass_open(dbc, in[i], &have_old, &old,
		    &bound, &has_bound)) != 0)
			break;
		m.clear();
		added.clear();
		first = i;
		try {
			/* The input pairs of this pass, kept while m lives. */
			for (j = i; j < in.size() &&
			    __bam_cbefore(dbp, in[j], bound, has_bound); ++j)
				added.emplace_back(
				    std::string((const char *)in[j].key.data,
				    in[j].key.size),
				    std::string((const char *)in[j].data.data,
				    in[j].data.size));
			j = 0;
			while (j < old.size() || (!stop && i < in.size() &&
			    i - first < added.size())) {
				if (stop || i >= in.size() ||
				    i - first >= added.size()) {
					m.push_back(&old[j++]);
					continue;
				}
				c = j < old.size() ? __bam_cboth_cmp(dbp,
				    old[j].first, old[j].second,
				    &in[i].key, &in[i].data) : 1;
				if (c < 0) {
					m.push_back(&old[j++]);
					continue;
				}
				if (c == 0 && F_ISSET(dbp, DB_AM_DUPSORT) &&
				    (putop == DB_KEYFIRST ||
				    putop == DB_KEYLAST ||
				    putop == DB_NODUPDATA) && dup_err == 0) {
					dup_err =
					    __db_dup_sorted_error(dbp, putop);
					stop = 1;
					m.push_back(&old[j++]);
					continue;
				}
				m.push_back(&added[i - first]);
				++count;
				if (c == 0)
					++j;
				i = __bam_cskip_equal(dbp, in, i + 1,
				    first + added.size());
			}
		} catch (const std::bad_alloc &) {
			ret = ENOMEM;
			break;
		}
		if (added.empty()) {
			/* The runs around the input are out of order. */
			ret = __db_page_format_error(dbc->env,
			    BT_CURSOR_OF(dbc)->pgno);
			break;
		}
		if ((ret = __bam_cpass_close(dbc, have_old, m)) != 0)
			break;
		if (countp != NULL)
			*countp = count;
	}
	if (ret == 0)
		ret = dup_err;
	return (ret);
}

/*
 * __bamc_compressed_merge_del --
 *	Remove the sorted input pairs; *countp receives how many were
 *	removed.  DB_NOTFOUND: a pair of the input is not in the tree; the
 *	pairs before it stay removed.
 */
static int
__bamc_compressed_merge_del(DBC *dbc, const CMP_INPUT &in, uint32_t *countp)
{
	DB *dbp;
	CMP_PAIR bound;
	std::vector<CMP_PAIR> old;
	std::vector<const CMP_PAIR *> m;
	size_t i, j;
	uint32_t count;
	int c, has_bound, have_old, missing, ret;

	dbp = dbc->dbp;
	count = 0;
	missing = 0;
	ret = 0;
	for (i = 0; i < in.size() && !missing;) {
		if ((ret = __bam_cpass_open(dbc, in[i], &have_old, &old,
		    &bound, &has_bound)) == 0 && !have_old)
			ret = DB_NOTFOUND;
		if (ret != 0)
			break;
		m.clear();
		try {
			for (j = 0; j < old.size();) {
				if (missing || i >= in.size() ||
				    !__bam_cbefore(dbp, in[i], bound,
				    has_bound)) {
					m.push_back(&old[j++]);
					continue;
				}
				c = __bam_cboth_cmp(dbp, old[j].first,
				    old[j].second, &in[i].key, &in[i].data);
				if (c < 0) {
					m.push_back(&old[j++]);
					continue;
				}
				if (c > 0 || (!F_ISSET(dbp, DB_AM_DUPSORT) &&
				    !__bam_cbytes_equal(old[j].second,
				    &in[i].data))) {
					missing = 1;
					continue;
				}
				++j;
				++count;
				i = __bam_cskip_equal(dbp, in, i + 1,
				    in.size());
			}
		} catch (const std::bad_alloc &) {
			ret = ENOMEM;
			break;
		}
		/* Input left before the next run is not in the tree. */
		if (!missing && i < in.size() &&
		    __bam_cbefore(dbp, in[i], bound, has_bound))
			missing = 1;
		if ((ret = __bam_cpass_close(dbc, 1, m)) != 0)
			break;
		if (countp != NULL)
			*countp = count;
	}
	if (ret == 0 && missing)
		ret = DB_NOTFOUND;
	return (ret);
}

/*
 * __bamc_compressed_merge_del_keys --
 *	Remove every pair of each key of the sorted input; *countp receives
 *	the number of keys removed.  The first key that is absent ends the
 *	walk with DB_NOTFOUND.
 */
static int
__bamc_compressed_merge_del_keys(DBC *dbc, const CMP_INPUT &in,
    uint32_t *countp)
{
	DB *dbp;
	std::vector<CMP_PAIR> old;
	std::vector<const CMP_PAIR *> m;
	size_t i, j;
	uint32_t count;
	int found, more, ret;

	dbp = dbc->dbp;
	count = 0;
	ret = 0;
	for (i = 0; i < in.size(); ++i) {
		if (i > 0 && ((BTREE *)dbp->bt_internal)->bt_compare(dbp,
		    &in[i - 1].key, &in[i].key) == 0)
			continue;
		found = 0;
		for (more = 1; more;) {
			ret = __bamc_compressed_get_by_key(dbc, &in[i].key,
			    NULL, DB_SET, 0);
			if (ret == DB_NOTFOUND) {
				ret = 0;
				break;
			}
			if (ret != 0 || (ret = __bam_cold_pairs(dbc, &old)) != 0)
				return (ret);
			m.clear();
			try {
				for (j = 0; j < old.size(); ++j)
					if (__bam_ckey_cmp(dbp,
					    old[j].first, &in[i].key) != 0)
						m.push_back(&old[j]);
			} catch (const std::bad_alloc &) {
				return (ENOMEM);
			}
			/* The key's pairs may go on in the next run. */
			more = __bam_ckey_cmp(dbp,
			    old.back().first, &in[i].key) == 0;
			if ((ret = __bam_cpass_close(dbc, 1, m)) != 0)
				return (ret);
			found = 1;
		}
		if (!found)
			return (DB_NOTFOUND);
		if (countp != NULL)
			*countp = ++count;
	}
	return (ret);
}

/* Position the cursor on the pair a single put wrote. */
static int
__bam_cput_position(DBC *dbc, const DBT *key, const DBT *data)
{
	return (__bamc_compressed_get_by_key(dbc, key, data,
	    DB_GET_BOTH_RANGE, 0));
}

static int
__bamc_compress_iput(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	BT_CURSOR *cp;
	BTREE *t;
	DB *dbp;
	DBT cd, ck, nd;
	CMP_INPUT in;
	struct __bam_cinput item;
	struct __bam_cstate *s;
	std::string kcopy, dcopy;
	uint32_t count, multi, op;
	int ret;

	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_cstate_get(dbc, &s));
	multi = flags & (DB_MULTIPLE | DB_MULTIPLE_KEY);
	/* A bulk put of the handle comes without an operation. */
	if ((op = flags & ~multi) == 0)
		op = DB_KEYLAST;
	memset(&nd, 0, sizeof(nd));
	count = 0;
	ret = 0;

	try {
		switch (op) {
		case DB_CURRENT:
			if (multi != 0)
				return (__bam_cunknown(dbc,
				    "__bamc_compress_iput", flags));
			if (!s->positioned || (cp->flags & C_RUN_DELETED))
				return (DB_NOTFOUND);
			kcopy = s->run->keys[s->cur];
			dcopy = s->run->datas[s->cur];
			ck = __bam_cdbt(kcopy);
			cd = __bam_cdbt(dcopy);
			if (F_ISSET(data, DB_DBT_PARTIAL)) {
				DB_RET(__dbc_merge_partial(dbp, &cd, data,
				    &nd));
				data = &nd;
			}
			if (F_ISSET(dbp, DB_AM_DUPSORT) &&
			    t->bt_compress_dup(dbp, &cd, data) != 0) {
				__db_errx(dbc->env,
				    "Existing data sorts differently from put data");
				ret = EINVAL;
				break;
			}
			item.key = ck;
			item.data = *data;
			in.push_back(item);
			if ((ret = __bamc_compressed_merge_put(dbc, in,
			    NULL, DB_CURRENT)) == 0)
				ret = __bam_cput_position(dbc, &ck, data);
			break;
		case DB_NOOVERWRITE:
			if (multi != 0)
				return (__bam_cunknown(dbc,
				    "__bamc_compress_iput", flags));
			ret = __bamc_compressed_get_by_key(dbc, key, NULL,
			    DB_SET, 0);
			if (ret == 0)
				return (DB_KEYEXIST);
			if (ret != DB_NOTFOUND)
				return (ret);
			ret = 0;
			/* FALLTHROUGH */
		case DB_KEYFIRST:
		case DB_KEYLAST:
		case DB_NODUPDATA:
		case DB_OVERWRITE_DUP:
			if (multi == (DB_MULTIPLE | DB_MULTIPLE_KEY) ||
			    (multi != 0 && op == DB_NOOVERWRITE))
				return (__bam_cunknown(dbc,
				    "__bamc_compress_iput", flags));
			if (multi != 0) {
				if (multi == DB_MULTIPLE_KEY)
					ret = __bam_cbulk_parse(dbp, key, 1, 1,
					    &in);
				else if ((ret = __bam_cbulk_parse(dbp, key, 0,
				    1, &in)) == 0) {
					ret = __bam_cbulk_parse(dbp, data, 0,
					    0, &in);
					/* Keys without data are dropped. */
					while (!in.empty() &&
					    in.back().data.data == NULL)
						in.pop_back();
				}
				if (ret == 0)
					ret = __bam_cinput_check(dbp, in, 0);
				if (ret == 0)
					ret = __bamc_compressed_merge_put(dbc,
					    in, &count, op);
				key->doff = count;
				__bamc_compressed_clear(cp);
				break;
			}
			if (F_ISSET(data, DB_DBT_PARTIAL)) {
				ret = __bamc_compressed_get_by_key(dbc, key,
				    NULL, DB_SET, 0);
				if (ret == 0)
					dcopy = s->run->datas[s->cur];
				else if (ret != DB_NOTFOUND)
					break;
				cd = __bam_cdbt(dcopy);
				if ((ret = __dbc_merge_partial(dbp, &cd, data,
				    &nd)) != 0)
					break;
				data = &nd;
			}
			item.key = *key;
			item.data = *data;
			in.push_back(item);
			if ((ret = __bamc_compressed_merge_put(dbc, in, NULL,
			    op == DB_NOOVERWRITE ? DB_KEYLAST : op)) == 0)
				ret = __bam_cput_position(dbc, key, data);
			break;
		default:
			ret = __bam_cunknown(dbc, "__bamc_compress_iput", flags);
			break;
		}
	} catch (const std::bad_alloc &) {
		ret = ENOMEM;
	}
	if (nd.data != NULL)
		__os_free(dbc->env, nd.data);
	return (ret);
}

int
__bamc_compressed_put(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DBC *work;
	int current, ret;

	current = (flags & ~(uint32_t)(DB_MULTIPLE | DB_MULTIPLE_KEY)) ==
	    DB_CURRENT;
	DB_RET(__bam_cwork(dbc, current, &work));
	ret = __bamc_compress_iput(work, key, data, flags);
	return (__bam_cfinish(dbc, work, ret));
}

/* Delete the current pair; the cursor then stands on the deleted pair. */
static int
__bamc_compressed_del_current(DBC *dbc)
{
	BT_CURSOR *cp;
	DBT k, d;
	CMP_INPUT in;
	struct __bam_cinput item;
	struct __bam_cstate *s;
	std::string kcopy, dcopy;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_cstate_get(dbc, &s));
	if (cp->flags & C_RUN_DELETED)
		return (DB_KEYEMPTY);
	if (!s->positioned)
		return (DB_NOTFOUND);
	try {
		kcopy = s->run->keys[s->cur];
		dcopy = s->run->datas[s->cur];
		k = __bam_cdbt(kcopy);
		d = __bam_cdbt(dcopy);
		item.key = k;
		item.data = d;
		in.push_back(item);
		DB_RET(__bamc_compressed_merge_del(dbc, in, NULL));
		ret = __bamc_compressed_get_by_key(dbc, &k, &d, 0, 0);
		cp = BT_CURSOR_OF(dbc);
		if (ret == DB_NOTFOUND) {
			__bamc_compressed_clear(cp);
			ret = 0;
		}
		if (ret != 0)
			return (ret);
		s->del_key = kcopy;
		s->del_data = dcopy;
	} catch (const std::bad_alloc &) {
		return (ENOMEM);
	}
	cp->flags |= C_RUN_DELETED;
	return (0);
}

int
__bamc_compressed_del(DBC *dbc, uint32_t flags)
{
	DBC *work;
	int ret;

	(void)flags;
	DB_RET(__bam_cwork(dbc, 1, &work));
	ret = __bamc_compressed_del_current(work);
	return (__bam_cfinish(dbc, work, ret));
}

static int
__bamc_compress_ibulk_del(DBC *dbc, DBT *key, uint32_t flags)
{
	DB *dbp;
	CMP_INPUT in;
	struct __bam_cinput item;
	uint32_t count;
	int ret;

	dbp = dbc->dbp;
	count = 0;
	try {
		switch (flags) {
		case 0:
			memset(&item, 0, sizeof(item));
			item.key = *key;
			in.push_back(item);
			return (__bamc_compressed_merge_del_keys(dbc, in,
			    NULL));
		case DB_MULTIPLE:
			if ((ret = __bam_cbulk_parse(dbp, key, 0, 1,
			    &in)) == 0 &&
			    (ret = __bam_cinput_check(dbp, in, 1)) == 0)
				ret = __bamc_compressed_merge_del_keys(dbc,
				    in, &count);
			break;
		case DB_MULTIPLE_KEY:
			if ((ret = __bam_cbulk_parse(dbp, key, 1, 1,
			    &in)) == 0 &&
			    (ret = __bam_cinput_check(dbp, in, 0)) == 0)
				ret = __bamc_compressed_merge_del(dbc, in,
				    &count);
			break;
		default:
			return (__bam_cunknown(dbc,
			    "__bamc_compress_ibulk_del", flags));
		}
	} catch (const std::bad_alloc &) {
		return (ENOMEM);
	}
	key->doff = count;
	return (ret);
}

int
__bamc_compressed_bulk_del(DBC *dbc, DBT *key, uint32_t flags)
{
	DBC *work;
	int ret;

	DB_RET(__bam_cwork(dbc, 0, &work));
	ret = __bamc_compress_ibulk_del(work, key, flags);
	__bamc_compressed_clear(BT_CURSOR_OF(work));
	return (__bam_cfinish(dbc, work, ret));
}

/*
 * __bam_compressed_count_records --
 *	The number of distinct keys and of pairs of a compressed tree, by a
 *	walk over every run.
 */
int
__bam_compressed_count_records(DBC *dbc, db_recno_t *keysp,
    db_recno_t *pairsp)
{
	DB *dbp;
	DBC *work;
	DBT pk;
	struct __bam_cstate *s;
	std::string prev;
	db_recno_t keys, pairs;
	int ret;

	dbp = dbc->dbp;
	DB_RET(__bam_cscratch(dbc, 0, &work));
	keys = pairs = 0;
	if ((ret = __bam_cstate_get(work, &s)) != 0)
		goto err;
	try {
		while ((ret = __bamc_compressed_next(work, 0)) == 0) {
			pk = __bam_cdbt(prev);
			if (pairs++ == 0 ||
			    __bam_ckey_cmp(dbp, s->run->keys[s->cur], &pk) != 0) {
				++keys;
				prev = s->run->keys[s->cur];
			}
		}
	} catch (const std::bad_alloc &) {
		ret = ENOMEM;
	}
	if (ret == DB_NOTFOUND)
		ret = 0;
err:	DB_TRET(__dbc_release(work));
	if (ret == 0) {
		if (keysp != NULL)
			*keysp = keys;
		if (pairsp != NULL)
			*pairsp = pairs;
	}
	return (ret);
}
