/*
 * sequence/sequence.cpp --
 *	Persistent sequences: a signed 64-bit counter stored as the data
 *	item of one key of an open database.  A handle hands out values
 *	from a block it reserved in one update of the stored record (its
 *	cache), or reserves per get when the cache size is 0.
 *
 *	The stored record is 32 bytes, always little-endian (version 2):
 *	version u32 at 0, flags u32 at 4, value i64 at 8, max i64 at 16,
 *	min i64 at 24.  A version-1 record has the same layout in its
 *	writer's byte order and is converted at open.  On a little-endian
 *	host the record is read straight into the handle.
 *
 *	States: created (settings go into the handle's record), open (key
 *	holds the owned key copy; the block runs from record_ptr->value to
 *	last_value), closed (the handle is freed).  Guards: with DB_THREAD
 *	the handle's mutex guards record, record_ptr, record_dbt and
 *	last_value; without it the handle is used by one thread at a time.
 *
 *	A reservation reads and rewrites the stored record through one
 *	cursor that holds the record's write lock between the two, in the
 *	caller's transaction, a local one or none: handles of several
 *	processes never reserve overlapping blocks.  All range arithmetic is
 *	done on unsigned 64-bit values, so it wraps instead of overflowing.
 */
#include "kdb_int.h"
#include "db/cursor/db_cursor.h"
#include "db/handle/db_handle.h"

#include <inttypes.h>

#define	SEQ_RECORD_SIZE		32
#define	SEQ_VERSION		2
// Internal bits such as DB_SEQ_RANGE_GIVEN are kept out of this mask, so set_flags refuses them
// and get_flags hides them.
#define	SEQ_USER_FLAGS		(DB_SEQ_DECREMENT | DB_SEQ_INCREMENT |	\
				    DB_SEQ_WRAPAROUND)
// Tests that the decrement bit is absent, so a record with neither direction bit counts upwards.
#define	SEQ_IS_INCR(r)		(((r)->flags & DB_SEQ_DECREMENT) == 0)
#define	SEQ_STAT_ALL		0x4

static const FN seq_flag_names[] = {
	{ DB_SEQ_DECREMENT,	"decrement" },
	{ DB_SEQ_INCREMENT,	"increment" },
	{ DB_SEQ_RANGE_GIVEN,	"range set (internal)" },
	{ DB_SEQ_WRAPAROUND,	"wraparound at end" },
	{ 0,			NULL }
};

/* The flag-name table of the sequence printer. */
extern "C" const FN *
__db_get_seq_flags_fn(void)
{
	return (seq_flag_names);
}

/* a + b and a - b as the machine wraps them. */
static inline int64_t
__seq_add(int64_t a, int64_t b)
{
	// Signed overflow is undefined in C++, so the sum is formed unsigned and converted back.
	// INT64_MAX + 1 becomes INT64_MIN, and callers detect the wrap by comparing the result with
	// the operand.
	return ((int64_t)((uint64_t)a + (uint64_t)b));
}

static inline int64_t
__seq_sub(int64_t a, int64_t b)
{
	return ((int64_t)((uint64_t)a - (uint64_t)b));
}

static uint32_t
__seq_swap32(uint32_t v)
{
	return (((v & 0xff) << 24) | ((v & 0xff00) << 8) |
	    ((v >> 8) & 0xff00) | (v >> 24));
}

static int64_t
__seq_swap64(int64_t v)
{
	uint64_t u;

	u = (uint64_t)v;
	// Reverses each half and exchanges the halves, which together reverse all eight bytes.
	return ((int64_t)(((uint64_t)__seq_swap32((uint32_t)u) << 32) |
	    __seq_swap32((uint32_t)(u >> 32))));
}

/* Reverse every field of r in place. */
static void
__seq_record_swap(SEQUENCE_RECORD *r)
{
	r->version = __seq_swap32(r->version);
	r->flags = __seq_swap32(r->flags);
	r->value = __seq_swap64(r->value);
	r->max = __seq_swap64(r->max);
	r->min = __seq_swap64(r->min);
}

/* On a big-endian host: the handle's record to and from the stored bytes. */
static void
__seq_to_stored(DB_SEQUENCE *seq)
{
	SEQUENCE_RECORD *out;

	// On a little-endian host record_ptr and record_dbt.data name the same memory, so the record
	// is already in its stored form.
	if (!__db_isbigendian())
		return;
	// The copy is swapped and not the record, so the handle's own fields stay in host order.
	out = (SEQUENCE_RECORD *)seq->record_dbt.data;
	*out = seq->record;
	__seq_record_swap(out);
}

static void
__seq_from_stored(DB_SEQUENCE *seq)
{
	if (!__db_isbigendian()) {
		// The pointer must be set again after every read, because __seq_read may have replaced the
		// buffer with a larger one.
		seq->record_ptr = (SEQUENCE_RECORD *)seq->record_dbt.data;
		return;
	}
	memcpy(&seq->record, seq->record_dbt.data, SEQ_RECORD_SIZE);
	__seq_record_swap(&seq->record);
	seq->record_ptr = &seq->record;
}

