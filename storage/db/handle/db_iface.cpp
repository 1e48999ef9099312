/*
 * db/handle/db_iface.cpp --
 *	The entry points of the DB and DBcursor operations: each checks its
 *	arguments, enters the environment (panic check, the calling thread
 *	marked active, the replication gate of a replicated environment),
 *	begins an automatic transaction where a write on a transactional
 *	handle has none, checks the transaction argument, runs the body and
 *	leaves in reverse order.  A refused call never enters the
 *	environment.
 */
#include "kdb_int.h"
#include "db/cursor/db_am_calls.h"
#include "rep/rep_elect.h"

/* -------------------------------------------------------------------------
 * The entry frame.
 */
typedef struct {
	// The calling thread's entry, filled by __env_enter. ENV_LEAVE must be given the same one
	// back, so it stays in the frame for the whole call.
	DB_THREAD_INFO *ip;
	// __db_api_leave gives the gate back only when this is set. __db_cursor_pp sets it to 0 by
	// hand, since it counts itself in with __op_rep_enter instead.
	int gate;			/* The replication gate was passed. */
} DB_API_FRAME;

/*
 * A replicated environment's handle gate: a handle opened before a
 * roll-back undid committed transactions is dead.
 */
static int
__db_api_enter(DB *dbp, DB_API_FRAME *fp)
{
	ENV *env;
	int ret;

	env = dbp->env;
	// The frame sits uninitialised on the caller's stack and __db_api_leave reads this field, so
	// it must be 0 where no gate is passed, as in an environment without replication.
	fp->gate = 0;
	// An error here returns with nothing held. The same is true of a refused gate below, so a
	// caller whose enter failed must not call __db_api_leave.
	DB_RET(__env_enter(env, &fp->ip));
	if (__rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_db(dbp, 1, 0, 0)) != 0) {
			// The thread is already marked as inside the environment, and the caller will not
			// leave after a failed enter, so the mark is taken back here.
			ENV_LEAVE(env, fp->ip);
			return (ret);
		}
		fp->gate = 1;
	}
	return (0);
}

// Undo __db_api_enter in reverse order and hand back the operation's result. An error from giving
// up the gate is reported only when the operation itself succeeded, so the first failure is the
// one the caller sees.
static int
__db_api_leave(ENV *env, DB_API_FRAME *fp, int ret)
{
	if (fp->gate)
		DB_TRET(__rep_api_leave(env));
	ENV_LEAVE(env, fp->ip);
	return (ret);
}

// Begin the transaction of a DB_AUTO_COMMIT operation. *txnp is both input and output: it must
// come in NULL, and on success it holds the new transaction, which the caller has to end with
// __db_txn_auto_resolve. Both refusals are EINVAL and leave *txnp as it was.
int
__db_txn_auto_begin(ENV *env, DB_THREAD_INFO *ip, DB_TXN **txnp)
{
	if (*txnp != NULL) {
		__db_errx(env, "DB_AUTO_COMMIT may not be specified along "
		    "with a transaction handle");
		return (EINVAL);
	}
	if (env->tx_handle == NULL) {
		__db_errx(env, "DB_AUTO_COMMIT may not be specified in "
		    "non-transactional environment");
		return (EINVAL);
	}
	// The NULL means no parent: the automatic transaction stands by itself, and its commit does
	// not wait on another transaction's outcome.
	return (__txn_do_begin(env, ip, NULL, txnp, 0));
}

// End an automatic transaction according to the operation's result. With ret 0 it commits, and the
// commit's own error becomes the result; with another ret it aborts and returns ret unchanged, so
// a put that ends in DB_KEYEXIST is rolled back and still reports DB_KEYEXIST. The transaction is
// finished either way and the caller must not use it again.
int
__db_txn_auto_resolve(ENV *env, DB_TXN *txn, int nosync, int ret)
{
	int t_ret;

	// With nosync the commit does not wait for the log to reach disk. The operations in this file
	// pass 0; DB->open passes 1 unless it created something.
	if (ret == 0)
		return (__txn_do_commit(txn, nosync ? DB_TXN_NOSYNC : 0));
	// If the changes cannot be taken back the data may be half changed, so the whole environment
	// is made to panic rather than let others go on with it.
	if ((t_ret = __txn_do_abort(txn)) != 0)
		return (__env_panic(env, t_ret));
	return (ret);
}

/* A write on a transactional handle without a transaction gets one. */
static int
__db_auto_txn(DB *dbp, DB_API_FRAME *fp, DB_TXN **txnp, int *autop)
{
	*autop = 0;
	// A caller's transaction is used as it stands, and a handle opened outside a transaction has
	// no DB_AM_TXN and runs with none. In both cases *autop stays 0, which tells the caller not to
	// resolve a transaction it does not own.
	if (*txnp != NULL || !F_ISSET(dbp, DB_AM_TXN))
		return (0);
	// A begin that fails returns here with *autop still 0, so the caller has nothing to resolve.
	DB_RET(__txn_do_begin(dbp->env, fp->ip, NULL, txnp, 0));
	*autop = 1;
	return (0);
}

// Refuse an operation on a handle whose DB->open has not been called. The entry points run this
// before they enter the environment, so they can return its error directly, with no frame to
// leave.
static int
__db_open_check_op(DB *dbp, const char *name)
{
	if (!F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(dbp->env, name, 0));
	return (0);
}

/* Writes to a read-only handle are refused. */
static int
__db_readonly_check(DB *dbp, const char *name)
{
	if (F_ISSET(dbp, DB_AM_RDONLY))
		return (__db_readonly_error(dbp->env, name));
	return (0);
}

/*
 * __db_dbt_check --
 *	The flags of an item handed to an operation.
 */
int
__db_dbt_check(DB *dbp, const char *name, const DBT *dbt, int check_thread)
{
	ENV *env;
	uint32_t mem;

	env = dbp->env;
	// A missing item passes. Operations that cannot do without one test for NULL themselves, as
	// __db_put_check does for the key and __db_pget_check for the primary key.
	if (dbt == NULL)
		return (0);
	// A bit outside the mask is refused first, so the tests below see only flags an item may
	// carry.
	if (dbt->flags & ~(uint32_t)0x6d7)
		return (__db_flags_error(env, name, 0));
	mem = dbt->flags & (DB_DBT_MALLOC | DB_DBT_REALLOC |
	    DB_DBT_USERCOPY | DB_DBT_USERMEM);
	// Clearing the lowest set bit leaves something only if two or more were set. With bits 0x10
	// and 0x40, 0x50 & 0x4f is 0x40 and the item is refused; with 0x10 alone, 0x10 & 0x0f is 0. An
	// item with no memory flag gives 0 and passes as well.
	if (mem & (mem - 1))
		return (__db_flags_error(env, name, 1));
	if (F_ISSET(dbt, DB_DBT_BULK) && F_ISSET(dbt, DB_DBT_PARTIAL)) {
		__db_errx(env,
		    "Bulk and partial operations cannot be combined on %s DBT",
		    name);
		return (EINVAL);
	}
	// A handle with a mutex is shared by threads. Without a memory flag a returned item would live
	// in memory the library reuses for the next result, and another thread's call could overwrite
	// it. Callers pass check_thread 0 for items they do not hold to this rule.
	if (check_thread && dbp->thread_mutex != MUTEX_INVALID && mem == 0) {
		__db_errx(env, "DB_THREAD mandates memory allocation flag on "
		    "%s DBT", name);
		return (EINVAL);
	}
	return (0);
}

/* The bulk buffer of a get: user memory, whole, aligned and big enough. */
static int
__db_bulk_buffer_check(DB *dbp, const DBT *key, const DBT *data,
    const char *what)
{
	ENV *env;

	env = dbp->env;
	if (!F_ISSET(data, DB_DBT_USERMEM)) {
		// The name in what stands for one flag or, with a slash, for two, and the verb in the
		// message follows it: "DB_MULTIPLE requires" but "DB_MULTIPLE/DB_MULTIPLE_KEY require".
		__db_errx(env, "%s require%s DB_DBT_USERMEM be set", what,
		    strchr(what, '/') != NULL ? "" : "s");
		return (EINVAL);
	}
	if (F_ISSET(key, DB_DBT_PARTIAL) || F_ISSET(data, DB_DBT_PARTIAL)) {
		__db_errx(env, "%s do%s not support DB_DBT_PARTIAL", what,
		    strchr(what, '/') != NULL ? "" : "es");
		return (EINVAL);
	}
	// The buffer must be at least 1024 bytes, at least one page, and a multiple of 1024. With
	// 4096-byte pages 4096 and 5120 pass, 4608 fails the multiple and 2048 fails the page size;
	// with 512-byte pages the smallest buffer is still 1024.
	if (data->ulen < 1024 || data->ulen < dbp->page_size ||
	    data->ulen % 1024 != 0) {
		__db_errx(env, "%s%s", strchr(what, '/') != NULL ?
		    "DB_MULTIPLE/DB_MULTIPLE_KEY buffers must be " :
		    "DB_MULTIPLE buffers must be ",
		    "aligned, at least page size and multiples of 1KB");
		return (EINVAL);
	}
	return (0);
}

