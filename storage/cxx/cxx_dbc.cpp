/*
 * cxx/cxx_dbc.cpp --
 *	Dbc: the C cursor itself.  Failures are reported with the cursor's
 *	environment as it was before the call and by the policy of the DbEnv
 *	made last.
 */
#include "cxx_int.h"

using kestrel_cxx::rethrow_pending;

namespace {

int
dbc_finish(DbEnv *env, int ret, const char *caller)
{
	rethrow_pending();
	if (ret != 0)
		DbEnv::runtime_error(env, caller, ret, ERROR_POLICY_LAST);
	return (ret);
}

/* The item of a DB_BUFFER_SMALL that overflowed its user memory. */
bool
overflowed(const Dbt *dbt)
{
	return (dbt != NULL && (dbt->get_flags() & DB_DBT_USERMEM) &&
	    dbt->get_size() > dbt->get_ulen());
}

/* A get or pget result: the buffer-small item is reported with its Dbt. */
int
dbc_get_finish(DbEnv *env, int ret, const char *caller, Dbt *key, Dbt *data)
{
	rethrow_pending();
	switch (ret) {
	case 0:
	case DB_NOTFOUND:
	case DB_KEYEMPTY:
		return (ret);
	case DB_BUFFER_SMALL:
		if (overflowed(key)) {
			DbEnv::runtime_error_dbt(env, caller, key,
			    ERROR_POLICY_LAST);
			return (ret);
		}
		if (overflowed(data)) {
			DbEnv::runtime_error_dbt(env, caller, data,
			    ERROR_POLICY_LAST);
			return (ret);
		}
		/* FALLTHROUGH */
	default:
		DbEnv::runtime_error(env, caller, ret, ERROR_POLICY_LAST);
		return (ret);
	}
}

} // namespace

Dbc::~Dbc()
{
}

int
Dbc::close()
{
	DBC *dbc = this;
	DbEnv *env = DbEnv::get_DbEnv(dbc->dbenv);
	return (dbc_finish(env, dbc->close(dbc), "Dbc::close"));
}

int
Dbc::cmp(Dbc *other_csr, int *result, uint32_t flags)
{
	DBC *dbc = this;
	DbEnv *env = DbEnv::get_DbEnv(dbc->dbenv);
	return (dbc_finish(env, dbc->cmp(dbc, other_csr, result, flags),
	    "Dbc::cmp"));
}

int
Dbc::count(db_recno_t *countp, uint32_t flags)
{
	DBC *dbc = this;
	DbEnv *env = DbEnv::get_DbEnv(dbc->dbenv);
	return (dbc_finish(env, dbc->count(dbc, countp, flags), "Dbc::count"));
}

int
Dbc::del(uint32_t flags)
{
	DBC *dbc = this;
	DbEnv *env = DbEnv::get_DbEnv(dbc->dbenv);
	int ret = dbc->del(dbc, flags);

	if (ret == DB_NOTFOUND || ret == DB_KEYEMPTY) {
		rethrow_pending();
		return (ret);
	}
	return (dbc_finish(env, ret, "Dbc::del"));
}

int
Dbc::dup(Dbc **cursorp, uint32_t flags)
{
	DBC *dbc = this;
	DbEnv *env = DbEnv::get_DbEnv(dbc->dbenv);
	DBC *copy;
	int ret = dbc->dup(dbc, &copy, flags);

	if (ret == 0)
		*cursorp = static_cast<Dbc *>(copy);
	return (dbc_finish(env, ret, "Dbc::dup"));
}

int
Dbc::get(Dbt *key, Dbt *data, uint32_t flags)
{
	DBC *dbc = this;
	DbEnv *env = DbEnv::get_DbEnv(dbc->dbenv);
	int ret = dbc->get(dbc, static_cast<DBT *>(key),
	    static_cast<DBT *>(data), flags);

	if (__builtin_expect(ret == 0, 1)) {
		rethrow_pending();
		return (0);
	}
	return (dbc_get_finish(env, ret, "Dbc::get", key, data));
}

int
Dbc::pget(Dbt *key, Dbt *pkey, Dbt *data, uint32_t flags)
{
	DBC *dbc = this;
	DbEnv *env = DbEnv::get_DbEnv(dbc->dbenv);
	int ret = dbc->pget(dbc, static_cast<DBT *>(key),
	    static_cast<DBT *>(pkey), static_cast<DBT *>(data), flags);

	return (dbc_get_finish(env, ret, "Dbc::pget", key, data));
}

int
Dbc::put(Dbt *key, Dbt *data, uint32_t flags)
{
	DBC *dbc = this;
	DbEnv *env = DbEnv::get_DbEnv(dbc->dbenv);
	int ret = dbc->put(dbc, static_cast<DBT *>(key),
	    static_cast<DBT *>(data), flags);

	if (ret == DB_KEYEXIST || ret == DB_NOTFOUND) {
		rethrow_pending();
		return (ret);
	}
	return (dbc_finish(env, ret, "Dbc::put"));
}

int
Dbc::get_priority(DB_CACHE_PRIORITY *priorityp)
{
	DBC *dbc = this;
	DbEnv *env = DbEnv::get_DbEnv(dbc->dbenv);
	return (dbc_finish(env, dbc->get_priority(dbc, priorityp),
	    "Dbc::get_priority"));
}

int
Dbc::set_priority(DB_CACHE_PRIORITY priority)
{
	DBC *dbc = this;
	DbEnv *env = DbEnv::get_DbEnv(dbc->dbenv);
	return (dbc_finish(env, dbc->set_priority(dbc, priority),
	    "Dbc::set_priority"));
}