static int
__seq_bad_format(ENV *env)
{
	__db_errx(env, "Bad sequence record format");
	return (EINVAL);
}

static int
__seq_overflow(ENV *env)
{
	__db_errx(env, "Sequence overflow");
	return (EINVAL);
}

static int
__seq_open_check(DB_SEQUENCE *seq, const char *name, int want_open)
{
	int is_open;

	// The owned key copy doubles as the open marker: it is non-NULL exactly while the handle
	// counts as open.
	is_open = seq->key.data != NULL;
	if (is_open == want_open)
		return (0);
	return (__env_open_order_error(seq->dbp->env, name, is_open));
}
#define	SEQ_OPEN_ONLY(seq, name)	DB_RET(__seq_open_check(seq, name, 1))
#define	SEQ_BEFORE_OPEN(seq, name)	DB_RET(__seq_open_check(seq, name, 0))

/*
 * __seq_check_cache_size --
 *	A cache may not hold more values than the range.
 */
static int
__seq_check_cache_size(ENV *env, int32_t size, int64_t max, int64_t min)
{
	// The unsigned difference holds even the full 64-bit range. With min 1 and max 10 it is 9, the
	// largest size accepted.
	if ((uint64_t)max - (uint64_t)min < (uint64_t)size) {
		__db_errx(env, "Number of items to be cached is larger than "
		    "the sequence range");
		return (EINVAL);
	}
	return (0);
}

/* Read the stored record into record_dbt, growing it for a long item. */
static int
__seq_read(DB_SEQUENCE *seq, DBC *dbc, DB_THREAD_INFO *ip, DB_TXN *txn)
{
	int ret;

	for (;;) {
		// With a cursor, the read asks for the write lock at once where ordinary locking is in
		// use. Two handles therefore cannot both read the same value and then both try to update
		// it. The cursorless form serves open, which merely looks at the record.
		if (dbc != NULL)
			ret = __dbc_get(dbc, &seq->key, &seq->record_dbt,
			    DB_SET |
			    (DBC_ORDINARY_LOCKING(dbc) ? DB_RMW : 0));
		else
			ret = __db_get_record(seq->dbp, ip, txn, &seq->key,
			    &seq->record_dbt, 0);
		if (ret != DB_BUFFER_SMALL ||
		    seq->record_dbt.size <= SEQ_RECORD_SIZE)
			return (ret);
		// The first buffer may be the handle's own record, which must not be given to a
		// reallocator. Setting data to NULL makes the retry allocate a new block; later reads
		// reuse it.
		if (!(seq->record_dbt.flags & DB_DBT_REALLOC)) {
			seq->record_dbt.flags = DB_DBT_REALLOC;
			seq->record_dbt.data = NULL;
		}
	}
}

/*
 * __seq_reserve --
 *	Reserve a block of at least delta values in the stored record.
 */