/* Whether the handle compares keys byte for byte (B-tree default). */
static int
__db_default_key_compare(DB *dbp)
{
	BTREE *t;

	// Having no B-tree part, or one with no comparison set, counts as the default comparison. A
	// hash handle is excluded by its type, whatever its B-tree part says, so its keys are held to
	// the memory-flag rule of the get checks.
	t = (BTREE *)dbp->bt_internal;
	return (dbp->type != DB_HASH && (t == NULL ||
	    t->bt_compare == NULL || t->bt_compare == __bam_compare_default));
}

/* -------------------------------------------------------------------------
 * DB->cursor.
 */
static int
__db_cursor_check(DB *dbp, uint32_t flags)
{
	ENV *env;
	uint32_t allowed;

	env = dbp->env;
	// Both isolation levels are carried out with locks, so without a lock subsystem they are
	// refused instead of being silently ignored.
	if ((flags & (DB_READ_COMMITTED | DB_READ_UNCOMMITTED)) &&
	    env->lk_handle == NULL)
		return (__db_locking_required_error(env, "DB->cursor"));
	allowed = DB_CURSOR_BULK | DB_TXN_SNAPSHOT | DB_READ_COMMITTED |
	    DB_READ_UNCOMMITTED;
	// Each write flag joins the allowed set only after its own checks. The two cannot be combined:
	// with both given this branch is taken, DB_WRITELOCK stays out of the allowed set, and the
	// last check refuses the call.
	if (flags & DB_WRITECURSOR) {
		DB_RET(__db_readonly_check(dbp, "DB->cursor"));
		// A write cursor has a meaning only in the Concurrent Data Store, where __db_cursor_open
		// turns it into a lock mode.
		if (!F_ISSET(env, ENV_CDB))
			return (__db_flags_error(env, "DB->cursor", 0));
		allowed |= DB_WRITECURSOR;
	} else if (flags & DB_WRITELOCK) {
		DB_RET(__db_readonly_check(dbp, "DB->cursor"));
		allowed |= DB_WRITELOCK;
	}
	return (__db_flags_check(env, "DB->cursor", flags, allowed));
}

// Open a cursor for a caller that has already entered the environment and checked its arguments;
// __key_range_pp uses it this way too. *dbcp is NULL until every step has succeeded, so after an
// error there is no cursor for the caller to close.
int
__db_cursor_open(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBC **dbcp,
    uint32_t flags)
{
	DBC *dbc;
	ENV *env;
	db_lockmode_t mode;
	int ret, snapshot;

	env = dbp->env;
	*dbcp = NULL;
	snapshot = (flags & DB_TXN_SNAPSHOT) ||
	    F_ISSET(env->dbenv, DB_ENV_TXN_SNAPSHOT);
	// A snapshot read needs a transaction to fix the moment it reads at. When the caller gave none
	// and the file keeps several versions of its pages, one is begun here. On a file without
	// versions the request has no effect.
	if (txn == NULL && snapshot && dbp->cache_file != NULL &&
	    dbp->cache_file->mfp != NULL &&
	    dbp->cache_file->mfp->multiversion && env->tx_handle != NULL) {
		DB_RET(__txn_do_begin(env, ip, NULL, &txn, DB_TXN_SNAPSHOT));
		// The mark ties the transaction to this cursor. It also lets the error path below tell it
		// from a transaction of the application, which must not be aborted here.
		F_SET(txn, TXN_FOR_CURSOR);
	}
	// Only the flags the allocation understands are passed on. The isolation and write flags are
	// turned into cursor flags and a lock mode further down.
	if ((ret = __db_cursor_alloc(dbp, ip, txn, dbp->type, PGNO_INVALID,
	    flags & (DB_CURSOR_BULK | DB_CURSOR_TRANSIENT | DBC_ALLOC_OPCACHE |
	    DBC_ALLOC_OPCACHE_LISTED),
	    NULL, &dbc)) != 0) {
		// The caller does not know of a transaction begun above, so it is aborted here, provided
		// no cursor has joined it.
		if (txn != NULL && F_ISSET(txn, TXN_FOR_CURSOR) &&
		    txn->cursors == 0)
			(void)__txn_do_abort(txn);
		return (ret);
	}
	// The Concurrent Data Store locks the whole database once per cursor. DB_WRITELOCK takes the
	// exclusive lock at once; a write cursor, or a cursor in a group transaction, takes the
	// intent-to-write lock, which still admits readers; other cursors take a read lock.
	if (F_ISSET(env, ENV_CDB)) {
		if (flags & DB_WRITELOCK)
			mode = DB_LOCK_WRITE;
		else if ((flags & DB_WRITECURSOR) || txn != NULL)
			mode = DB_LOCK_IWRITE;
		else
			mode = DB_LOCK_READ;
		// The lock is taken after the cursor exists, since it is the cursor's locker and lock item
		// that are used. If it is refused the cursor must be released again, because *dbcp is
		// still NULL and the caller could not close it.
		if ((ret = __lock_acquire(env, dbc->locker, 0,
		    &dbc->lock_item, mode, &dbc->mylock)) != 0) {
			(void)__dbc_release(dbc);
			return (ret);
		}
		if (flags & DB_WRITECURSOR)
			F_SET(dbc, DBC_WRITECURSOR);
		if (flags & DB_WRITELOCK)
			F_SET(dbc, DBC_WRITER);
	}
	// The isolation level comes from the call or from the transaction, whichever asks for it. A
	// cursor can thus read at a weaker level than its transaction, but cannot opt out of the level
	// the transaction set.
	if ((flags & DB_READ_UNCOMMITTED) ||
	    (txn != NULL && F_ISSET(txn, TXN_READ_UNCOMMITTED)))
		F_SET(dbc, DBC_READ_UNCOMMITTED);
	if ((flags & DB_READ_COMMITTED) ||
	    (txn != NULL && F_ISSET(txn, TXN_READ_COMMITTED)))
		F_SET(dbc, DBC_READ_COMMITTED);
	*dbcp = dbc;
	return (0);
}

// DB->cursor has a frame of its own: a cursor outlives the call that opens it, so the handle gate,
// which is given back on return, does not fit.
static int
__db_cursor_pp(DB *dbp, DB_TXN *txn, DBC **dbcp, uint32_t flags)
{
	DB_API_FRAME f;
	ENV *env;
	int rep_op, ret;

	env = dbp->env;
	DB_RET(__db_open_check_op(dbp, "DB->cursor"));
	DB_RET(__env_enter(env, &f.ip));
	f.gate = 0;
	rep_op = 0;
	// Outside a transaction the open cursor itself has to be counted as an operation in progress.
	// The count is kept when this call succeeds, and __dbc_close_pp gives it back for a cursor
	// without a transaction.
	if (txn == NULL && __rep_is_replicated(env)) {
		if ((ret = __op_rep_enter(env)) != 0)
			goto err;
		rep_op = 1;
	}
	// The chain stops at the first failure, so a refused flag or transaction opens nothing. The
	// last argument of __db_txn_arg_check is 1 for reads, as here, and 0 for writes.
	if ((ret = __db_cursor_check(dbp, flags)) == 0 &&
	    (ret = __db_txn_arg_check(dbp, txn, NULL, 1)) == 0)
		ret = __db_cursor_open(dbp, f.ip, txn, dbcp, flags);
	// No cursor exists whose close could give the count back, so it is given back now.
	if (ret != 0 && rep_op)
		(void)__op_rep_leave(env);
err:	return (__db_api_leave(env, &f, ret));
}

/* -------------------------------------------------------------------------
 * DB->get, DB->pget, DB->exists.
 */
/*
 * Whether a get of key with no flags, returning into data, passes every
 * check at once: each item asks for at most one way of returning memory
 * and nothing else (no copy callback, bulk or partial item), data names
 * one, and so does key unless the tree compares keys with its default
 * comparison (which never returns the key).
 */
static inline int
__db_get_plain(DB *dbp, const DBT *key, const DBT *data)
{
	// DB_DBT_USERCOPY is left out on purpose: such an item has to be fetched and freed through the
	// application's callback, which the short path does not do.
	const uint32_t mem = DB_DBT_MALLOC | DB_DBT_REALLOC | DB_DBT_USERMEM;
	uint32_t kf, df;

	if (key == NULL || data == NULL)
		return (0);
	kf = key->flags;
	df = data->flags;
	// The one-bit test lets 0 through, since 0 & 0xffffffff is 0. For data that is too little, so
	// df != 0 is asked separately; for key a 0 is accepted when the comparison is the default one.
	return ((kf & ~mem) == 0 && (kf & (kf - 1)) == 0 &&
	    (df & ~mem) == 0 && df != 0 && (df & (df - 1)) == 0 &&
	    (kf != 0 || __db_default_key_compare(dbp)));
}

