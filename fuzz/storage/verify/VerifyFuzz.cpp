// Fuzz target for DB->verify: the input is a whole database file.
//
// The bytes are written to a scratch file and verified, once plainly and
// once without the key-order checks, then salvaged, plainly and deeply,
// into /dev/null.  Any result is an outcome (0,
// DB_VERIFY_BAD, or an error for a file the verifier refuses); a
// sanitizer report, a crash or a hang is a finding.  The order-only check
// of a sub-database named "one" runs too.  The corpus holds small B-tree,
// recno, hash and queue files of 512-byte pages made by the engine (a
// file of two sub-databases, a hash pair of on-page duplicates among
// them).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "kestrel48d.h"

namespace {

void
quiet(const DB_ENV *, const char *, const char *)
{
}

std::string scratch_dir;

// The scratch file, in a directory of its own removed at exit.
std::string
scratch_path()
{
	char tmpl[] = "/tmp/kvrfyfuzzXXXXXX";
	if (mkdtemp(tmpl) == NULL)
		abort();
	scratch_dir = tmpl;
	atexit([] {
		(void)unlink((scratch_dir + "/in.db").c_str());
		(void)rmdir(scratch_dir.c_str());
	});
	return scratch_dir + "/in.db";
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const std::string path = scratch_path();
	static const uint32_t modes[] = { 0, DB_NOORDERCHK };
	FILE *fp;
	DB *dbp;

	if ((fp = fopen(path.c_str(), "wb")) == NULL)
		abort();
	if (size != 0 && fwrite(data, 1, size, fp) != size)
		abort();
	fclose(fp);
	for (uint32_t flags : modes) {
		if (db_create(&dbp, NULL, 0) != 0)
			abort();
		dbp->set_errcall(dbp, quiet);
		(void)dbp->verify(dbp, path.c_str(), NULL, NULL, flags);
	}
	if (db_create(&dbp, NULL, 0) != 0)
		abort();
	dbp->set_errcall(dbp, quiet);
	(void)dbp->verify(dbp, path.c_str(), "one", NULL, DB_ORDERCHKONLY);
	static FILE *sink = fopen("/dev/null", "w");
	static const uint32_t salvages[] = {
		DB_SALVAGE, DB_SALVAGE | DB_SALVAGE_DEEP | DB_SALVAGE_TEXT };
	for (uint32_t flags : salvages) {
		if (db_create(&dbp, NULL, 0) != 0)
			abort();
		dbp->set_errcall(dbp, quiet);
		(void)dbp->verify(dbp, path.c_str(), NULL, sink, flags);
	}
	return 0;
}
