/*
 * cxx/cxx_except.cpp --
 *	The exceptions of the C++ interface, the three reporting functions
 *	every wrapper ends in, and the process-wide policy they fall back on.
 *
 *	A report with the return policy does nothing: the wrapper returns the
 *	code.  With the throw policy it throws the exception of the code's
 *	class, carrying the caller's name and the environment.
 */
#include "cxx_int.h"

#include <new>

namespace kestrel_cxx {
// Starts as ERROR_POLICY_LAST, which is not ERROR_POLICY_THROW, so until another value is stored
// here a report that falls back on it just returns.
std::atomic<int> last_error_policy(ERROR_POLICY_LAST);
thread_local std::exception_ptr pending;

std::string
format_text(const char *format, va_list ap)
{
	char buf[512];
	va_list again;

	// The first vsnprintf consumes ap, so the second pass over a long text needs its own copy.
	// Every path below must end that copy with va_end.
	va_copy(again, ap);
	int n = vsnprintf(buf, sizeof(buf), format, ap);
	if (n < 0) {
		va_end(again);
		return (std::string());
	}
	// The count n leaves out the terminator, so 511 characters still fit in buf while 512 do not.
	// In that case the string is made 513 bytes long for the second pass, then cut back to 512 to
	// drop the terminator.
	if ((size_t)n < sizeof(buf)) {
		va_end(again);
		return (std::string(buf, (size_t)n));
	}
	std::string text((size_t)n + 1, '\0');
	(void)vsnprintf(&text[0], text.size(), format, again);
	va_end(again);
	text.resize((size_t)n);
	return (text);
}
} // namespace kestrel_cxx

using kestrel_cxx::last_error_policy;

/* The longest text an exception carries; longer ones are cut. */
#define	DB_CXX_TEXT_MAX	1023

namespace {

/*
 * Appends piece at *posp of buf (DB_CXX_TEXT_MAX + 1 bytes), filling what
 * room is left; the position always moves by the whole piece, so pieces
 * past the end leave no trace.
 */
void
text_append(char *buf, size_t *posp, const char *piece)
{
	size_t len = strlen(piece);
	if (*posp < DB_CXX_TEXT_MAX) {
		// With *posp at 1020 and a piece of 10 characters, room is 3: three characters are copied
		// and the position becomes 1030, so later pieces are skipped. strncpy adds no terminator
		// when the piece fills the room, which is why describe writes the last byte itself.
		size_t room = DB_CXX_TEXT_MAX - *posp;
		strncpy(buf + *posp, piece, room);
	}
	*posp += len;
}

// The copy comes from new[] and belongs to the caller, so it must be freed with delete[].
char *
text_dup(const char *text)
{
	size_t len = strlen(text);
	char *copy = new char[len + 1];
	memcpy(copy, text, len + 1);
	return (copy);
}

/* The policy a report uses. */
int
resolve_policy(int policy)
{
	// The relaxed load is atomic but orders no other memory, so nothing else may be assumed
	// visible because this value was seen.
	return (policy == ERROR_POLICY_LAST ?
	    last_error_policy.load(std::memory_order_relaxed) : policy);
}

} // namespace

// err_ is set before describe runs because describe reads it to choose the text. what_ is NULL
// until describe stores the finished copy.
DbException::DbException(int err) : what_(NULL), err_(err), env_(NULL)
{
	describe(NULL, NULL);
}

DbException::DbException(const char *description)
    : what_(NULL), err_(0), env_(NULL)
{
	describe(NULL, description);
}

// The text becomes the description, ": " and the message of err; with err 0 only the description
// is left.
DbException::DbException(const char *description, int err)
    : what_(NULL), err_(err), env_(NULL)
{
	describe(NULL, description);
}

DbException::DbException(const char *prefix, const char *description,
    int err) : what_(NULL), err_(err), env_(NULL)
{
	describe(prefix, description);
}

// Each copy owns its own text, because every destructor frees what_. The environment is only
// pointed to, and throwing an exception object carries it along through this constructor.
DbException::DbException(const DbException &that)
    : std::exception(that), what_(text_dup(that.what_)), err_(that.err_),
      env_(that.env_)
{
}

