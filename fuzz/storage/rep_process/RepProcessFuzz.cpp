// Fuzz target for incoming replication messages: DB_ENV->rep_process_message
// on a client with arbitrary control and record bytes, as a peer may send
// them.
//
// Input: the first byte is the length of the control part (at most the
// bytes that follow), then the control part, then the record part.  The
// sender is site 0.  One client environment serves every input, so a
// sequence of inputs can move it through adopting a master, queueing and
// applying records; a panic (an applied transaction that cannot be
// replayed is one) starts a fresh environment for the next input.
//
// Refusals are the normal outcome.  A sanitizer report, a crash, an
// assertion or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "kdb_int.h"

namespace {

void
quiet(const DB_ENV *, const char *, const char *)
{
}

// Every message the client sends is dropped.
int
drop(DB_ENV *, const DBT *, const DBT *, const DB_LSN *, int, uint32_t)
{
	return 0;
}

struct Client {
	DB_ENV *dbenv = nullptr;
	std::string home;

	void open()
	{
		char tmpl[] = "/tmp/kvrepfuzzXXXXXX";
		if (mkdtemp(tmpl) == nullptr)
			abort();
		home = tmpl;
		if (db_env_create(&dbenv, 0) != 0)
			abort();
		dbenv->set_errcall(dbenv, quiet);
		(void)dbenv->rep_set_request(dbenv, 1000, 2000);
		if (dbenv->rep_set_transport(dbenv, 1, drop) != 0 ||
		    dbenv->open(dbenv, home.c_str(), DB_CREATE | DB_PRIVATE |
		    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN |
		    DB_INIT_REP, 0) != 0 ||
		    dbenv->rep_start(dbenv, nullptr, DB_REP_CLIENT) != 0)
			abort();
	}
	void close()
	{
		(void)dbenv->set_flags(dbenv, DB_NOPANIC, 1);
		(void)dbenv->close(dbenv, 0);
		dbenv = nullptr;
		std::string cmd = "rm -rf '" + home + "'";
		(void)system(cmd.c_str());
	}
};

Client &
client()
{
	static Client c;
	if (c.dbenv == nullptr)
		c.open();
	return c;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	size_t clen = data[0];
	if (clen > size - 1)
		clen = size - 1;
	std::string control((const char *)data + 1, clen);
	std::string rec((const char *)data + 1 + clen, size - 1 - clen);
	DBT cd, rd;
	memset(&cd, 0, sizeof(cd));
	memset(&rd, 0, sizeof(rd));
	cd.data = control.empty() ? nullptr : &control[0];
	cd.size = (uint32_t)control.size();
	rd.data = rec.empty() ? nullptr : &rec[0];
	rd.size = (uint32_t)rec.size();
	Client &c = client();
	DB_LSN lsn;
	int ret = c.dbenv->rep_process_message(c.dbenv, &cd, &rd, 0, &lsn);
	if (ret == DB_RUNRECOVERY)
		c.close();
	return 0;
}