static int
__seq_reserve(DB_SEQUENCE *seq, DB_THREAD_INFO *ip, DB_TXN *txn,
    int32_t delta, uint32_t flags)
{
	DB *dbp;
	DBC *dbc;
	ENV *env;
	SEQUENCE_RECORD *r;
	int64_t n;
	int local, ret;

	dbp = seq->dbp;
	env = dbp->env;
	dbc = NULL;
	local = 0;
	// In a transactional database without a caller's transaction, a local one makes the read and
	// the rewrite a unit. It is resolved at the end of this function.
	if (txn == NULL && F_ISSET(dbp, DB_AM_TXN)) {
		DB_RET(__txn_do_begin(env, ip, NULL, &txn,
		    flags & ~(uint32_t)DB_TXN_NOSYNC));
		local = 1;
	}
	if ((ret = __db_txn_arg_check(dbp, txn, NULL, 0)) != 0)
		goto err;
	/* One cursor keeps the record write-locked from read to write. */
	if ((ret = __db_cursor_open(dbp, ip, txn, &dbc,
	    F_ISSET(env, ENV_CDB) ? DB_WRITECURSOR : 0)) != 0)
		goto err;
	if ((ret = __seq_read(seq, dbc, ip, txn)) != 0)
		goto err;
	__seq_from_stored(seq);
	r = seq->record_ptr;
	// The size is checked before any field is used: a shorter item would leave part of the record
	// holding old bytes.
	if (seq->record_dbt.size < SEQ_RECORD_SIZE) {
		ret = __seq_bad_format(env);
		goto err;
	}
	if (r->flags & DB_SEQ_OVERFLOWED) {
		ret = __seq_overflow(env);
		goto err;
	}

	// The block is the larger of the request and the cache size, so a cache size of 0 reserves
	// just delta values.
	n = delta > seq->cache_size ? delta : seq->cache_size;
	if (SEQ_IS_INCR(r)) {
		for (;;) {
			// Computes the last value of the block. With value 95, max 100, cache size 10 and
			// delta 2, the end would be 104, so n falls back to 2 and the block 95 to 96 fits. The
			// test end >= r->value catches an addition that wrapped past INT64_MAX.
			int64_t end = __seq_add(r->value, n - 1);
			if (end >= r->value && end <= r->max)
				break;
			if (n > delta) {
				n = delta;
				continue;
			}
			// Here even delta values do not fit. The block restarts at the minimum and the values
			// left at the top are skipped: at 98 with max 100 and delta 5, the values 98 to 100
			// are never handed out in this round.
			if (r->flags & DB_SEQ_WRAPAROUND) {
				r->value = r->min;
				break;
			}
			ret = __seq_overflow(env);
			goto err;
		}
		// A block that ends at INT64_MAX makes the next start wrap to INT64_MIN, which a full
		// range would accept as valid. The flag is stored with the record, so the next reservation
		// by any handle reports overflow instead of starting again. With a smaller maximum the
		// range test above is enough.
		if (!(r->flags & DB_SEQ_WRAPAROUND) &&
		    __seq_add(r->value, n) < r->value)
			r->flags |= DB_SEQ_OVERFLOWED;
	} else {
		// The mirror image of the loop above, with the lowest value of the block tested against
		// min. With value 3, min 1, cache size 10 and delta 2, the start -6 is out of range, then
		// n becomes 2 and the block is 3, 2.
		for (;;) {
			int64_t start = __seq_sub(r->value, n - 1);
			if (start <= r->value && start >= r->min)
				break;
			if (n > delta) {
				n = delta;
				continue;
			}
			if (r->flags & DB_SEQ_WRAPAROUND) {
				r->value = r->max;
				break;
			}
			ret = __seq_overflow(env);
			goto err;
		}
		if (!(r->flags & DB_SEQ_WRAPAROUND) &&
		    __seq_sub(r->value, n) > r->value)
			r->flags |= DB_SEQ_OVERFLOWED;
		// From here on n is signed, so the code below serves both directions.
		n = -n;
	}

	// The value is moved past the block just for the write and then moved back, because the stored
	// record names the next free value while the handle hands out from the block's start. With
	// value 1 and n 10, 11 is stored and the handle returns to 1.
	r->value = __seq_add(r->value, n);
	__seq_to_stored(seq);
	ret = __dbc_put_entry(dbc, &seq->key, &seq->record_dbt, DB_KEYFIRST);
	// Restored before ret is looked at, so a failed write does not leave the handle's value
	// advanced.
	r->value = __seq_sub(r->value, n);
	if (ret != 0) {
		__db_err(env, ret, "Sequence update failed");
		goto err;
	}
	// The last value inside the block: 1 + 10 - 1 = 10 when counting up. Counting down from 10
	// with n = -5 gives 10 - 5 + 1 = 6, so the block is 10 to 6.
	seq->last_value = __seq_add(r->value, n + (n > 0 ? -1 : 1));

// The cursor has to be closed before the local transaction is resolved, since a transaction may
// not end with open cursors. Errors from the close are folded into ret and so influence how it is
// resolved.
err:	if (dbc != NULL)
		DB_TRET(__dbc_release(dbc));
	if (local)
		ret = __db_txn_auto_resolve(env, txn,
		    (flags & DB_TXN_NOSYNC) != 0, ret);
	return (ret);
}

/* -------------------------------------------------------------------------
 * Open.
 */

/* The block of an opened handle is empty: last_value is one step back. */
static int
__seq_open_done(DB_SEQUENCE *seq)
{
	SEQUENCE_RECORD *r;

	r = seq->record_ptr;
	// For an incrementing record at value 1, last_value becomes 0, and the count 0 - 1 + 1
	// computed in __seq_get is 0, so the first get must reserve. The wrapping arithmetic gives the
	// same 0 at the ends of the 64-bit range.
	seq->last_value = SEQ_IS_INCR(r) ?
	    __seq_sub(r->value, 1) : __seq_add(r->value, 1);
	// A cache size set before open could not be checked then, because the range was not known
	// until the record was read or created.
	if (seq->cache_size != 0)
		return (__seq_check_cache_size(seq->dbp->env,
		    seq->cache_size, r->max, r->min));
	return (0);
}

/*
 * Decode the stored record just read: convert a version-1 record (of
 * either byte order) and rewrite it as version 2.
 */
static int
__seq_open_decode(DB_SEQUENCE *seq, DB_THREAD_INFO *ip, DB_TXN *txn)
{
	ENV *env;
	SEQUENCE_RECORD *r;
	int ret;

	env = seq->dbp->env;
	// The loop ends through its returns: after a conversion is written, the next pass decodes the
	// new bytes, finds version 2 and finishes the open.
	for (;;) {
		__seq_from_stored(seq);
		r = seq->record_ptr;
		if (r->version == SEQ_VERSION)
			return (__seq_open_done(seq));
		if (r->version != 1) {
			if (__seq_swap32(r->version) != 1) {
				__db_errx(env,
				    "Unsupported sequence version: %d",
				    (int)r->version);
				return (EINVAL);
			}
			/* Version 1 of the other byte order. */
			__seq_record_swap(r);
		} else if (__db_isbigendian())
			/* Version 1 in this host's order: undo the decode. */
			__seq_record_swap(r);
		r->version = SEQ_VERSION;
		if (r != &seq->record) {
			memcpy(&seq->record, r, SEQ_RECORD_SIZE);
			seq->record_ptr = &seq->record;
		}
		if (!__db_isbigendian())
			memcpy(seq->record_dbt.data, &seq->record,
			    SEQ_RECORD_SIZE);
		else
			__seq_to_stored(seq);
		if ((ret = __db_put_record(seq->dbp, ip, txn, &seq->key,
		    &seq->record_dbt, 0)) != 0)
			return (ret);
	}
}