DbException &
DbException::operator=(const DbException &that)
{
	if (this != &that) {
		// The duplicate is made before any member changes, so a failed allocation leaves this
		// exception as it was.
		char *text = text_dup(that.what_);
		err_ = that.err_;
		delete[] what_;
		what_ = text;
	}
	return (*this);
}

DbException::~DbException() noexcept
{
	delete[] what_;
}

// The text belongs to the exception and is valid until the object is assigned to or destroyed.
const char *
DbException::what() const noexcept
{
	return (what_);
}

int
DbException::get_errno() const
{
	return (err_);
}

DbEnv *
DbException::get_env() const
{
	return (env_);
}

void
DbException::set_env(DbEnv *env)
{
	env_ = env;
}

// Builds "prefix: description: message", leaving out absent parts and their separators. With no
// prefix, no description and err_ 0 the result is an empty string, so a constructed exception has
// a text that is not NULL. It frees no earlier what_, so it is for constructors only.
void
DbException::describe(const char *prefix, const char *description)
{
	char buf[DB_CXX_TEXT_MAX + 1];
	size_t pos = 0;

	memset(buf, 0, sizeof(buf));
	if (prefix != NULL) {
		text_append(buf, &pos, prefix);
		text_append(buf, &pos, ": ");
	}
	if (description != NULL) {
		text_append(buf, &pos, description);
		if (err_ != 0)
			text_append(buf, &pos, ": ");
	}
	if (err_ != 0)
		text_append(buf, &pos, db_strerror(err_));
	buf[DB_CXX_TEXT_MAX] = '\0';
	what_ = text_dup(buf);
}

#define	MEMORY_TEXT	"Dbt not large enough for available data"

// The code is fixed at DB_BUFFER_SMALL. The Dbt is borrowed, so the pointer is useful only as long
// as the caller's object lives.
DbMemoryException::DbMemoryException(Dbt *dbt)
    : DbException(MEMORY_TEXT, DB_BUFFER_SMALL), dbt_(dbt)
{
}

DbMemoryException::DbMemoryException(const char *prefix, Dbt *dbt)
    : DbException(prefix, MEMORY_TEXT, DB_BUFFER_SMALL), dbt_(dbt)
{
}

DbMemoryException::DbMemoryException(const DbMemoryException &that)
    : DbException(that), dbt_(that.dbt_)
{
}

DbMemoryException &
DbMemoryException::operator=(const DbMemoryException &that)
{
	if (this != &that) {
		// The base goes first because its allocation may fail; dbt_ then still matches the old
		// text.
		DbException::operator=(that);
		dbt_ = that.dbt_;
	}
	return (*this);
}

DbMemoryException::~DbMemoryException() noexcept
{
}

Dbt *
DbMemoryException::get_dbt() const
{
	return (dbt_);
}

/* The subclasses that add nothing but their code. */
#define	PLAIN_EXCEPTION(cls, code)					\
cls::cls(const char *description) : DbException(description, code) {}	\
cls::cls(const cls &that) : DbException(that) {}			\
cls &									\
cls::operator=(const cls &that)						\
{									\
	DbException::operator=(that);					\
	return (*this);							\
}									\
cls::~cls() noexcept {}

// Each class is tied to one code, so a handler can rely on the class or on get_errno alike. A
// class added here also needs its own case in runtime_error, or its code is thrown as a plain
// DbException.
PLAIN_EXCEPTION(DbDeadlockException, DB_LOCK_DEADLOCK)
PLAIN_EXCEPTION(DbRepHandleDeadException, DB_REP_HANDLE_DEAD)
PLAIN_EXCEPTION(DbRunRecoveryException, DB_RUNRECOVERY)

DbLockNotGrantedException::DbLockNotGrantedException(const char *description)
    : DbException(description, DB_LOCK_NOTGRANTED), op_(DB_LOCK_OP_GET),
      mode_(DB_LOCK_NG), obj_(NULL), lock_(NULL), index_(0)
{
}