// Check a get's items and flags, and fetch the input items that the application supplies through a
// copy callback. The fetched copies outlive this function, so its callers run __dbt_userfree when
// the get is over, after an error too.
static int
__db_get_check(DB *dbp, DBT *key, DBT *data, uint32_t flags)
{
	ENV *env;
	uint32_t op;
	int check_key, multi, ret;

	if (flags == 0 && __db_get_plain(dbp, key, data))
		return (0);
	env = dbp->env;
	if ((flags & (DB_RMW | DB_READ_COMMITTED | DB_READ_UNCOMMITTED)) &&
	    env->lk_handle == NULL)
		return (__db_locking_required_error(env, "DB->get"));
	DB_RET(__db_flags_conflict_check(env, "DB->get", flags,
	    DB_READ_COMMITTED, DB_READ_UNCOMMITTED));
	if (flags & DB_MULTIPLE_KEY)
		return (__db_flags_error(env, "DB->get", 1));
	multi = (flags & DB_MULTIPLE) != 0;
	// Removing the modifiers leaves the bare operation: DB_GET_BOTH | DB_RMW becomes DB_GET_BOTH.
	// A bit that is neither stays in op, matches no case and is refused by the default branch.
	op = flags & ~(uint32_t)(DB_RMW | DB_READ_COMMITTED |
	    DB_READ_UNCOMMITTED | DB_MULTIPLE);
	ret = 0;
	switch (op) {
	case 0:
		ret = __dbt_usercopy(env, key);
		break;
	// A consuming get deletes the record it returns. It is limited to queues, returns one record
	// at a time, and cannot be combined with a weaker isolation level.
	case DB_CONSUME:
	case DB_CONSUME_WAIT:
		if (flags & (DB_READ_UNCOMMITTED | DB_READ_COMMITTED)) {
			__db_errx(env, "%s is not supported with DB_CONSUME "
			    "or DB_CONSUME_WAIT",
			    (flags & DB_READ_UNCOMMITTED) ?
			    "DB_READ_UNCOMMITTED" : "DB_READ_COMMITTED");
			return (EINVAL);
		}
		if (multi)
			return (__db_flags_error(env, "DB->get", 1));
		if (dbp->type != DB_QUEUE)
			return (__db_flags_error(env, "DB->get", 0));
		break;
	case DB_GET_BOTH:
		// DB_GET_BOTH looks for a given pair, so data is an input here as well as key and both
		// have to be fetched.
		if ((ret = __dbt_usercopy(env, data)) == 0)
			ret = __dbt_usercopy(env, key);
		break;
	// Looking up by record number works only in a tree that keeps record counts.
	case DB_SET_RECNO:
		if (!F_ISSET(dbp, DB_AM_RECNUM))
			return (__db_flags_error(env, "DB->get", 0));
		ret = __dbt_usercopy(env, key);
		break;
	default:
		return (__db_flags_error(env, "DB->get", 0));
	}
	if (ret != 0) {
		__dbt_userfree(env, key, NULL, data);
		return (ret);
	}
	// The key needs a memory flag on a threaded handle if the get may write to it. A lookup by key
	// under the default comparison returns no key; DB_SET_RECNO, a consuming get or a custom
	// comparison may. So DB_SET_RECNO with key flags 0 on such a handle is EINVAL.
	check_key = !((op == 0 || op == DB_GET_BOTH || op == DB_GET_BOTH_RANGE ||
	    op == DB_SET) && __db_default_key_compare(dbp));
	DB_RET(__db_dbt_check(dbp, "key", key, check_key));
	DB_RET(__db_dbt_check(dbp, "data", data, 1));
	if (multi)
		DB_RET(__db_bulk_buffer_check(dbp, key, data, "DB_MULTIPLE"));
	return (0);
}

/* Whether a get flag word is a consuming get. */
static int
__db_is_consume(uint32_t flags)
{
	uint32_t op;

	// The mask drops modifiers such as DB_RMW, which may be set along with the operation and would
	// defeat a plain comparison.
	op = flags & DB_OPFLAGS_MASK;
	return (op == DB_CONSUME || op == DB_CONSUME_WAIT);
}

/* DB->get of any flags, items and transaction: every check, in order. */
static int __attribute__((noinline))
__db_get_general(DB *dbp, DB_TXN *txn, DBT *key, DBT *data, uint32_t flags)
{
	DB_API_FRAME f;
	ENV *env;
	int autotxn, consume, ret;

	env = dbp->env;
	DB_RET(__db_open_check_op(dbp, "DB->get"));
	/* A plain get passes the checks without the call. */
	if (flags != 0 || !__db_get_plain(dbp, key, data))
		DB_RET(__db_get_check(dbp, key, data, flags));
	// Items may already have been copied by the check, so a failed enter goes to the release of
	// the copies but skips the leave.
	if ((ret = __db_api_enter(dbp, &f)) != 0)
		goto out;
	autotxn = 0;
	consume = __db_is_consume(flags);
	// Of the gets, only a consuming one changes the database, so only it may need a transaction of
	// its own.
	if (consume && !(flags & DB_READ_UNCOMMITTED) &&
	    (ret = __db_auto_txn(dbp, &f, &txn, &autotxn)) != 0)
		goto leave;
	// A consuming get, or one with DB_RMW that takes write locks, is checked as a write; other
	// gets are checked as reads.
	if ((ret = __db_txn_arg_check(dbp, txn, NULL,
	    !(consume || (flags & DB_RMW)))) == 0)
		ret = __db_get_record(dbp, f.ip, txn, key, data, flags);
	// Resolved while still inside the frame, since commit and abort work on the environment. The 0
	// asks for a synchronous commit, so a consumed record does not come back after a crash.
	if (autotxn)
		ret = __db_txn_auto_resolve(env, txn, 0, ret);
// This label is for failures after the frame was entered; out is for those before it.
leave:	ret = __db_api_leave(env, &f, ret);
out:	__dbt_userfree(env, key, NULL, data);
	return (ret);
}

static int
__db_get_pp(DB *dbp, DB_TXN *txn, DBT *key, DBT *data, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbp->env;
	/*
	 * A master using leases answers a read only while its clients'
	 * grants hold, unless the caller says not to ask.
	 */
	if (__rep_is_replicated(env)) {
		// The general path checks the flags and would refuse these two bits, so they are removed
		// first. The lease request is read from the untouched flags afterwards.
		ret = __db_get_general(dbp, txn, key, data,
		    flags & ~(uint32_t)(DB_AUTO_COMMIT | DB_IGNORE_LEASE));
		// The lease is tested after the read: an answer is good only if the grants still held once
		// it was complete. A failed lease turns a successful read into an error, even though the
		// items were filled.
		if (ret == 0 && !(flags & DB_IGNORE_LEASE))
			ret = __rep_lease_check_op(env);
		return (ret);
	}
	flags &= ~(uint32_t)(DB_AUTO_COMMIT | DB_IGNORE_LEASE);
	/*
	 * A plain lookup outside a transaction in an environment without
	 * replication: its items pass every check, there is no gate to pass
	 * and no transaction to check or begin, and neither item asks for a
	 * copy, so nothing is freed afterwards.
	 */
	if (flags != 0 || txn != NULL || !F_ISSET(dbp, DB_AM_OPEN_CALLED) ||
	    !__db_get_plain(dbp, key, data))
		return (__db_get_general(dbp, txn, key, data, flags));
	// The short path still enters the environment, for the panic check and the thread's mark. It
	// keeps a bare DB_THREAD_INFO in place of a frame because there is no gate to remember.
	DB_RET(__env_enter(env, &ip));
	ret = __db_get_record_plain(dbp, ip, key, data);
	ENV_LEAVE(env, ip);
	return (ret);
}

static int
__db_exists_pp(DB *dbp, DB_TXN *txn, DBT *key, uint32_t flags)
{
	DBT data;

	flags &= ~(uint32_t)DB_AUTO_COMMIT;
	DB_RET(__db_flags_check(dbp->env, "DB->exists", flags,
	    DB_RMW | DB_READ_COMMITTED | DB_READ_UNCOMMITTED));
	memset(&data, 0, sizeof(data));
	// A partial item of length 0 in a user buffer of length 0 asks for no bytes, so the record is
	// located and its data is not copied. DB_DBT_USERMEM also meets the memory-flag rule of a
	// threaded handle.
	data.flags = DB_DBT_PARTIAL | DB_DBT_USERMEM;
	// The call goes through the handle's get slot, not to __db_get_pp directly, so a replaced get
	// is honoured, and that get does the open check and enters the environment.
	return (dbp->get(dbp, txn, key, &data, flags));
}

