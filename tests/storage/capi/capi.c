/*
 * capi.c --
 *	A C99 program fragment that uses the public header the way a C
 *	application does, so that the header stays valid C.
 */
#include <string.h>

#include "kestrel48d.h"

int capi_run(char *msg, size_t len);

static char *capi_msg;
static size_t capi_len;

static void
capi_errcall(const DB_ENV *dbenv, const char *pfx, const char *text)
{
	(void)dbenv;
	(void)pfx;
	strncpy(capi_msg, text, capi_len - 1);
	capi_msg[capi_len - 1] = '\0';
}

/*
 * Returns 0 when every call behaved; a positive step number otherwise.
 * msg receives the last error message the handle reported.
 */
int
capi_run(char *msg, size_t len)
{
	DB_ENV *dbenv;
	const char *text;
	int major, minor, patch, ret;
	uint32_t flags;

	capi_msg = msg;
	capi_len = len;
	msg[0] = '\0';

	if (db_env_create(&dbenv, 0) != 0)
		return (1);
	dbenv->set_errcall(dbenv, capi_errcall);
	if (dbenv->get_flags(dbenv, &flags) != 0 || flags != 0)
		return (2);
	text = db_strerror(DB_NOTFOUND);
	if (text == NULL || strncmp(text, "DB_NOTFOUND", 11) != 0)
		return (3);
	text = db_version(&major, &minor, &patch);
	if (text == NULL || major != 4 || minor != 8 || patch != 26)
		return (4);
	/* An open-order error comes back through the callback. */
	ret = dbenv->get_open_flags(dbenv, &flags);
	if (ret != 22)
		return (5);
	if (dbenv->close(dbenv, 0) != 0)
		return (6);
	return (0);
}
