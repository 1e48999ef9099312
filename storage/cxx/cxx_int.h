/*
 * cxx/cxx_int.h --
 *	What the files of the C++ interface share: the process-wide error
 *	policy, the exception an application callback left for its wrapper
 *	to rethrow, the unwrapping of possibly-null objects and the
 *	formatting of printf-style texts.
 *
 *	Files:
 *	cxx_except.cpp	exceptions, reporting, the policy, the pending slot
 *	cxx_env.cpp	DbEnv: construction, callbacks, streams, operations
 *	cxx_db.cpp	Db
 *	cxx_dbc.cpp	Dbc
 *	cxx_txn.cpp	DbTxn
 *	cxx_seq.cpp	DbSequence
 *	cxx_mpool.cpp	DbMpoolFile, DbLock, DbLogc
 *	cxx_multiple.cpp the bulk-buffer builders
 */
#ifndef CXX_INT_H
#define CXX_INT_H

#include "kdb_int.h"
#include "kestrel48d_cxx.h"

#include <atomic>
#include <cstdarg>
#include <exception>
#include <string>

namespace kestrel_cxx {

/*
 * The policy of the DbEnv initialised last in the process, read by every
 * report made with ERROR_POLICY_LAST.  Atomic, because any thread may
 * construct an environment while others report.
 */
extern std::atomic<int> last_error_policy;

/*
 * The exception an application callback threw while the C layer was
 * running on this thread.  An intercept keeps the first one (later ones
 * of the same C call are dropped) and answers the C code with an error;
 * the wrapper that made the C call rethrows it once the call returned.
 */
extern thread_local std::exception_ptr pending;

/* Keeps the exception being handled; called from a catch (...) block. */
inline void
save_pending() noexcept
{
	if (!pending)
		pending = std::current_exception();
}

/* Rethrows what a callback left, if anything. */
inline void
rethrow_pending()
{
	if (__builtin_expect(static_cast<bool>(pending), 0)) {
		std::exception_ptr e = pending;
		pending = nullptr;
		std::rethrow_exception(e);
	}
}

/* Forgets what a callback left: for calls that must not throw. */
inline void
drop_pending() noexcept
{
	pending = nullptr;
}

/* The DbEnv of an internal ENV record, or NULL. */
inline DbEnv *
cxx_env_of(const ENV *env)
{
	return (env == NULL ? NULL : DbEnv::get_DbEnv(env->dbenv));
}

/* The C transaction of a possibly-null DbTxn. */
inline DB_TXN *
unwrap(DbTxn *txn)
{
	return (txn == NULL ? NULL : txn->get_DB_TXN());
}

/* The text of a printf format and its arguments. */
std::string format_text(const char *format, va_list ap);

} // namespace kestrel_cxx

#endif /* !CXX_INT_H */
