/*
 * cxx/cxx_env.cpp --
 *	DbEnv: the object over one DB_ENV, its callbacks and streams, and
 *	the environment operations.
 *
 *	States: with a handle (from a successful construction or
 *	wrap_DB_ENV) -> close or remove -> without one.  A construction that
 *	fails under the return policy also leaves the object without a
 *	handle; open then returns the construction's error.  Without a
 *	handle every operation is refused with EINVAL by the object's
 *	policy, never called through a null handle.
 *
 *	The handle points back at the object (api1_internal), so that the
 *	intercepts, which the C layer calls through C-linkage trampolines,
 *	find the C++ callbacks.  An intercept runs the application's callback
 *	inside a try block: an exception is kept for the wrapper to rethrow
 *	(cxx_int.h) and the C code gets an error or a neutral answer.
 */
#include "cxx_int.h"

#include <stdio.h>

#include <ostream>
#include <string>

using kestrel_cxx::unwrap;
using kestrel_cxx::format_text;

using kestrel_cxx::drop_pending;
using kestrel_cxx::last_error_policy;
using kestrel_cxx::rethrow_pending;
using kestrel_cxx::save_pending;

/*
 * An internal result of the replication layer that rep_process_message
 * passes on; it has no error text.
 */
#define	DB_REP_ELECTED_MASTER	(-30892)

namespace {

/*
 * The types of txn_recover's count and its out-count, read off the C
 * operation so that this file follows the C header's spelling.
 */
template <class F> struct recover_args;
// Matches the C operation's function pointer type parameter by parameter and keeps the third and
// fourth. The primary template has no definition, so a txn_recover with another number of
// parameters stops compilation here instead of converting values wrongly.
template <class R, class E, class L, class C, class P, class F>
struct recover_args<R (*)(E, L, C, P, F)> {
	// The count exactly as the C prototype spells it; DbEnv::txn_recover casts its uint32_t to
	// this before the call.
	typedef C count_type;
	// The pointer is stripped so that a plain local can be declared and its address passed. If the
	// C side takes a long *, out_type is long and &got has the required type.
	typedef typename std::remove_pointer<P>::type out_type;
};
// The null pointer is not dereferenced: decltype does not evaluate its operand, it just takes the
// type of the member.
typedef recover_args<decltype(static_cast<DB_ENV *>(nullptr)->txn_recover)>
    recover_types;

// Turns the object's creation flags into a policy for runtime_error. It takes the object, not the
// C handle, and so can be asked when there is no handle, which is how refuse uses it.
int
env_policy(const DbEnv *env)
{
	return ((env->get_create_flags() & DB_CXX_RETURN_CODES) ?
	    ERROR_POLICY_RETURN : ERROR_POLICY_THROW);
}

/* The end of every reporting wrapper: rethrow, report, return. */
int
finish(DbEnv *env, int ret, const char *caller)
{
	// This comes before the look at ret: when a callback threw during the C call, the application
	// gets its own exception back, not a report built from the error code the intercept answered
	// with. It happens under the return policy too. The C call is complete by now, since its
	// result is an argument of this function.
	rethrow_pending();
	if (ret != 0)
		DbEnv::runtime_error(env, caller, ret, env_policy(env));
	// A nonzero value gets this far when runtime_error returned instead of throwing, that is,
	// under the return policy.
	return (ret);
}

/* A method called on an object without a handle. */
int
refuse(DbEnv *env, const char *caller)
{
	// Under the throw policy this call does not return, so callers may not leave work to be done
	// after refuse. Under the return policy they pass the EINVAL on.
	DbEnv::runtime_error(env, caller, EINVAL, env_policy(env));
	return (EINVAL);
}

/*
 * An application error line: through the C handle's err, which sends it
 * to the error callback and the error file; without a handle, to
 * standard error.
 */
void
env_error_line(DB_ENV *dbenv, int error, bool with_text,
    const std::string &text)
{
	// The text is already formatted, so it travels as the argument of a "%s" format. Passed as the
	// format itself, a message such as "100% full" would have its percent sign read as a
	// conversion.
	if (dbenv != NULL) {
		if (with_text)
			dbenv->err(dbenv, error, "%s", text.c_str());
		else
			dbenv->errx(dbenv, "%s", text.c_str());
		return;
	}
	// With an error number the system or library text is added by hand here, as in "text: reason";
	// with a handle, the C err function does that.
	if (with_text)
		fprintf(stderr, "%s: %s\n", text.c_str(), db_strerror(error));
	else
		fprintf(stderr, "%s\n", text.c_str());
}

} // namespace

/*
 * The C-linkage functions the C handle holds; each passes its arguments
 * on to the intercept of the same kind.
 */
extern "C" {
// The C handle stores plain C function pointers, and a static member function of a class has C++
// linkage, so these file-local functions stand between the two. They hold no try block of their
// own and rely on the intercepts to let no exception through.
static void
cxx_feedback(DB_ENV *dbenv, int opcode, int pct)
{
	DbEnv::_feedback_intercept(dbenv, opcode, pct);
}
static void
cxx_paniccall(DB_ENV *dbenv, int error)
{
	DbEnv::_paniccall_intercept(dbenv, error);
}
static void
cxx_event_func(DB_ENV *dbenv, uint32_t event, void *info)
{
	DbEnv::_event_func_intercept(dbenv, event, info);
}
static int
cxx_app_dispatch(DB_ENV *dbenv, DBT *dbt, DB_LSN *lsn, db_recops op)
{
	return (DbEnv::_app_dispatch_intercept(dbenv, dbt, lsn, op));
}
static int
cxx_isalive(DB_ENV *dbenv, db_pid_t pid, db_threadid_t thrid, uint32_t flags)
{
	return (DbEnv::_isalive_intercept(dbenv, pid, thrid, flags));
}
static int
cxx_rep_send(DB_ENV *dbenv, const DBT *cntrl, const DBT *data,
    const DB_LSN *lsn, int id, uint32_t flags)
{
	return (DbEnv::_rep_send_intercept(dbenv, cntrl, data, lsn, id, flags));
}
static void
cxx_thread_id(DB_ENV *dbenv, db_pid_t *pidp, db_threadid_t *thridp)
{
	DbEnv::_thread_id_intercept(dbenv, pidp, thridp);
}
static char *
cxx_thread_id_string(DB_ENV *dbenv, db_pid_t pid, db_threadid_t thrid,
    char *buf)
{
	return (DbEnv::_thread_id_string_intercept(dbenv, pid, thrid, buf));
}
// Serves both set_errcall and set_error_stream. The choice between callback and stream is made in
// _stream_error_function, from the object's members at the time of the message.
static void
cxx_stream_error(const DB_ENV *dbenv, const char *prefix, const char *message)
{
	DbEnv::_stream_error_function(dbenv, prefix, message);
}
static void
cxx_stream_message(const DB_ENV *dbenv, const char *message)
{
	DbEnv::_stream_message_function(dbenv, message);
}
}

/* -------------------------------------------------------------------------
 * Construction and identity.
 */