static int
__db_pget_check(DB *dbp, DBT *pkey, uint32_t flags)
{
	ENV *env;
	uint32_t op;

	env = dbp->env;
	if (!F_ISSET(dbp, DB_AM_SECONDARY)) {
		__db_errx(env, "DB->pget may only be used on secondary indices");
		return (EINVAL);
	}
	if (flags & (DB_MULTIPLE | DB_MULTIPLE_KEY)) {
		__db_errx(env, "DB_MULTIPLE and DB_MULTIPLE_KEY may not be "
		    "used on secondary indices");
		return (EINVAL);
	}
	// DB_MULTIPLE was refused just above, so the three modifiers left are enough to uncover the
	// operation.
	op = flags & ~(uint32_t)(DB_RMW | DB_READ_COMMITTED |
	    DB_READ_UNCOMMITTED);
	if (op == DB_CONSUME || op == DB_CONSUME_WAIT)
		return (__db_flags_error(env, "DB->pget", 0));
	DB_RET(__db_dbt_check(dbp, "primary key", pkey, 1));
	// On a secondary, DB_GET_BOTH matches the secondary key together with a primary key. The
	// primary key is then an input and must be there; for other operations it is an output and may
	// be NULL.
	if (op == DB_GET_BOTH) {
		if (pkey == NULL) {
			__db_errx(env, "DB_GET_BOTH on a secondary index "
			    "requires a primary key");
			return (EINVAL);
		}
		DB_RET(__dbt_usercopy(env, pkey));
	}
	return (0);
}

static int
__db_pget_pp(DB *dbp, DB_TXN *txn, DBT *skey, DBT *pkey, DBT *data,
    uint32_t flags)
{
	DB_API_FRAME f;
	ENV *env;
	uint32_t ignore_lease;
	int ret;

	env = dbp->env;
	// Remembered before the bit is cleared: the flag checks would refuse it, and the decision on
	// the lease comes only after the read.
	ignore_lease = flags & DB_IGNORE_LEASE;
	flags &= ~(uint32_t)DB_IGNORE_LEASE;
	DB_RET(__db_open_check_op(dbp, "DB->pget"));
	DB_RET(__db_pget_check(dbp, pkey, flags));
	if ((ret = __db_get_check(dbp, skey, data, flags)) != 0)
		goto out;
	if ((ret = __db_api_enter(dbp, &f)) != 0)
		goto out;
	ret = __db_pget_record(dbp, f.ip, txn, skey, pkey, data, flags);
	ret = __db_api_leave(env, &f, ret);
	// Asked after the frame is left and only for a successful get, so a lookup that failed keeps
	// its own error.
	if (ret == 0 && !ignore_lease && __rep_is_replicated(env))
		ret = __rep_lease_check_op(env);
out:	__dbt_userfree(env, skey, pkey, data);
	return (ret);
}

/* -------------------------------------------------------------------------
 * DB->put, DB->del.
 */
static int
__db_put_check(DB *dbp, DBT *key, DBT *data, uint32_t flags)
{
	ENV *env;
	uint32_t op;
	int ret;

	env = dbp->env;
	DB_RET(__db_readonly_check(dbp, "DB->put"));
	// A secondary's entries are derived from its primary by the callback, so a direct put would
	// put the two out of step.
	if (F_ISSET(dbp, DB_AM_SECONDARY)) {
		__db_errx(env, "DB->put forbidden on secondary indices");
		return (EINVAL);
	}
	// The remaining operation is what the switch below judges: DB_MULTIPLE | DB_OVERWRITE_DUP
	// gives DB_OVERWRITE_DUP, while DB_MULTIPLE | DB_APPEND is refused before the switch.
	op = flags & ~(uint32_t)(DB_MULTIPLE | DB_MULTIPLE_KEY);
	if ((flags & DB_MULTIPLE) && (flags & DB_MULTIPLE_KEY))
		return (__db_flags_error(env, "DB->put", 0));
	if (flags & (DB_MULTIPLE | DB_MULTIPLE_KEY)) {
		if (op != 0 && op != DB_OVERWRITE_DUP) {
			__db_errx(env, "DB->put: DB_MULTIPLE(_KEY) can only "
			    "be combined with DB_OVERWRITE_DUP");
			return (EINVAL);
		}
		if (key == NULL || !F_ISSET(key, DB_DBT_BULK)) {
			__db_errx(env, "DB->put with DB_MULTIPLE(_KEY) "
			    "requires a bulk key buffer");
			return (EINVAL);
		}
	}
	// With DB_MULTIPLE keys and data come in two bulk buffers. With DB_MULTIPLE_KEY the pairs are
	// all in the key buffer, so data is not looked at in this function and may be NULL.
	if ((flags & DB_MULTIPLE) &&
	    (data == NULL || !F_ISSET(data, DB_DBT_BULK))) {
		__db_errx(env,
		    "DB->put with DB_MULTIPLE requires a bulk data buffer");
		return (EINVAL);
	}
	switch (op) {
	case 0:
	case DB_NOOVERWRITE:
	case DB_OVERWRITE_DUP:
		break;
	// Duplicate pairs can be detected only where duplicates are kept sorted.
	case DB_NODUPDATA:
		if (F_ISSET(dbp, DB_AM_DUPSORT))
			break;
		return (__db_flags_error(env, "DB->put", 0));
	// DB_APPEND picks the next record number itself, which only the two record-number types can
	// do.
	case DB_APPEND:
		if (dbp->type == DB_RECNO || dbp->type == DB_QUEUE)
			break;
		return (__db_flags_error(env, "DB->put", 0));
	default:
		return (__db_flags_error(env, "DB->put", 0));
	}
	if (key == NULL && op != DB_APPEND)
		return (__db_flags_error(env, "key DBT", 0));
	// An append writes the new record number into key, so there the key counts as a returned item
	// and needs a memory flag on a threaded handle. For other puts it is input only.
	DB_RET(__db_dbt_check(dbp, "key", key, op == DB_APPEND));
	if (!(flags & DB_MULTIPLE_KEY))
		DB_RET(__db_dbt_check(dbp, "data", data, 0));
	// A partial key is refused because it does not name a record. The exception is an append with
	// dlen 0, where the key is output.
	if (key != NULL && F_ISSET(key, DB_DBT_PARTIAL) &&
	    (op != DB_APPEND || key->dlen != 0))
		return (__db_flags_error(env, "key DBT", 0));
	// With duplicates a key may stand for several records, so it is not clear which one a partial
	// write should change. A cursor points at one of them.
	if (!(flags & DB_MULTIPLE_KEY) && F_ISSET(data, DB_DBT_PARTIAL) &&
	    (F_ISSET(dbp, DB_AM_DUP) ||
	    (key != NULL && F_ISSET(key, DB_DBT_DUPOK)))) {
		__db_errx(env, "a partial put in the presence of duplicates "
		    "requires a cursor operation");
		return (EINVAL);
	}
	ret = 0;
	// An append's key has no input to fetch. If the data copy then fails, the key's copy is
	// released by __db_put_pp, which frees both items on its way out.
	if (op != DB_APPEND && key != NULL)
		ret = __dbt_usercopy(env, key);
	if (ret == 0 && !(flags & DB_MULTIPLE_KEY))
		ret = __dbt_usercopy(env, data);
	return (ret);
}

static int
__db_put_pp(DB *dbp, DB_TXN *txn, DBT *key, DBT *data, uint32_t flags)
{
	DB_API_FRAME f;
	ENV *env;
	int autotxn, ret;

	env = dbp->env;
	flags &= ~(uint32_t)DB_AUTO_COMMIT;
	DB_RET(__db_open_check_op(dbp, "DB->put"));
	if ((ret = __db_put_check(dbp, key, data, flags)) != 0)
		goto out;
	if ((ret = __db_api_enter(dbp, &f)) != 0)
		goto out;
	// __db_auto_txn clears autotxn before anything else, so it is defined on each path that reads
	// it. A transaction begun here is resolved even when the argument check refuses the call, or
	// it would stay open.
	if ((ret = __db_auto_txn(dbp, &f, &txn, &autotxn)) == 0) {
		if ((ret = __db_txn_arg_check(dbp, txn, NULL, 0)) == 0)
			ret = __db_put_record(dbp, f.ip, txn, key, data,
			    flags);
		if (autotxn)
			ret = __db_txn_auto_resolve(env, txn, 0, ret);
	}
	ret = __db_api_leave(env, &f, ret);
out:	__dbt_userfree(env, key, NULL, data);
	return (ret);
}