/* Create the record from the handle's settings. */
static int
__seq_create(DB_SEQUENCE *seq, DB_THREAD_INFO *ip, DB_TXN *txn)
{
	ENV *env;
	SEQUENCE_RECORD *r;
	int ret;

	env = seq->dbp->env;
	r = &seq->record;
	// Without an explicit range the sequence spans all signed 64-bit values.
	if (!(r->flags & DB_SEQ_RANGE_GIVEN)) {
		r->max = INT64_MAX;
		r->min = INT64_MIN;
	}
	// The direction is made explicit in the stored flags, so get_flags reports DB_SEQ_INCREMENT
	// even when the caller set none.
	if (!(r->flags & DB_SEQ_DECREMENT))
		r->flags |= DB_SEQ_INCREMENT;
	r->version = SEQ_VERSION;
	// Checked again here because initial_value may have been called before set_range, in which
	// case neither call compared the value with the range.
	if (r->value > r->max || r->value < r->min) {
		__db_errx(env, "Sequence value out of range");
		return (EINVAL);
	}
	__seq_to_stored(seq);
	seq->record_dbt.size = SEQ_RECORD_SIZE;
	/* DB_KEYEXIST: another handle made it first; the caller reads it. */
	if ((ret = __db_put_record(seq->dbp, ip, txn, &seq->key,
	    &seq->record_dbt, DB_NOOVERWRITE)) != 0 && ret != DB_KEYEXIST)
		__db_err(env, ret, "Sequence create failed");
	return (ret);
}

static int
__seq_open(DB_SEQUENCE *seq, DB_TXN *txn, DBT *keyp, uint32_t flags)
{
	DB *dbp;
	DB_THREAD_INFO *ip;
	ENV *env;
	uint32_t dbflags;
	int gate, local, ret, usercopied;

	dbp = seq->dbp;
	env = dbp->env;
	flags &= ~(uint32_t)DB_AUTO_COMMIT;
	// The settings made before open live in the handle's record. If the stored record exists, the
	// read replaces them, so they count only when the sequence is created.
	SEQ_BEFORE_OPEN(seq, "DB_SEQUENCE->open");
	DB_RET(__env_enter(env, &ip));
	// These three record what has been done so far, so the shared exits undo exactly that.
	gate = local = usercopied = 0;
	if (__rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 0)) != 0)
			goto out;
		gate = 1;
	}
	if ((ret = __db_flags_check(env, "DB_SEQUENCE->open", flags,
	    DB_CREATE | DB_THREAD | DB_CREATE_EXCLUSIVE)) != 0)
		goto leave;
	if (keyp->size == 0) {
		__db_errx(env, "Zero length sequence key specified");
		ret = EINVAL;
		goto leave;
	}
	if ((ret = dbp->get_flags(dbp, &dbflags)) != 0)
		goto leave;
	// Refused at open because each reservation rewrites the record, and so does creating one.
	if (F_ISSET(dbp, DB_AM_RDONLY)) {
		ret = __db_readonly_error(env, "DB_SEQUENCE->open");
		goto leave;
	}
	// A sequence is one record found by its key; with duplicates a key could have several data
	// items and an update could add another.
	if (dbflags & DB_DUP) {
		__db_errx(env, "Sequences not supported in databases "
		    "configured for duplicate data");
		ret = EINVAL;
		goto leave;
	}
	if ((flags & DB_THREAD) && seq->mutex == MUTEX_INVALID &&
	    (ret = __mutex_alloc(env, MUTEX_KIND_SEQUENCE, 0x8,
	    &seq->mutex)) != 0)
		goto leave;

	memset(&seq->record_dbt, 0, sizeof(seq->record_dbt));
	// A big-endian host needs a separate buffer for the stored bytes, as they differ from the host
	// form. Otherwise the handle's record is itself the buffer, and __seq_read switches to an
	// allocated one if the item is longer.
	if (__db_isbigendian()) {
		if ((ret = __os_umalloc(env, SEQ_RECORD_SIZE,
		    &seq->record_dbt.data)) != 0)
			goto leave;
		seq->record_dbt.flags = DB_DBT_REALLOC;
	} else {
		seq->record_dbt.data = &seq->record;
		seq->record_dbt.flags = DB_DBT_USERMEM;
	}
	seq->record_dbt.ulen = seq->record_dbt.size = SEQ_RECORD_SIZE;
	seq->record_ptr = &seq->record;

	if ((ret = __dbt_usercopy(env, keyp)) != 0)
		goto leave;
	usercopied = 1;
	if ((ret = __os_malloc(env, keyp->size, &seq->key.data)) != 0)
		goto leave;
	// The handle keeps its own copy of the key, so the caller's DBT need not outlive this call.
	memcpy(seq->key.data, keyp->data, keyp->size);
	seq->key.size = seq->key.ulen = keyp->size;
	seq->key.flags = DB_DBT_USERMEM;

	// Read first, create after: an existing sequence is thus opened without a write, unless its
	// record has to be converted.
	ret = __seq_read(seq, NULL, ip, txn);
	if ((ret == DB_NOTFOUND || ret == DB_KEYEMPTY) &&
	    (flags & DB_CREATE)) {
		// The local transaction starts only when something must be created. The conversion step
		// further down then runs in it as well.
		if (txn == NULL && F_ISSET(dbp, DB_AM_TXN)) {
			if ((ret = __txn_do_begin(env, ip, NULL, &txn,
			    0)) != 0)
				goto leave;
			local = 1;
		}
		/*
		 * Another process or handle may create the record between the
		 * read and the put: then the sequence exists, and it is opened
		 * as it stands unless an exclusive create was asked for.
		 */
		if ((ret = __seq_create(seq, ip, txn)) == DB_KEYEXIST) {
			ret = (flags & DB_CREATE_EXCLUSIVE) ? EEXIST :
			    __seq_read(seq, NULL, ip, txn);
			if (ret == 0 &&
			    seq->record_dbt.size < SEQ_RECORD_SIZE)
				ret = __seq_bad_format(env);
		}
		if (ret != 0)
			goto leave;
	} else if (ret != 0)
		goto leave;
	else if ((flags & DB_CREATE) && (flags & DB_CREATE_EXCLUSIVE)) {
		ret = EEXIST;
		goto leave;
	} else if (seq->record_dbt.size < SEQ_RECORD_SIZE) {
		ret = __seq_bad_format(env);
		goto leave;
	}
	ret = __seq_open_decode(seq, ip, txn);

