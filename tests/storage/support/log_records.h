// The records of an environment's log, for tests that check what was
// logged: each record's LSN and body, its type, and its fields as the
// record type's reader decodes them.  Header only, beside
// storage_support.h.
#ifndef TESTS_STORAGE_SUPPORT_LOG_RECORDS_H
#define TESTS_STORAGE_SUPPORT_LOG_RECORDS_H

#include "kdb_int.h"
#include "txn/txn_int.h"

#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace kvtest {

struct LogRec {
	DB_LSN lsn;
	std::string body;

	// The 32-bit word at off of the body.
	uint32_t u32(size_t off) const
	{
		return __logrec_get32((const uint8_t *)body.data() + off);
	}
	uint32_t type() const
	{
		return __logrec_type((const uint8_t *)body.data());
	}
	uint32_t txnid() const
	{
		return __logrec_txnid((const uint8_t *)body.data());
	}
	// The fields, as the record type's reader decodes them.
	template <typename Args>
	std::shared_ptr<Args>
	read(int (*reader)(ENV *, const void *, uint32_t, Args **)) const
	{
		Args *a = nullptr;
		EXPECT_EQ(reader(nullptr, body.data(), (uint32_t)body.size(), &a),
		    0);
		return std::shared_ptr<Args>(a,
		    [](Args *p) { __os_free(nullptr, p); });
	}
	// The outcome a commit record (DB___txn_regop) carries.
	uint32_t opcode() const { return read(__txn_regop_read)->opcode; }
};

// The body of a commit record of transaction txnid, from the record table.
inline std::string
commit_body(uint32_t txnid)
{
	TXN_REGOP_ARGS a;
	DB_TXN stub;
	memset(&a, 0, sizeof(a));
	memset(&stub, 0, sizeof(stub));
	stub.txnid = txnid;
	a.hdr.type = DB___txn_regop;
	a.hdr.txnp = &stub;
	a.opcode = TXN_COMMIT;
	uint32_t size = __logrec_size(nullptr, &__txn_regop_desc, &a);
	std::string b(size, '\0');
	EXPECT_EQ(__logrec_encode(&__txn_regop_desc, &a, (uint8_t *)&b[0],
	    size), 0);
	return b;
}

// Every record of the log of an open environment, oldest first.
inline std::vector<LogRec>
log_records(DB_ENV *dbenv)
{
	std::vector<LogRec> out;
	DB_LOGC *c = nullptr;
	if (dbenv->log_cursor(dbenv, &c, 0) != 0)
		return out;
	DB_LSN lsn;
	DBT dbt;
	memset(&dbt, 0, sizeof(dbt));
	for (uint32_t fl = DB_FIRST; c->get(c, &lsn, &dbt, fl) == 0;
	    fl = DB_NEXT)
		out.push_back({lsn, std::string((const char *)dbt.data,
		    dbt.size)});
	(void)c->close(c, 0);
	return out;
}

inline std::vector<LogRec>
records_of_type(DB_ENV *dbenv, uint32_t type)
{
	std::vector<LogRec> out;
	for (auto &r : log_records(dbenv))
		if (r.type() == type)
			out.push_back(r);
	return out;
}

} // namespace kvtest

#endif