static int
__db_del_check(DB *dbp, DBT *key, uint32_t flags)
{
	ENV *env;

	env = dbp->env;
	DB_RET(__db_readonly_check(dbp, "DB->del"));
	switch (flags) {
	// DB_CONSUME is a queue-only delete; on a queue it goes on to fetch the key like a plain
	// delete.
	case DB_CONSUME:
		if (dbp->type != DB_QUEUE)
			return (__db_flags_error(env, "DB->del", 0));
		/* FALLTHROUGH */
	case 0:
		return (__dbt_usercopy(env, key));
	case DB_MULTIPLE:
	case DB_MULTIPLE_KEY:
		// The key buffer must be marked as bulk, or a single key would be read as a list of keys.
		if (!F_ISSET(key, DB_DBT_BULK)) {
			__db_errx(env, "DB->del with DB_MULTIPLE(_KEY) "
			    "requires multiple key records");
			return (EINVAL);
		}
		return (__dbt_usercopy(env, key));
	default:
		return (__db_flags_error(env, "DB->del", 0));
	}
}

static int
__db_del_pp(DB *dbp, DB_TXN *txn, DBT *key, uint32_t flags)
{
	DB_API_FRAME f;
	ENV *env;
	int autotxn, ret;

	env = dbp->env;
	flags &= ~(uint32_t)DB_AUTO_COMMIT;
	DB_RET(__db_open_check_op(dbp, "DB->del"));
	if ((ret = __db_api_enter(dbp, &f)) != 0)
		return (ret);
	// The check runs inside the frame here, unlike in __db_put_pp, so its failure also has to pass
	// through __db_api_leave. It comes before the transaction is begun, so a refused delete starts
	// none.
	if ((ret = __db_del_check(dbp, key, flags)) == 0 &&
	    (ret = __db_auto_txn(dbp, &f, &txn, &autotxn)) == 0) {
		if ((ret = __db_txn_arg_check(dbp, txn, NULL, 0)) == 0)
			ret = __db_del_record(dbp, f.ip, txn, key, flags);
		if (autotxn)
			ret = __db_txn_auto_resolve(env, txn, 0, ret);
	}
	ret = __db_api_leave(env, &f, ret);
	// Comes after the transaction was resolved and the frame left, and on failures too, because
	// the key may have been copied before the step that failed.
	__dbt_userfree(env, key, NULL, NULL);
	return (ret);
}

/* -------------------------------------------------------------------------
 * DB->sync, DB->fd.
 */
static int
__db_sync_pp(DB *dbp, uint32_t flags)
{
	DB_API_FRAME f;
	ENV *env;
	int ret;

	env = dbp->env;
	DB_RET(__db_open_check_op(dbp, "DB->sync"));
	if (flags != 0)
		return (__db_flags_error(env, "DB->sync", 0));
	DB_RET(__db_api_enter(dbp, &f));
	ret = __db_flush_handle(dbp);
	return (__db_api_leave(env, &f, ret));
}

static int
__db_fd_pp(DB *dbp, int *fdp)
{
	DB_API_FRAME f;
	DB_FH *fhp;
	ENV *env;
	int ret;

	env = dbp->env;
	DB_RET(__db_open_check_op(dbp, "DB->fd"));
	DB_RET(__db_api_enter(dbp, &f));
	fhp = NULL;
	if ((ret = __memp_file_handle_get(dbp->cache_file, &fhp)) == 0) {
		// The call can succeed without giving a usable descriptor, for instance for a database
		// with no file behind it. The caller then gets -1 and ENOENT, not a stale number.
		if (fhp != NULL && fhp->fd != -1)
			*fdp = fhp->fd;
		else {
			*fdp = -1;
			__db_errx(env,
			    "Database does not have a valid file handle");
			ret = ENOENT;
		}
	}
	return (__db_api_leave(env, &f, ret));
}

/* -------------------------------------------------------------------------
 * DB->associate, DB->associate_foreign, the secondary's close.
 */
static int
__db_associate_check(DB *dbp, DB *sdbp,
    int (*callback)(DB *, const DBT *, const DBT *, DBT *), uint32_t flags)
{
	ENV *env;

	env = dbp->env;
	if (F_ISSET(sdbp, DB_AM_SECONDARY)) {
		__db_errx(env,
		    "Secondary index handles may not be re-associated");
		return (EINVAL);
	}
	if (F_ISSET(dbp, DB_AM_SECONDARY)) {
		__db_errx(env,
		    "Secondary indices may not be used as primary databases");
		return (EINVAL);
	}
	// A secondary entry refers to its record by primary key alone, so that key must belong to a
	// single record.
	if (F_ISSET(dbp, DB_AM_DUP)) {
		__db_errx(env,
		    "Primary databases may not be configured with duplicates");
		return (EINVAL);
	}
	// In a renumbering database a delete shifts the numbers after it: with records 1, 2 and 3,
	// deleting 2 turns 3 into 2. Secondary entries holding the old numbers would then point at the
	// wrong records.
	if (F_ISSET(dbp, DB_AM_RENUMBER)) {
		__db_errx(env, "Renumbering recno databases may not be used "
		    "as primary databases");
		return (EINVAL);
	}
	// Different environments are accepted only when both are private ones made for their handles,
	// the case of two databases opened with no environment.
	if (dbp->env != sdbp->env && (!F_ISSET(dbp->env, ENV_DBLOCAL) ||
	    !F_ISSET(sdbp->env, ENV_DBLOCAL))) {
		__db_errx(env, "The primary and secondary must be opened in "
		    "the same environment");
		return (EINVAL);
	}
	// Each side is reduced to "has a mutex or not" before the comparison. The mutexes themselves
	// differ between handles, so comparing their values would refuse every threaded pair.
	if ((dbp->thread_mutex == MUTEX_INVALID) !=
	    (sdbp->thread_mutex == MUTEX_INVALID)) {
		__db_errx(env, "The DB_THREAD setting must be the same for "
		    "primary and secondary");
		return (EINVAL);
	}
	// Without a callback no secondary key can be computed. That is harmless only if neither handle
	// can write.
	if (callback == NULL && (!F_ISSET(dbp, DB_AM_RDONLY) ||
	    !F_ISSET(sdbp, DB_AM_RDONLY))) {
		__db_errx(env, "Callback function may be NULL only when "
		    "database handles are read-only");
		return (EINVAL);
	}
	return (__db_flags_check(env, "DB->associate", flags,
	    DB_CREATE | DB_IMMUTABLE_KEY));
}

static int
__db_associate_pp(DB *dbp, DB_TXN *txn, DB *sdbp,
    int (*callback)(DB *, const DBT *, const DBT *, DBT *), uint32_t flags)
{
	DB_API_FRAME f;
	DBC *dbc;
	ENV *env;
	int autotxn, ret;

	env = dbp->env;
	flags &= ~(uint32_t)DB_AUTO_COMMIT;
	DB_RET(__db_api_enter(dbp, &f));
	autotxn = 0;
	// Active and join cursors belong to the application and cannot be closed behind its back, so
	// the call is refused. Idle cursors are the library's own and are discarded below.
	if (sdbp->active_queue.tqh_first != NULL ||
	    sdbp->join_queue.tqh_first != NULL) {
		__db_errx(env, "Databases may not become secondary indices "
		    "while cursors are open");
		ret = EINVAL;
		goto err;
	}
	// autotxn was set to 0 above because the err label is reached from here with no transaction
	// begun. Failures from the next step on go through resolve, which ends one if it was.
	if ((ret = __db_associate_check(dbp, sdbp, callback, flags)) != 0 ||
	    (ret = __db_auto_txn(dbp, &f, &txn, &autotxn)) != 0)
		goto err;
	if ((ret = __db_txn_arg_check(dbp, txn, NULL, 0)) != 0)
		goto resolve;
	// The cursors kept for reuse go first, then those on the free queue, so that no cursor set up
	// for an ordinary database is left when the handle becomes a secondary.
	if ((ret = __db_opcache_drain(sdbp, 0)) != 0)
		goto resolve;
	while ((dbc = sdbp->free_queue.tqh_first) != NULL)
		if ((ret = __dbc_discard(dbc)) != 0)
			goto resolve;
	ret = __db_associate_secondary(dbp, f.ip, txn, sdbp, callback, flags);
resolve:
	// A failure anywhere after the begin arrives here with ret set and aborts, so a secondary that
	// was only partly filled is rolled back.
	if (autotxn)
		ret = __db_txn_auto_resolve(env, txn, 0, ret);
err:	return (__db_api_leave(env, &f, ret));
}