leave:	if (local)
		ret = __db_txn_auto_resolve(env, txn, 0, ret);
	// Dropping the key puts the handle back into the state before open, so it can be opened again
	// or closed.
	if (ret != 0 && seq->key.data != NULL) {
		__os_free(env, seq->key.data);
		seq->key.data = NULL;
	}
	if (gate)
		DB_TRET(__rep_api_leave(env));
out:	ENV_LEAVE(env, ip);
	// The user copy of the key is released on all paths that made it, after the environment has
	// been left.
	if (usercopied)
		__dbt_userfree(env, keyp, NULL, NULL);
	return (ret);
}

/* -------------------------------------------------------------------------
 * Get, remove, close.
 */

static int
__seq_get(DB_SEQUENCE *seq, DB_TXN *txn, int32_t delta, int64_t *retp,
    uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	SEQUENCE_RECORD *r;
	int gate, ret;

	env = seq->dbp->env;
	SEQ_OPEN_ONLY(seq, "DB_SEQUENCE->get");
	if (delta <= 0) {
		__db_errx(env, "Sequence delta must be greater than 0");
		return (EINVAL);
	}
	// Cached values stay in the handle after the transaction ends. If the caller aborted, the
	// stored record would go back to the block's start, and another handle could reserve values
	// this one still hands out.
	if (seq->cache_size != 0 && txn != NULL) {
		__db_errx(env, "Sequence with non-zero cache may not specify "
		    "transaction handle");
		return (EINVAL);
	}
	DB_RET(__env_enter(env, &ip));
	gate = ret = 0;
	if (__rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 0)) != 0)
			goto out;
		gate = 1;
	}
	if (MUTEX_LOCK(env, seq->mutex) != 0) {
		ret = DB_RUNRECOVERY;
		goto leave;
	}
	// The record pointer is read under the mutex, because a reservation by another thread can
	// change it.
	r = seq->record_ptr;
	flags &= ~(uint32_t)DB_AUTO_COMMIT;
	// No block of this size could lie inside the range, so the request fails before the database
	// is touched. The wraparound case in __seq_reserve relies on this, as it restarts at the end
	// of the range without a further test.
	if ((uint64_t)r->max - (uint64_t)r->min < (uint64_t)delta) {
		ret = __seq_overflow(env);
		goto unlock;
	}
	// Counts what is left in the block. With value 8 and last_value 10 there are three values: a
	// delta of 3 is served from the handle, and a delta of 4 reserves anew. The new block starts
	// at the stored value, so the three left over are skipped and leave a gap.
	if (SEQ_IS_INCR(r) ?
	    __seq_add(__seq_sub(seq->last_value, r->value), 1) < delta :
	    __seq_add(__seq_sub(r->value, seq->last_value), 1) < delta) {
		if ((ret = __seq_reserve(seq, ip, txn, delta, flags)) != 0)
			goto unlock;
		// The reservation may have moved the record to another buffer, so the pointer is fetched
		// again.
		r = seq->record_ptr;
	}
	*retp = r->value;
	// Steps over the whole request: from value 8 with delta 3 the caller owns 8, 9 and 10 and the
	// next value is 11. When counting down it owns 8, 7 and 6 and the next is 5.
	r->value = SEQ_IS_INCR(r) ?
	    __seq_add(r->value, delta) : __seq_sub(r->value, delta);

