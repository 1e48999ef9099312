// Fuzz target for hash files of arbitrary bytes: the input is written as
// a database file, opened through DB->open as a hash database and read:
// a cursor walks it forwards and backwards (bucket chains, overflow
// items, holes of page groups), and keys found on the way are looked up
// again by their bucket (point read, set, get-both, count).  Refusals are the normal
// outcome: a file that is no database fails to open, a damaged page
// fails the read that meets it (and may panic the environment, which is
// then torn down without a panic check).  Each input gets a new
// environment, so that nothing of one input's cache reaches the next.
// A sanitizer report, a crash or a hang is a finding.
#include "../StorageFuzzSupport.hpp"

namespace {

// Steps of one walk: more than a file of max_len bytes can hold.
const int MAX_STEPS = 4096;

const std::string &
home()
{
	static std::string h;
	if (h.empty()) {
		h = "/tmp/hashfilefuzzXXXXXX";
		if (mkdtemp(&h[0]) == nullptr)
			abort();
	}
	return h;
}

void
write_file(const std::string &path, const uint8_t *data, size_t size)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f == nullptr)
		abort();
	if (size != 0 && fwrite(data, 1, size, f) != size)
		abort();
	fclose(f);
}

// Walk the cursor with op until it fails; look some found keys up again.
void
walk(DB *dbp, DBC *c, uint32_t op)
{
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	for (int i = 0; i < MAX_STEPS && c->get(c, &k, &d, op) == 0; ++i) {
		if (i % 7 != 0)
			continue;
		std::string key((const char *)k.data, k.size);
		DBT kk, dd;
		memset(&kk, 0, sizeof(kk));
		memset(&dd, 0, sizeof(dd));
		kk.data = &key[0];
		kk.size = (uint32_t)key.size();
		(void)dbp->get(dbp, NULL, &kk, &dd, 0);
		DBC *c2 = nullptr;
		if (dbp->cursor(dbp, NULL, &c2, 0) != 0)
			continue;
		(void)c2->get(c2, &kk, &dd, DB_SET);
		db_recno_t count = 0;
		(void)c2->count(c2, &count, 0);
		(void)c2->get(c2, &kk, &dd, DB_NEXT_DUP);
		std::string data((const char *)d.data, d.size);
		memset(&dd, 0, sizeof(dd));
		dd.data = &data[0];
		dd.size = (uint32_t)data.size();
		(void)c2->get(c2, &kk, &dd, DB_GET_BOTH);
		(void)c2->close(c2);
	}
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	write_file(home() + "/f.db", data, size);
	DB_ENV *dbenv = nullptr;
	if (db_env_create(&dbenv, 0) != 0)
		abort();
	dbenv->set_errcall(dbenv, storagefuzz::quiet);
	if (dbenv->open(dbenv, home().c_str(), DB_CREATE | DB_INIT_MPOOL |
	    DB_PRIVATE, 0) != 0)
		abort();
	DB *dbp = nullptr;
	if (db_create(&dbp, dbenv, 0) != 0)
		abort();
	if (dbp->open(dbp, NULL, "f.db", NULL, DB_HASH, DB_RDONLY, 0) == 0) {
		DBC *c = nullptr;
		if (dbp->cursor(dbp, NULL, &c, 0) == 0) {
			walk(dbp, c, DB_NEXT);
			walk(dbp, c, DB_PREV);
			walk(dbp, c, DB_NEXT_NODUP);
			walk(dbp, c, DB_PREV_NODUP);
			(void)c->close(c);
		}
	}
	(void)dbp->close(dbp, DB_NOSYNC);
	(void)dbenv->set_flags(dbenv, DB_NOPANIC, 1);
	(void)dbenv->close(dbenv, 0);
	return 0;
}