static int
__db_associate_foreign_check(DB *fdbp, DB *dbp,
    int (*callback)(DB *, const DBT *, DBT *, const DBT *, int *),
    uint32_t flags)
{
	ENV *env;

	env = fdbp->env;
	if (F_ISSET(fdbp, DB_AM_SECONDARY)) {
		__db_errx(env,
		    "Secondary indices may not be used as foreign databases");
		return (EINVAL);
	}
	if (F_ISSET(fdbp, DB_AM_DUP)) {
		__db_errx(env,
		    "Foreign databases may not be configured with duplicates");
		return (EINVAL);
	}
	if (F_ISSET(fdbp, DB_AM_RENUMBER)) {
		__db_errx(env, "Renumbering recno databases may not be used "
		    "as foreign databases");
		return (EINVAL);
	}
	// The order of calls matters: DB->associate must have made dbp a secondary before it can be
	// tied to a foreign database.
	if (!F_ISSET(dbp, DB_AM_SECONDARY)) {
		__db_errx(env,
		    "The associating database must be a secondary index.");
		return (EINVAL);
	}
	// The callback and DB_FOREIGN_NULLIFY go together: this test refuses the flag without a
	// callback, the next one a callback without the flag. Nullify needs the function to clear the
	// foreign key out of a record.
	if ((flags & DB_FOREIGN_NULLIFY) && callback == NULL) {
		__db_errx(env, "When specifying a delete action of nullify, "
		    "a callback%s", " function needs to be configured");
		return (EINVAL);
	}
	if (!(flags & DB_FOREIGN_NULLIFY) && callback != NULL) {
		__db_errx(env, "When not specifying a delete action of "
		    "nullify, a%s", " callback function cannot be configured");
		return (EINVAL);
	}
	return (0);
}

static int
__db_associate_foreign_pp(DB *fdbp, DB *dbp,
    int (*callback)(DB *, const DBT *, DBT *, const DBT *, int *),
    uint32_t flags)
{
	DB_API_FRAME f;
	ENV *env;
	int ret;

	env = fdbp->env;
	DB_RET(__db_api_enter(fdbp, &f));
	flags &= ~(uint32_t)DB_AUTO_COMMIT;
	if ((ret = __db_associate_foreign_check(fdbp, dbp, callback,
	    flags)) == 0)
		ret = __db_associate_foreign_key(fdbp, dbp, callback, flags);
	return (__db_api_leave(env, &f, ret));
}

int
__db_secondary_close_pp(DB *dbp, uint32_t flags)
{
	DB_API_FRAME f;
	ENV *env;
	int entered, ret, t_ret;

	env = dbp->env;
	ret = 0;
	// A bad flag is reported but does not stop the close, otherwise the handle would stay open
	// after a call that an application expects to end it. The flag is dropped and the close goes
	// on as a normal one.
	if (flags != 0 && flags != DB_NOSYNC) {
		ret = __db_flags_error(env, "DB->close", 0);
		flags = 0;
	}
	/* A failed gate is reported; the close goes on without it. */
	if ((t_ret = __db_api_enter(dbp, &f)) != 0) {
		// After a panic the shared structures cannot be relied on, so this failure alone ends the
		// call before the release.
		if (t_ret == DB_RUNRECOVERY)
			return (t_ret);
		entered = 0;
		DB_TRET(t_ret);
	} else
		entered = 1;
	// dbp is not touched after this call; what follows uses env, which was read at the start. The
	// error of the flag check or the gate, if there was one, is kept ahead of the release's.
	t_ret = __db_secondary_release(dbp, flags);
	DB_TRET(t_ret);
	return (entered ? __db_api_leave(env, &f, ret) : ret);
}

/* -------------------------------------------------------------------------
 * DB->key_range: the B-tree estimate through a cursor of its own.
 */
static int
__key_range_pp(DB *dbp, DB_TXN *txn, DBT *key, struct __key_range *kr,
    uint32_t flags)
{
	DB_API_FRAME f;
	DBC *dbc;
	ENV *env;
	int ret;

	env = dbp->env;
	DB_RET(__db_open_check_op(dbp, "DB->key_range"));
	if (flags != 0)
		return (__db_flags_error(env, "DB->key_range", 0));
	DB_RET(__db_api_enter(dbp, &f));
	if ((ret = __db_txn_arg_check(dbp, txn, NULL, 1)) != 0)
		return (__db_api_leave(env, &f, ret));
	switch (dbp->type) {
	case DB_BTREE:
		if ((ret = __dbt_usercopy(env, key)) != 0)
			break;
		// The cursor lives for this one estimate and is released in the same branch. A release
		// error shows only if the estimate succeeded.
		if ((ret = __db_cursor_open(dbp, f.ip, txn, &dbc, 0)) == 0) {
			/* A partitioned database weighs its parts. */
			ret = DB_IS_PARTITIONED(dbp) ?
			    __part_key_range_estimate(dbc, key, kr, 0) :
			    __bam_key_range_estimate(dbc, key, kr, 0);
			DB_TRET(__dbc_release(dbc));
		}
		__dbt_userfree(env, key, NULL, NULL);
		break;
	case DB_HASH:
	case DB_QUEUE:
	case DB_RECNO:
		// The estimate exists for B-trees alone. For the other known types the answer comes from
		// the check that is told to allow only a B-tree.
		ret = __db_am_consistency_check(dbp, AM_ALLOW_BTREE);
		break;
	default:
		ret = __db_type_unexpected(env, "DB->key_range", dbp->type);
		break;
	}
	return (__db_api_leave(env, &f, ret));
}

/*
 * __db_iface_init --
 *	Install the handle operations of this file.
 */
void
__db_iface_init(DB *dbp)
{
	// The open and the close are not installed here. The get slot can change later: when a
	// secondary is detached, its earlier get is put back from saved_get.
	dbp->associate = __db_associate_pp;
	dbp->associate_foreign = __db_associate_foreign_pp;
	dbp->cursor = __db_cursor_pp;
	dbp->del = __db_del_pp;
	dbp->exists = __db_exists_pp;
	dbp->fd = __db_fd_pp;
	dbp->get = __db_get_pp;
	dbp->key_range = __key_range_pp;
	dbp->pget = __db_pget_pp;
	dbp->put = __db_put_pp;
	dbp->sync = __db_sync_pp;
}

/* -------------------------------------------------------------------------
 * The DBcursor operations.
 */
int
__db_cursor_position_error(ENV *env)
{
	__db_errx(env,
	    "Cursor position must be set before performing this operation");
	return (EINVAL);
}

/* A cursor operation's frame: panic check and thread, no gate. */
static int
__dbc_api_enter(DBC *dbc, DB_THREAD_INFO **ipp)
{
	return (__env_enter(dbc->env, ipp));
}

int
__dbc_close_pp(DBC *dbc)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep_op, ret;

	env = dbc->env;
	// A released cursor can be kept for reuse, so the structure may still be readable after a
	// close. The flag is what tells a second close from a first.
	if (!F_ISSET(dbc, DBC_ACTIVE)) {
		__db_errx(env, "Closing already-closed cursor");
		return (EINVAL);
	}
	DB_RET(__dbc_api_enter(dbc, &ip));
	// Worked out before the release, because the cursor must not be read after it. This gives back
	// the operation count that __db_cursor_pp took for a cursor opened without a transaction.
	rep_op = dbc->txn == NULL && __rep_is_replicated(env);
	ret = __dbc_release(dbc);
	if (rep_op)
		DB_TRET(__op_rep_leave(env));
	ENV_LEAVE(env, ip);
	return (ret);
}

int
__dbc_cmp_pp(DBC *dbc, DBC *other, int *resultp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbc->env;
	if (flags != 0)
		return (__db_flags_error(env, "DBcursor->cmp", 0));
	if (other == NULL) {
		__db_errx(env, "DBcursor->cmp dbc pointer must not be null");
		return (EINVAL);
	}
	// Positions in two databases cannot be compared. Two handles on the same file count as
	// different here, since the handle pointers are compared.
	if (dbc->dbp != other->dbp) {
		__db_errx(env, "DBcursor->cmp both cursors must refer to the "
		    "same database.");
		return (EINVAL);
	}
	DB_RET(__dbc_api_enter(dbc, &ip));
	ret = __dbc_compare(dbc, other, resultp);
	ENV_LEAVE(env, ip);
	return (ret);
}

int
__dbc_count_pp(DBC *dbc, db_recno_t *countp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbc->env;
	if (flags != 0)
		return (__db_flags_error(env, "DBcursor->count", 0));
	if (!DBC_POSITIONED(dbc))
		return (__db_cursor_position_error(env));
	DB_RET(__dbc_api_enter(dbc, &ip));
	ret = __dbc_count(dbc, countp);
	ENV_LEAVE(env, ip);
	return (ret);
}

static int
__dbc_del_check(DBC *dbc, uint32_t flags)
{
	DB *dbp;
	ENV *env;

	dbp = dbc->dbp;
	env = dbc->env;
	DB_RET(__db_readonly_check(dbp, "DBcursor->del"));
	switch (flags) {
	case 0:
		break;
	case DB_CONSUME:
		if (dbp->type != DB_QUEUE)
			return (__db_flags_error(env, "DBC->del", 0));
		break;
	case DB_UPDATE_SECONDARY:
		// This flag is the library's own, for removing an entry of a secondary when its primary
		// changes. An application has no use for it, hence an assertion and not an error return.
		DB_ASSERT(env, F_ISSET(dbp, DB_AM_SECONDARY));
		break;
	default:
		return (__db_flags_error(env, "DBcursor->del", 0));
	}
	if (!DBC_POSITIONED(dbc))
		return (__db_cursor_position_error(env));
	return (0);
}