unlock:	if (MUTEX_UNLOCK(env, seq->mutex) != 0) {
		ret = DB_RUNRECOVERY;
		goto out;
	}
leave:	if (gate)
		DB_TRET(__rep_api_leave(env));
out:	ENV_LEAVE(env, ip);
	return (ret);
}

// Frees the handle even when it reports an error such as a bad flag, so the caller must not use it
// again whatever is returned. Values still in the block are lost, since the stored record has
// already moved past them.
static int
__seq_close(DB_SEQUENCE *seq, uint32_t flags)
{
	ENV *env;
	int ret;

	env = seq->dbp->env;
	ret = 0;
	if (flags != 0)
		ret = __db_flags_error(env, "DB_SEQUENCE->close", 0);
	DB_TRET(__mutex_free(env, &seq->mutex));
	if (seq->key.data != NULL)
		__os_free(env, seq->key.data);
	// The buffer is freed only when it is separate memory; by default it points into the handle
	// itself.
	if (seq->record_dbt.data != NULL &&
	    seq->record_dbt.data != &seq->record)
		__os_ufree(env, seq->record_dbt.data);
	seq->key.data = NULL;
	memset(seq, 0xDB, sizeof(*seq));
	__os_free(env, seq);
	return (ret);
}

static int
__seq_remove(DB_SEQUENCE *seq, DB_TXN *txn, uint32_t flags)
{
	DB *dbp;
	DB_THREAD_INFO *ip;
	ENV *env;
	int gate, local, ret;

	dbp = seq->dbp;
	env = dbp->env;
	SEQ_OPEN_ONLY(seq, "DB_SEQUENCE->remove");
	// DB_TXN_NOSYNC has a meaning only for the local transaction made below, so it is refused with
	// a caller's transaction or a database without transactions.
	if (flags != 0 && (flags != DB_TXN_NOSYNC || txn != NULL ||
	    !F_ISSET(dbp, DB_AM_TXN)))
		return (__db_flags_error(env,
		    "DB_SEQUENCE->remove illegal flag", 0));
	DB_RET(__env_enter(env, &ip));
	gate = local = 0;
	if (__rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 0)) != 0)
			goto out;
		gate = 1;
	}
	if (txn == NULL && F_ISSET(dbp, DB_AM_TXN)) {
		if ((ret = __txn_do_begin(env, ip, NULL, &txn, flags)) != 0)
			goto leave;
		local = 1;
	}
	if ((ret = __db_txn_arg_check(dbp, txn, NULL, 0)) != 0)
		goto resolve;
	ret = __db_del_record(dbp, ip, txn, &seq->key, 0);
	// The handle is closed whether or not the delete worked. From here on seq is freed memory,
	// which is why env, txn and ip are kept in locals.
	DB_TRET(__seq_close(seq, 0));
resolve:
	if (local)
		ret = __db_txn_auto_resolve(env, txn, 0, ret);
leave:	if (gate)
		DB_TRET(__rep_api_leave(env));
out:	ENV_LEAVE(env, ip);
	return (ret);
}

/* -------------------------------------------------------------------------
 * Settings.
 */

static int
__seq_get_cachesize(DB_SEQUENCE *seq, int32_t *sizep)
{
	SEQ_OPEN_ONLY(seq, "DB_SEQUENCE->get_cachesize");
	*sizep = seq->cache_size;
	return (0);
}

static int
__seq_set_cachesize(DB_SEQUENCE *seq, int32_t size)
{
	ENV *env;

	env = seq->dbp->env;
	if (size < 0) {
		__db_errx(env, "Cache size must be >= 0");
		return (EINVAL);
	}
	// Before open the range is not settled, and __seq_open_done makes this check instead. On an
	// open handle the new size takes effect at the next reservation; the current block is kept.
	if (seq->key.data != NULL)
		DB_RET(__seq_check_cache_size(env, size,
		    seq->record_ptr->max, seq->record_ptr->min));
	seq->cache_size = size;
	return (0);
}

static int
__seq_get_db(DB_SEQUENCE *seq, DB **dbpp)
{
	*dbpp = seq->dbp;
	return (0);
}

static int
__seq_get_flags(DB_SEQUENCE *seq, uint32_t *flagsp)
{
	SEQ_OPEN_ONLY(seq, "DB_SEQUENCE->get_flags");
	*flagsp = seq->record_ptr->flags & SEQ_USER_FLAGS;
	return (0);
}