DbEnv::DbEnv(uint32_t flags)
    : imp_(NULL), construct_error_(0), construct_flags_(flags),
      error_stream_(NULL), message_stream_(NULL),
      app_dispatch_callback_(NULL), isalive_callback_(NULL),
      error_callback_(NULL), feedback_callback_(NULL),
      message_callback_(NULL), paniccall_callback_(NULL),
      event_func_callback_(NULL), rep_send_callback_(NULL),
      thread_id_callback_(NULL), thread_id_string_callback_(NULL)
{
	// If runtime_error throws, the destructor does not run for this object. Nothing is lost by
	// that, because initialize sets imp_ only after a handle has been created.
	if ((construct_error_ = initialize(NULL)) != 0)
		runtime_error(this, "DbEnv::DbEnv", construct_error_,
		    error_policy());
}

// Takes over an existing C handle, or creates one when dbenv is NULL. A handle passed in belongs
// to the object from here on: the destructor closes it unless close or remove came first.
DbEnv::DbEnv(DB_ENV *dbenv, uint32_t flags)
    : imp_(NULL), construct_error_(0), construct_flags_(flags),
      error_stream_(NULL), message_stream_(NULL),
      app_dispatch_callback_(NULL), isalive_callback_(NULL),
      error_callback_(NULL), feedback_callback_(NULL),
      message_callback_(NULL), paniccall_callback_(NULL),
      event_func_callback_(NULL), rep_send_callback_(NULL),
      thread_id_callback_(NULL), thread_id_string_callback_(NULL)
{
	if ((construct_error_ = initialize(dbenv)) != 0)
		runtime_error(this, "DbEnv::DbEnv", construct_error_,
		    error_policy());
}

// Shared by both constructors. It needs construct_flags_ to be set already, both for the policy
// and for the creation flags, and returns the error instead of reporting it, so that the
// constructor can store it for open.
int
DbEnv::initialize(DB_ENV *dbenv)
{
	int ret;

	// Remembers the policy of the environment constructed last, for reports made where no object
	// is at hand to ask, such as an intercept that finds none. With several environments the
	// latest construction wins. Relaxed order is enough because the value stands alone and
	// publishes no other data.
	last_error_policy.store(error_policy(), std::memory_order_relaxed);
	// A handle passed in skips the creation, and ret is then not used. DB_CXX_RETURN_CODES is
	// masked out because it has a meaning for this C++ layer, not for the C library, while the
	// other flag bits go through unchanged.
	if (dbenv == NULL &&
	    (ret = db_env_create(&dbenv,
	    construct_flags_ & ~(uint32_t)DB_CXX_RETURN_CODES)) != 0)
		return (ret);
	imp_ = dbenv;
	// get_DbEnv and the intercepts depend on this pointer. It must hold the object before a
	// callback can be installed, and the object must stay at the same address as long as the
	// handle lives.
	dbenv->api1_internal = this;
	return (0);
}

// Closes a handle that is still held. After an explicit close or remove imp_ is NULL, so the
// handle is not closed a second time. The result of the close is dropped, since a destructor is no
// place to throw from.
DbEnv::~DbEnv()
{
	DB_ENV *dbenv = imp_;

	if (dbenv != NULL) {
		(void)dbenv->close(dbenv, 0);
		// Closing can run the application's callbacks, and an intercept may have saved an
		// exception. It is discarded here; left in place, it would come out of some later,
		// unrelated wrapper call.
		drop_pending();
		cleanup();
	}
}

// Forgets the handle without releasing it; the C close or remove has done that before this is
// called.
void
DbEnv::cleanup()
{
	imp_ = NULL;
}

int
DbEnv::error_policy() const
{
	return (env_policy(this));
}

// Returns NULL both for a NULL handle and for a handle whose api1_internal was not set.
// wrap_DB_ENV uses the second case to tell that a handle has no object yet.
DbEnv *
DbEnv::get_DbEnv(DB_ENV *dbenv)
{
	return (dbenv == NULL ? NULL : static_cast<DbEnv *>(dbenv->api1_internal));
}

const DbEnv *
DbEnv::get_const_DbEnv(const DB_ENV *dbenv)
{
	return (dbenv == NULL ? NULL :
	    static_cast<const DbEnv *>(dbenv->api1_internal));
}

// Wrapping the same handle twice gives the same object, because the constructor records itself in
// the handle. A new object comes from the heap and has flags 0, hence the throw policy. For a NULL
// handle the constructor creates a fresh environment.
DbEnv *
DbEnv::wrap_DB_ENV(DB_ENV *dbenv)
{
	DbEnv *env = get_DbEnv(dbenv);
	return (env != NULL ? env : new DbEnv(dbenv, 0));
}

// Reaches the library's internal structure through the public handle, and gives NULL when there is
// no handle.
struct __env *
DbEnv::get_ENV()
{
	DB_ENV *dbenv = get_DB_ENV();
	return (dbenv == NULL ? NULL : dbenv->env);
}

DB_ENV *
DbEnv::get_DB_ENV()
{
	return (imp_);
}

const DB_ENV *
DbEnv::get_const_DB_ENV() const
{
	return (imp_);
}

// The value lives in the C handle, so C code using the same handle sees it as well. Without a
// handle this gives NULL, which looks the same as a value that was not set.
void *
DbEnv::get_app_private() const
{
	const DB_ENV *dbenv = get_const_DB_ENV();
	return (dbenv == NULL ? NULL : dbenv->app_private);
}

// Returns nothing and reports nothing: without a handle the value is simply not stored.
void
DbEnv::set_app_private(void *value)
{
	DB_ENV *dbenv = get_DB_ENV();
	if (dbenv != NULL)
		dbenv->app_private = value;
}

/* -------------------------------------------------------------------------
 * Life cycle.
 */
int
DbEnv::open(const char *home, uint32_t flags, int mode)
{
	DB_ENV *dbenv = get_DB_ENV();
	int ret;

	// The construction error is tested before the missing handle, since both hold after a failed
	// construction and the first one tells the real reason. It is not cleared, so a repeated open
	// gives the same answer.
	if (construct_error_ != 0)
		ret = construct_error_;
	else if (dbenv == NULL)
		ret = EINVAL;
	else
		ret = dbenv->open(dbenv, home, flags, mode);
	return (finish(this, ret, "DbEnv::open"));
}

int
DbEnv::close(uint32_t flags)
{
	DB_ENV *dbenv = get_DB_ENV();

	if (dbenv == NULL)
		return (refuse(this, "DbEnv::close"));
	// Callbacks can still run inside this call and find the object, because the handle and its
	// back pointer are in place until it returns.
	int ret = dbenv->close(dbenv, flags);
	// Done whatever ret is, as the C close gives up the handle even when it fails. It also has to
	// come before finish, which may throw: otherwise the object would keep a pointer to a released
	// handle and the destructor would close it again.
	cleanup();
	return (finish(this, ret, "DbEnv::close"));
}

int
DbEnv::remove(const char *home, uint32_t flags)
{
	DB_ENV *dbenv = get_DB_ENV();

	if (dbenv == NULL)
		return (refuse(this, "DbEnv::remove"));
	// Like close, the C remove consumes the handle on success and on failure, so cleanup follows
	// without a test of ret and ahead of finish. Any further operation needs a new DbEnv.
	int ret = dbenv->remove(dbenv, home, flags);
	cleanup();
	return (finish(this, ret, "DbEnv::remove"));
}

/* -------------------------------------------------------------------------
 * The operations that forward, report and return.
 */