int
__dbc_del_pp(DBC *dbc, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbc->env;
	DB_RET(__dbc_del_check(dbc, flags));
	DB_RET(__dbc_api_enter(dbc, &ip));
	// The cursor's own locker goes along with the transaction, where the handle operations pass
	// NULL: a cursor already has one, and the check can take it into account.
	if ((ret = __db_txn_arg_check(dbc->dbp, dbc->txn, dbc->locker,
	    0)) == 0)
		ret = __dbc_delete_entry(dbc, flags);
	ENV_LEAVE(env, ip);
	return (ret);
}

int
__dbc_dup_pp(DBC *dbc, DBC **dbcp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbc->env;
	if (flags != 0 && flags != DB_POSITION)
		return (__db_flags_error(env, "DBcursor->dup", 0));
	DB_RET(__dbc_api_enter(dbc, &ip));
	ret = __dbc_duplicate(dbc, dbcp, flags);
	/*
	 * The copy locks under the cursor's own locker, which the cursor
	 * hands on when it closes first (__dbc_release).
	 */
	if (ret == 0 && F_ISSET(dbc, DBC_OWN_LID) &&
	    dbc->locker == dbc->default_locker)
		F_SET(dbc, DBC_LID_LENT);
	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __dbc_get_check --
 *	The arguments of DBcursor->get.
 */
static int
__dbc_get_check(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DB *dbp;
	ENV *env;
	uint32_t op;
	int multi, ret, uncommitted;

	dbp = dbc->dbp;
	env = dbc->env;
	if ((flags & (DB_RMW | DB_READ_COMMITTED | DB_READ_UNCOMMITTED)) &&
	    env->lk_handle == NULL)
		return (__db_locking_required_error(env, "DBcursor->get"));
	// Saved before the next line removes the bit, because the consume cases below still need to
	// know.
	uncommitted = (flags & DB_READ_UNCOMMITTED) != 0;
	flags &= ~(uint32_t)(DB_RMW | DB_READ_COMMITTED | DB_READ_UNCOMMITTED);
	if ((flags & DB_MULTIPLE) && (flags & DB_MULTIPLE_KEY))
		return (__db_flags_error(env, "DBcursor->get", 1));
	multi = (flags & (DB_MULTIPLE | DB_MULTIPLE_KEY)) != 0;
	op = flags & ~(uint32_t)(DB_MULTIPLE | DB_MULTIPLE_KEY);
	ret = 0;
	switch (op) {
	case DB_CONSUME:
	case DB_CONSUME_WAIT:
		if (uncommitted) {
			__db_errx(env, "DB_READ_UNCOMMITTED is not supported "
			    "with DB_CONSUME or DB_CONSUME_WAIT");
			return (EINVAL);
		}
		if (dbp->type != DB_QUEUE)
			goto bad;
		break;
	case DB_CURRENT:
	case DB_FIRST:
	case DB_NEXT:
	case DB_NEXT_DUP:
	case DB_NEXT_NODUP:
		break;
	// This case is refused for a queue and otherwise treated like the two below it: key and data
	// are both inputs to be fetched.
	case DB_GET_BOTHC:
		if (dbp->type == DB_QUEUE)
			goto bad;
		/* FALLTHROUGH */
	case DB_GET_BOTH:
	case DB_GET_BOTH_RANGE:
		if ((ret = __dbt_usercopy(env, data)) == 0)
			ret = __dbt_usercopy(env, key);
		break;
	// The record number of the current item exists if this tree keeps record counts or, for a
	// secondary, if its primary does.
	case DB_GET_RECNO:
		if (F_ISSET(dbp, DB_AM_RECNUM) ||
		    (F_ISSET(dbp, DB_AM_SECONDARY) && dbp->primary != NULL &&
		    F_ISSET(dbp->primary, DB_AM_RECNUM)))
			break;
		goto bad;
	case DB_LAST:
	case DB_PREV:
	case DB_PREV_DUP:
	case DB_PREV_NODUP:
		// A bulk get fills its buffer going forward, so it cannot be combined with the operations
		// that step backwards or start at the end.
		if (multi)
			return (__db_flags_error(env, "DBcursor->get", 1));
		break;
	case DB_SET:
	case DB_SET_RANGE:
		ret = __dbt_usercopy(env, key);
		break;
	case DB_SET_RECNO:
		if (!F_ISSET(dbp, DB_AM_RECNUM))
			goto bad;
		ret = __dbt_usercopy(env, key);
		break;
	default:
// Other cases jump into this branch. The copies are released before the error is returned; where
// none was made there is nothing to release.
bad:		__dbt_userfree(env, key, NULL, data);
		return (__db_flags_error(env, "DBcursor->get", 0));
	}
	if (ret != 0) {
		__dbt_userfree(env, key, NULL, data);
		return (ret);
	}
	// The last argument is 0 for both items: unlike DB->get on a threaded handle, a cursor's get
	// may leave out the memory flag.
	DB_RET(__db_dbt_check(dbp, "key", key, 0));
	DB_RET(__db_dbt_check(dbp, "data", data, 0));
	if (multi)
		DB_RET(__db_bulk_buffer_check(dbp, key, data,
		    "DB_MULTIPLE/DB_MULTIPLE_KEY"));
	// These four are defined relative to the current item. DB_NEXT and DB_PREV are missing from
	// the list because on a new cursor they start at the first or last item.
	if ((op == DB_CURRENT || op == DB_GET_RECNO || op == DB_NEXT_DUP ||
	    op == DB_PREV_DUP) && !DBC_POSITIONED(dbc))
		return (__db_cursor_position_error(env));
	return (0);
}

/*
 * A scan's DB_NEXT or DB_PREV with plain items, in a thread the
 * environment tracks: marked inside the library while it runs.
 */
static int __attribute__((noinline))
__dbc_get_scan_tracked(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbc->env;
	// A failed enter left no mark on the thread, so it returns without ENV_LEAVE.
	if ((ret = __dbc_api_enter(dbc, &ip)) != 0)
		return (ret);
	ret = __dbc_get_scan(dbc, key, data, flags);
	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * A scan's DB_NEXT or DB_PREV with plain items where the environment
 * tracks no threads and has panicked: the panic check's answer, else the
 * step.  Out of line, so that the step's entry makes no call of its own.
 */
static int __attribute__((noinline))
__dbc_get_scan_panic(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	int ret;

	if ((ret = __env_panic_check(dbc->env)) != 0)
		return (ret);
	return (__dbc_get_scan(dbc, key, data, flags));
}

/* Any other get: checked, and its items' copies freed afterwards. */
static int __attribute__((noinline))
__dbc_get_checked_pp(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbc->env;
	// A refused get still goes to out, because the check may have copied one item before it failed
	// on the other.
	if ((ret = __dbc_get_check(dbc, key, data, flags)) != 0)
		goto out;
	if ((ret = __dbc_api_enter(dbc, &ip)) != 0)
		goto out;
	ret = __dbc_get_dispatch(dbc, key, data, flags);
	ENV_LEAVE(env, ip);
out:	__dbt_userfree(env, key, NULL, data);
	return (ret);
}

/*
 * A get through a cursor of a replicated environment: checked, then, on
 * a master using leases, answered only while its clients' grants hold.
 */
static int __attribute__((noinline))
__dbc_get_leased(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	int ret;

	// The lease bit would reach the check's switch as part of the operation and be refused, so it
	// is taken off here and read again from flags below.
	ret = __dbc_get_checked_pp(dbc, key, data,
	    flags & ~(uint32_t)DB_IGNORE_LEASE);
	if (ret == 0 && !(flags & DB_IGNORE_LEASE))
		ret = __rep_lease_check_op(dbc->env);
	return (ret);
}

int
__dbc_get_pp(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	ENV *env;

	if (__rep_is_replicated(dbc->env))
		return (__dbc_get_leased(dbc, key, data, flags));
	// The bit has no effect without replication, but it has to go: the comparison with DB_NEXT and
	// DB_PREV below is exact, and a scan that set it would miss the short path.
	flags &= ~(uint32_t)DB_IGNORE_LEASE;
	if (!((flags == DB_NEXT || flags == DB_PREV) && key != NULL &&
	    data != NULL && __dbc_plain_dbt(key) && __dbc_plain_dbt(data)))
		return (__dbc_get_checked_pp(dbc, key, data, flags));
	/*
	 * A scan's DB_NEXT or DB_PREV with plain items passes every check
	 * of a get and has nothing to free: it goes straight to the step.
	 * Where the environment tracks no threads, its entry is only the
	 * panic check (__env_enter) and its exit nothing.  (A B-tree
	 * cursor's get, __bamc_get_pp, makes this choice itself for items
	 * with no flag.)
	 */
	env = dbc->env;
	if (env->thr_hashtab != NULL)
		return (__dbc_get_scan_tracked(dbc, key, data, flags));
	if (__env_panic_isset(env))
		return (__dbc_get_scan_panic(dbc, key, data, flags));
	return (__dbc_get_scan(dbc, key, data, flags));
}

static int
__dbc_pget_check(DBC *dbc, DBT *pkey, uint32_t flags)
{
	DB *dbp;
	ENV *env;
	uint32_t op;

	dbp = dbc->dbp;
	env = dbc->env;
	if (!F_ISSET(dbp, DB_AM_SECONDARY)) {
		__db_errx(env,
		    "DBcursor->pget may only be used on secondary indices");
		return (EINVAL);
	}
	if (flags & (DB_MULTIPLE | DB_MULTIPLE_KEY)) {
		__db_errx(env, "DB_MULTIPLE and DB_MULTIPLE_KEY may not be "
		    "used on secondary indices");
		return (EINVAL);
	}
	// The mask is used because modifiers such as DB_RMW may still be in flags here.
	op = flags & DB_OPFLAGS_MASK;
	switch (op) {
	case DB_CONSUME:
	case DB_CONSUME_WAIT:
		return (__db_flags_error(env, "DBcursor->pget", 0));
	// Both operations search by primary key within a secondary key, so pkey is an input and cannot
	// be left out. Elsewhere it is an output and NULL means the caller does not want it.
	case DB_GET_BOTH:
	case DB_GET_BOTH_RANGE:
		if (pkey == NULL) {
			__db_errx(env, "%s requires both a secondary and a "
			    "primary key", op == DB_GET_BOTH ?
			    "DB_GET_BOTH" : "DB_GET_BOTH_RANGE");
			return (EINVAL);
		}
		DB_RET(__dbt_usercopy(env, pkey));
		break;
	default:
		break;
	}
	return (__db_dbt_check(dbp, "primary key", pkey, 0));
}

int
__dbc_pget_pp(DBC *dbc, DBT *skey, DBT *pkey, DBT *data, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	uint32_t ignore_lease;
	int ret;

	env = dbc->env;
	ignore_lease = flags & DB_IGNORE_LEASE;
	flags &= ~(uint32_t)DB_IGNORE_LEASE;
	// The pget check runs first since it rejects a handle that is not a secondary. Either failure
	// goes to out, where the copies of all three items are released.
	if ((ret = __dbc_pget_check(dbc, pkey, flags)) != 0 ||
	    (ret = __dbc_get_check(dbc, skey, data, flags)) != 0)
		goto out;
	if ((ret = __dbc_api_enter(dbc, &ip)) != 0)
		goto out;
	ret = __dbc_secondary_pget(dbc, skey, pkey, data, flags);
	ENV_LEAVE(env, ip);
	if (ret == 0 && !ignore_lease && __rep_is_replicated(env))
		ret = __rep_lease_check_op(env);
out:	__dbt_userfree(env, skey, pkey, data);
	return (ret);
}

static int
__dbc_put_check(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DB *dbp;
	ENV *env;
	int check_key;

	dbp = dbc->dbp;
	env = dbc->env;
	check_key = 0;
	DB_RET(__db_readonly_check(dbp, "DBcursor->put"));
	if (F_ISSET(dbp, DB_AM_SECONDARY)) {
		if (flags != DB_UPDATE_SECONDARY) {
			__db_errx(env,
			    "DBcursor->put forbidden on secondary indices");
			return (EINVAL);
		}
		flags = 0;
	}
	// The data is fetched before the flags are judged, so the refusals below can leave a copy
	// behind. __dbc_put_pp frees it on each of its exits.
	DB_RET(__dbt_usercopy(env, data));
	switch (flags) {
	case DB_AFTER:
	case DB_BEFORE:
		switch (dbp->type) {
		case DB_BTREE:
		case DB_HASH:
			// DB_AFTER and DB_BEFORE let the caller choose where a duplicate goes. That needs
			// duplicates to be allowed and unsorted; with a comparison function the order decides
			// the place.
			if (!F_ISSET(dbp, DB_AM_DUP) ||
			    dbp->dup_compare != NULL)
				goto bad;
			break;
		case DB_RECNO:
			// Inserting between two records moves the later ones up by one number, which only a
			// renumbering database permits.
			if (!F_ISSET(dbp, DB_AM_RENUMBER))
				goto bad;
			// The insert can return the new record number in key, so key is checked when given,
			// and may be NULL.
			check_key = key != NULL;
			break;
		default:
			goto bad;
		}
		break;
	case DB_CURRENT:
		break;
	case DB_NODUPDATA:
		if (!F_ISSET(dbp, DB_AM_DUPSORT))
			goto bad;
		/* FALLTHROUGH */
	case DB_KEYFIRST:
	case DB_KEYLAST:
	case DB_OVERWRITE_DUP:
		// These operations find their place by key, so the key is an input: it must be fetched and
		// then pass the item check below.
		DB_RET(__dbt_usercopy(env, key));
		check_key = 1;
		break;
	default:
bad:		return (__db_flags_error(env, "DBcursor->put", 0));
	}
	if (check_key) {
		DB_RET(__db_dbt_check(dbp, "key", key, 0));
		// A partial key with a length does not name a place in the database; one with dlen 0 is
		// let through.
		if (F_ISSET(key, DB_DBT_PARTIAL) && key->dlen != 0)
			return (__db_flags_error(env, "key DBT", 0));
	}
	DB_RET(__db_dbt_check(dbp, "data", data, 0));
	// The operations excepted here position the cursor by their key. What is left, such as
	// DB_CURRENT, DB_AFTER and DB_BEFORE, works at the cursor's present place and needs one.
	if (!DBC_POSITIONED(dbc) && flags != DB_KEYFIRST &&
	    flags != DB_KEYLAST && flags != DB_NODUPDATA &&
	    flags != DB_OVERWRITE_DUP)
		return (__db_cursor_position_error(env));
	return (0);
}

int
__dbc_put_pp(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbc->env;
	if ((ret = __dbc_put_check(dbc, key, data, flags)) != 0)
		goto out;
	if ((ret = __dbc_api_enter(dbc, &ip)) != 0)
		goto out;
	if ((ret = __db_txn_arg_check(dbc->dbp, dbc->txn, dbc->locker,
	    0)) == 0)
		ret = __dbc_put_entry(dbc, key, data, flags);
	ENV_LEAVE(env, ip);
out:	__dbt_userfree(env, key, NULL, data);
	return (ret);
}

/*
 * __dbc_iface_init --
 *	Fill the public and alias slots a cursor's set-up left empty.
 */
void
__dbc_iface_init(DBC *dbc)
{
	// A slot that already holds a function is kept, so an access method that installs its own
	// operation must do so before this runs.
	if (dbc->close == NULL)
		dbc->close = __dbc_close_pp;
	if (dbc->cmp == NULL)
		dbc->cmp = __dbc_cmp_pp;
	if (dbc->count == NULL)
		dbc->count = __dbc_count_pp;
	if (dbc->del == NULL)
		dbc->del = __dbc_del_pp;
	if (dbc->dup == NULL)
		dbc->dup = __dbc_dup_pp;
	if (dbc->pget == NULL)
		dbc->pget = __dbc_pget_pp;
	if (dbc->put == NULL)
		dbc->put = __dbc_put_pp;
	// Set without a NULL test, unlike the others, since the right get depends on the handle and
	// may differ from the one already in the slot.
	__dbc_iface_init_get(dbc);
	// The aliases are copied last, when the slots have their final values. Code that later
	// replaces a slot must replace its alias too, or the two names would run different functions.
	dbc->c_close = dbc->close;
	dbc->c_count = dbc->count;
	dbc->c_del = dbc->del;
	dbc->c_dup = dbc->dup;
	dbc->c_pget = dbc->pget;
	dbc->c_put = dbc->put;
}

/*
 * __dbc_iface_init_get --
 *	Set the get slot and its alias, the one slot that follows the
 *	handle's state (a handle can become a secondary while it is open).
 */
void
__dbc_iface_init_get(DBC *dbc)
{
	/*
	 * A secondary's get returns the primary's data; a B-tree cursor's
	 * plain scan steps at once (__bamc_get_pp), except in a replicated
	 * environment, where every get takes __dbc_get_pp and its lease
	 * check.
	 */
	if (F_ISSET(dbc->dbp, DB_AM_SECONDARY))
		dbc->get = __dbc_secondary_get;
	else if (dbc->dbtype == DB_BTREE && !__rep_is_replicated(dbc->env))
		dbc->get = __bamc_get_pp;
	else
		dbc->get = __dbc_get_pp;
	// Updated together with the slot, so both names go on running the same get when this is called
	// again after the handle's state changed.
	dbc->c_get = dbc->get;
}
