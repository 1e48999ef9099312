// Helpers of the recovery tests: an application record type whose
// handler notes which operation met which record, environments opened
// with it, and child processes that are killed in the middle of their
// work.
#ifndef REC_TEST_UTIL_H
#define REC_TEST_UTIL_H

#include "../env/env_test_util.h"
#include "../support/killed_child.h"
#include "../support/log_records.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace rectest {

using envtest::Captured;
using envtest::Env;
using envtest::TempDir;

const uint32_t TXN_OPEN =
    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN;

// The note record: one u32 tag after the common head.
const uint32_t NOTE_TYPE = 10000;
struct NoteArgs {
	LOGREC_HEAD hdr;
	uint32_t tag;
};
const LOGREC_FIELD note_fields[] = {
	{ LOGREC_U32, "tag", offsetof(NoteArgs, tag) },
};
const LOGREC_DESC note_desc = { NOTE_TYPE, "note", sizeof(NoteArgs),
	note_fields, 1 };

struct Call {
	db_recops op;
	uint32_t tag;
	bool operator==(const Call &o) const
	{
		return op == o.op && tag == o.tag;
	}
};

inline std::vector<Call> &
calls()
{
	static std::vector<Call> v;
	return v;
}

inline int
note_dispatch(DB_ENV *dbenv, DBT *rec, DB_LSN *lsnp, db_recops op)
{
	NoteArgs *a = nullptr;
	int ret = __logrec_read(dbenv->env, &note_desc, rec->data, rec->size,
	    &a);
	if (ret != 0)
		return ret;
	calls().push_back({op, a->tag});
	*lsnp = a->hdr.prev_lsn;
	__os_free(dbenv->env, a);
	return 0;
}

// Log a note with tag in txn.
inline int
note(ENV *env, DB_TXN *txn, uint32_t tag)
{
	LOGREC_TXN lt;
	NoteArgs a;
	DB_LSN lsn;
	memset(&a, 0, sizeof(a));
	a.tag = tag;
	if (txn == nullptr)
		return __logrec_write(env, nullptr, &lsn, 0, &note_desc, &a);
	__txn_logrec_txn(txn, &lt);
	return __logrec_write(env, &lt, &lsn, 0, &note_desc, &a);
}

// An environment handle with the note handler, opened in home.
struct RecEnv {
	kvtest::ScratchEnv dbenv;
	Captured &cap = dbenv.cap;
	int open_ret;

	RecEnv(const std::string &home, uint32_t extra)
	{
		kvtest::ScratchOptions o;
		o.flags = TXN_OPEN | extra;
		o.mode = 0;
		o.home = home;
		o.configure = [](DB_ENV *d) {
			(void)d->set_app_dispatch(d, note_dispatch);
		};
		calls().clear();
		open_ret = dbenv.open(o);
	}
	ENV *env() const { return dbenv.env(); }
	DB_TXNREGION *region() const { return env()->tx_handle->region; }
};

// The tags of the calls made with op, in call order.
inline std::vector<uint32_t>
tags_of(db_recops op)
{
	std::vector<uint32_t> v;
	for (auto &c : calls())
		if (c.op == op)
			v.push_back(c.tag);
	return v;
}

// Run body in a child process (which never returns into the test).
template <class F>
pid_t
spawn(F body)
{
	pid_t pid = fork();
	if (pid == 0) {
		body();
		_exit(0);
	}
	return pid;
}

inline int
kill_and_reap(pid_t pid)
{
	int status = 0;
	(void)kill(pid, SIGKILL);
	(void)waitpid(pid, &status, 0);
	return status;
}

using Rec = kvtest::LogRec;
using kvtest::records_of_type;

} // namespace rectest

#endif