// Keeps a heap copy of the lock, which the exception owns, but only the address of obj, which
// stays the caller's.
DbLockNotGrantedException::DbLockNotGrantedException(const char *prefix,
    db_lockop_t op, db_lockmode_t mode, const Dbt *obj, const DbLock lock,
    int index)
    : DbException(prefix, DbEnv::strerror(DB_LOCK_NOTGRANTED),
      DB_LOCK_NOTGRANTED), op_(op), mode_(mode), obj_(obj),
      lock_(new DbLock(lock)), index_(index)
{
}

DbLockNotGrantedException::DbLockNotGrantedException(
    const DbLockNotGrantedException &that)
    : DbException(that), op_(that.op_), mode_(that.mode_), obj_(that.obj_),
      lock_(that.lock_ == NULL ? NULL : new DbLock(*that.lock_)),
      index_(that.index_)
{
}

DbLockNotGrantedException &
DbLockNotGrantedException::operator=(const DbLockNotGrantedException &that)
{
	if (this != &that) {
		DbLock *copy = that.lock_ == NULL ? NULL : new DbLock(*that.lock_);
		DbException::operator=(that);
		op_ = that.op_;
		mode_ = that.mode_;
		obj_ = that.obj_;
		// The old lock is freed only after its replacement exists. A source without a lock leaves
		// NULL here, and deleting NULL does nothing.
		delete lock_;
		lock_ = copy;
		index_ = that.index_;
	}
	return (*this);
}

DbLockNotGrantedException::~DbLockNotGrantedException() noexcept
{
	delete lock_;
}

db_lockop_t DbLockNotGrantedException::get_op() const { return (op_); }
db_lockmode_t DbLockNotGrantedException::get_mode() const { return (mode_); }
const Dbt *DbLockNotGrantedException::get_obj() const { return (obj_); }
// The lock stays owned by the exception and must not be deleted by the caller; it is NULL when the
// exception was built from a description alone.
DbLock *DbLockNotGrantedException::get_lock() const { return (lock_); }
int DbLockNotGrantedException::get_index() const { return (index_); }

const char *
DbEnv::strerror(int error)
{
	return (db_strerror(error));
}

// Returns normally unless the resolved policy is to throw, so callers must still return their code
// afterwards. A throw uses the static type of its operand, hence one block per class: throwing
// through a DbException reference would lose the subclass.
void
DbEnv::runtime_error(DbEnv *env, const char *caller, int error, int policy)
{
	if (resolve_policy(policy) != ERROR_POLICY_THROW)
		return;
	switch (error) {
	case DB_LOCK_DEADLOCK: {
		DbDeadlockException e(caller);
		e.set_env(env);
		throw e;
	}
	// This path knows nothing of the lock request, so the exception has a NULL object and lock and
	// index 0. Callers that have these details use runtime_error_lock_get.
	case DB_LOCK_NOTGRANTED: {
		DbLockNotGrantedException e(caller);
		e.set_env(env);
		throw e;
	}
	case DB_REP_HANDLE_DEAD: {
		DbRepHandleDeadException e(caller);
		e.set_env(env);
		throw e;
	}
	case DB_RUNRECOVERY: {
		DbRunRecoveryException e(caller);
		e.set_env(env);
		throw e;
	}
	default: {
		DbException e(caller, error);
		e.set_env(env);
		throw e;
	}
	}
}

// Takes no error code because the exception class implies DB_BUFFER_SMALL; callers must have
// checked for that code first.
void
DbEnv::runtime_error_dbt(DbEnv *env, const char *caller, Dbt *dbt,
    int policy)
{
	if (resolve_policy(policy) != ERROR_POLICY_THROW)
		return;
	DbMemoryException e(caller, dbt);
	e.set_env(env);
	throw e;
}

void
DbEnv::runtime_error_lock_get(DbEnv *env, const char *caller, int error,
    db_lockop_t op, db_lockmode_t mode, Dbt *obj, DbLock lock, int index,
    int policy)
{
	if (error != DB_LOCK_NOTGRANTED) {
		// The policy is passed on unresolved, since runtime_error resolves it itself.
		runtime_error(env, caller, error, policy);
		return;
	}
	if (resolve_policy(policy) != ERROR_POLICY_THROW)
		return;
	DbLockNotGrantedException e(caller, op, mode, obj, lock, index);
	e.set_env(env);
	throw e;
}
