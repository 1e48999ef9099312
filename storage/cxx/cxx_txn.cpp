/*
 * cxx/cxx_txn.cpp --
 *	DbTxn: a transaction and its place in the tree of its parent's
 *	unresolved children.
 *
 *	States: active (made by DbEnv::txn_begin, cdsgroup_begin or
 *	txn_recover) -> ended by its own abort, commit or discard, which
 *	delete the object whatever the C result, or by its parent's end,
 *	whose destructor deletes the objects still in its children list.
 *	Invariants: (1) an object is in its parent's list exactly while its
 *	parent field points there; (2) after the C transaction ended, the
 *	object never touches it again.
 */
#include "cxx_int.h"

using kestrel_cxx::cxx_env_of;
using kestrel_cxx::rethrow_pending;

namespace {

/* The DbEnv of a transaction's environment, through its manager. */
DbEnv *
txn_env(DB_TXN *txn)
{
	return (txn == NULL || txn->mgr == NULL ? NULL :
	    cxx_env_of(txn->mgr->env));
}

} // namespace

DbTxn::DbTxn(DbTxn *parent) : imp_(NULL), parent_txn_(NULL)
{
	children_.tqh_first = NULL;
	children_.tqh_last = &children_.tqh_first;
	child_entry_.tqe_next = NULL;
	child_entry_.tqe_prev = NULL;
	if (parent != NULL)
		parent->add_child_txn(this);
}

DbTxn::DbTxn(DB_TXN *txn, DbTxn *parent) : imp_(txn), parent_txn_(NULL)
{
	if (txn != NULL)
		txn->api_internal = this;
	children_.tqh_first = NULL;
	children_.tqh_last = &children_.tqh_first;
	child_entry_.tqe_next = NULL;
	child_entry_.tqe_prev = NULL;
	if (parent != NULL)
		parent->add_child_txn(this);
}

/* Deletes the children still listed, depth first. */
DbTxn::~DbTxn()
{
	DbTxn *kid, *next;

	for (kid = children_.tqh_first; kid != NULL; kid = next) {
		next = kid->child_entry_.tqe_next;
		kid->parent_txn_ = NULL;
		delete kid;
	}
}

void
DbTxn::add_child_txn(DbTxn *kid)
{
	kid->child_entry_.tqe_next = children_.tqh_first;
	if (children_.tqh_first != NULL)
		children_.tqh_first->child_entry_.tqe_prev =
		    &kid->child_entry_.tqe_next;
	else
		children_.tqh_last = &kid->child_entry_.tqe_next;
	children_.tqh_first = kid;
	kid->child_entry_.tqe_prev = &children_.tqh_first;
	kid->parent_txn_ = this;
}

void
DbTxn::remove_child_txn(DbTxn *kid)
{
	if (kid->child_entry_.tqe_next != NULL)
		kid->child_entry_.tqe_next->child_entry_.tqe_prev =
		    kid->child_entry_.tqe_prev;
	else
		children_.tqh_last = kid->child_entry_.tqe_prev;
	*kid->child_entry_.tqe_prev = kid->child_entry_.tqe_next;
	kid->child_entry_.tqe_next = NULL;
	kid->child_entry_.tqe_prev = NULL;
	kid->parent_txn_ = NULL;
}

void
DbTxn::set_parent(DbTxn *parent)
{
	parent_txn_ = parent;
}

DB_TXN *
DbTxn::get_DB_TXN()
{
	return (imp_);
}

const DB_TXN *
DbTxn::get_const_DB_TXN() const
{
	return (imp_);
}

DbTxn *
DbTxn::get_DbTxn(DB_TXN *txn)
{
	return (static_cast<DbTxn *>(txn->api_internal));
}

const DbTxn *
DbTxn::get_const_DbTxn(const DB_TXN *txn)
{
	return (static_cast<const DbTxn *>(txn->api_internal));
}

DbTxn *
DbTxn::wrap_DB_TXN(DB_TXN *txn)
{
	DbTxn *obj = get_DbTxn(txn);
	return (obj != NULL ? obj : new DbTxn(txn, NULL));
}

int
DbTxn::finish(int ret, const char *caller, DbEnv *env)
{
	rethrow_pending();
	if (ret != 0)
		DbEnv::runtime_error(env, caller, ret, ERROR_POLICY_LAST);
	return (ret);
}

/*
 * The end of a transaction: the C call, then the object leaves its
 * parent's list and is deleted with its unresolved children, then the
 * code is reported.  Nothing of the object is read after the delete.
 */
#define	TXN_END(name, call)						\
	DB_TXN *txn = get_DB_TXN();					\
	DbEnv *env = txn_env(txn);					\
	int ret = txn == NULL ? EINVAL : (call);			\
	if (parent_txn_ != NULL)					\
		parent_txn_->remove_child_txn(this);			\
	delete this;							\
	rethrow_pending();						\
	if (ret != 0)							\
		DbEnv::runtime_error(env, "DbTxn::" name, ret,		\
		    ERROR_POLICY_LAST);					\
	return (ret)

int
DbTxn::abort()
{
	TXN_END("abort", txn->abort(txn));
}

int
DbTxn::commit(uint32_t flags)
{
	TXN_END("commit", txn->commit(txn, flags));
}

int
DbTxn::discard(uint32_t flags)
{
	TXN_END("discard", txn->discard(txn, flags));
}

uint32_t
DbTxn::id()
{
	DB_TXN *txn = get_DB_TXN();
	return (txn == NULL ? 0 : txn->id(txn));
}

#define	TXN_FORWARD(name, params, args)					\
int									\
DbTxn::name params							\
{									\
	DB_TXN *txn = get_DB_TXN();					\
	DbEnv *env = txn_env(txn);					\
	return (finish(txn == NULL ? EINVAL : txn->name args,		\
	    "DbTxn::" #name, env));					\
}

TXN_FORWARD(get_name, (const char **namep), (txn, namep))
TXN_FORWARD(prepare, (uint8_t *gid), (txn, gid))
TXN_FORWARD(set_name, (const char *name), (txn, name))
TXN_FORWARD(set_timeout, (db_timeout_t timeout, uint32_t flags),
    (txn, timeout, flags))