static int
__seq_set_flags(DB_SEQUENCE *seq, uint32_t flags)
{
	ENV *env;
	SEQUENCE_RECORD *r;

	env = seq->dbp->env;
	SEQ_BEFORE_OPEN(seq, "DB_SEQUENCE->set_flags");
	DB_RET(__db_flags_check(env, "DB_SEQUENCE->set_flags", flags,
	    SEQ_USER_FLAGS));
	DB_RET(__db_flags_conflict_check(env, "DB_SEQUENCE->set_flags",
	    flags, DB_SEQ_DECREMENT, DB_SEQ_INCREMENT));
	r = seq->record_ptr;
	// A new direction replaces the old one, so both bits are never set together: DECREMENT after
	// INCREMENT leaves just DECREMENT. Other flags accumulate, and a later call without
	// DB_SEQ_WRAPAROUND does not clear it.
	if (flags & (DB_SEQ_DECREMENT | DB_SEQ_INCREMENT))
		r->flags &= ~(uint32_t)(DB_SEQ_DECREMENT | DB_SEQ_INCREMENT);
	r->flags |= flags;
	return (0);
}

static int
__seq_initial_value(DB_SEQUENCE *seq, int64_t value)
{
	SEQUENCE_RECORD *r;

	SEQ_BEFORE_OPEN(seq, "DB_SEQUENCE->initial_value");
	r = seq->record_ptr;
	// Compared only if a range was given; otherwise min and max are still zero and would reject
	// nearly every value. Creation repeats the test with the final range.
	if ((r->flags & DB_SEQ_RANGE_GIVEN) &&
	    (value > r->max || value < r->min)) {
		__db_errx(seq->dbp->env, "Sequence value out of range");
		return (EINVAL);
	}
	r->value = value;
	return (0);
}

static int
__seq_get_range(DB_SEQUENCE *seq, int64_t *minp, int64_t *maxp)
{
	SEQ_OPEN_ONLY(seq, "DB_SEQUENCE->get_range");
	*minp = seq->record_ptr->min;
	*maxp = seq->record_ptr->max;
	return (0);
}

static int
__seq_set_range(DB_SEQUENCE *seq, int64_t min, int64_t max)
{
	SEQUENCE_RECORD *r;

	SEQ_BEFORE_OPEN(seq, "DB_SEQUENCE->set_range");
	if (min >= max) {
		__db_errx(seq->dbp->env, "Minimum sequence value must be "
		    "less than maximum sequence value");
		return (EINVAL);
	}
	r = seq->record_ptr;
	r->min = min;
	r->max = max;
	// Marks min and max as chosen by the caller, so that creation does not replace them with the
	// full range.
	r->flags |= DB_SEQ_RANGE_GIVEN;
	return (0);
}

static int
__seq_get_key(DB_SEQUENCE *seq, DBT *key)
{
	SEQ_OPEN_ONLY(seq, "DB_SEQUENCE->get_key");
	if (key->flags & DB_DBT_USERCOPY)
		return (__db_copy_to_user_dbt(seq->dbp->env, key,
		    seq->key.data, seq->key.size, NULL, NULL));
	// Without DB_DBT_USERCOPY the caller gets a pointer to the handle's own key copy. It must not
	// be freed and is valid only until the handle is closed.
	key->data = seq->key.data;
	key->size = key->ulen = seq->key.size;
	key->flags = seq->key.flags;
	return (0);
}

/* -------------------------------------------------------------------------
 * Statistics.
 */

static int
__seq_stat(DB_SEQUENCE *seq, DB_SEQUENCE_STAT **spp, uint32_t flags)
{
	DB *dbp;
	DBT data;
	DB_SEQUENCE_STAT *sp;
	DB_THREAD_INFO *ip;
	ENV *env;
	SEQUENCE_RECORD stored;
	void *big;
	int gate, ret;

	dbp = seq->dbp;
	env = dbp->env;
	SEQ_OPEN_ONLY(seq, "DB_SEQUENCE->stat");
	DB_RET(__db_flags_check(env, "DB_SEQUENCE->stat", flags,
	    DB_STAT_RESET | SEQ_STAT_ALL));
	DB_RET(__db_flags_conflict_check(env, "DB_SEQUENCE->stat", flags,
	    DB_STAT_RESET, SEQ_STAT_ALL));
	DB_RET(__env_enter(env, &ip));
	gate = 0;
	sp = NULL;
	big = NULL;
	if (__rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 0)) != 0)
			goto out;
		gate = 1;
	}
	if ((ret = __os_umalloc(env, sizeof(*sp), &sp)) != 0)
		goto leave;
	memset(sp, 0, sizeof(*sp));
	// The wait counts come from the handle's mutex, so a handle opened without DB_THREAD reports
	// the zeros set above.
	if (seq->mutex != MUTEX_INVALID) {
		if ((ret = __mutex_set_wait_info(env, seq->mutex, &sp->waits,
		    &sp->no_waits)) != 0)
			goto leave;
		if (flags & DB_STAT_RESET)
			__mutex_stats_reset(env, seq->mutex);
	}
	// Reads into a local buffer and not through record_dbt, which on a little-endian host is the
	// handle's live record: using it would overwrite the current position in the block.
	memset(&data, 0, sizeof(data));
	data.data = &stored;
	data.ulen = sizeof(stored);
	data.flags = DB_DBT_USERMEM;
	ret = __db_get_record(dbp, ip, NULL, &seq->key, &data, 0);
	// An item longer than the record does not fit the local buffer, so it is read whole into a
	// temporary block and its first 32 bytes are used.
	if (ret == DB_BUFFER_SMALL && data.size > SEQ_RECORD_SIZE) {
		if ((ret = __os_malloc(env, data.size, &big)) != 0)
			goto leave;
		data.data = big;
		data.ulen = data.size;
		if ((ret = __db_get_record(dbp, ip, NULL, &seq->key, &data,
		    0)) == 0)
			memcpy(&stored, big, SEQ_RECORD_SIZE);
	}
	if (ret != 0)
		goto leave;
	if (data.size < SEQ_RECORD_SIZE) {
		ret = __seq_bad_format(env);
		goto leave;
	}
	// The current value is the stored one, the others come from the handle. After reserving 1 to
	// 10 and handing out three values, current is 11, cached is 4 and last_cached is 10.
	sp->current = __db_isbigendian() ?
	    __seq_swap64(stored.value) : stored.value;
	sp->cached = seq->record_ptr->value;
	sp->min = seq->record_ptr->min;
	sp->max = seq->record_ptr->max;
	sp->flags = seq->record_ptr->flags;
	sp->last_cached = seq->last_value;
	sp->cache_size = seq->cache_size;
	*spp = sp;
	// Ownership has passed to the caller, who frees the structure with the user allocator's free;
	// clearing sp keeps the cleanup below from freeing it.
	sp = NULL;