#define	ENV_FORWARD(name, params, args)					\
int									\
DbEnv::name params							\
{									\
	DB_ENV *dbenv = get_DB_ENV();					\
	if (dbenv == NULL)						\
		return (refuse(this, "DbEnv::" #name));			\
	return (finish(this, dbenv->name args, "DbEnv::" #name));	\
}

/* The operations whose C result is returned without a report. */
#define	ENV_FORWARD_QUIET(name, params, args)				\
int									\
DbEnv::name params							\
{									\
	DB_ENV *dbenv = get_DB_ENV();					\
	if (dbenv == NULL)						\
		return (refuse(this, "DbEnv::" #name));			\
	int ret = dbenv->name args;					\
	rethrow_pending();						\
	return (ret);							\
}

/* The C operations that return nothing. */
#define	ENV_FORWARD_VOID(name, params, args)				\
void									\
DbEnv::name params							\
{									\
	DB_ENV *dbenv = get_DB_ENV();					\
	if (dbenv == NULL) {						\
		(void)refuse(this, "DbEnv::" #name);			\
		return;							\
	}								\
	dbenv->name args;						\
	rethrow_pending();						\
}

// The first macro argument names both the C++ method and the member of the C handle, so the two
// must match. The third is the complete argument list with its parentheses, and may use the local
// dbenv. This line becomes a method ending in finish(this, dbenv->add_data_dir(dbenv, dir),
// "DbEnv::add_data_dir"). Use the QUIET form to return an error code without reporting it, and the
// VOID form where the C function has no result.
ENV_FORWARD(add_data_dir, (const char *dir), (dbenv, dir))
ENV_FORWARD(dbremove, (DbTxn *txn, const char *name, const char *subdb,
    uint32_t flags), (dbenv, unwrap(txn), name, subdb, flags))
ENV_FORWARD(dbrename, (DbTxn *txn, const char *name, const char *subdb,
    const char *newname, uint32_t flags),
    (dbenv, unwrap(txn), name, subdb, newname, flags))
ENV_FORWARD(failchk, (uint32_t flags), (dbenv, flags))
ENV_FORWARD(fileid_reset, (const char *name, uint32_t flags),
    (dbenv, name, flags))
ENV_FORWARD_QUIET(get_alloc, (db_malloc_fcn_type *mallocp,
    db_realloc_fcn_type *reallocp, db_free_fcn_type *freep),
    (dbenv, mallocp, reallocp, freep))
ENV_FORWARD(get_home, (const char **homep), (dbenv, homep))
ENV_FORWARD(get_open_flags, (uint32_t *flagsp), (dbenv, flagsp))
ENV_FORWARD(stat_print, (uint32_t flags), (dbenv, flags))
ENV_FORWARD_QUIET(set_alloc, (db_malloc_fcn_type mallocf,
    db_realloc_fcn_type reallocf, db_free_fcn_type freef),
    (dbenv, mallocf, reallocf, freef))
ENV_FORWARD(get_cachesize, (uint32_t *gbytesp, uint32_t *bytesp,
    int *ncachep), (dbenv, gbytesp, bytesp, ncachep))
ENV_FORWARD(set_cachesize, (uint32_t gbytes, uint32_t bytes, int ncache),
    (dbenv, gbytes, bytes, ncache))
ENV_FORWARD(get_cache_max, (uint32_t *gbytesp, uint32_t *bytesp),
    (dbenv, gbytesp, bytesp))
ENV_FORWARD(set_cache_max, (uint32_t gbytes, uint32_t bytes),
    (dbenv, gbytes, bytes))
ENV_FORWARD(get_create_dir, (const char **dirp), (dbenv, dirp))
ENV_FORWARD(set_create_dir, (const char *dir), (dbenv, dir))
ENV_FORWARD(get_data_dirs, (const char ***dirspp), (dbenv, dirspp))
ENV_FORWARD(set_data_dir, (const char *dir), (dbenv, dir))
ENV_FORWARD(get_encrypt_flags, (uint32_t *flagsp), (dbenv, flagsp))
ENV_FORWARD(get_intermediate_dir_mode, (const char **modep), (dbenv, modep))
ENV_FORWARD(set_intermediate_dir_mode, (const char *mode), (dbenv, mode))
ENV_FORWARD(set_encrypt, (const char *passwd, uint32_t flags),
    (dbenv, passwd, flags))
ENV_FORWARD_VOID(get_errfile, (FILE **filep), (dbenv, filep))
ENV_FORWARD_VOID(set_errfile, (FILE *file), (dbenv, file))
ENV_FORWARD_VOID(get_errpfx, (const char **pfxp), (dbenv, pfxp))
ENV_FORWARD_VOID(set_errpfx, (const char *pfx), (dbenv, pfx))
ENV_FORWARD(get_flags, (uint32_t *flagsp), (dbenv, flagsp))
ENV_FORWARD(set_flags, (uint32_t flags, int onoff), (dbenv, flags, onoff))
ENV_FORWARD(lsn_reset, (const char *name, uint32_t flags),
    (dbenv, name, flags))
ENV_FORWARD(get_lg_bsize, (uint32_t *bsizep), (dbenv, bsizep))
ENV_FORWARD(set_lg_bsize, (uint32_t bsize), (dbenv, bsize))
ENV_FORWARD(get_lg_dir, (const char **dirp), (dbenv, dirp))
ENV_FORWARD(set_lg_dir, (const char *dir), (dbenv, dir))
ENV_FORWARD(get_lg_filemode, (int *modep), (dbenv, modep))
ENV_FORWARD(set_lg_filemode, (int mode), (dbenv, mode))
ENV_FORWARD(get_lg_max, (uint32_t *maxp), (dbenv, maxp))
ENV_FORWARD(set_lg_max, (uint32_t max), (dbenv, max))
ENV_FORWARD(get_lg_regionmax, (uint32_t *regionmaxp), (dbenv, regionmaxp))
ENV_FORWARD(set_lg_regionmax, (uint32_t regionmax), (dbenv, regionmax))
ENV_FORWARD(get_lk_conflicts, (const uint8_t **conflictsp, int *nmodesp),
    (dbenv, conflictsp, nmodesp))
ENV_FORWARD(set_lk_conflicts, (uint8_t *conflicts, int nmodes),
    (dbenv, conflicts, nmodes))
ENV_FORWARD(get_lk_detect, (uint32_t *detectp), (dbenv, detectp))
ENV_FORWARD(set_lk_detect, (uint32_t detect), (dbenv, detect))
ENV_FORWARD(get_lk_max_lockers, (uint32_t *maxp), (dbenv, maxp))
ENV_FORWARD(set_lk_max_lockers, (uint32_t max), (dbenv, max))
ENV_FORWARD(get_lk_max_locks, (uint32_t *maxp), (dbenv, maxp))
ENV_FORWARD(set_lk_max_locks, (uint32_t max), (dbenv, max))
ENV_FORWARD(get_lk_max_objects, (uint32_t *maxp), (dbenv, maxp))
ENV_FORWARD(set_lk_max_objects, (uint32_t max), (dbenv, max))
ENV_FORWARD(get_lk_partitions, (uint32_t *partitionsp), (dbenv, partitionsp))
ENV_FORWARD(set_lk_partitions, (uint32_t partitions), (dbenv, partitions))
ENV_FORWARD(get_mp_mmapsize, (size_t *mmapsizep), (dbenv, mmapsizep))
ENV_FORWARD(set_mp_mmapsize, (size_t mmapsize), (dbenv, mmapsize))
ENV_FORWARD(get_mp_max_openfd, (int *maxopenfdp), (dbenv, maxopenfdp))
ENV_FORWARD(set_mp_max_openfd, (int maxopenfd), (dbenv, maxopenfd))
ENV_FORWARD(get_mp_max_write, (int *maxwritep, db_timeout_t *sleepp),
    (dbenv, maxwritep, sleepp))
ENV_FORWARD(set_mp_max_write, (int maxwrite, db_timeout_t sleep),
    (dbenv, maxwrite, sleep))
ENV_FORWARD(get_mp_pagesize, (uint32_t *pagesizep), (dbenv, pagesizep))
ENV_FORWARD(set_mp_pagesize, (uint32_t pagesize), (dbenv, pagesize))
ENV_FORWARD(get_mp_tablesize, (uint32_t *tablesizep), (dbenv, tablesizep))
ENV_FORWARD(set_mp_tablesize, (uint32_t tablesize), (dbenv, tablesize))
ENV_FORWARD_VOID(get_msgfile, (FILE **filep), (dbenv, filep))
ENV_FORWARD_VOID(set_msgfile, (FILE *file), (dbenv, file))
ENV_FORWARD(set_rpc_server, (void *client, char *host, long tsec, long ssec,
    uint32_t flags), (dbenv, client, host, tsec, ssec, flags))
ENV_FORWARD(get_shm_key, (long *shm_keyp), (dbenv, shm_keyp))
ENV_FORWARD(set_shm_key, (long shm_key), (dbenv, shm_key))
ENV_FORWARD(get_timeout, (db_timeout_t *timeoutp, uint32_t flags),
    (dbenv, timeoutp, flags))
ENV_FORWARD(set_timeout, (db_timeout_t timeout, uint32_t flags),
    (dbenv, timeout, flags))
ENV_FORWARD(get_tmp_dir, (const char **dirp), (dbenv, dirp))
ENV_FORWARD(set_tmp_dir, (const char *dir), (dbenv, dir))
ENV_FORWARD(get_tx_max, (uint32_t *maxp), (dbenv, maxp))
ENV_FORWARD(set_tx_max, (uint32_t max), (dbenv, max))
ENV_FORWARD(get_tx_timestamp, (time_t *timestampp), (dbenv, timestampp))
ENV_FORWARD(set_tx_timestamp, (time_t *timestamp), (dbenv, timestamp))
ENV_FORWARD(get_verbose, (uint32_t which, int *onoffp),
    (dbenv, which, onoffp))
ENV_FORWARD(set_verbose, (uint32_t which, int onoff), (dbenv, which, onoff))
ENV_FORWARD(lock_detect, (uint32_t flags, uint32_t atype, int *aborted),
    (dbenv, flags, atype, aborted))
ENV_FORWARD(lock_id, (uint32_t *idp), (dbenv, idp))
ENV_FORWARD(lock_id_free, (uint32_t id), (dbenv, id))
ENV_FORWARD(lock_put, (DbLock *lock),
    (dbenv, lock == NULL ? NULL : &lock->lock_))
ENV_FORWARD(lock_stat, (DB_LOCK_STAT **statp, uint32_t flags),
    (dbenv, statp, flags))
ENV_FORWARD(lock_stat_print, (uint32_t flags), (dbenv, flags))
ENV_FORWARD(log_archive, (char ***listp, uint32_t flags),
    (dbenv, listp, flags))
ENV_FORWARD(log_file, (DbLsn *lsn, char *namep, size_t len),
    (dbenv, lsn, namep, len))
ENV_FORWARD(log_flush, (const DbLsn *lsn), (dbenv, lsn))
ENV_FORWARD(log_get_config, (uint32_t which, int *onoffp),
    (dbenv, which, onoffp))
ENV_FORWARD(log_put, (DbLsn *lsn, const Dbt *data, uint32_t flags),
    (dbenv, lsn, static_cast<const DBT *>(data), flags))
ENV_FORWARD(log_set_config, (uint32_t which, int onoff),
    (dbenv, which, onoff))
ENV_FORWARD(log_stat, (DB_LOG_STAT **statp, uint32_t flags),
    (dbenv, statp, flags))
ENV_FORWARD(log_stat_print, (uint32_t flags), (dbenv, flags))
ENV_FORWARD(memp_register, (int ftype, pgin_fcn_type pgin,
    pgout_fcn_type pgout), (dbenv, ftype, pgin, pgout))
ENV_FORWARD(memp_stat, (DB_MPOOL_STAT **gsp, DB_MPOOL_FSTAT ***fsp,
    uint32_t flags), (dbenv, gsp, fsp, flags))
ENV_FORWARD(memp_stat_print, (uint32_t flags), (dbenv, flags))
ENV_FORWARD(memp_sync, (DbLsn *lsn), (dbenv, lsn))
ENV_FORWARD(memp_trickle, (int pct, int *nwrotep), (dbenv, pct, nwrotep))
ENV_FORWARD(mutex_alloc, (uint32_t flags, db_mutex_t *mutexp),
    (dbenv, flags, mutexp))
ENV_FORWARD(mutex_free, (db_mutex_t mutex), (dbenv, mutex))
ENV_FORWARD(mutex_get_align, (uint32_t *alignp), (dbenv, alignp))
ENV_FORWARD(mutex_get_increment, (uint32_t *incrementp), (dbenv, incrementp))
ENV_FORWARD(mutex_get_max, (uint32_t *maxp), (dbenv, maxp))
ENV_FORWARD(mutex_get_tas_spins, (uint32_t *spinsp), (dbenv, spinsp))
ENV_FORWARD(mutex_lock, (db_mutex_t mutex), (dbenv, mutex))
ENV_FORWARD(mutex_set_align, (uint32_t align), (dbenv, align))
ENV_FORWARD(mutex_set_increment, (uint32_t increment), (dbenv, increment))
ENV_FORWARD(mutex_set_max, (uint32_t max), (dbenv, max))
ENV_FORWARD(mutex_set_tas_spins, (uint32_t spins), (dbenv, spins))
ENV_FORWARD(mutex_stat, (DB_MUTEX_STAT **statp, uint32_t flags),
    (dbenv, statp, flags))
ENV_FORWARD(mutex_stat_print, (uint32_t flags), (dbenv, flags))
ENV_FORWARD(mutex_unlock, (db_mutex_t mutex), (dbenv, mutex))
ENV_FORWARD(txn_checkpoint, (uint32_t kbyte, uint32_t min, uint32_t flags),
    (dbenv, kbyte, min, flags))
ENV_FORWARD(txn_stat, (DB_TXN_STAT **statp, uint32_t flags),
    (dbenv, statp, flags))
ENV_FORWARD(txn_stat_print, (uint32_t flags), (dbenv, flags))
ENV_FORWARD(get_thread_count, (uint32_t *countp), (dbenv, countp))
ENV_FORWARD(set_thread_count, (uint32_t count), (dbenv, count))

/* Replication and the replication manager. */
ENV_FORWARD(rep_elect, (uint32_t nsites, uint32_t nvotes, uint32_t flags),
    (dbenv, nsites, nvotes, flags))
ENV_FORWARD(rep_flush, (), (dbenv))
ENV_FORWARD(rep_start, (Dbt *cookie, uint32_t flags),
    (dbenv, static_cast<DBT *>(cookie), flags))
ENV_FORWARD(rep_stat, (DB_REP_STAT **statp, uint32_t flags),
    (dbenv, statp, flags))
ENV_FORWARD(rep_stat_print, (uint32_t flags), (dbenv, flags))
ENV_FORWARD(rep_get_clockskew, (uint32_t *fastp, uint32_t *slowp),
    (dbenv, fastp, slowp))
ENV_FORWARD(rep_set_clockskew, (uint32_t fast, uint32_t slow),
    (dbenv, fast, slow))
ENV_FORWARD(rep_get_limit, (uint32_t *gbytesp, uint32_t *bytesp),
    (dbenv, gbytesp, bytesp))
ENV_FORWARD(rep_set_limit, (uint32_t gbytes, uint32_t bytes),
    (dbenv, gbytes, bytes))
ENV_FORWARD(rep_set_request, (uint32_t min, uint32_t max), (dbenv, min, max))
ENV_FORWARD(rep_get_request, (uint32_t *minp, uint32_t *maxp),
    (dbenv, minp, maxp))
ENV_FORWARD(rep_set_config, (uint32_t which, int onoff),
    (dbenv, which, onoff))
ENV_FORWARD(rep_get_config, (uint32_t which, int *onoffp),
    (dbenv, which, onoffp))
ENV_FORWARD(rep_sync, (uint32_t flags), (dbenv, flags))
ENV_FORWARD(rep_get_nsites, (uint32_t *nsitesp), (dbenv, nsitesp))
ENV_FORWARD(rep_set_nsites, (uint32_t nsites), (dbenv, nsites))
ENV_FORWARD(rep_get_priority, (uint32_t *priorityp), (dbenv, priorityp))
ENV_FORWARD(rep_set_priority, (uint32_t priority), (dbenv, priority))
ENV_FORWARD(rep_get_timeout, (int which, uint32_t *timeoutp),
    (dbenv, which, timeoutp))
ENV_FORWARD(rep_set_timeout, (int which, uint32_t timeout),
    (dbenv, which, timeout))
ENV_FORWARD(repmgr_add_remote_site, (const char *host, uint16_t port,
    int *eidp, uint32_t flags), (dbenv, host, port, eidp, flags))
ENV_FORWARD(repmgr_get_ack_policy, (int *policyp), (dbenv, policyp))
ENV_FORWARD(repmgr_set_ack_policy, (int policy), (dbenv, policy))
ENV_FORWARD(repmgr_set_local_site, (const char *host, uint16_t port,
    uint32_t flags), (dbenv, host, port, flags))
ENV_FORWARD(repmgr_site_list, (uint32_t *countp, DB_REPMGR_SITE **listp),
    (dbenv, countp, listp))
ENV_FORWARD(repmgr_stat, (DB_REPMGR_STAT **statp, uint32_t flags),
    (dbenv, statp, flags))
ENV_FORWARD(repmgr_stat_print, (uint32_t flags), (dbenv, flags))

int
DbEnv::rep_process_message(Dbt *control, Dbt *rec, int id, DbLsn *ret_lsnp)
{
	DB_ENV *dbenv = get_DB_ENV();

	if (dbenv == NULL)
		return (refuse(this, "DbEnv::rep_process_message"));
	int ret = dbenv->rep_process_message(dbenv,
	    static_cast<DBT *>(control), static_cast<DBT *>(rec), id, ret_lsnp);
	// Called here explicitly because the results listed below return without passing through
	// finish, and a saved exception would otherwise stay behind for another call.
	rethrow_pending();
	// These nonzero results tell the application what became of the message; they are not
	// failures. Sent through finish, DB_REP_ISPERM, for example, would become an exception under
	// the throw policy. A new informative result of the C layer has to be added to this list.
	switch (ret) {
	case 0:
	case DB_REP_IGNORE:
	case DB_REP_ISPERM:
	case DB_REP_NEWSITE:
	case DB_REP_NOTPERM:
	case DB_REP_ELECTED_MASTER:
		return (ret);
	// Everything else is a real error and is reported by the object's policy.
	default:
		return (finish(this, ret, "DbEnv::rep_process_message"));
	}
}

int
DbEnv::repmgr_start(int nthreads, uint32_t flags)
{
	DB_ENV *dbenv = get_DB_ENV();

	if (dbenv == NULL)
		return (refuse(this, "DbEnv::repmgr_start"));
	int ret = dbenv->repmgr_start(dbenv, nthreads, flags);
	// As in rep_process_message, a saved exception must come out before the DB_REP_IGNORE
	// shortcut, which does not go through finish. Other nonzero results are reported.
	rethrow_pending();
	return (ret == DB_REP_IGNORE ? ret :
	    finish(this, ret, "DbEnv::repmgr_start"));
}

/* -------------------------------------------------------------------------
 * The operations that make or unwrap C++ objects.
 */
int
DbEnv::cdsgroup_begin(DbTxn **tid)
{
	DB_ENV *dbenv = get_DB_ENV();
	// Left unset on purpose of the C call: it holds a value only when ret is 0, which is why the
	// wrapper object is built inside that test.
	DB_TXN *txn;

	if (dbenv == NULL)
		return (refuse(this, "DbEnv::cdsgroup_begin"));
	int ret = dbenv->cdsgroup_begin(dbenv, &txn);
	// On failure *tid keeps what the caller had there. On success it is assigned before finish, so
	// the transaction can still be reached through it if finish rethrows a callback's exception.
	if (ret == 0)
		*tid = new DbTxn(txn, NULL);
	return (finish(this, ret, "DbEnv::cdsgroup_begin"));
}

int
DbEnv::txn_begin(DbTxn *pid, DbTxn **tid, uint32_t flags)
{
	DB_ENV *dbenv = get_DB_ENV();
	DB_TXN *txn;

	if (dbenv == NULL)
		return (refuse(this, "DbEnv::txn_begin"));
	// The C layer gets the parent's C transaction, while the new DbTxn is given the C++ parent
	// object, so that the parent relation exists on both levels.
	int ret = dbenv->txn_begin(dbenv, unwrap(pid), &txn, flags);
	if (ret == 0)
		*tid = new DbTxn(txn, pid);
	return (finish(this, ret, "DbEnv::txn_begin"));
}

// Fetches prepared transactions into a temporary C array and converts them one by one. The
// caller's preplist needs room for count entries, and retp must be valid; *retp is written only on
// success.
int
DbEnv::txn_recover(DbPreplist *preplist, uint32_t count, uint32_t *retp,
    uint32_t flags)
{
	DB_ENV *dbenv = get_DB_ENV();
	DB_PREPLIST *c_list;
	recover_types::out_type got;
	int ret;

	if (dbenv == NULL)
		return (refuse(this, "DbEnv::txn_recover"));
	// Refused before the allocation, so the C layer is not asked with an empty list.
	if (count == 0)
		return (finish(this, EINVAL, "DbEnv::txn_recover"));
	// The nothrow form turns a failed allocation into ENOMEM, which then follows the object's
	// error policy as other errors do; plain new would throw std::bad_alloc even under the return
	// policy.
	if ((c_list = new (std::nothrow) DB_PREPLIST[count]) == NULL)
		return (finish(this, ENOMEM, "DbEnv::txn_recover"));
	// A defined start value, so that a successful call that stores no count is taken as zero
	// transactions.
	got = 0;
	ret = dbenv->txn_recover(dbenv, c_list,
	    (recover_types::count_type)count, &got, flags);
	if (ret == 0) {
		*retp = (uint32_t)got;
		// Runs over the number found, not the number asked for. With count 10 and got 3, entries 0
		// to 2 are filled and the caller's other seven stay untouched.
		for (uint32_t i = 0; i < *retp; i++) {
			// Each entry gets a DbTxn from the heap, made without a C transaction and then
			// attached to the recovered one through imp_.
			preplist[i].txn = new DbTxn(NULL);
			preplist[i].txn->imp_ = c_list[i].txn;
			// The id is copied by value because c_list, which holds the C layer's copy, is freed
			// below.
			memcpy(preplist[i].gid, c_list[i].gid,
			    sizeof(preplist[i].gid));
		}
	}
	// Freed before finish, which may throw and would then leave the array behind.
	delete[] c_list;
	return (finish(this, ret, "DbEnv::txn_recover"));
}

int
DbEnv::memp_fcreate(DbMpoolFile **dbmfp, uint32_t flags)
{
	DB_ENV *dbenv = get_DB_ENV();
	DB_MPOOLFILE *mpf;
	int ret;

	// The missing handle shares the error path below with a failure of the C call, instead of
	// going through refuse.
	if (dbenv == NULL)
		ret = EINVAL;
	else
		ret = dbenv->memp_fcreate(dbenv, &mpf, flags);
	// Needed on its own here, as this method does not end in finish. It also runs ahead of the
	// allocation below, so an exception from a callback leaves no DbMpoolFile behind.
	rethrow_pending();
	if (ret != 0) {
		// Reported under the file class's name and with ERROR_POLICY_LAST, not with this object's
		// own policy.
		runtime_error(this, "DbMpoolFile::f_create", ret,
		    ERROR_POLICY_LAST);
		return (ret);
	}
	// The object is made only once mpf is known to be valid; on an error *dbmfp is not written.
	DbMpoolFile *obj = new DbMpoolFile();
	obj->imp_ = mpf;
	*dbmfp = obj;
	return (0);
}

int
DbEnv::log_cursor(DbLogc **cursorp, uint32_t flags)
{
	DB_ENV *dbenv = get_DB_ENV();
	DB_LOGC *logc;

	if (dbenv == NULL)
		return (refuse(this, "DbEnv::log_cursor"));
	int ret = dbenv->log_cursor(dbenv, &logc, flags);
	// No wrapper is allocated, unlike for transactions: the C cursor itself is viewed as a DbLogc.
	// That works only while DbLogc derives from DB_LOGC and adds no data or virtual functions of
	// its own.
	if (ret == 0)
		*cursorp = static_cast<DbLogc *>(logc);
	return (finish(this, ret, "DbEnv::log_cursor"));
}

int
DbEnv::lock_get(uint32_t locker, uint32_t flags, Dbt *obj,
    db_lockmode_t mode, DbLock *lock)
{
	DB_ENV *dbenv = get_DB_ENV();

	if (dbenv == NULL)
		return (refuse(this, "DbEnv::lock_get"));
	// The C layer fills the lock structure inside the caller's DbLock directly, so lock must not
	// be NULL.
	int ret = dbenv->lock_get(dbenv, locker, flags,
	    static_cast<DBT *>(obj), mode, &lock->lock_);
	// This method reports through runtime_error_lock_get, which carries the lock request's
	// details, so it has to do the rethrow that finish would otherwise do. The index -1 in the
	// report says that the request was not part of a list.
	rethrow_pending();
	if (ret != 0)
		runtime_error_lock_get(this, "DbEnv::lock_get", ret,
		    DB_LOCK_OP_GET, mode, obj, *lock, -1, error_policy());
	return (ret);
}

int
DbEnv::lock_vec(uint32_t locker, uint32_t flags, DB_LOCKREQ list[],
    int nlist, DB_LOCKREQ **elistp)
{
	DB_ENV *dbenv = get_DB_ENV();
	// A local is passed instead of elistp, because the error report needs the failed request even
	// when the caller is not interested in it. NULL means that the C layer named none.
	DB_LOCKREQ *failed = NULL;

	if (dbenv == NULL)
		return (refuse(this, "DbEnv::lock_vec"));
	int ret = dbenv->lock_vec(dbenv, locker, flags, list, nlist, &failed);
	// The caller's pointer is written only if a request was named; otherwise it keeps its old
	// value, so a caller that tests it should set it to NULL first. This comes before the rethrow
	// and the report, either of which may throw.
	if (elistp != NULL && failed != NULL)
		*elistp = failed;
	rethrow_pending();
	// On failure the report names the request by its place in the list. With nlist 5 and failed
	// equal to list + 2, the index is 2, and the operation, mode, object and lock are taken from
	// that entry. A pointer outside the array is not used to compute an index.
	if (ret == 0)
		return (0);
	/*
	 * A request is named only once the C layer processed one; a failure
	 * before that (refused arguments) reports no request at index -1.
	 */
	if (failed == NULL || failed < list || failed >= list + nlist)
		runtime_error_lock_get(this, "DbEnv::lock_vec", ret,
		    DB_LOCK_OP_GET, DB_LOCK_NG, NULL, DbLock(), -1,
		    error_policy());
	else
		runtime_error_lock_get(this, "DbEnv::lock_vec", ret,
		    failed->op, failed->mode, Dbt::get_Dbt(failed->obj),
		    DbLock(failed->lock), (int)(failed - list),
		    error_policy());
	return (ret);
}

/* -------------------------------------------------------------------------
 * Application error output and log messages.
 */
void
DbEnv::err(int error, const char *format, ...)
{
	va_list ap;

	va_start(ap, format);
	// The variable arguments are used up here and the rest works on a finished string, so the C
	// layer does not need a va_list.
	std::string text = format_text(format, ap);
	va_end(ap);
	env_error_line(get_DB_ENV(), error, true, text);
	// Writing the line can run the application's error callback. If that threw, the exception was
	// saved by the intercept and is let out here, after the C function has returned.
	rethrow_pending();
}

void
DbEnv::errx(const char *format, ...)
{
	va_list ap;

	va_start(ap, format);
	std::string text = format_text(format, ap);
	va_end(ap);
	// The error number 0 is a filler: with_text is false, so it is not looked at.
	env_error_line(get_DB_ENV(), 0, false, text);
	rethrow_pending();
}

int
DbEnv::log_printf(DbTxn *txn, const char *format, ...)
{
	DB_ENV *dbenv = get_DB_ENV();
	va_list ap;

	// This method reports nothing: a missing handle and a failed C call both come back as the
	// return value alone, under either policy. An exception from a callback is still rethrown.
	if (dbenv == NULL)
		return (EINVAL);
	va_start(ap, format);
	std::string text = format_text(format, ap);
	va_end(ap);
	// The record text is complete already and goes through "%s", so percent signs in it reach the
	// log as they are.
	int ret = dbenv->log_printf(dbenv, unwrap(txn), "%s", text.c_str());
	rethrow_pending();
	return (ret);
}

/* -------------------------------------------------------------------------
 * Static helpers.
 */
char *
DbEnv::version(int *major, int *minor, int *patch)
{
	return (db_version(major, minor, patch));
}

int
DbEnv::log_compare(const DbLsn *lsn0, const DbLsn *lsn1)
{
	// The leading :: is needed. Without it the name would be looked up in the class first and find
	// this member, which would call itself.
	return (::log_compare(lsn0, lsn1));
}

bool
DbEnv::is_bigendian()
{
	DB_ENV *dbenv = get_DB_ENV();

	if (dbenv == NULL) {
		(void)refuse(this, "DbEnv::is_bigendian");
		// Reached under the return policy only. The false is a filler then, not a statement about
		// the byte order, as the return type leaves no room for an error.
		return (false);
	}
	return (dbenv->is_bigendian() != 0);
}

/* -------------------------------------------------------------------------
 * Callbacks: the setters keep the C++ function and install the
 * trampoline (or NULL); the getters hand back the C++ function.
 */
#define	ENV_SET_CALLBACK(setter, member, type, tramp, report)		\
int									\
DbEnv::setter(type fn)							\
{									\
	DB_ENV *dbenv = get_DB_ENV();					\
	if (dbenv == NULL)						\
		return (refuse(this, "DbEnv::" #setter));		\
	member = fn;							\
	int ret = dbenv->setter(dbenv, fn == NULL ? NULL : tramp);	\
	if (report)							\
		return (finish(this, ret, "DbEnv::" #setter));		\
	rethrow_pending();						\
	return (ret);							\
}

// Reads the object's member and does not ask the C handle, which knows just the trampoline. It
// therefore works without a handle, always returns 0, and skips the store for a NULL fnp.
#define	ENV_GET_CALLBACK(getter, member, type)				\
int									\
DbEnv::getter(type *fnp)						\
{									\
	if (fnp != NULL)						\
		*fnp = member;						\
	return (0);							\
}

// The member is stored before the C setter runs, so the trampoline finds the function as soon as
// it is installed. After set_feedback(f), a C feedback call goes through cxx_feedback and
// _feedback_intercept to f(env, opcode, pct). The last argument chooses the error handling: false
// returns the C code without a report, true goes through finish.
ENV_SET_CALLBACK(set_feedback, feedback_callback_, feedback_fcn_type,
    cxx_feedback, false)
ENV_SET_CALLBACK(set_paniccall, paniccall_callback_, paniccall_fcn_type,
    cxx_paniccall, false)
ENV_SET_CALLBACK(set_event_notify, event_func_callback_,
    event_notify_fcn_type, cxx_event_func, false)
ENV_SET_CALLBACK(set_app_dispatch, app_dispatch_callback_,
    app_dispatch_fcn_type, cxx_app_dispatch, true)
ENV_SET_CALLBACK(set_isalive, isalive_callback_, isalive_fcn_type,
    cxx_isalive, true)
ENV_SET_CALLBACK(set_thread_id, thread_id_callback_, thread_id_fcn_type,
    cxx_thread_id, true)
ENV_SET_CALLBACK(set_thread_id_string, thread_id_string_callback_,
    thread_id_string_fcn_type, cxx_thread_id_string, true)

ENV_GET_CALLBACK(get_feedback, feedback_callback_, feedback_fcn_type)
ENV_GET_CALLBACK(get_app_dispatch, app_dispatch_callback_,
    app_dispatch_fcn_type)
ENV_GET_CALLBACK(get_isalive, isalive_callback_, isalive_fcn_type)
ENV_GET_CALLBACK(get_thread_id_fn, thread_id_callback_, thread_id_fcn_type)
ENV_GET_CALLBACK(get_thread_id_string_fn, thread_id_string_callback_,
    thread_id_string_fcn_type)

int
DbEnv::rep_set_transport(int myid, rep_send_fcn_type fn)
{
	DB_ENV *dbenv = get_DB_ENV();

	if (dbenv == NULL)
		return (refuse(this, "DbEnv::rep_set_transport"));
	// Written out by hand because the C setter also takes myid, for which the macro has no place.
	// The order is the macro's: first the member, then the trampoline.
	rep_send_callback_ = fn;
	int ret = dbenv->rep_set_transport(dbenv, myid,
	    fn == NULL ? NULL : cxx_rep_send);
	return (finish(this, ret, "DbEnv::rep_set_transport"));
}

void
DbEnv::get_errcall(error_fcn_type *fnp)
{
	if (fnp != NULL)
		*fnp = error_callback_;
}

void
DbEnv::set_errcall(error_fcn_type fn)
{
	DB_ENV *dbenv = get_DB_ENV();

	// Callback and stream exclude each other, as both are served by the same trampoline and the
	// last setter wins. Clearing the stream here also means that a NULL fn turns error output
	// through the object off completely.
	error_stream_ = NULL;
	error_callback_ = fn;
	// Without a handle the choice is stored in the object and no error is reported, since the
	// method has no result to give.
	if (dbenv != NULL)
		dbenv->set_errcall(dbenv, fn == NULL ? NULL : cxx_stream_error);
}

std::ostream *
DbEnv::get_error_stream()
{
	return (error_stream_);
}

void
DbEnv::set_error_stream(std::ostream *stream)
{
	DB_ENV *dbenv = get_DB_ENV();

	// The counterpart of set_errcall: the callback has to be cleared, because
	// _stream_error_function prefers it and the stream would get nothing. The object stores just
	// the address, so the stream must outlive its use here and remains the caller's to destroy.
	error_callback_ = NULL;
	error_stream_ = stream;
	if (dbenv != NULL)
		dbenv->set_errcall(dbenv,
		    stream == NULL ? NULL : cxx_stream_error);
}

void
DbEnv::get_msgcall(message_fcn_type *fnp)
{
	if (fnp != NULL)
		*fnp = message_callback_;
}

void
DbEnv::set_msgcall(message_fcn_type fn)
{
	DB_ENV *dbenv = get_DB_ENV();

	// Messages follow the same rule as errors, with their own pair of members: setting one kind
	// clears the other, and NULL removes the trampoline from the handle.
	message_stream_ = NULL;
	message_callback_ = fn;
	if (dbenv != NULL)
		dbenv->set_msgcall(dbenv, fn == NULL ? NULL : cxx_stream_message);
}

std::ostream *
DbEnv::get_message_stream()
{
	return (message_stream_);
}

void
DbEnv::set_message_stream(std::ostream *stream)
{
	DB_ENV *dbenv = get_DB_ENV();

	// Cleared first because a callback still set would take the messages before the stream. The
	// caller keeps ownership of the stream.
	message_callback_ = NULL;
	message_stream_ = stream;
	if (dbenv != NULL)
		dbenv->set_msgcall(dbenv,
		    stream == NULL ? NULL : cxx_stream_message);
}

/* -------------------------------------------------------------------------
 * Intercepts.  Each finds its object through the handle; a missing object
 * or callback is reported with EINVAL.  Nothing leaves them by exception:
 * what is thrown inside (the application's exception, or the report's
 * under the throw policy) is kept for the wrapper that called the C
 * layer, and the C code gets the answer given after the catch.
 */
#define	INTERCEPT_FIND(name, nullcheck)					\
	DbEnv *cxxenv = get_DbEnv(dbenv);				\
	if (cxxenv == NULL) {						\
		runtime_error(NULL, "DbEnv::" name, EINVAL,		\
		    ERROR_POLICY_LAST);					\
		break;							\
	}								\
	if (nullcheck) {						\
		runtime_error(cxxenv, "DbEnv::" name, EINVAL,		\
		    cxxenv->error_policy());				\
		break;							\
	}

void
DbEnv::_feedback_intercept(DB_ENV *dbenv, int opcode, int pct)
{
	try {
		// The loop runs once and exists for the macro: its break statements leave the block and
		// skip the callback after a report that returned. Without the loop they would not compile.
		do {
			INTERCEPT_FIND("feedback_callback",
			    cxxenv->feedback_callback_ == NULL)
			cxxenv->feedback_callback_(cxxenv, opcode, pct);
		} while (0);
	} catch (...) {
		// Must be called inside the handler, where the current exception still exists to be saved.
		// Returning normally afterwards lets the C frames above finish their own cleanup before
		// the wrapper rethrows.
		save_pending();
	}
}

void
DbEnv::_paniccall_intercept(DB_ENV *dbenv, int error)
{
	try {
		do {
			INTERCEPT_FIND("paniccall_callback",
			    cxxenv->paniccall_callback_ == NULL)
			cxxenv->paniccall_callback_(cxxenv, error);
		} while (0);
	} catch (...) {
		// The report of a missing callback can end here as well: under the throw policy
		// runtime_error throws, and that exception takes the same way as one from the application.
		save_pending();
	}
}

void
DbEnv::_event_func_intercept(DB_ENV *dbenv, uint32_t event, void *info)
{
	// The info pointer is passed to the callback as it came; what it points to depends on the
	// event.
	try {
		do {
			INTERCEPT_FIND("event_func_callback",
			    cxxenv->event_func_callback_ == NULL)
			cxxenv->event_func_callback_(cxxenv, event, info);
		} while (0);
	} catch (...) {
		save_pending();
	}
}

int
DbEnv::_app_dispatch_intercept(DB_ENV *dbenv, DBT *dbt, DB_LSN *lsn,
    db_recops op)
{
	try {
		do {
			// On the normal path the callback's own result is returned from inside the loop and
			// becomes the C layer's result. The DBT and DB_LSN are viewed as their C++ classes in
			// place, not copied, so changes made by the callback are seen by the C code.
			INTERCEPT_FIND("app_dispatch_callback",
			    cxxenv->app_dispatch_callback_ == NULL)
			return (cxxenv->app_dispatch_callback_(cxxenv,
			    Dbt::get_Dbt(dbt), static_cast<DbLsn *>(lsn), op));
		} while (0);
	} catch (...) {
		save_pending();
	}
	// Reached by a break after a report and by the catch. The C layer must see a failure in both
	// cases, since a 0 would claim that the record had been handled.
	return (EINVAL);
}

int
DbEnv::_isalive_intercept(DB_ENV *dbenv, db_pid_t pid, db_threadid_t thrid,
    uint32_t flags)
{
	try {
		do {
			INTERCEPT_FIND("isalive_callback", false)
			return (cxxenv->isalive_callback_(cxxenv, pid, thrid,
			    flags));
		} while (0);
		return (0);
	} catch (...) {
		// Control continues below the handler to the answer for a failed callback.
		save_pending();
	}
	/*
	 * A callback that failed told nothing: the thread counts as alive,
	 * so that a failure check does not clean up after a live one.
	 */
	return (1);
}

int
DbEnv::_rep_send_intercept(DB_ENV *dbenv, const DBT *cntrl, const DBT *data,
    const DB_LSN *lsn, int id, uint32_t flags)
{
	try {
		do {
			INTERCEPT_FIND("rep_send_callback", false)
			return (cxxenv->rep_send_callback_(cxxenv,
			    Dbt::get_const_Dbt(cntrl), Dbt::get_const_Dbt(data),
			    static_cast<const DbLsn *>(lsn), id, flags));
		} while (0);
	} catch (...) {
		save_pending();
	}
	// Replication is told that the send failed, so a message is not counted as sent when the
	// callback did not complete.
	return (EINVAL);
}

// There is no return value: the callback writes its answer straight into the C caller's variables
// through pidp and thridp.
void
DbEnv::_thread_id_intercept(DB_ENV *dbenv, db_pid_t *pidp,
    db_threadid_t *thridp)
{
	try {
		do {
			INTERCEPT_FIND("thread_id_callback", false)
			cxxenv->thread_id_callback_(cxxenv, pidp, thridp);
		} while (0);
	} catch (...) {
		save_pending();
	}
}

// The result is normally the pointer the callback returns, which may or may not be buf. The
// fallback below uses buf, the C caller's own storage, so nothing has to be freed.
char *
DbEnv::_thread_id_string_intercept(DB_ENV *dbenv, db_pid_t pid,
    db_threadid_t thrid, char *buf)
{
	try {
		do {
			INTERCEPT_FIND("thread_id_string_callback", false)
			return (cxxenv->thread_id_string_callback_(cxxenv, pid,
			    thrid, buf));
		} while (0);
	} catch (...) {
		save_pending();
	}
	/* The C callers print the result: an empty text, never NULL. */
	if (buf != NULL)
		buf[0] = '\0';
	return (buf);
}

// Gets each error line from the C layer and hands it to the callback if there is one, else to the
// stream. If neither is set, the line is dropped.
void
DbEnv::_stream_error_function(const DB_ENV *dbenv, const char *prefix,
    const char *message)
{
	try {
		// The C layer passes a const handle here, so the object is const too, and the callback
		// gets it as such.
		const DbEnv *cxxenv = get_const_DbEnv(dbenv);
		if (cxxenv == NULL) {
			// There is no object to ask for a policy, so the last one set applies. If that means
			// throwing, the catch below saves the exception.
			runtime_error(NULL, "DbEnv::stream_error", EINVAL,
			    ERROR_POLICY_LAST);
			return;
		}
		if (cxxenv->error_callback_ != NULL)
			cxxenv->error_callback_(cxxenv, prefix, message);
		else if (cxxenv->error_stream_ != NULL) {
			std::ostream &out = *cxxenv->error_stream_;
			// The prefix may be NULL and is then left out with its separator. With prefix "app"
			// and message "disk full" the stream gets "app: disk full"; without a prefix, just
			// "disk full".
			if (prefix != NULL)
				out << prefix << ": ";
			if (message != NULL)
				out << message;
			// The newline is added here because the C layer's text comes without one. The stream
			// is not flushed; that is left to its owner.
			out << "\n";
		}
	} catch (...) {
		// A stream set to throw on write errors ends here too, not just a callback that throws.
		save_pending();
	}
}

// The message counterpart of _stream_error_function: the callback has priority over the stream,
// but there is no prefix to write.
void
DbEnv::_stream_message_function(const DB_ENV *dbenv, const char *message)
{
	try {
		const DbEnv *cxxenv = get_const_DbEnv(dbenv);
		if (cxxenv == NULL) {
			runtime_error(NULL, "DbEnv::stream_message", EINVAL,
			    ERROR_POLICY_LAST);
			return;
		}
		if (cxxenv->message_callback_ != NULL)
			cxxenv->message_callback_(cxxenv, message);
		else if (cxxenv->message_stream_ != NULL) {
			std::ostream &out = *cxxenv->message_stream_;
			// A NULL message must not reach operator<<, for which a null character pointer is
			// undefined; the stream then gets an empty line.
			if (message != NULL)
				out << message;
			out << "\n";
		}
	} catch (...) {
		save_pending();
	}
}
