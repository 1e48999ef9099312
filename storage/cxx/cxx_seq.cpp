/*
 * cxx/cxx_seq.cpp --
 *	DbSequence: a sequence handle of a database.  close and remove forget
 *	the handle whatever their result; without a handle (also after a
 *	failed construction) every method is refused with EINVAL.
 */
#include "cxx_int.h"

using kestrel_cxx::unwrap;

using kestrel_cxx::drop_pending;
using kestrel_cxx::rethrow_pending;

// Under the throw policy a failure leaves through an exception and no object exists. Otherwise the
// object is made with a NULL handle, and the caller learns of the failure only from later calls.
DbSequence::DbSequence(Db *db, uint32_t flags) : imp_(NULL)
{
	// Has no value until db_sequence_create succeeds, so it is read only once ret is known to be
	// 0.
	DB_SEQUENCE *seq;
	/* A database object whose handle is gone is refused. */
	int ret = db == NULL || db->get_DB() == NULL ? EINVAL :
	    db_sequence_create(&seq, db->get_DB(), flags);

	rethrow_pending();
	if (ret != 0) {
		DbEnv::runtime_error(db == NULL ? NULL : db->get_env(),
		    "DbSequence::DbSequence",
		    ret, ERROR_POLICY_LAST);
		return;
	}
	imp_ = seq;
	// The back pointer lets get_DbSequence find this object from the C handle.
	seq->cxx_wrapper = this;
}

// Takes over an existing handle, which must not be NULL: the destructor will close it unless close
// or remove ran first.
DbSequence::DbSequence(DB_SEQUENCE *seq) : imp_(seq)
{
	seq->cxx_wrapper = this;
}

DbSequence::~DbSequence()
{
	DB_SEQUENCE *seq = imp_;

	if (seq != NULL) {
		(void)seq->close(seq, 0);
		// A destructor must not throw, so the result of close is ignored and a callback's
		// exception is dropped. Left pending, it would be rethrown by the next wrapper call on
		// this thread.
		drop_pending();
		imp_ = NULL;
	}
}

DB_SEQUENCE *
DbSequence::get_DB_SEQUENCE()
{
	return (imp_);
}

const DB_SEQUENCE *
DbSequence::get_const_DB_SEQUENCE() const
{
	return (imp_);
}

DbSequence *
DbSequence::get_DbSequence(DB_SEQUENCE *seq)
{
	return (static_cast<DbSequence *>(seq->cxx_wrapper));
}

const DbSequence *
DbSequence::get_const_DbSequence(const DB_SEQUENCE *seq)
{
	return (static_cast<const DbSequence *>(seq->cxx_wrapper));
}

// A second call for the same handle returns the same object, because the constructor records it in
// the handle. A new wrapper is allocated with new.
DbSequence *
DbSequence::wrap_DB_SEQUENCE(DB_SEQUENCE *seq)
{
	DbSequence *obj = get_DbSequence(seq);
	return (obj != NULL ? obj : new DbSequence(seq));
}

/* The DbEnv of the sequence's database, read before a call. */
DbEnv *
DbSequence::env_of() const
{
	return (imp_ == NULL || imp_->dbp == NULL ? NULL :
	    DbEnv::get_DbEnv(imp_->dbp->dbenv));
}

// The environment is passed in because close and remove have already cleared imp_ by now, and
// env_of would give NULL.
int
DbSequence::finish(int ret, const char *caller, DbEnv *env)
{
	rethrow_pending();
	if (ret != 0)
		DbEnv::runtime_error(env, caller, ret, ERROR_POLICY_LAST);
	return (ret);
}


// The environment is fetched before the C call, as finish needs it. The args list uses the macro's
// local seq, and is not evaluated when that is NULL.
#define	SEQ_FORWARD(name, params, args)					\
int									\
DbSequence::name params							\
{									\
	DB_SEQUENCE *seq = get_DB_SEQUENCE();				\
	DbEnv *env = env_of();						\
	return (finish(seq == NULL ? EINVAL : seq->name args,		\
	    "DbSequence::" #name, env));				\
}

SEQ_FORWARD(open, (DbTxn *txnid, Dbt *key, uint32_t flags),
    (seq, unwrap(txnid), static_cast<DBT *>(key), flags))
SEQ_FORWARD(initial_value, (int64_t value), (seq, value))
SEQ_FORWARD(stat, (DB_SEQUENCE_STAT **sp, uint32_t flags), (seq, sp, flags))
SEQ_FORWARD(stat_print, (uint32_t flags), (seq, flags))
SEQ_FORWARD(get, (DbTxn *txnid, int32_t delta, int64_t *retp,
    uint32_t flags), (seq, unwrap(txnid), delta, retp, flags))
SEQ_FORWARD(get_cachesize, (int32_t *sizep), (seq, sizep))
SEQ_FORWARD(set_cachesize, (int32_t size), (seq, size))
SEQ_FORWARD(get_flags, (uint32_t *flagsp), (seq, flagsp))
SEQ_FORWARD(set_flags, (uint32_t flags), (seq, flags))
SEQ_FORWARD(get_range, (int64_t *minp, int64_t *maxp), (seq, minp, maxp))
SEQ_FORWARD(set_range, (int64_t min, int64_t max), (seq, min, max))

int
DbSequence::close(uint32_t flags)
{
	DB_SEQUENCE *seq = get_DB_SEQUENCE();
	DbEnv *env = env_of();
	int ret = seq == NULL ? EINVAL : seq->close(seq, flags);

	// Cleared before finish, which may throw: the destructor then finds no handle and does not
	// close it a second time.
	imp_ = NULL;
	return (finish(ret, "DbSequence::close", env));
}

int
DbSequence::remove(DbTxn *txnid, uint32_t flags)
{
	DB_SEQUENCE *seq = get_DB_SEQUENCE();
	DbEnv *env = env_of();
	int ret = seq == NULL ? EINVAL : seq->remove(seq, unwrap(txnid), flags);

	// As in close, the handle is forgotten before anything can throw, even when the removal
	// failed.
	imp_ = NULL;
	return (finish(ret, "DbSequence::remove", env));
}

// Reports no error: without a handle, or when the C call leaves db NULL, the answer is NULL.
Db *
DbSequence::get_db()
{
	DB_SEQUENCE *seq = get_DB_SEQUENCE();
	DB *db = NULL;

	if (seq == NULL)
		return (NULL);
	(void)seq->get_db(seq, &db);
	return (db == NULL ? NULL : Db::get_Db(db));
}

Dbt *
DbSequence::get_key()
{
	DB_SEQUENCE *seq = get_DB_SEQUENCE();

	// Emptied first, so without a handle the caller gets an empty Dbt. The result points into this
	// object, and the next call overwrites it.
	key_ = Dbt();
	if (seq != NULL)
		(void)seq->get_key(seq, static_cast<DBT *>(&key_));
	return (&key_);
}
