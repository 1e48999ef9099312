/*
 * cxx/cxx_mpool.cpp --
 *	DbMpoolFile, DbLock and DbLogc.  None has a policy of its own: their
 *	failures are reported by the policy of the DbEnv made last.
 */
#include "cxx_int.h"

using kestrel_cxx::cxx_env_of;
using kestrel_cxx::rethrow_pending;

/* -------------------------------------------------------------------------
 * DbMpoolFile.  Without a handle every method returns EINVAL, reported
 * without an environment.
 */
DbMpoolFile::DbMpoolFile() : imp_(NULL)
{
}

// Does not close the C handle: close does that and then deletes the object.
DbMpoolFile::~DbMpoolFile()
{
}

DB_MPOOLFILE *
DbMpoolFile::get_DB_MPOOLFILE()
{
	return (imp_);
}

const DB_MPOOLFILE *
DbMpoolFile::get_const_DB_MPOOLFILE() const
{
	return (imp_);
}

namespace {

// A callback's exception comes before the return code, because that code may be no more than the
// intercept's answer to the C layer. The environment is read from mpf after the C call, so this
// may serve only calls that leave the handle alive.
int
mpf_finish(DB_MPOOLFILE *mpf, int ret, const char *caller)
{
	rethrow_pending();
	if (ret != 0)
		DbEnv::runtime_error(mpf == NULL ? NULL : cxx_env_of(mpf->env),
		    caller, ret, ERROR_POLICY_LAST);
	return (ret);
}

} // namespace