leave:	if (big != NULL)
		__os_free(env, big);
	if (sp != NULL)
		__os_ufree(env, sp);
	if (gate)
		DB_TRET(__rep_api_leave(env));
out:	ENV_LEAVE(env, ip);
	return (ret);
}

/* One "value\tlabel" line of a signed 64-bit value. */
static void
__seq_print_value(ENV *env, int64_t value, const char *label)
{
	DB_MSG_BUFFER mb;

	DB_MSGBUF_INIT(&mb);
	__db_msgbuf_append(env, &mb, "%" PRId64 "\t%s", value, label);
	if (mb.start != NULL && mb.end != mb.start)
		DB_MSGBUF_FLUSH(env, &mb);
}

static int
__seq_stat_print(DB_SEQUENCE *seq, uint32_t flags)
{
	DB_SEQUENCE_STAT *sp;
	ENV *env;
	uint64_t all;

	env = seq->dbp->env;
	SEQ_OPEN_ONLY(seq, "DB_SEQUENCE->stat_print");
	DB_RET(__seq_stat(seq, &sp, flags));
	// Total lock requests, the base of the percentage: 1 wait and 3 without waiting print 25%. The
	// zero test below avoids a division by zero on an unused or absent mutex.
	all = sp->waits + sp->no_waits;
	__db_dl_with_percent(env,
	    "The number of sequence locks that required waiting",
	    (unsigned long)sp->waits,
	    all == 0 ? 0 : (int)(sp->waits * 100 / all), NULL);
	__seq_print_value(env, sp->current, "The current sequence value");
	__seq_print_value(env, sp->cached, "The cached sequence value");
	__seq_print_value(env, sp->last_cached,
	    "The last cached sequence value");
	__seq_print_value(env, sp->min, "The minimum sequence value");
	__seq_print_value(env, sp->max, "The maximum sequence value");
	__db_msg(env, "%lu\t%s", (unsigned long)sp->cache_size,
	    "The cache size");
	__db_print_flags(env, NULL, sp->flags, seq_flag_names, NULL,
	    "\tSequence flags");
	__os_ufree(env, sp);
	return (0);
}

/* -------------------------------------------------------------------------
 * Creation.
 */

int
db_sequence_create(DB_SEQUENCE **seqp, DB *dbp, uint32_t flags)
{
	DB_SEQUENCE *seq;
	ENV *env;

	env = dbp->env;
	if (!F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(env, "db_sequence_create", 0));
	DB_RET(__db_flags_check(env, "db_sequence_create", flags, 0));
	// Zeroed memory gives the starting state: no key, so not open; value 0, no flags and no cache.
	// Opened for creation as it is, the sequence counts up from 0.
	DB_RET(__os_calloc(env, 1, sizeof(*seq), &seq));
	seq->dbp = dbp;
	// Must be set here, as the setters write through record_ptr before open has run.
	seq->record_ptr = &seq->record;
	seq->close = __seq_close;
	seq->get = __seq_get;
	seq->get_cachesize = __seq_get_cachesize;
	seq->get_db = __seq_get_db;
	seq->get_flags = __seq_get_flags;
	seq->get_key = __seq_get_key;
	seq->get_range = __seq_get_range;
	seq->initial_value = __seq_initial_value;
	seq->open = __seq_open;
	seq->remove = __seq_remove;
	seq->set_cachesize = __seq_set_cachesize;
	seq->set_flags = __seq_set_flags;
	seq->set_range = __seq_set_range;
	seq->stat = __seq_stat;
	seq->stat_print = __seq_stat_print;
	*seqp = seq;
	return (0);
}