// The args list names the macro's local mpf, since the C methods take their handle as first
// argument. For example, set_ftype calls mpf->set_ftype(mpf, ftype) and reports as
// "DbMpoolFile::set_ftype"; without a handle the C call is not evaluated and EINVAL is passed on.
#define	MPF_FORWARD(name, params, args)					\
int									\
DbMpoolFile::name params						\
{									\
	DB_MPOOLFILE *mpf = get_DB_MPOOLFILE();				\
	return (mpf_finish(mpf, mpf == NULL ? EINVAL : mpf->name args,	\
	    "DbMpoolFile::" #name));					\
}

MPF_FORWARD(open, (const char *file, uint32_t flags, int mode,
    size_t pagesize), (mpf, file, flags, mode, pagesize))
MPF_FORWARD(put, (void *pgaddr, DB_CACHE_PRIORITY priority, uint32_t flags),
    (mpf, pgaddr, priority, flags))
MPF_FORWARD(sync, (), (mpf))
MPF_FORWARD(get_clear_len, (uint32_t *lenp), (mpf, lenp))
MPF_FORWARD(set_clear_len, (uint32_t len), (mpf, len))
MPF_FORWARD(get_fileid, (uint8_t *fileid), (mpf, fileid))
MPF_FORWARD(set_fileid, (uint8_t *fileid), (mpf, fileid))
MPF_FORWARD(get_flags, (uint32_t *flagsp), (mpf, flagsp))
MPF_FORWARD(set_flags, (uint32_t flags, int onoff), (mpf, flags, onoff))
MPF_FORWARD(get_ftype, (int *ftypep), (mpf, ftypep))
MPF_FORWARD(set_ftype, (int ftype), (mpf, ftype))
MPF_FORWARD(get_last_pgno, (db_pgno_t *pgnop), (mpf, pgnop))
MPF_FORWARD(get_lsn_offset, (int32_t *offsetp), (mpf, offsetp))
MPF_FORWARD(set_lsn_offset, (int32_t offset), (mpf, offset))
MPF_FORWARD(get_maxsize, (uint32_t *gbytesp, uint32_t *bytesp),
    (mpf, gbytesp, bytesp))
MPF_FORWARD(set_maxsize, (uint32_t gbytes, uint32_t bytes),
    (mpf, gbytes, bytes))
MPF_FORWARD(get_pgcookie, (DBT *dbt), (mpf, dbt))
MPF_FORWARD(set_pgcookie, (DBT *dbt), (mpf, dbt))
MPF_FORWARD(get_priority, (DB_CACHE_PRIORITY *priorityp), (mpf, priorityp))
MPF_FORWARD(set_priority, (DB_CACHE_PRIORITY priority), (mpf, priority))

int
DbMpoolFile::get(db_pgno_t *pgnoaddr, DbTxn *txn, uint32_t flags,
    void *pagep)
{
	DB_MPOOLFILE *mpf = get_DB_MPOOLFILE();
	int ret;

	if (mpf == NULL)
		ret = EINVAL;
	else
		ret = mpf->get(mpf, pgnoaddr,
		    txn == NULL ? NULL : txn->get_DB_TXN(), flags, pagep);
	// A page that is not there is an ordinary answer, returned as a code even under the throw
	// policy. What a callback left must still be rethrown here, or it would surface from a later,
	// unrelated call on this thread.
	if (ret == DB_PAGE_NOTFOUND) {
		rethrow_pending();
		return (ret);
	}
	return (mpf_finish(mpf, ret, "DbMpoolFile::get"));
}

/* The object is gone when close returns or throws, whatever the result. */
int
DbMpoolFile::close(uint32_t flags)
{
	DB_MPOOLFILE *mpf = get_DB_MPOOLFILE();
	// Read before the C close, after which the handle may no longer be looked at.
	DbEnv *env = mpf == NULL ? NULL : cxx_env_of(mpf->env);
	int ret = mpf == NULL ? EINVAL : mpf->close(mpf, flags);

	imp_ = NULL;
	// The delete comes before the rethrow and the report because either may throw and would skip
	// it. From here on only the locals env and ret are used. The object must therefore have been
	// made with new, and callers must not touch it again.
	delete this;
	rethrow_pending();
	if (ret != 0)
		DbEnv::runtime_error(env, "DbMpoolFile::close", ret,
		    ERROR_POLICY_LAST);
	return (ret);
}

/* -------------------------------------------------------------------------
 * DbLock.
 */
DbLock::DbLock()
{
	// A default lock is all zero bytes, so its fields can be copied before any lock has been
	// stored in it.
	memset(&lock_, 0, sizeof(lock_));
}

// Copies the C structure by value; no lock is acquired or released by it.
DbLock::DbLock(DB_LOCK lock) : lock_(lock)
{
}

DbLock::DbLock(const DbLock &that) : lock_(that.lock_)
{
}

DbLock &
DbLock::operator=(const DbLock &that)
{
	lock_ = that.lock_;
	return (*this);
}

/* -------------------------------------------------------------------------
 * DbLogc: the C log cursor.  The environment of a report is read before
 * the C call, which may release the cursor.
 */
DbLogc::~DbLogc()
{
}

// The object is itself the C cursor record, as the cast to the base shows. Assignment copies that
// record's fields and opens no second cursor.
DbLogc &
DbLogc::operator=(const DbLogc &that)
{
	*static_cast<DB_LOGC *>(this) = that;
	return (*this);
}

// Unlike DbMpoolFile::close, this does not delete the C++ object.
int
DbLogc::close(uint32_t flags)
{
	DB_LOGC *logc = this;
	DbEnv *env = cxx_env_of(logc->env);
	int ret = logc->close(logc, flags);

	rethrow_pending();
	if (ret != 0)
		DbEnv::runtime_error(env, "DbLogc::close", ret,
		    ERROR_POLICY_LAST);
	return (ret);
}

int
DbLogc::get(DbLsn *lsn, Dbt *data, uint32_t flags)
{
	DB_LOGC *logc = this;
	DbEnv *env = cxx_env_of(logc->env);
	int ret = logc->get(logc, lsn, data == NULL ? NULL : data->get_DBT(),
	    flags);

	// Runs before the early return below, so that a callback's exception is not left pending when
	// the code is 0 or DB_NOTFOUND.
	rethrow_pending();
	if (ret == 0 || ret == DB_NOTFOUND)
		return (ret);
	// A buffer that is too small is reported with the Dbt, so that the handler can find the one to
	// enlarge through get_dbt. DB_NOTFOUND never gets this far: it is the normal end of a search.
	if (ret == DB_BUFFER_SMALL)
		DbEnv::runtime_error_dbt(env, "DbLogc::get", data,
		    ERROR_POLICY_LAST);
	else
		DbEnv::runtime_error(env, "DbLogc::get", ret,
		    ERROR_POLICY_LAST);
	return (ret);
}

int
DbLogc::version(uint32_t *versionp, uint32_t flags)
{
	DB_LOGC *logc = this;
	DbEnv *env = cxx_env_of(logc->env);
	int ret = logc->version(logc, versionp, flags);

	rethrow_pending();
	// DB_NOTFOUND goes back as a plain code here too, without a report.
	if (ret != 0 && ret != DB_NOTFOUND)
		DbEnv::runtime_error(env, "DbLogc::version", ret,
		    ERROR_POLICY_LAST);
	return (ret);
}
